// The drive and its directories: the current drive (0Eh, 19h), the disk
// transfer area (1Ah, 2Fh), find first and next (4Eh, 4Fh), the current
// directory (47h, 3Bh), making and removing directories (39h, 3Ah), file
// attributes (43h) and renaming (56h).  Every name is resolved in the
// sandbox (names.h) from the current directory.  The search of 4Eh and 4Fh
// is also the FCB's (11h, 12h in fcb.cpp).
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "run/dos/dos.h"
#include "run/dos/drive.h"

namespace vktrun {

DosDrive::DosDrive(Machine& m) : dta(std::uint32_t{kSegment} << 16 | 0x80) {
  const std::string& dir = m.options().fileRoot;
  root.Open(dir.empty() ? "." : dir);
}

DosDrive& Drive(Machine& m) { return m.Area<DosDrive>(); }

DosPath ResolveName(Machine& m, const std::string& name) {
  DosDrive& drive = Drive(m);
  return ResolveDosName(drive.root, name, drive.cwd);
}

void NoteHostName(Machine& m, const DosPath& p, const std::string& name) {
  DosDrive& drive = Drive(m);
  if (p.hostHint.empty() || drive.hinted) return;
  drive.hinted = true;
  std::string note = "vktrun: note: the program looked for \"" + name + "\", which is no DOS name; the host file " +
                     p.hostHint + " is " + p.dosHint + " to the program (DOS names are 8.3)\n";
  m.WriteOut(Machine::Stream::Err, reinterpret_cast<const unsigned char*>(note.data()), note.size());
}

void DosTimeDate(std::int64_t seconds, std::uint16_t& time, std::uint16_t& date) {
  std::int64_t day = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  std::int64_t s = seconds - day * 86400;
  CivilDate d = CivilFromDays(day);
  if (d.year < 1980) {  // DOS dates start in 1980
    d = {1980, 1, 1};
    s = 0;
  } else if (d.year > 2107) {
    d = {2107, 12, 31};
    s = 86399;
  }
  time = static_cast<std::uint16_t>((s / 3600) << 11 | (s / 60 % 60) << 5 | (s % 60) / 2);
  date = static_cast<std::uint16_t>((d.year - 1980) << 9 | d.month << 5 | d.day);
}

namespace {

constexpr std::uint8_t kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrSystem = 0x04, kAttrVolume = 0x08,
                       kAttrDirectory = 0x10, kAttrArchive = 0x20;

// The searches of the run, by the number that the DTA's reserved bytes
// keep (DOS keeps its place in the directory there).  A program may start a
// search and never finish it, so the oldest places are reused.
constexpr std::size_t kSearches = 64;
struct Searches : Machine::AreaState {
  explicit Searches(Machine&) {}
  std::vector<std::vector<DosFound>> slots;
  std::size_t next = 0;
};

// The DOS view of a host entry: attributes, time, date and size; false
// for what DOS has no name for (a FIFO, a device, a link that leads out).
bool Describe(const DosRoot& root, int dirFd, const std::string& relative, const std::string& host, DosFound& f) {
  struct stat st;
  if (fstatat(dirFd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    HostFd target(root.OpenBeneath(relative.empty() ? host : relative + "/" + host, O_PATH));
    if (!target || fstat(target.get(), &st) != 0) return false;
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
  f.attr = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
  if (host[0] == '.') f.attr |= kAttrHidden;
  if (!S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0) f.attr |= kAttrReadOnly;
  time_t mtime = st.st_mtime;
  struct tm local;
  localtime_r(&mtime, &local);
  DosTimeDate(static_cast<std::int64_t>(mtime) + local.tm_gmtoff, f.time, f.date);
  f.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint32_t>(std::min<off_t>(st.st_size, 0xFFFFFFFF));
  return true;
}

// Fills the DTA with `f` and the place of the search; false after a fault.
bool FillDta(Machine& m, const DosFound& f, std::uint16_t slot, std::uint16_t next) {
  std::uint32_t dta = Drive(m).dta;
  std::uint64_t a;
  if (!m.BufferAt(static_cast<std::uint16_t>(dta >> 16), static_cast<std::uint16_t>(dta), 43, a)) return false;
  unsigned char b[43] = {};
  b[0] = 3;  // drive C:, as DOS marks it
  b[0x0D] = static_cast<unsigned char>(next);
  b[0x0E] = static_cast<unsigned char>(next >> 8);
  b[0x0F] = static_cast<unsigned char>(slot);
  b[0x10] = static_cast<unsigned char>(slot >> 8);
  b[0x15] = f.attr;
  b[0x16] = static_cast<unsigned char>(f.time);
  b[0x17] = static_cast<unsigned char>(f.time >> 8);
  b[0x18] = static_cast<unsigned char>(f.date);
  b[0x19] = static_cast<unsigned char>(f.date >> 8);
  for (int i = 0; i < 4; ++i) b[0x1A + i] = static_cast<unsigned char>(f.size >> (8 * i));
  std::memcpy(b + 0x1E, f.name.data(), std::min<std::size_t>(f.name.size(), 12));
  m.WriteProgramMemory(a, b, sizeof b);
  return true;
}

// 0Eh: selects the drive DL.  There is only C:; AL = the number of drives
// (A: to C:).
void SelectDrive(Machine& m) { m.Set(Reg::AX, static_cast<std::uint16_t>((m.Get(Reg::AX) & 0xFF00) | 3)); }

// 19h: the current drive in AL: 2 (C:).
void CurrentDrive(Machine& m) { m.Set(Reg::AX, static_cast<std::uint16_t>((m.Get(Reg::AX) & 0xFF00) | 2)); }

// 1Ah: the DTA is DS:DX from now on.
void SetDta(Machine& m) { Drive(m).dta = std::uint32_t{m.Get(Reg::DS)} << 16 | m.Get(Reg::DX); }

// 2Fh: ES:BX = the DTA.
void GetDta(Machine& m) {
  std::uint32_t dta = Drive(m).dta;
  m.Set(Reg::ES, static_cast<std::uint16_t>(dta >> 16));
  m.Set(Reg::BX, static_cast<std::uint16_t>(dta));
}

// 4Eh: the first entry that matches the name at DS:DX (wildcards in its
// last component) and the attributes CX, into the DTA.
void FindFirst(Machine& m) {
  std::string name;
  if (!DosName(m, name)) return;
  std::vector<DosFound> found;
  if (std::uint16_t error = DosSearch(m, name, m.Get(Reg::CX), found)) return DosFail(m, error);
  std::uint16_t slot = KeepSearch(m, std::move(found));
  if (!FillDta(m, *SearchEntry(m, slot, 0), slot, 1)) return;
  m.SetCarry(false);
}

// 4Fh: the next entry of the search whose place the DTA holds.
void FindNext(Machine& m) {
  std::uint32_t dta = Drive(m).dta;
  std::uint64_t a;
  if (!m.BufferAt(static_cast<std::uint16_t>(dta >> 16), static_cast<std::uint16_t>(dta), 43, a)) return;
  std::uint16_t next = m.Word(a + 0x0D), slot = m.Word(a + 0x0F);
  const DosFound* f = SearchEntry(m, slot, next);
  if (f == nullptr) return DosFail(m, kDosNoMoreFiles);
  if (!FillDta(m, *f, slot, static_cast<std::uint16_t>(next + 1))) return;
  m.SetCarry(false);
}

// 47h: the current directory of drive DL (0 the current one, 3 C:) at
// DS:SI, 64 bytes, without the drive and the first backslash.
void GetCurrentDirectory(Machine& m) {
  std::uint8_t dl = static_cast<std::uint8_t>(m.Get(Reg::DX));
  if (dl != 0 && dl != 3) return DosFail(m, kDosInvalidDrive);
  std::string path;
  for (const std::string& c : Drive(m).cwd) path += (path.empty() ? "" : "\\") + c;
  std::uint64_t a;
  if (!m.BufferAt(m.Get(Reg::DS), m.Get(Reg::SI), 64, a)) return;
  path.resize(std::min<std::size_t>(path.size(), 63));
  m.WriteProgramMemory(a, reinterpret_cast<const unsigned char*>(path.c_str()), path.size() + 1);
  m.Set(Reg::AX, 0x0100);
  m.SetCarry(false);
}

// The DOS names of a resolved directory's path from the root.
std::vector<std::string> Components(const std::string& dosName) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < dosName.size()) {
    size_t end = dosName.find('\\', start);
    if (end == std::string::npos) end = dosName.size();
    out.push_back(dosName.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// A name that is no file in a directory call is a path not found.
std::uint16_t AsPathError(std::uint16_t error) { return error == kDosFileNotFound ? kDosPathNotFound : error; }

// 3Bh: the directory at DS:DX becomes the current one.
void ChangeDirectory(Machine& m) {
  std::string name;
  if (!DosName(m, name)) return;
  DosPath p = ResolveName(m, name);
  if (p.root) {
    Drive(m).cwd.clear();
    return m.SetCarry(false);
  }
  if (p.error != 0) return DosFail(m, AsPathError(p.error));
  if (!p.exists || !p.directory) return DosFail(m, kDosPathNotFound);
  Drive(m).cwd = Components(p.dosName);
  m.SetCarry(false);
}

// 39h: makes the directory at DS:DX (its host name in lower case).
void MakeDirectory(Machine& m) {
  std::string name;
  if (!DosName(m, name)) return;
  DosPath p = ResolveName(m, name);
  if (p.error != 0) return DosFail(m, AsPathError(p.error));
  if (p.exists || p.device != DosDevice::None) return DosFail(m, kDosAccessDenied);
  if (mkdirat(p.dir.get(), p.entry.c_str(), 0777) != 0)
    return DosFail(m, errno == ENOENT ? kDosPathNotFound : kDosAccessDenied);
  Drive(m).root.Created(p);
  m.SetCarry(false);
}

// Whether the directory `dosName` is the current one or holds it.
bool HoldsCurrent(Machine& m, const std::string& dosName) {
  std::vector<std::string> dir = Components(dosName);
  const std::vector<std::string>& cwd = Drive(m).cwd;
  return dir.size() <= cwd.size() && std::equal(dir.begin(), dir.end(), cwd.begin());
}

// 3Ah: removes the empty directory at DS:DX.
void RemoveDirectory(Machine& m) {
  std::string name;
  if (!DosName(m, name)) return;
  DosPath p = ResolveName(m, name);
  if (p.error != 0) return DosFail(m, AsPathError(p.error));
  if (p.device != DosDevice::None) return DosFail(m, kDosAccessDenied);
  if (!p.exists || !p.directory) return DosFail(m, kDosPathNotFound);
  if (HoldsCurrent(m, p.dosName)) return DosFail(m, kDosCurrentDirectory);
  if (unlinkat(p.dir.get(), p.entry.c_str(), AT_REMOVEDIR) != 0)
    return DosFail(m, errno == ENOENT || errno == ENOTDIR ? kDosPathNotFound : kDosAccessDenied);
  m.SetCarry(false);
}

// 43h: AL = 0: the attributes of the file at DS:DX in CX; AL = 1: sets
// them from CX.  Read-only is the host's write permission; hidden is a name
// that begins with a period; archive and system are not kept.
void FileAttributes(Machine& m) {
  std::uint8_t al = static_cast<std::uint8_t>(m.Get(Reg::AX));
  if (al > 1) return DosFail(m, kDosInvalidFunction);
  std::string name;
  if (!DosName(m, name)) return;
  DosPath p = ResolveName(m, name);
  if (p.error != 0) return DosFail(m, p.error);
  if (p.device != DosDevice::None) return DosFail(m, kDosAccessDenied);
  if (!p.exists) return DosFail(m, kDosFileNotFound);
  DosDrive& drive = Drive(m);
  // The entry as it is now, reached beneath the root (a link only under
  // the root's rule).
  HostFd target(drive.root.OpenBeneath(p.relative, O_PATH));
  struct stat st;
  if (!target || fstat(target.get(), &st) != 0) return DosFail(m, kDosAccessDenied);
  if (al == 0) {
    std::uint16_t attr = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
    if (p.entry[0] == '.') attr |= kAttrHidden;
    if (!S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0) attr |= kAttrReadOnly;
    m.Set(Reg::CX, attr);
    m.Set(Reg::AX, attr);
    return m.SetCarry(false);
  }
  std::uint16_t cx = m.Get(Reg::CX);
  if ((cx & (kAttrVolume | kAttrDirectory)) != 0) return DosFail(m, kDosAccessDenied);
  if (!S_ISDIR(st.st_mode)) {
    mode_t mode = st.st_mode & 07777;
    if (cx & kAttrReadOnly) {
      mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
    } else if ((mode & S_IWUSR) == 0) {
      // Writable again as the host would make a new file: for the owner,
      // and for whom the umask allows.
      mode_t mask = umask(0);
      umask(mask);
      mode |= static_cast<mode_t>(S_IWUSR | ((S_IWGRP | S_IWOTH) & ~mask & (mode >> 1)));
    }
    // An O_PATH descriptor takes no fchmod; its /proc name reaches the
    // same file without another look-up of the name.
    std::string self = "/proc/self/fd/" + std::to_string(target.get());
    if (chmod(self.c_str(), mode) != 0) return DosFail(m, kDosAccessDenied);
  }
  m.SetCarry(false);
}

// 56h: renames the file at DS:DX to the name at ES:DI, also into another
// directory of the drive; a directory only within its own.
void Rename(Machine& m) {
  std::string from, to;
  if (!DosName(m, from) || !DosNameAt(m, m.Get(Reg::ES), m.Get(Reg::DI), to)) return;
  DosPath p = ResolveName(m, from);
  if (p.error != 0) return DosFail(m, p.error);
  if (p.device != DosDevice::None) return DosFail(m, kDosAccessDenied);
  if (!p.exists) return DosFail(m, kDosFileNotFound);
  DosPath q = ResolveName(m, to);
  if (q.error != 0) return DosFail(m, q.root ? kDosAccessDenied : AsPathError(q.error));
  if (q.exists || q.device != DosDevice::None) return DosFail(m, kDosAccessDenied);
  if (p.directory) {
    std::string parent = p.dosName.substr(0, p.dosName.rfind('\\') == std::string::npos ? 0 : p.dosName.rfind('\\'));
    std::string target = q.dosName.substr(0, q.dosName.rfind('\\') == std::string::npos ? 0 : q.dosName.rfind('\\'));
    if (parent != target || HoldsCurrent(m, p.dosName)) return DosFail(m, kDosAccessDenied);
  }
  // The entries themselves, in directories opened beneath the root; the
  // host refuses to replace what appeared meanwhile.
  if (renameat2(p.dir.get(), p.entry.c_str(), q.dir.get(), q.entry.c_str(), RENAME_NOREPLACE) != 0)
    return DosFail(m, errno == ENOENT ? kDosFileNotFound : kDosAccessDenied);
  Drive(m).root.Created(q);
  m.SetCarry(false);
}

const ServiceRow kRows[] = {
    {0x0E, SelectDrive, "select drive"},
    {0x19, CurrentDrive, "get current drive"},
    {0x1A, SetDta, "set disk transfer area"},
    {0x2F, GetDta, "get disk transfer area"},
    {0x39, MakeDirectory, "make directory"},
    {0x3A, RemoveDirectory, "remove directory"},
    {0x3B, ChangeDirectory, "change current directory"},
    {0x43, FileAttributes, "get or set file attributes"},
    {0x47, GetCurrentDirectory, "get current directory"},
    {0x4E, FindFirst, "find first file"},
    {0x4F, FindNext, "find next file"},
    {0x56, Rename, "rename file"},
};

}  // namespace

constinit const ServiceTable kDirectoryServices = kRows;

std::uint16_t DosSearch(Machine& m, const std::string& name, std::uint16_t attrs, std::vector<DosFound>& found) {
  DosDrive& drive = Drive(m);
  found.clear();
  DosSearchPath s = ResolveDosPattern(drive.root, name, drive.cwd);
  if (s.error != 0) return s.error;
  // The volume label alone: the drive has none.
  if ((attrs & 0xFF) == kAttrVolume) return kDosNoMoreFiles;
  std::uint8_t allowed = static_cast<std::uint8_t>(attrs & (kAttrHidden | kAttrSystem | kAttrDirectory));
  auto consider = [&](DosFound f) {
    if ((f.attr & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~allowed) != 0) return;
    if (DosNameMatches(s.pattern, f.name)) found.push_back(std::move(f));
  };
  if (!s.dirs.empty()) {
    // A directory below the root has "." and ".." first.
    for (const char* dots : {".", ".."}) {
      DosFound f;
      if (!Describe(drive.root, s.dir.get(), s.relative, ".", f)) continue;
      f.name = dots;
      f.attr = kAttrDirectory;
      consider(f);
    }
  }
  for (const DosEntry& e : drive.root.List(s.dir.get(), s.relative)) {
    DosFound f;
    if (!Describe(drive.root, s.dir.get(), s.relative, e.host, f)) continue;
    f.name = e.dos;
    consider(f);
  }
  return found.empty() ? kDosNoMoreFiles : 0;
}

std::uint16_t KeepSearch(Machine& m, std::vector<DosFound> found) {
  Searches& searches = m.Area<Searches>();
  std::size_t slot = searches.next++ % kSearches;
  if (searches.slots.size() <= slot) searches.slots.resize(slot + 1);
  searches.slots[slot] = std::move(found);
  return static_cast<std::uint16_t>(slot);
}

const DosFound* SearchEntry(Machine& m, std::uint16_t slot, std::uint16_t next) {
  Searches& searches = m.Area<Searches>();
  if (slot >= searches.slots.size() || next >= searches.slots[slot].size()) return nullptr;
  return &searches.slots[slot][next];
}

}  // namespace vktrun
