// Files through handles: create, open, close, read, write, delete and
// seek (3Ch-42h), duplicates (45h, 46h), device information (44h), commit
// (68h), temporary and new files (5Ah, 5Bh), the extended open (6Ch) and
// the free space (36h), on the handle table of the run.  Names are resolved
// in the sandbox (names.h).
#include "run/dos/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "run/dos/drive.h"

namespace vktrun {
namespace {

// A DOS file handle.  As under DOS, a program has 20: 0 to 2 are the
// console (standard input, output and error), 3 and 4 are AUX and PRN, and
// files opened by the program take the lowest free one.
struct DosHandle {
  enum class Kind { Closed, Console, Error, Null, Aux, Printer, File };
  Kind kind = Kind::Closed;
  int fd = -1;     // host file descriptor of a File
  int access = 2;  // 0 read only, 1 write only, 2 read and write
  bool written = false;  // a File written to since it was opened (44h)
};
constexpr int kDosHandles = 20;

// The handle table, for the run.
struct DosFiles : Machine::AreaState {
  explicit DosFiles(Machine&) {
    handles[0].kind = handles[1].kind = DosHandle::Kind::Console;
    handles[2].kind = DosHandle::Kind::Error;
    handles[3].kind = DosHandle::Kind::Aux;
    handles[4].kind = DosHandle::Kind::Printer;
  }
  ~DosFiles() override {
    for (auto& h : handles)
      if (h.kind == DosHandle::Kind::File) close(h.fd);
  }
  std::array<DosHandle, kDosHandles> handles;
  bool notedAux = false, notedPrinter = false;  // the note on AUX, PRN output was written
};

DosFiles& Files(Machine& m) { return m.Area<DosFiles>(); }

// The open handle in BX, or nullptr after failing the call with "invalid
// handle".
DosHandle* Handle(Machine& m) {
  DosFiles& files = Files(m);
  std::uint16_t bx = m.Get(Reg::BX);
  if (bx >= kDosHandles || files.handles[bx].kind == DosHandle::Kind::Closed) {
    DosFail(m, kDosInvalidHandle);
    return nullptr;
  }
  return &files.handles[bx];
}

// The lowest free handle, or kDosHandles.
int FreeHandle(DosFiles& files) {
  int free = 0;
  while (free < kDosHandles && files.handles[free].kind != DosHandle::Kind::Closed) ++free;
  return free;
}

// How OpenFile treats the name.
enum class OpenHow {
  Existing,  // 3Dh: the file must be there
  Truncate,  // 3Ch: made, or emptied when there
  New,       // 5Bh: made; one that is there fails with 80
};

// Opens the resolved name `p` on the lowest free handle with `access`;
// false after failing the call.
bool OpenResolved(Machine& m, DosPath& p, const std::string& name, int access, OpenHow how) {
  DosFiles& files = Files(m);
  if (p.error == kDosFileNotFound || (how == OpenHow::Existing && p.error == 0 && !p.exists)) NoteHostName(m, p, name);
  if (p.error != 0) {
    DosFail(m, p.error);
    return false;
  }
  int free = FreeHandle(files);
  if (free == kDosHandles) {
    DosFail(m, kDosTooManyOpenFiles);
    return false;
  }
  DosHandle h;
  h.access = access;
  static const DosHandle::Kind kDevice[] = {DosHandle::Kind::Closed, DosHandle::Kind::Console, DosHandle::Kind::Null,
                                            DosHandle::Kind::Aux, DosHandle::Kind::Printer};
  if (p.device != DosDevice::None) {
    h.kind = kDevice[static_cast<int>(p.device)];
  } else {
    bool create = how != OpenHow::Existing;
    if (std::uint16_t error = OpenDosFile(Drive(m).root, p, access, create, h.fd, how == OpenHow::New)) {
      DosFail(m, error);
      return false;
    }
    if (!p.exists) Drive(m).root.Created(p);
    h.kind = DosHandle::Kind::File;
  }
  files.handles[free] = h;
  m.Set(Reg::AX, static_cast<std::uint16_t>(free));
  m.SetCarry(false);
  return true;
}

// 3Ch (create), 3Dh (open) and 5Bh (create a new file).
void OpenFile(Machine& m, OpenHow how, std::uint8_t al) {
  int access = how != OpenHow::Existing ? 2 : al & 7;
  if (access > 2) return DosFail(m, kDosInvalidAccess);
  // Creating a directory or a volume label is not what 3Ch does.
  if (how != OpenHow::Existing && (m.Get(Reg::CX) & 0x18) != 0) return DosFail(m, kDosAccessDenied);
  std::string name;
  if (!DosName(m, name)) return;
  DosPath p = ResolveName(m, name);
  OpenResolved(m, p, name, access, how);
}

// 3Ch: create or truncate the file named at DS:DX, attributes CX.
void CreateFile(Machine& m) { OpenFile(m, OpenHow::Truncate, static_cast<std::uint8_t>(m.Get(Reg::AX))); }

// 3Dh: open the file named at DS:DX, access AL.
void OpenExistingFile(Machine& m) { OpenFile(m, OpenHow::Existing, static_cast<std::uint8_t>(m.Get(Reg::AX))); }

// 3Eh: close handle BX.
void CloseHandle(Machine& m) {
  DosHandle* h = Handle(m);
  if (h == nullptr) return;
  if (h->kind == DosHandle::Kind::File) close(h->fd);
  *h = DosHandle{};
  m.SetCarry(false);
}

// 3Fh: read from handle BX, CX bytes to DS:DX.  The console reads the
// program's standard input.
void ReadHandle(Machine& m) {
  DosHandle* h = Handle(m);
  if (h == nullptr) return;
  if (h->access == 1) return DosFail(m, kDosAccessDenied);
  std::uint16_t count = m.Get(Reg::CX);
  std::uint64_t a;
  if (!m.BufferAddress(count, a)) return;
  std::vector<unsigned char> buf(count);
  size_t got = 0;
  if (h->kind == DosHandle::Kind::File) {
    while (got < count) {
      ssize_t n = read(h->fd, buf.data() + got, count - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return DosFail(m, kDosAccessDenied);
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
  } else if (h->kind == DosHandle::Kind::Console || h->kind == DosHandle::Kind::Error) {
    got = ReadConsole(m, buf.data(), count);
    if (got == kCallBroken) return;
  }
  m.WriteProgramMemory(a, buf.data(), got);
  m.Set(Reg::AX, static_cast<std::uint16_t>(got));
  m.SetCarry(false);
}

// 40h: write CX bytes at DS:DX to handle BX.  Writing 0 bytes to a file
// cuts it off at its pointer, as in DOS.
void WriteHandle(Machine& m) {
  DosHandle* h = Handle(m);
  if (h == nullptr) return;
  if (h->access == 0) return DosFail(m, kDosAccessDenied);
  std::uint16_t count = m.Get(Reg::CX);
  std::uint64_t a;
  if (!m.BufferAddress(count, a)) return;
  std::vector<unsigned char> buf(count);
  m.Read(a, buf.data(), count);
  size_t put = 0;
  bool tooBig = false;  // the host's file size limit refused the write
  switch (h->kind) {
    case DosHandle::Kind::Console:
      m.WriteOut(Machine::Stream::Out, buf.data(), count);
      put = count;
      break;
    case DosHandle::Kind::Error:
      m.WriteOut(Machine::Stream::Err, buf.data(), count);
      put = count;
      break;
    case DosHandle::Kind::Aux:
    case DosHandle::Kind::Printer: {
      // No serial port or printer: what the program sends them is shown on
      // standard error, after a note the first time.
      bool aux = h->kind == DosHandle::Kind::Aux;
      bool& noted = aux ? Files(m).notedAux : Files(m).notedPrinter;
      if (!noted && count > 0) {
        noted = true;
        std::string note = std::string("vktrun: note: the program writes to ") + (aux ? "AUX" : "PRN") +
                           "; vktrun shows it on standard error\n";
        m.WriteOut(Machine::Stream::Err, reinterpret_cast<const unsigned char*>(note.data()), note.size());
      }
      m.WriteOut(Machine::Stream::Err, buf.data(), count);
      put = count;
      break;
    }
    case DosHandle::Kind::File:
      h->written = true;
      // What the host refuses is a DOS error (a full disk: fewer bytes
      // written, or none and "access denied"), except the file size limit,
      // which is vktrun's and ends the run.
      if (count == 0) {
        off_t at = lseek(h->fd, 0, SEEK_CUR);
        if (at >= 0 && ftruncate(h->fd, at) == 0) break;
        tooBig = errno == EFBIG;
        if (!tooBig) return DosFail(m, kDosAccessDenied);
        break;
      }
      while (put < count) {
        ssize_t n = write(h->fd, buf.data() + put, count - put);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) tooBig = errno == EFBIG;
        if (n <= 0) break;
        put += static_cast<size_t>(n);
      }
      if (put == 0 && !tooBig) return DosFail(m, kDosAccessDenied);
      break;
    default:
      put = count;
      break;
  }
  if (tooBig) {
    m.Fault(kStatusHostLimit, m.Refused("a file the program writes", EFBIG) + " at " + m.Where(), true);
    return;
  }
  m.Set(Reg::AX, static_cast<std::uint16_t>(put));
  m.SetCarry(false);
}

// 41h: delete the file named at DS:DX.
void DeleteFile(Machine& m) {
  std::string name;
  if (!DosName(m, name)) return;
  DosPath p = ResolveName(m, name);
  if (p.error != 0) return DosFail(m, p.error);
  if (std::uint16_t error = DeleteDosFile(Drive(m).root, p)) return DosFail(m, error);
  m.SetCarry(false);
}

// 42h: move the pointer of handle BX by CX:DX from AL.  The new position
// comes back in DX:AX.  A position before the start of the file is refused
// with "invalid function" and the pointer stays.
void SeekHandle(Machine& m) {
  std::uint8_t whence = static_cast<std::uint8_t>(m.Get(Reg::AX));
  DosHandle* h = Handle(m);
  if (h == nullptr) return;
  if (whence > 2) return DosFail(m, kDosInvalidFunction);
  std::int32_t offset = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(m.Get(Reg::CX)) << 16 | m.Get(Reg::DX));
  std::int64_t position = 0;
  if (h->kind == DosHandle::Kind::File) {
    std::int64_t base = 0;
    if (whence == 1) base = lseek(h->fd, 0, SEEK_CUR);
    if (whence == 2) {
      struct stat st;
      base = fstat(h->fd, &st) == 0 ? st.st_size : -1;
    }
    if (base < 0) return DosFail(m, kDosAccessDenied);
    position = base + offset;
    if (position < 0 || position > 0xFFFFFFFFll) return DosFail(m, kDosInvalidFunction);
    if (lseek(h->fd, static_cast<off_t>(position), SEEK_SET) < 0) return DosFail(m, kDosAccessDenied);
  }
  m.Set(Reg::AX, static_cast<std::uint16_t>(position));
  m.Set(Reg::DX, static_cast<std::uint16_t>(position >> 16));
  m.SetCarry(false);
}

// 57h: AL = 0: the date (DX) and time (CX) of handle BX's file, from the
// host's modification time; AL = 1: sets that time from them.  A device's
// is the clock's now, and setting it does nothing.
void FileDateTime(Machine& m) {
  std::uint8_t al = static_cast<std::uint8_t>(m.Get(Reg::AX));
  DosHandle* h = Handle(m);
  if (h == nullptr) return;
  if (al > 1) return DosFail(m, kDosInvalidFunction);
  if (al == 1) {
    if (h->kind == DosHandle::Kind::File) {
      std::uint16_t t = m.Get(Reg::CX), d = m.Get(Reg::DX);
      std::int64_t day = DaysFromCivil(1980 + (d >> 9), (d >> 5) & 15, d & 31);
      std::int64_t local = day * 86400 + (t >> 11) * 3600 + ((t >> 5) & 63) * 60 + (t & 31) * 2;
      // The DOS time is local: the host's file time is UTC.
      time_t guess = static_cast<time_t>(local);
      struct tm tmv;
      localtime_r(&guess, &tmv);
      timespec times[2];
      times[0].tv_sec = 0;
      times[0].tv_nsec = UTIME_OMIT;
      times[1].tv_sec = static_cast<time_t>(local - tmv.tm_gmtoff);
      times[1].tv_nsec = 0;
      if (futimens(h->fd, times) != 0) return DosFail(m, kDosAccessDenied);
    }
    m.SetCarry(false);
    return;
  }
  std::int64_t seconds = m.Now() / kNsPerSecond;
  struct stat st;
  if (h->kind == DosHandle::Kind::File) {
    if (fstat(h->fd, &st) != 0) return DosFail(m, kDosAccessDenied);
    time_t mtime = st.st_mtime;
    struct tm tmv;
    localtime_r(&mtime, &tmv);
    seconds = static_cast<std::int64_t>(mtime) + tmv.tm_gmtoff;
  }
  std::uint16_t t, d;
  DosTimeDate(seconds, t, d);
  m.Set(Reg::CX, t);
  m.Set(Reg::DX, d);
  m.SetCarry(false);
}

// 44h: device information and the drive's.  AL = 00h: DX = the handle's
// information word: a device has bit 7 set with what it is (console input
// 1, console output 2, NUL 4, special 10h, no end of input 40h), as DOS
// gives them; a file has the drive (2, C:) and bit 6 until it is written.
// AL = 01h sets a device's bits (only DH = 0: nothing to change here); a
// file refuses it with 1.  AL = 07h: the output status, AL = FFh (ready).
// AL = 08h: drive BL is not removable (AX = 1); 09h: it is local (DX = 0).
void DeviceControl(Machine& m) {
  std::uint8_t al = static_cast<std::uint8_t>(m.Get(Reg::AX));
  if (al == 0x08 || al == 0x09) {
    std::uint8_t bl = static_cast<std::uint8_t>(m.Get(Reg::BX));
    if (bl != 0 && bl != 3) return DosFail(m, kDosInvalidDrive);
    if (al == 0x08) m.Set(Reg::AX, 1);
    else m.Set(Reg::DX, 0);
    return m.SetCarry(false);
  }
  if (al != 0x00 && al != 0x01 && al != 0x07) return m.Unsupported("DOS service: int 21h function 44h, subfunction ", al);
  DosHandle* h = Handle(m);
  if (h == nullptr) return;
  std::uint16_t info = 0;
  switch (h->kind) {
    case DosHandle::Kind::Console:
    case DosHandle::Kind::Error: info = 0x80D3; break;
    case DosHandle::Kind::Null: info = 0x8084; break;
    case DosHandle::Kind::Aux: info = 0x80C0; break;
    case DosHandle::Kind::Printer: info = 0xA0C0; break;
    default: info = h->written ? 0x0002 : 0x0042; break;
  }
  if (al == 0x01) {
    if ((info & 0x80) == 0) return DosFail(m, kDosInvalidFunction);
    m.SetCarry(false);
    return;
  }
  if (al == 0x07) {
    m.Set(Reg::AX, static_cast<std::uint16_t>(m.Get(Reg::AX) | 0xFF));
    return m.SetCarry(false);
  }
  m.Set(Reg::DX, info);
  m.Set(Reg::AX, info);
  m.SetCarry(false);
}

// Copies handle `from` into the free handle `to`: a file gets a host
// descriptor of its own that shares the pointer, as DOS's duplicate does.
bool Duplicate(Machine& m, const DosHandle& from, DosHandle& to) {
  DosHandle copy = from;
  if (from.kind == DosHandle::Kind::File) {
    copy.fd = fcntl(from.fd, F_DUPFD_CLOEXEC, 0);
    if (copy.fd < 0) {
      DosFail(m, errno == EMFILE || errno == ENFILE ? kDosTooManyOpenFiles : kDosAccessDenied);
      return false;
    }
  }
  to = copy;
  return true;
}

// 45h: a new handle (AX) for what handle BX is.
void DuplicateHandle(Machine& m) {
  DosHandle* h = Handle(m);
  if (h == nullptr) return;
  DosFiles& files = Files(m);
  int free = FreeHandle(files);
  if (free == kDosHandles) return DosFail(m, kDosTooManyOpenFiles);
  if (!Duplicate(m, *h, files.handles[free])) return;
  m.Set(Reg::AX, static_cast<std::uint16_t>(free));
  m.SetCarry(false);
}

// 46h: handle CX becomes what handle BX is, closed first if it was open.
void ForceDuplicateHandle(Machine& m) {
  DosHandle* h = Handle(m);
  if (h == nullptr) return;
  std::uint16_t cx = m.Get(Reg::CX);
  if (cx >= kDosHandles) return DosFail(m, kDosInvalidHandle);
  DosHandle& target = Files(m).handles[cx];
  if (&target == h) return m.SetCarry(false);
  DosHandle copy;
  if (!Duplicate(m, *h, copy)) return;
  if (target.kind == DosHandle::Kind::File) close(target.fd);
  target = copy;
  m.SetCarry(false);
}

// 68h: commits handle BX's file.  What was written is the host's already.
void CommitFile(Machine& m) {
  if (Handle(m) != nullptr) m.SetCarry(false);
}

// 5Ah: makes a new file with a unique name in the directory at DS:DX
// (ending in a backslash, 13 bytes left after it), whose whole name comes
// back there; AX its handle.  The names are VKT and five hexadecimal digits.
void CreateTemporaryFile(Machine& m) {
  if ((m.Get(Reg::CX) & 0x18) != 0) return DosFail(m, kDosAccessDenied);
  std::string dir;
  if (!DosName(m, dir)) return;
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
  std::uint64_t a;
  if (!m.BufferAt(m.Get(Reg::DS), m.Get(Reg::DX), static_cast<std::uint16_t>(dir.size() + 9), a)) return;
  static const char kHex[] = "0123456789ABCDEF";
  for (std::uint32_t n = static_cast<std::uint32_t>(m.Now() / 1000000) & 0xFFFFF, tries = 0; tries < 0x100000;
       ++tries, n = (n + 1) & 0xFFFFF) {
    std::string name = dir + "VKT";
    for (int shift = 16; shift >= 0; shift -= 4) name += kHex[(n >> shift) & 15];
    DosPath p = ResolveName(m, name);
    if (p.error == 0 && p.exists) continue;
    if (p.error != 0) return DosFail(m, p.error);
    std::uint16_t cx = m.Get(Reg::CX);
    if (!OpenResolved(m, p, name, 2, OpenHow::New)) {
      // Another process took the name meanwhile: the next one.
      if (m.Get(Reg::AX) == kDosFileExists) {
        m.Set(Reg::CX, cx);
        continue;
      }
      return;
    }
    m.WriteProgramMemory(a, reinterpret_cast<const unsigned char*>(name.c_str()), name.size() + 1);
    return;
  }
  DosFail(m, kDosAccessDenied);
}

// 5Bh: creates the file at DS:DX, which must not be there (else 80).
void CreateNewFile(Machine& m) { OpenFile(m, OpenHow::New, 0); }

// 6Ch (AL = 0): opens the file at DS:SI with access and sharing BL,
// attributes CX, as DL says: low four bits what to do when it is there (0
// fail with 80, 1 open, 2 empty it), high four bits when it is not (0 fail
// with 2, 1 create).  AX = the handle, CX = 1 opened, 2 created, 3 emptied.
void ExtendedOpen(Machine& m) {
  std::uint8_t al = static_cast<std::uint8_t>(m.Get(Reg::AX));
  if (al != 0) return DosFail(m, kDosInvalidFunction);
  std::uint8_t dl = static_cast<std::uint8_t>(m.Get(Reg::DX));
  int ifThere = dl & 15, ifNot = dl >> 4;
  if (ifThere > 2 || ifNot > 1) return DosFail(m, kDosInvalidFunction);
  int access = m.Get(Reg::BX) & 7;
  if (access > 2) return DosFail(m, kDosInvalidAccess);
  std::string name;
  if (!DosNameAt(m, m.Get(Reg::DS), m.Get(Reg::SI), name)) return;
  DosPath p = ResolveName(m, name);
  std::uint16_t done;
  OpenHow how;
  if (p.error == 0 && (p.exists || p.device != DosDevice::None)) {
    if (ifThere == 0) return DosFail(m, kDosFileExists);
    how = ifThere == 1 ? OpenHow::Existing : OpenHow::Truncate;
    done = ifThere == 1 ? 1 : 3;
  } else {
    if (ifNot == 0 && p.error == 0) p.error = kDosFileNotFound;
    how = OpenHow::New;
    done = 2;
  }
  if (how != OpenHow::Existing && (m.Get(Reg::CX) & 0x18) != 0) return DosFail(m, kDosAccessDenied);
  if (OpenResolved(m, p, name, access, how)) m.Set(Reg::CX, done);
}

// 36h: the free space of drive DL (0 the current one, 3 C:): AX sectors
// per cluster, BX free clusters, CX bytes per sector, DX all clusters.
// The host's, counted in 32 KB clusters of 512-byte sectors and capped at
// 65535 clusters (2 GB), as DOS reports a large disk.  Another drive: AX =
// FFFFh.
void FreeSpace(Machine& m) {
  std::uint8_t dl = static_cast<std::uint8_t>(m.Get(Reg::DX));
  if (dl != 0 && dl != 3) return m.Set(Reg::AX, 0xFFFF);
  struct statvfs st;
  std::uint64_t total = 0, free = 0;
  if (fstatvfs(Drive(m).root.fd(), &st) == 0) {
    total = static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize;
    free = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
  }
  constexpr std::uint64_t kCluster = 32768;
  m.Set(Reg::AX, kCluster / 512);
  m.Set(Reg::CX, 512);
  m.Set(Reg::BX, static_cast<std::uint16_t>(std::min<std::uint64_t>(free / kCluster, 0xFFFF)));
  m.Set(Reg::DX, static_cast<std::uint16_t>(std::min<std::uint64_t>(total / kCluster, 0xFFFF)));
}

const ServiceRow kRows[] = {
    {0x36, FreeSpace, "get free disk space"},
    {0x3C, CreateFile, "create file"},
    {0x3D, OpenExistingFile, "open file"},
    {0x3E, CloseHandle, "close handle"},
    {0x3F, ReadHandle, "read from handle"},
    {0x40, WriteHandle, "write to handle"},
    {0x41, DeleteFile, "delete file"},
    {0x42, SeekHandle, "move file pointer"},
    {0x44, DeviceControl, "device information"},
    {0x45, DuplicateHandle, "duplicate handle"},
    {0x46, ForceDuplicateHandle, "force duplicate handle"},
    {0x57, FileDateTime, "get or set file date and time"},
    {0x5A, CreateTemporaryFile, "create temporary file"},
    {0x5B, CreateNewFile, "create new file"},
    {0x68, CommitFile, "commit file"},
    {0x6C, ExtendedOpen, "extended open or create"},
};

}  // namespace

constinit const ServiceTable kFileServices = kRows;

void StartFiles(Machine& m) {
  Files(m);
  Drive(m);
}

}  // namespace vktrun
