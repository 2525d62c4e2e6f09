// The file control blocks of DOS 1, which small utilities still use: open,
// close and create (0Fh, 10h, 16h), sequential and random records (14h,
// 15h, 21h, 22h), delete and rename with wildcards (13h, 17h), find first
// and next (11h, 12h, the same search as 4Eh and 4Fh) and parsing a name
// into an FCB (29h).  An FCB names a file in the current directory of C:;
// the block is the program's, and a call answers in AL: 0 done, FFh not.
//
// The FCB (after the 7 bytes of an extended one: FFh, 5 reserved, the
// attributes): 00h drive (0 current, 3 C:), 01h name and 09h extension
// padded with blanks, 0Ch current block, 0Eh record size, 10h file size,
// 14h date, 16h time, 18h-1Fh DOS's own (here: the number of the open
// file), 20h current record, 21h random record.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "run/dos/dos.h"
#include "run/dos/drive.h"

namespace vktrun {
namespace {

constexpr std::uint16_t kFcbSize = 37;  // up to the end of the random record
constexpr unsigned char kOpenMark = 0xF5;  // at 1Ah: the FCB holds an open file's number

// The files opened through FCBs: the host descriptors, by the number the
// FCB keeps.  They are not among the 20 handles, as DOS keeps them apart.
struct FcbFiles : Machine::AreaState {
  explicit FcbFiles(Machine&) {}
  ~FcbFiles() override {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  std::vector<int> fds;
};

// The FCB at DS:DX (past an extended FCB's header): its address, and the
// attributes an extended one gives.  False after a fault.
bool FcbAt(Machine& m, std::uint64_t& a, std::uint8_t& attrs, bool& extended) {
  std::uint64_t start;
  if (!m.BufferAt(m.Get(Reg::DS), m.Get(Reg::DX), 1, start)) return false;
  unsigned char first = 0;
  m.Read(start, &first, 1);
  extended = first == 0xFF;
  attrs = 0;
  std::uint16_t dx = m.Get(Reg::DX);
  if (extended) dx = static_cast<std::uint16_t>(dx + 7);
  if (!m.BufferAt(m.Get(Reg::DS), dx, kFcbSize, a)) return false;
  if (extended) m.Read(start + 6, &attrs, 1);
  return true;
}

// Answers the call in AL.
void Answer(Machine& m, std::uint8_t al) {
  m.Set(Reg::AX, static_cast<std::uint16_t>((m.Get(Reg::AX) & 0xFF00) | al));
}

// The 11 blank-padded characters at `a` as a DOS name ("NAME.EXT", or
// "NAME" with no extension); false when the drive byte before them is not
// the current drive or C:.
bool FcbName(Machine& m, std::uint64_t a, std::string& name) {
  unsigned char b[12];
  m.Read(a, b, sizeof b);
  if (b[0] != 0 && b[0] != 3) return false;
  std::string base(reinterpret_cast<char*>(b + 1), 8), ext(reinterpret_cast<char*>(b + 9), 3);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  name = ext.empty() ? base : base + "." + ext;
  return !base.empty();
}

// A DOS name spread to 11 blank-padded characters, as an FCB holds it.
std::string Spread(const std::string& name) {
  std::string out(11, ' ');
  std::size_t dot = name == "." || name == ".." ? std::string::npos : name.find('.');
  std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  std::copy_n(base.begin(), std::min<std::size_t>(base.size(), 8), out.begin());
  std::copy_n(ext.begin(), std::min<std::size_t>(ext.size(), 3), out.begin() + 8);
  return out;
}

// Fills the FCB at `a` for the file just opened on `fd` as number `slot`.
void FillOpened(Machine& m, std::uint64_t a, int fd, std::size_t slot) {
  struct stat st;
  std::uint32_t size = 0;
  std::uint16_t time = 0, date = 0;
  if (fstat(fd, &st) == 0) {
    size = static_cast<std::uint32_t>(std::min<off_t>(st.st_size, 0xFFFFFFFF));
    time_t mtime = st.st_mtime;
    struct tm local;
    localtime_r(&mtime, &local);
    DosTimeDate(static_cast<std::int64_t>(mtime) + local.tm_gmtoff, time, date);
  }
  unsigned char drive = 3;
  m.WriteProgramMemory(a, &drive, 1);
  m.SetWord(a + 0x0C, 0);
  m.SetWord(a + 0x0E, 128);
  m.SetWord(a + 0x10, static_cast<std::uint16_t>(size));
  m.SetWord(a + 0x12, static_cast<std::uint16_t>(size >> 16));
  m.SetWord(a + 0x14, date);
  m.SetWord(a + 0x16, time);
  unsigned char mine[8] = {static_cast<unsigned char>(slot), static_cast<unsigned char>(slot >> 8), kOpenMark};
  m.WriteProgramMemory(a + 0x18, mine, sizeof mine);
}

// 0Fh (open) and 16h (create or empty) the file the FCB at DS:DX names.
void OpenFcb(Machine& m, bool create) {
  std::uint64_t a;
  std::uint8_t attrs;
  bool extended;
  if (!FcbAt(m, a, attrs, extended)) return;
  std::string name;
  if (!FcbName(m, a, name) || name.find('?') != std::string::npos) return Answer(m, 0xFF);
  DosPath p = ResolveName(m, name);
  if (p.error != 0 || p.device != DosDevice::None || p.directory || (!create && !p.exists)) return Answer(m, 0xFF);
  int fd = -1;
  // Open to read and write; a read-only file to read.
  if (OpenDosFile(Drive(m).root, p, 2, create, fd) != 0 && (create || OpenDosFile(Drive(m).root, p, 0, false, fd) != 0))
    return Answer(m, 0xFF);
  if (!p.exists) Drive(m).root.Created(p);
  FcbFiles& files = m.Area<FcbFiles>();
  std::size_t slot = std::find(files.fds.begin(), files.fds.end(), -1) - files.fds.begin();
  if (slot == files.fds.size()) files.fds.push_back(-1);
  files.fds[slot] = fd;
  FillOpened(m, a, fd, slot);
  Answer(m, 0);
}

void OpenFcbFile(Machine& m) { OpenFcb(m, false); }
void CreateFcbFile(Machine& m) { OpenFcb(m, true); }

// The open file's descriptor of the FCB at `a`, or -1.
int OpenFd(Machine& m, std::uint64_t a, std::size_t& slot) {
  unsigned char mine[3];
  m.Read(a + 0x18, mine, sizeof mine);
  slot = mine[0] | mine[1] << 8;
  FcbFiles& files = m.Area<FcbFiles>();
  if (mine[2] != kOpenMark || slot >= files.fds.size()) return -1;
  return files.fds[slot];
}

// 10h: closes the FCB's file.  An FCB that holds no open file is closed
// already: 0 when it names a file, as DOS answers, else FFh.
void CloseFcbFile(Machine& m) {
  std::uint64_t a;
  std::uint8_t attrs;
  bool extended;
  if (!FcbAt(m, a, attrs, extended)) return;
  std::size_t slot;
  int fd = OpenFd(m, a, slot);
  if (fd < 0) {
    std::string name;
    if (!FcbName(m, a, name)) return Answer(m, 0xFF);
    DosPath p = ResolveName(m, name);
    return Answer(m, p.error == 0 && p.exists && !p.directory ? 0 : 0xFF);
  }
  close(fd);
  m.Area<FcbFiles>().fds[slot] = -1;
  unsigned char none = 0;
  m.WriteProgramMemory(a + 0x1A, &none, 1);
  Answer(m, 0);
}

// Reads (or writes) the record `record` of the FCB's file between the DTA
// and the file.  Reading answers 0, 1 at the end of the file (nothing
// read), 3 for a last part record (filled up with zeros); writing 0, or 1
// when the disk is full.  False after a fault.
bool Record(Machine& m, std::uint64_t a, std::uint32_t record, bool write, std::uint8_t& al) {
  std::size_t slot;
  int fd = OpenFd(m, a, slot);
  std::uint16_t size = m.Word(a + 0x0E);
  if (size == 0) {
    size = 128;
    m.SetWord(a + 0x0E, size);
  }
  std::uint32_t dta = Drive(m).dta;
  std::uint64_t buffer;
  if (!m.BufferAt(static_cast<std::uint16_t>(dta >> 16), static_cast<std::uint16_t>(dta), size, buffer)) return false;
  if (fd < 0) {
    al = 1;
    return true;
  }
  std::vector<unsigned char> data(size);
  off_t at = static_cast<off_t>(record) * size;
  if (write) {
    // Past 4 GB is past what a DOS file holds: the disk is full.  The
    // host's file size limit is vktrun's, as for 40h, and ends the run.
    if (at + size > 0xFFFFFFFFll) {
      al = 1;
      return true;
    }
    m.Read(buffer, data.data(), size);
    ssize_t n;
    do n = pwrite(fd, data.data(), size, at);
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EFBIG) {
      m.Fault(kStatusHostLimit, m.Refused("a file the program writes", EFBIG) + " at " + m.Where(), true);
      return false;
    }
    if (n != static_cast<ssize_t>(size)) {
      al = 1;
      return true;
    }
    std::uint32_t end = static_cast<std::uint32_t>(std::min<off_t>(at + size, 0xFFFFFFFF));
    std::uint32_t known = m.Word(a + 0x10) | static_cast<std::uint32_t>(m.Word(a + 0x12)) << 16;
    if (end > known) {
      m.SetWord(a + 0x10, static_cast<std::uint16_t>(end));
      m.SetWord(a + 0x12, static_cast<std::uint16_t>(end >> 16));
    }
    al = 0;
    return true;
  }
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = pread(fd, data.data() + got, size - got, at + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got == 0) {
    al = 1;
    return true;
  }
  m.WriteProgramMemory(buffer, data.data(), size);
  al = got < size ? 3 : 0;
  return true;
}

// The record the current block and record of the FCB at `a` point at.
std::uint32_t CurrentRecord(Machine& m, std::uint64_t a) {
  unsigned char current = 0;
  m.Read(a + 0x20, &current, 1);
  return static_cast<std::uint32_t>(m.Word(a + 0x0C)) * 128 + (current & 0x7F);
}

// Sets the current block and record of the FCB at `a` to `record`.
void SetCurrentRecord(Machine& m, std::uint64_t a, std::uint32_t record) {
  m.SetWord(a + 0x0C, static_cast<std::uint16_t>(record / 128));
  unsigned char current = static_cast<unsigned char>(record % 128);
  m.WriteProgramMemory(a + 0x20, &current, 1);
}

// 14h (read) and 15h (write) the current record, and step to the next.
void SequentialRecord(Machine& m, bool write) {
  std::uint64_t a;
  std::uint8_t attrs;
  bool extended;
  if (!FcbAt(m, a, attrs, extended)) return;
  std::uint32_t record = CurrentRecord(m, a);
  std::uint8_t al;
  if (!Record(m, a, record, write, al)) return;
  if (al == 0 || al == 3) SetCurrentRecord(m, a, record + 1);
  Answer(m, al);
}

void SequentialRead(Machine& m) { SequentialRecord(m, false); }
void SequentialWrite(Machine& m) { SequentialRecord(m, true); }

// 21h (read) and 22h (write) the record that the random record field
// names (three bytes of it for records of 64 bytes or more), which becomes
// the current one.
void RandomRecord(Machine& m, bool write) {
  std::uint64_t a;
  std::uint8_t attrs;
  bool extended;
  if (!FcbAt(m, a, attrs, extended)) return;
  std::uint32_t record = m.Word(a + 0x21) | static_cast<std::uint32_t>(m.Word(a + 0x23)) << 16;
  std::uint16_t size = m.Word(a + 0x0E);
  if (size == 0 || size >= 64) record &= 0xFFFFFF;
  SetCurrentRecord(m, a, record);
  std::uint8_t al;
  if (!Record(m, a, record, write, al)) return;
  Answer(m, al);
}

void RandomRead(Machine& m) { RandomRecord(m, false); }
void RandomWrite(Machine& m) { RandomRecord(m, true); }

// The entries of the current directory that the FCB's name matches ('?'
// for any character), files only unless an extended FCB's attributes say.
std::uint16_t FcbSearch(Machine& m, std::uint64_t a, std::uint8_t attrs, std::vector<DosFound>& found) {
  std::string name;
  if (!FcbName(m, a, name)) return kDosNoMoreFiles;
  return DosSearch(m, name, attrs, found);
}

// Writes `f` to the DTA as an FCB (extended when the search's was): the
// drive, the name spread to 11 characters, then the directory entry's
// attributes, time, date and size at their places.
bool FoundToDta(Machine& m, const DosFound& f, bool extended, std::uint8_t attrs) {
  std::uint32_t dta = Drive(m).dta;
  std::uint64_t a;
  if (!m.BufferAt(static_cast<std::uint16_t>(dta >> 16), static_cast<std::uint16_t>(dta), 40, a)) return false;
  unsigned char b[40] = {};
  unsigned char* fcb = b;
  if (extended) {
    b[0] = 0xFF;
    b[6] = attrs;
    fcb = b + 7;
  }
  fcb[0] = 3;
  std::string spread = Spread(f.name);
  std::memcpy(fcb + 1, spread.data(), 11);
  fcb[0x0C] = f.attr;
  fcb[0x17] = static_cast<unsigned char>(f.time);
  fcb[0x18] = static_cast<unsigned char>(f.time >> 8);
  fcb[0x19] = static_cast<unsigned char>(f.date);
  fcb[0x1A] = static_cast<unsigned char>(f.date >> 8);
  for (int i = 0; i < 4; ++i) fcb[0x1D + i] = static_cast<unsigned char>(f.size >> (8 * i));
  m.WriteProgramMemory(a, b, extended ? 40 : 33);
  return true;
}

// 11h: the first entry the FCB at DS:DX matches, to the DTA.  The place of
// the search is kept in the FCB's 0Ch-0Fh, for 12h.
void FindFirstFcb(Machine& m) {
  std::uint64_t a;
  std::uint8_t attrs;
  bool extended;
  if (!FcbAt(m, a, attrs, extended)) return;
  std::vector<DosFound> found;
  if (FcbSearch(m, a, attrs, found) != 0) return Answer(m, 0xFF);
  std::uint16_t slot = KeepSearch(m, std::move(found));
  if (!FoundToDta(m, *SearchEntry(m, slot, 0), extended, attrs)) return;
  m.SetWord(a + 0x0C, 1);
  m.SetWord(a + 0x0E, slot);
  Answer(m, 0);
}

// 12h: the next entry of the search the FCB at DS:DX holds.
void FindNextFcb(Machine& m) {
  std::uint64_t a;
  std::uint8_t attrs;
  bool extended;
  if (!FcbAt(m, a, attrs, extended)) return;
  std::uint16_t next = m.Word(a + 0x0C), slot = m.Word(a + 0x0E);
  const DosFound* f = SearchEntry(m, slot, next);
  if (f == nullptr) return Answer(m, 0xFF);
  if (!FoundToDta(m, *f, extended, attrs)) return;
  m.SetWord(a + 0x0C, static_cast<std::uint16_t>(next + 1));
  Answer(m, 0);
}

// 13h: deletes every file the FCB's name matches; FFh when none was.
void DeleteFcbFiles(Machine& m) {
  std::uint64_t a;
  std::uint8_t attrs;
  bool extended;
  if (!FcbAt(m, a, attrs, extended)) return;
  std::vector<DosFound> found;
  FcbSearch(m, a, 0, found);
  bool deleted = false;
  for (const DosFound& f : found) {
    DosPath p = ResolveName(m, f.name);
    if (p.error == 0 && DeleteDosFile(Drive(m).root, p) == 0) deleted = true;
  }
  Answer(m, deleted ? 0 : 0xFF);
}

// 17h: renames every file the FCB's name matches to the name at 11h; a '?'
// there keeps the old name's character.  FFh when none was renamed or a
// new name is taken.
void RenameFcbFiles(Machine& m) {
  std::uint64_t a;
  std::uint8_t attrs;
  bool extended;
  if (!FcbAt(m, a, attrs, extended)) return;
  std::vector<DosFound> found;
  FcbSearch(m, a, 0, found);
  unsigned char to[11];
  m.Read(a + 0x11, to, sizeof to);
  bool renamed = false, failed = false;
  for (const DosFound& f : found) {
    std::string from = Spread(f.name), spread(11, ' ');
    for (int i = 0; i < 11; ++i) spread[i] = to[i] == '?' ? from[i] : static_cast<char>(to[i]);
    std::string base = spread.substr(0, 8), ext = spread.substr(8);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    DosPath p = ResolveName(m, f.name), q = ResolveName(m, ext.empty() ? base : base + "." + ext);
    if (base.empty() || p.error != 0 || q.error != 0 || q.exists || q.device != DosDevice::None ||
        renameat2(p.dir.get(), p.entry.c_str(), q.dir.get(), q.entry.c_str(), RENAME_NOREPLACE) != 0) {
      failed = true;
      continue;
    }
    Drive(m).root.Created(q);
    renamed = true;
  }
  Answer(m, renamed && !failed ? 0 : 0xFF);
}

// What ends a name or extension that 29h parses.
bool Terminates(unsigned char c) { return c <= ' ' || std::strchr(".\"/\\[]:|<>+=;,", c) != nullptr; }

// Parses up to `width` characters of a name part from `s` into `out`
// (blank padded); a '*' fills the rest with '?'.  Whether any was there.
bool ParsePart(Machine& m, std::uint64_t& s, unsigned char* out, int width) {
  int n = 0;
  bool any = false;
  for (;;) {
    unsigned char c = 0;
    if (!m.ReadByte(s, c) || Terminates(c)) break;
    any = true;
    ++s;
    if (c == '*') {
      while (n < width) out[n++] = '?';
      continue;
    }
    if (n < width) out[n++] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  if (any)
    while (n < width) out[n++] = ' ';
  return any;
}

// 29h: parses the name at DS:SI into the FCB at ES:DI.  AL's bits: 0 skip
// one separator (":.;,=+") before the name, 1 keep the FCB's drive when
// the name gives none, 2 its name, 3 its extension.  DS:SI ends past the
// name; AL = 1 when the name has wildcards, FFh when the drive is not
// there (A: to C:), else 0.
void ParseName(Machine& m) {
  std::uint8_t flags = static_cast<std::uint8_t>(m.Get(Reg::AX));
  std::uint64_t fcb;
  if (!m.BufferAt(m.Get(Reg::ES), m.Get(Reg::DI), 12, fcb)) return;
  std::uint64_t s;
  std::uint16_t si = m.Get(Reg::SI);
  if (!m.BufferAt(m.Get(Reg::DS), si, 1, s)) return;
  std::uint64_t start = s;
  unsigned char b[12];
  m.Read(fcb, b, sizeof b);
  auto peek = [&](std::uint64_t at) {
    unsigned char c = 0;
    m.ReadByte(at, c);
    return c;
  };
  auto skipBlanks = [&] {
    while (peek(s) == ' ' || peek(s) == '\t') ++s;
  };
  skipBlanks();
  if ((flags & 1) && peek(s) != 0 && std::strchr(":.;,=+", peek(s)) != nullptr) {
    ++s;
    skipBlanks();
  }
  std::uint8_t al = 0;
  unsigned char letter = peek(s);
  if (((letter | 0x20) >= 'a' && (letter | 0x20) <= 'z') && peek(s + 1) == ':') {
    // A drive that is not there answers FFh, the FCB's drive as if none
    // was given (as DOSBox leaves it).
    int drive = (letter | 0x20) - 'a' + 1;
    if (drive > 3) {
      al = 0xFF;
      if (!(flags & 2)) b[0] = 0;
    } else {
      b[0] = static_cast<unsigned char>(drive);
    }
    s += 2;
  } else if (!(flags & 2)) {
    b[0] = 0;
  }
  unsigned char name[8], ext[3];
  if (ParsePart(m, s, name, 8)) std::memcpy(b + 1, name, 8);
  else if (!(flags & 4)) std::memset(b + 1, ' ', 8);
  if (peek(s) == '.') {
    ++s;
    if (ParsePart(m, s, ext, 3)) std::memcpy(b + 9, ext, 3);
    else std::memset(b + 9, ' ', 3);
  } else if (!(flags & 8)) {
    std::memset(b + 9, ' ', 3);
  }
  if (al == 0 && std::find(b + 1, b + 12, '?') != b + 12) al = 1;
  m.WriteProgramMemory(fcb, b, sizeof b);
  m.Set(Reg::SI, static_cast<std::uint16_t>(si + (s - start)));
  Answer(m, al);
}

const ServiceRow kRows[] = {
    {0x0F, OpenFcbFile, "open file (FCB)"},
    {0x10, CloseFcbFile, "close file (FCB)"},
    {0x11, FindFirstFcb, "find first file (FCB)"},
    {0x12, FindNextFcb, "find next file (FCB)"},
    {0x13, DeleteFcbFiles, "delete file (FCB)"},
    {0x14, SequentialRead, "sequential read (FCB)"},
    {0x15, SequentialWrite, "sequential write (FCB)"},
    {0x16, CreateFcbFile, "create file (FCB)"},
    {0x17, RenameFcbFiles, "rename file (FCB)"},
    {0x21, RandomRead, "random read (FCB)"},
    {0x22, RandomWrite, "random write (FCB)"},
    {0x29, ParseName, "parse file name into FCB"},
};

}  // namespace

constinit const ServiceTable kFcbServices = kRows;

}  // namespace vktrun
