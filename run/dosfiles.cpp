#include "run/dosfiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace vktrun {
namespace {

namespace fs = std::filesystem;

// Characters DOS accepts in a name besides letters, digits and bytes
// above 127.
bool DosNameChar(unsigned char c) {
  if (c >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '$': case '#': case '&': case '@': case '!': case '%': case '(': case ')':
    case '-': case '{': case '}': case '\'': case '~': case '_': case '^': case '`':
      return true;
    default:
      return false;
  }
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// One component in 8.3 form: upper case, the base cut to 8 characters and
// the extension to 3.  Returns false for a name DOS refuses; `error` tells
// which error (a second period: "file not found" for the last component,
// "path not found" for a directory; a character DOS does not allow in names:
// "path not found").
bool Normalize(const std::string& in, bool last, std::string& out, std::uint16_t& error) {
  std::string s = Upper(in);
  size_t dot = s.find('.');
  std::string base = s.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : s.substr(dot + 1);
  if (ext.find('.') != std::string::npos) {
    error = last ? kDosFileNotFound : kDosPathNotFound;
    return false;
  }
  if (base.empty()) {
    error = last ? kDosFileNotFound : kDosPathNotFound;
    return false;
  }
  for (char c : base + ext) {
    if (!DosNameChar(static_cast<unsigned char>(c))) {
      error = kDosPathNotFound;
      return false;
    }
  }
  if (base.size() > 8) base.resize(8);
  if (ext.size() > 3) ext.resize(3);
  out = ext.empty() ? base : base + "." + ext;
  return true;
}

// The device a last component names, whatever its extension.
bool DeviceName(const std::string& component, DosDevice& device, bool& refused) {
  std::string base = component.substr(0, component.find('.'));
  refused = false;
  if (base == "CON") {
    device = DosDevice::Console;
    return true;
  }
  if (base == "NUL") {
    device = DosDevice::Null;
    return true;
  }
  static const char* const kOther[] = {"AUX", "PRN", "CLOCK$", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  for (const char* d : kOther) {
    if (base == d) {
      refused = true;
      return true;
    }
  }
  return false;
}

// The entry of `dir` that DOS would find under `component` (8.3, upper
// case): a host name equal to it in any letter case, the exact spelling
// first.  Empty when there is none.
std::string FindEntry(const fs::path& dir, const std::string& component) {
  std::error_code ec;
  std::vector<std::string> found;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name == component) return name;
    if (Upper(name) == component) found.push_back(name);
  }
  if (found.empty()) return "";
  std::sort(found.begin(), found.end());
  return found.front();
}

// Whether `p` (which exists) lies inside `root` once links are followed.
bool Inside(const std::string& root, const fs::path& p) {
  std::error_code ec;
  fs::path real = fs::canonical(p, ec);
  if (ec) return false;
  std::string r = real.string();
  return r == root || (r.size() > root.size() && r.compare(0, root.size(), root) == 0 &&
                       (root.back() == '/' || r[root.size()] == '/'));
}

}  // namespace

DosPath ResolveDosName(const std::string& root, const std::string& name) {
  DosPath result;
  auto fail = [&](std::uint16_t error) {
    result.error = error;
    return result;
  };
  // DOS drops blanks from names; '/' separates like '\'.
  std::string n;
  for (char c : name) {
    if (c == ' ') continue;
    n += c == '/' ? '\\' : c;
  }
  if (n.empty()) return fail(kDosFileNotFound);
  // A drive letter or a name from the root of the drive leaves the
  // directory vktrun runs in.
  if ((n.size() >= 2 && n[1] == ':') || n[0] == '\\') return fail(kDosAccessDenied);
  if (root.empty()) return fail(kDosAccessDenied);

  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= n.size()) {
    size_t end = n.find('\\', start);
    if (end == std::string::npos) end = n.size();
    if (end > start) parts.push_back(n.substr(start, end - start));
    start = end + 1;
  }
  // The components after "." and ".." are taken out, as DOS does before it
  // looks at the disk.
  std::vector<std::string> path;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    bool last = i + 1 == parts.size();
    if (p == ".") continue;
    if (p == "..") {
      if (path.empty()) return fail(kDosAccessDenied);  // climbs out of the root
      path.pop_back();
      continue;
    }
    std::string component;
    std::uint16_t error = 0;
    if (!Normalize(p, last, component, error)) return fail(error);
    path.push_back(component);
  }
  if (path.empty()) {
    // The root directory itself.
    result.directory = true;
    result.exists = true;
    result.host = root;
    return fail(kDosAccessDenied);
  }
  for (size_t i = 0; i < path.size(); ++i) result.dosName += (i ? "\\" : "") + path[i];

  bool refused = false;
  if (DeviceName(path.back(), result.device, refused)) {
    if (refused) {
      result.device = DosDevice::None;
      return fail(kDosAccessDenied);
    }
    return result;
  }

  fs::path dir = root;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    std::string entry = FindEntry(dir, path[i]);
    std::error_code ec;
    if (entry.empty()) return fail(kDosPathNotFound);
    fs::path next = dir / entry;
    if (!Inside(root, next)) return fail(kDosAccessDenied);
    if (!fs::is_directory(next, ec)) return fail(kDosPathNotFound);
    dir = next;
  }
  std::string entry = FindEntry(dir, path.back());
  if (entry.empty()) {
    result.host = (dir / path.back()).string();
    return result;
  }
  fs::path host = dir / entry;
  result.host = host.string();
  result.exists = true;
  struct stat st;
  if (lstat(result.host.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !Inside(root, host))
    return fail(kDosAccessDenied);
  std::error_code ec;
  result.directory = fs::is_directory(host, ec);
  return result;
}

}  // namespace vktrun
