// Files through handles: create, open, close, read, write, delete and
// seek (3Ch-42h), on the handle table of the run.  Names are resolved in
// the sandbox (names.h).
#include "run/dos/dos.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "run/dos/drive.h"

namespace vktrun {
namespace {

// A DOS file handle.  As under DOS, a program has 20: 0 to 2 are the
// console (standard input, output and error), 3 and 4 (AUX and PRN) lead
// nowhere, and files opened by the program take the lowest free one.
struct DosHandle {
  enum class Kind { Closed, Console, Error, Null, File };
  Kind kind = Kind::Closed;
  int fd = -1;     // host file descriptor of a File
  int access = 2;  // 0 read only, 1 write only, 2 read and write
};
constexpr int kDosHandles = 20;

// The handle table, for the run.
struct DosFiles : Machine::AreaState {
  explicit DosFiles(Machine&) {
    handles[0].kind = handles[1].kind = DosHandle::Kind::Console;
    handles[2].kind = DosHandle::Kind::Error;
    handles[3].kind = handles[4].kind = DosHandle::Kind::Null;
  }
  ~DosFiles() override {
    for (auto& h : handles)
      if (h.kind == DosHandle::Kind::File) close(h.fd);
  }
  std::array<DosHandle, kDosHandles> handles;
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

// 3Ch (create) and 3Dh (open).
void OpenFile(Machine& m, bool create, std::uint8_t al) {
  DosFiles& files = Files(m);
  int access = create ? 2 : al & 7;
  if (access > 2) return DosFail(m, kDosInvalidAccess);
  // Creating a directory or a volume label is not what 3Ch does.
  if (create && (m.Get(Reg::CX) & 0x18) != 0) return DosFail(m, kDosAccessDenied);
  std::string name;
  if (!DosName(m, name)) return;
  DosPath p = ResolveName(m, name);
  if (p.error == kDosFileNotFound || (!create && p.error == 0 && !p.exists)) NoteHostName(m, p, name);
  if (p.error != 0) return DosFail(m, p.error);
  int free = 0;
  while (free < kDosHandles && files.handles[free].kind != DosHandle::Kind::Closed) ++free;
  if (free == kDosHandles) return DosFail(m, kDosTooManyOpenFiles);
  DosHandle h;
  h.access = access;
  if (p.device != DosDevice::None) {
    h.kind = p.device == DosDevice::Console ? DosHandle::Kind::Console : DosHandle::Kind::Null;
  } else {
    if (std::uint16_t error = OpenDosFile(Drive(m).root, p, access, create, h.fd)) return DosFail(m, error);
    if (!p.exists) Drive(m).root.Created(p);
    h.kind = DosHandle::Kind::File;
  }
  files.handles[free] = h;
  m.Set(Reg::AX, static_cast<std::uint16_t>(free));
  m.SetCarry(false);
}

// 3Ch: create or truncate the file named at DS:DX, attributes CX.
void CreateFile(Machine& m) { OpenFile(m, true, static_cast<std::uint8_t>(m.Get(Reg::AX))); }

// 3Dh: open the file named at DS:DX, access AL.
void OpenExistingFile(Machine& m) { OpenFile(m, false, static_cast<std::uint8_t>(m.Get(Reg::AX))); }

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
  } else if (h->kind != DosHandle::Kind::Null) {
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
    case DosHandle::Kind::File:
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

const ServiceRow kRows[] = {
    {0x3C, CreateFile, "create file"},
    {0x3D, OpenExistingFile, "open file"},
    {0x3E, CloseHandle, "close handle"},
    {0x3F, ReadHandle, "read from handle"},
    {0x40, WriteHandle, "write to handle"},
    {0x41, DeleteFile, "delete file"},
    {0x42, SeekHandle, "move file pointer"},
    {0x57, FileDateTime, "get or set file date and time"},
};

}  // namespace

constinit const ServiceTable kFileServices = kRows;

void StartFiles(Machine& m) {
  Files(m);
  Drive(m);
}

}  // namespace vktrun
