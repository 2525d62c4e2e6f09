#include "run/emulator.h"

#include <fcntl.h>
#include <unicorn/unicorn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>

#include "run/dos/names.h"
#include "run/host/stopsignal.h"

namespace vktrun {
namespace {

constexpr std::uint16_t kSegment = 0x1000;
constexpr std::uint64_t kBase = std::uint64_t{kSegment} << 4;
constexpr std::uint64_t kSize = 0x10000;
constexpr std::uint16_t kLoadOffset = 0x100;
// A page left unmapped between the heap and the stack (the run-time
// library's heap ends at its start): a stack that grows into it is caught
// instead of silently overwriting the heap.
constexpr std::uint16_t kGuardStart = 0xD000;
constexpr std::uint16_t kGuardEnd = 0xE000;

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

struct Run {
  uc_engine* uc = nullptr;
  const EmulatorOptions* options = nullptr;
  std::uint16_t codeEnd = 0;
  bool exited = false;
  int status = 0;
  bool faulted = false;
  std::string fault;  // message after "vktrun: "
  int faultStatus = 0;
  DosRoot root;       // the directory of the program's files
  std::array<DosHandle, kDosHandles> handles;

  ~Run() {
    for (auto& h : handles)
      if (h.kind == DosHandle::Kind::File) close(h.fd);
  }
  // The interrupt vectors as DOS functions 25h and 35h set and read them
  // (segment << 16 | offset).  vktrun's own traps still report a division
  // overflow, wherever the vector points: it can say where it happened.
  std::uint32_t vectors[256] = {};
  std::uint16_t faultIp = 0, faultSp = 0;  // where, for naming the place
};

std::uint16_t Reg16(uc_engine* uc, int reg) {
  std::uint64_t v = 0;
  uc_reg_read(uc, reg, &v);
  return static_cast<std::uint16_t>(v);
}

void SetReg16(uc_engine* uc, int reg, std::uint16_t value) {
  std::uint64_t v = value;
  uc_reg_write(uc, reg, &v);
}

void SetCarry(uc_engine* uc, bool carry) {
  std::uint64_t flags = 0;
  uc_reg_read(uc, UC_X86_REG_EFLAGS, &flags);
  flags = carry ? (flags | 1) : (flags & ~std::uint64_t{1});
  uc_reg_write(uc, UC_X86_REG_EFLAGS, &flags);
}

std::string Hex(unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, value);
  return buf;
}

// The instruction pointer as CS:IP text.
std::string Where(uc_engine* uc) {
  return Hex(Reg16(uc, UC_X86_REG_CS), 4) + ":" + Hex(Reg16(uc, UC_X86_REG_IP), 4);
}

// Stops the run with a fault of the instruction at `ip`.
void FaultAt(Run& run, int status, const std::string& message, std::uint16_t ip) {
  if (run.faulted || run.exited) return;
  run.faulted = true;
  run.faultStatus = status;
  run.fault = message;
  run.faultIp = ip;
  run.faultSp = Reg16(run.uc, UC_X86_REG_SP);
  uc_emu_stop(run.uc);
}

// `trap`: the instruction pointer has already passed the instruction (an
// interrupt), so the place is looked up one byte before it.
void Fault(Run& run, int status, const std::string& message, bool trap = false) {
  FaultAt(run, status, message, static_cast<std::uint16_t>(Reg16(run.uc, UC_X86_REG_IP) - (trap ? 1 : 0)));
}

std::string StackOverflow(std::uint16_t ip) {
  return "stack overflow (more than " + std::to_string(kSize - kGuardEnd) + " bytes of stack) at " +
         Hex(kSegment, 4) + ":" + Hex(ip, 4);
}

// Writes what a DOS service gives the program into its memory.  The
// processor keeps the code it has translated until told otherwise, so the
// translation of those bytes is dropped: a program that reads code over
// its own (a patch, an overlay) runs what it read.  Every service that
// writes the program's memory goes through here.
void WriteProgramMemory(Run& run, std::uint64_t address, const unsigned char* data, size_t n) {
  if (n == 0) return;
  uc_mem_write(run.uc, address, data, n);
  uc_ctl_remove_cache(run.uc, address, address + n);
}

// The fault message, after the place in the program when it is known.
void Report(uc_engine* uc, const EmulatorOptions& options, std::uint16_t ip, std::uint16_t sp,
            const std::string& message) {
  std::string place;
  if (options.faultPlace) {
    FaultSite site;
    site.ip = ip;
    site.sp = sp;
    site.readByte = [uc](std::uint16_t offset, std::uint8_t& byte) {
      return uc_mem_read(uc, kBase + offset, &byte, 1) == UC_ERR_OK;
    };
    place = options.faultPlace(site);
  }
  std::fprintf(options.err, "vktrun: %s%s\n", place.c_str(), message.c_str());
}

// A buffer DS:DX of `count` bytes must lie inside our one segment.
bool BufferAddress(Run& run, std::uint16_t count, std::uint64_t& address) {
  std::uint64_t a = (std::uint64_t{Reg16(run.uc, UC_X86_REG_DS)} << 4) + Reg16(run.uc, UC_X86_REG_DX);
  bool guard = a + count > kBase + kGuardStart && a < kBase + kGuardEnd;
  if (a < kBase || a + count > kBase + kSize || guard) {
    Fault(run, kStatusCpuFault,
          "DOS buffer outside the program's memory at " + Where(run.uc), true);
    return false;
  }
  address = a;
  return true;
}

// The message for a write that the host refused with `error`: the file
// size limit (the process ignores SIGXFSZ, so the write fails with EFBIG)
// or anything else (a full disk).
std::string Refused(const EmulatorOptions& options, const std::string& what, int error) {
  if (error == EFBIG)
    return what + " reached the file size limit of " + std::to_string(options.fileBytes) + " bytes (--file-limit)";
  return "cannot write " + what + ": " + std::strerror(error);
}

// Standard output or error.  A write that the host refuses ends the run:
// DOS gives a program no way to learn that its console output was lost.
// (A reader that went away is SIGPIPE, which ends the run before this.)
void WriteOut(Run& run, std::uint16_t handle, const unsigned char* data, size_t n) {
  std::FILE* f = handle == 2 ? run.options->err : run.options->out;
  const char* what = handle == 2 ? "standard error" : "standard output";
  if (handle == 2 && std::fflush(run.options->out) != 0) {
    what = "standard output";
    f = run.options->out;
  } else if (std::fwrite(data, 1, n, f) == n && (handle != 2 || std::fflush(f) == 0) && !std::ferror(f)) {
    return;
  }
  int error = errno;
  std::clearerr(f);
  Fault(run, kStatusHostLimit, Refused(*run.options, what, error) + " at " + Where(run.uc), true);
}

// Ends a DOS call with carry clear (AX as the call left it) or with carry
// set and a DOS error code in AX.
void DosFail(uc_engine* uc, std::uint16_t error) {
  SetReg16(uc, UC_X86_REG_AX, error);
  SetCarry(uc, true);
}

// The open handle in BX, or nullptr after failing the call with "invalid
// handle".
DosHandle* Handle(Run& run) {
  std::uint16_t bx = Reg16(run.uc, UC_X86_REG_BX);
  if (bx >= kDosHandles || run.handles[bx].kind == DosHandle::Kind::Closed) {
    DosFail(run.uc, kDosInvalidHandle);
    return nullptr;
  }
  return &run.handles[bx];
}

// The 0-terminated file name at DS:DX.  False after a fault (the name
// is not inside the program's memory) or a failed call (too long).
bool DosName(Run& run, std::string& name) {
  std::uint64_t a;
  if (!BufferAddress(run, 1, a)) return false;
  name.clear();
  for (;;) {
    unsigned char c = 0;
    if (a >= kBase + kSize || uc_mem_read(run.uc, a, &c, 1) != UC_ERR_OK) {
      Fault(run, kStatusCpuFault, "DOS file name outside the program's memory at " + Where(run.uc));
      return false;
    }
    if (c == 0) return true;
    if (name.size() >= 127) {
      DosFail(run.uc, kDosPathNotFound);
      return false;
    }
    name += static_cast<char>(c);
    ++a;
  }
}

// 3Ch (create) and 3Dh (open).
void OpenFile(Run& run, bool create, std::uint8_t al) {
  uc_engine* uc = run.uc;
  int access = create ? 2 : al & 7;
  if (access > 2) return DosFail(uc, kDosInvalidAccess);
  // Creating a directory or a volume label is not what 3Ch does.
  if (create && (Reg16(uc, UC_X86_REG_CX) & 0x18) != 0) return DosFail(uc, kDosAccessDenied);
  std::string name;
  if (!DosName(run, name)) return;
  DosPath p = ResolveDosName(run.root, name);
  if (p.error != 0) return DosFail(uc, p.error);
  int free = 0;
  while (free < kDosHandles && run.handles[free].kind != DosHandle::Kind::Closed) ++free;
  if (free == kDosHandles) return DosFail(uc, kDosTooManyOpenFiles);
  DosHandle h;
  h.access = access;
  if (p.device != DosDevice::None) {
    h.kind = p.device == DosDevice::Console ? DosHandle::Kind::Console : DosHandle::Kind::Null;
  } else {
    if (std::uint16_t error = OpenDosFile(run.root, p, access, create, h.fd)) return DosFail(uc, error);
    h.kind = DosHandle::Kind::File;
  }
  run.handles[free] = h;
  SetReg16(uc, UC_X86_REG_AX, static_cast<std::uint16_t>(free));
  SetCarry(uc, false);
}

// 3Fh.  The console reads the program's standard input.
void ReadHandle(Run& run) {
  uc_engine* uc = run.uc;
  DosHandle* h = Handle(run);
  if (h == nullptr) return;
  if (h->access == 1) return DosFail(uc, kDosAccessDenied);
  std::uint16_t count = Reg16(uc, UC_X86_REG_CX);
  std::uint64_t a;
  if (!BufferAddress(run, count, a)) return;
  std::vector<unsigned char> buf(count);
  size_t got = 0;
  if (h->kind == DosHandle::Kind::File) {
    while (got < count) {
      ssize_t n = read(h->fd, buf.data() + got, count - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return DosFail(uc, kDosAccessDenied);
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
  } else if (h->kind != DosHandle::Kind::Null) {
    std::fflush(run.options->out);
    bool tty = isatty(run.options->inFd);
    while (got < count) {
      ssize_t n = read(run.options->inFd, buf.data() + got, count - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
      if (tty) break;  // a console read returns what was typed
    }
  }
  WriteProgramMemory(run, a, buf.data(), got);
  SetReg16(uc, UC_X86_REG_AX, static_cast<std::uint16_t>(got));
  SetCarry(uc, false);
}

// 40h.  Writing 0 bytes to a file cuts it off at its pointer, as in DOS.
void WriteHandle(Run& run) {
  uc_engine* uc = run.uc;
  DosHandle* h = Handle(run);
  if (h == nullptr) return;
  if (h->access == 0) return DosFail(uc, kDosAccessDenied);
  std::uint16_t count = Reg16(uc, UC_X86_REG_CX);
  std::uint64_t a;
  if (!BufferAddress(run, count, a)) return;
  std::vector<unsigned char> buf(count);
  if (count) uc_mem_read(uc, a, buf.data(), count);
  size_t put = 0;
  bool tooBig = false;  // the host's file size limit refused the write
  switch (h->kind) {
    case DosHandle::Kind::Console:
      WriteOut(run, 1, buf.data(), count);
      put = count;
      break;
    case DosHandle::Kind::Error:
      WriteOut(run, 2, buf.data(), count);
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
        if (!tooBig) return DosFail(uc, kDosAccessDenied);
        break;
      }
      while (put < count) {
        ssize_t n = write(h->fd, buf.data() + put, count - put);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) tooBig = errno == EFBIG;
        if (n <= 0) break;
        put += static_cast<size_t>(n);
      }
      if (put == 0 && !tooBig) return DosFail(uc, kDosAccessDenied);
      break;
    default:
      put = count;
      break;
  }
  if (tooBig) {
    Fault(run, kStatusHostLimit, Refused(*run.options, "a file the program writes", EFBIG) + " at " + Where(uc), true);
    return;
  }
  SetReg16(uc, UC_X86_REG_AX, static_cast<std::uint16_t>(put));
  SetCarry(uc, false);
}

// 41h.
void DeleteFile(Run& run) {
  uc_engine* uc = run.uc;
  std::string name;
  if (!DosName(run, name)) return;
  DosPath p = ResolveDosName(run.root, name);
  if (p.error != 0) return DosFail(uc, p.error);
  if (std::uint16_t error = DeleteDosFile(run.root, p)) return DosFail(uc, error);
  SetCarry(uc, false);
}

// 42h.  The new position comes back in DX:AX.  A position before the start
// of the file is refused with "invalid function" and the pointer stays.
void SeekHandle(Run& run, std::uint8_t whence) {
  uc_engine* uc = run.uc;
  DosHandle* h = Handle(run);
  if (h == nullptr) return;
  if (whence > 2) return DosFail(uc, kDosInvalidFunction);
  std::int32_t offset = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(Reg16(uc, UC_X86_REG_CX)) << 16 | Reg16(uc, UC_X86_REG_DX));
  std::int64_t position = 0;
  if (h->kind == DosHandle::Kind::File) {
    std::int64_t base = 0;
    if (whence == 1) base = lseek(h->fd, 0, SEEK_CUR);
    if (whence == 2) {
      struct stat st;
      base = fstat(h->fd, &st) == 0 ? st.st_size : -1;
    }
    if (base < 0) return DosFail(uc, kDosAccessDenied);
    position = base + offset;
    if (position < 0 || position > 0xFFFFFFFFll) return DosFail(uc, kDosInvalidFunction);
    if (lseek(h->fd, static_cast<off_t>(position), SEEK_SET) < 0) return DosFail(uc, kDosAccessDenied);
  }
  SetReg16(uc, UC_X86_REG_AX, static_cast<std::uint16_t>(position));
  SetReg16(uc, UC_X86_REG_DX, static_cast<std::uint16_t>(position >> 16));
  SetCarry(uc, false);
}

void DosService(Run& run) {
  uc_engine* uc = run.uc;
  std::uint16_t ax = Reg16(uc, UC_X86_REG_AX);
  std::uint8_t ah = ax >> 8;
  switch (ah) {
    case 0x02: {  // character output: DL
      unsigned char c = static_cast<unsigned char>(Reg16(uc, UC_X86_REG_DX));
      WriteOut(run, 1, &c, 1);
      SetReg16(uc, UC_X86_REG_AX, static_cast<std::uint16_t>((ax & 0xFF00) | c));
      return;
    }
    case 0x09: {  // string output up to '$' at DS:DX
      std::uint64_t a;
      if (!BufferAddress(run, 1, a)) return;
      std::string text;
      unsigned char c = 0;
      while (a < kBase + kSize && uc_mem_read(uc, a, &c, 1) == UC_ERR_OK && c != '$') {
        text += static_cast<char>(c);
        ++a;
      }
      if (c != '$') {
        Fault(run, kStatusCpuFault, "DOS function 09h: no '$' ends the string, at " + Where(uc), true);
        return;
      }
      WriteOut(run, 1, reinterpret_cast<const unsigned char*>(text.data()), text.size());
      SetReg16(uc, UC_X86_REG_AX, static_cast<std::uint16_t>((ax & 0xFF00) | '$'));
      return;
    }
    case 0x25:  // set interrupt vector AL to DS:DX
      run.vectors[ax & 0xFF] = (std::uint32_t{Reg16(uc, UC_X86_REG_DS)} << 16) | Reg16(uc, UC_X86_REG_DX);
      return;
    case 0x35: {  // get interrupt vector AL into ES:BX
      std::uint32_t v = run.vectors[ax & 0xFF];
      SetReg16(uc, UC_X86_REG_ES, static_cast<std::uint16_t>(v >> 16));
      SetReg16(uc, UC_X86_REG_BX, static_cast<std::uint16_t>(v));
      return;
    }
    case 0x3C:  // create or truncate the file named at DS:DX, attributes CX
    case 0x3D:  // open the file named at DS:DX, access AL
      OpenFile(run, ah == 0x3C, static_cast<std::uint8_t>(ax));
      return;
    case 0x3E: {  // close handle BX
      DosHandle* h = Handle(run);
      if (h == nullptr) return;
      if (h->kind == DosHandle::Kind::File) close(h->fd);
      *h = DosHandle{};
      SetCarry(uc, false);
      return;
    }
    case 0x3F:  // read from handle BX, CX bytes to DS:DX
      ReadHandle(run);
      return;
    case 0x40:  // write CX bytes at DS:DX to handle BX
      WriteHandle(run);
      return;
    case 0x41:  // delete the file named at DS:DX
      DeleteFile(run);
      return;
    case 0x42:  // move the pointer of handle BX by CX:DX from AL
      SeekHandle(run, static_cast<std::uint8_t>(ax));
      return;
    case 0x4C:  // terminate with exit code AL
      run.exited = true;
      run.status = ax & 0xFF;
      uc_emu_stop(uc);
      return;
    default:
      Fault(run, kStatusUnsupportedService,
            "unsupported DOS service: int 21h function " + Hex(ah, 2) + "h at " + Where(uc), true);
  }
}

void OnInterrupt(uc_engine* uc, std::uint32_t intno, void* user) {
  Run& run = *static_cast<Run*>(user);
  switch (intno) {
    case 0x00:
      Fault(run, kStatusDivideOverflow, "division overflow (division by zero or quotient too large) at " + Where(uc),
            true);
      return;
    case 0x03:
      return;  // a breakpoint (mox -t) has no debugger to stop in
    case 0x20:
      run.exited = true;
      run.status = 0;
      uc_emu_stop(uc);
      return;
    case 0x21:
      DosService(run);
      return;
    default:
      Fault(run, kStatusUnsupportedService, "unsupported interrupt " + Hex(intno, 2) + "h at " + Where(uc), true);
  }
}

// Called only for instructions outside the program's code.
void OnStrayCode(uc_engine* uc, std::uint64_t, std::uint32_t, void* user) {
  Run& run = *static_cast<Run*>(user);
  Fault(run, kStatusJumpOutside, "jump outside the program: execution reached " + Where(uc));
}

// The emulation that runs in this process, for the CPU time limit's signal
// handler: it asks the emulator to stop (which only sets flags, as a signal
// handler may) and notes why.
uc_engine* volatile gRunning = nullptr;
volatile std::sig_atomic_t gCpuTimeUp = 0;

extern "C" void OnCpuTimeUp(int) {
  gCpuTimeUp = 1;
  uc_engine* uc = gRunning;
  if (uc != nullptr) uc_emu_stop(uc);
}

// Before an instruction that allocates stack (`sub sp,N`, which NASM
// writes as 83 EC ib or 81 EC iw): the stack pointer it leaves must not
// go below the stack's own memory.
void OnFrameAllocation(uc_engine* uc, std::uint64_t address, std::uint32_t, void* user) {
  Run& run = *static_cast<Run*>(user);
  unsigned char code[4] = {};
  if (uc_mem_read(uc, address, code, sizeof code) != UC_ERR_OK || code[1] != 0xEC) return;
  long size = 0;
  if (code[0] == 0x83 && code[2] < 0x80)
    size = code[2];
  else if (code[0] == 0x81)
    size = code[2] | (code[3] << 8);
  else
    return;
  if (long{Reg16(uc, UC_X86_REG_SP)} - size < long{kGuardEnd}) {
    std::uint16_t ip = static_cast<std::uint16_t>(address - kBase);
    FaultAt(run, kStatusCpuFault, StackOverflow(ip), ip);
  }
}

struct UcCloser {
  void operator()(uc_engine* uc) const { uc_close(uc); }
};

}  // namespace

int RunComImage(const std::vector<unsigned char>& image, const EmulatorOptions& options) {
  std::FILE* err = options.err;
  if (image.size() < 5 || image[0] != 0xE9 || image.size() > kGuardStart - kLoadOffset) {
    std::fprintf(err, "vktrun: the program image is not a VKT tiny-model program\n");
    return kStatusBuildFailed;
  }
  std::uint16_t codeEnd = static_cast<std::uint16_t>(image[3] | (image[4] << 8));
  if (codeEnd <= kLoadOffset + 5 || codeEnd > kLoadOffset + image.size()) {
    std::fprintf(err, "vktrun: the program image gives no valid end of code\n");
    return kStatusBuildFailed;
  }
  if (options.commandTail.size() > 126) {
    std::fprintf(err, "vktrun: the program's arguments are longer than the 126 characters DOS passes\n");
    return kStatusBuildFailed;
  }

  uc_engine* raw = nullptr;
  if (uc_open(UC_ARCH_X86, UC_MODE_16, &raw) != UC_ERR_OK) {
    std::fprintf(err, "vktrun: cannot start the emulator\n");
    return kStatusBuildFailed;
  }
  std::unique_ptr<uc_engine, UcCloser> uc(raw);
  uc_mem_map(raw, kBase, kGuardStart, UC_PROT_ALL);
  uc_mem_map(raw, kBase + kGuardEnd, kSize - kGuardEnd, UC_PROT_ALL);

  // Memory is not clean on a real machine either: a pattern above the image
  // shows a program (or start-up code) that reads what it never wrote.
  std::vector<unsigned char> dirt(kSize, 0xCC);
  uc_mem_write(raw, kBase, dirt.data(), kGuardStart);
  uc_mem_write(raw, kBase + kGuardEnd, dirt.data(), kSize - kGuardEnd - 2);

  // The program segment prefix: int 20h at 0, the paragraph after the
  // program's memory at 2 (one whole segment unless told otherwise), no
  // environment (the word at 2Ch is 0), the command tail at 80h.
  std::vector<unsigned char> psp(0x100, 0);
  psp[0] = 0xCD;
  psp[1] = 0x20;
  psp[2] = static_cast<unsigned char>(options.memoryEnd & 0xFF);
  psp[3] = static_cast<unsigned char>(options.memoryEnd >> 8);
  psp[0x80] = static_cast<unsigned char>(options.commandTail.size());
  for (size_t i = 0; i < options.commandTail.size(); ++i) psp[0x81 + i] = static_cast<unsigned char>(options.commandTail[i]);
  psp[0x81 + options.commandTail.size()] = 13;
  uc_mem_write(raw, kBase, psp.data(), psp.size());
  uc_mem_write(raw, kBase + kLoadOffset, image.data(), image.size());

  for (int reg : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) SetReg16(raw, reg, kSegment);
  SetReg16(raw, UC_X86_REG_SP, 0xFFFE);

  Run run;
  run.uc = raw;
  run.options = &options;
  run.codeEnd = codeEnd;
  run.root.Open(options.fileRoot.empty() ? "." : options.fileRoot);
  run.handles[0].kind = run.handles[1].kind = DosHandle::Kind::Console;
  run.handles[2].kind = DosHandle::Kind::Error;
  run.handles[3].kind = run.handles[4].kind = DosHandle::Kind::Null;
  uc_hook h1, h2, h3;
  uc_hook_add(raw, &h1, UC_HOOK_INTR, reinterpret_cast<void*>(OnInterrupt), &run, 1, 0);
  uc_hook_add(raw, &h2, UC_HOOK_CODE, reinterpret_cast<void*>(OnStrayCode), &run, kBase, kBase + kLoadOffset - 1);
  uc_hook_add(raw, &h3, UC_HOOK_CODE, reinterpret_cast<void*>(OnStrayCode), &run, kBase + codeEnd,
              kBase + kSize - 1);
  for (std::uint16_t at : options.frameAllocations) {
    uc_hook h;
    uc_hook_add(raw, &h, UC_HOOK_CODE, reinterpret_cast<void*>(OnFrameAllocation), &run, kBase + at, kBase + at);
  }

  gRunning = raw;
  uc_err e = uc_emu_start(raw, kBase + kLoadOffset, 0xFFFFF, 0, options.instructionLimit);
  gRunning = nullptr;
  std::uint16_t ip = Reg16(raw, UC_X86_REG_IP), sp = Reg16(raw, UC_X86_REG_SP);
  auto report = [&](std::uint16_t at, const std::string& message) { Report(raw, options, at, sp, message); };
  // Output still buffered may be refused only now, after the program's
  // last write: then the run ends as a refused write during it would have,
  // with no place (the program's writes were all taken).
  bool outRefused = std::fflush(options.out) != 0 || std::ferror(options.out);
  int outError = errno;
  std::clearerr(options.out);
  if (run.faulted) {
    Report(raw, options, run.faultIp, run.faultSp, run.fault);
    return run.faultStatus;
  }
  if (outRefused) {
    std::fprintf(options.err, "vktrun: %s\n", Refused(options, "standard output", outError).c_str());
    return kStatusHostLimit;
  }
  if (run.exited) return run.status;
  if (gCpuTimeUp) {
    report(ip, "CPU time limit of " + std::to_string(options.cpuSeconds) + " s reached at " + Where(raw) +
                   " (--cpu-limit)");
    return kStatusHostLimit;
  }
  switch (e) {
    case UC_ERR_OK: {
      // The emulator also stops after hlt; it leaves IP behind the F4 byte.
      unsigned char before = 0;
      if (ip > 0 && uc_mem_read(raw, kBase + ip - 1u, &before, 1) == UC_ERR_OK && before == 0xF4) {
        report(static_cast<std::uint16_t>(ip - 1), "the program halted the processor (hlt) before " + Where(raw));
        return kStatusCpuFault;
      }
      if (options.instructionLimit == 0) {
        report(ip, "the emulator stopped at " + Where(raw));
        return kStatusCpuFault;
      }
      report(ip, "instruction limit of " + std::to_string(options.instructionLimit) + " reached at " + Where(raw) +
                     " (an endless loop?)");
      return kStatusInstructionLimit;
    }
    case UC_ERR_FETCH_UNMAPPED:
    case UC_ERR_FETCH_PROT:
      report(ip, "jump outside the program: execution reached " + Where(raw));
      return kStatusJumpOutside;
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED: {
      if (sp >= kGuardStart - 2 && sp < kGuardEnd + 2) {
        report(ip, StackOverflow(ip));
      } else {
        report(ip, "memory access outside the program's memory at " + Where(raw));
      }
      return kStatusCpuFault;
    }
    case UC_ERR_INSN_INVALID:
      report(ip, "invalid instruction at " + Where(raw));
      return kStatusCpuFault;
    default:
      report(ip, "processor fault at " + Where(raw) + ": " + uc_strerror(e));
      return kStatusCpuFault;
  }
}

namespace {

// Sets a limit of this process, never above what it is: a tighter limit
// that vktrun was started under stays.  (RLIM_INFINITY is rlim_t's largest
// value.)
void LowerLimit(int resource, rlim_t soft, rlim_t hard) {
  struct rlimit now {};
  if (getrlimit(resource, &now) != 0) return;
  hard = std::min(hard, now.rlim_max);
  soft = std::min({soft, now.rlim_cur, hard});
  struct rlimit want = {soft, hard};
  setrlimit(resource, &want);
}

// The emulator child's limits.  At the CPU time limit SIGXCPU stops the
// emulation so that the program's output is flushed and the place named; a
// second later SIGKILL ends a child that did not stop.  SIGXFSZ is ignored:
// a write past the file size limit then fails with EFBIG, which the DOS
// services report.  A core file of the emulator would be host work too.
void LimitEmulatorProcess(const EmulatorOptions& options) {
  if (options.cpuSeconds != 0) {
    rlim_t soft = static_cast<rlim_t>(options.cpuSeconds);
    LowerLimit(RLIMIT_CPU, soft, soft + 1);
    struct sigaction sa {};
    sa.sa_handler = OnCpuTimeUp;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGXCPU, &sa, nullptr);
  }
  if (options.fileBytes != 0) {
    rlim_t bytes = static_cast<rlim_t>(options.fileBytes);
    LowerLimit(RLIMIT_FSIZE, bytes, bytes);
  }
  std::signal(SIGXFSZ, SIG_IGN);
  LowerLimit(RLIMIT_CORE, 0, 0);
}

}  // namespace

int RunComImageIsolated(const std::vector<unsigned char>& image, const EmulatorOptions& options) {
  std::fflush(nullptr);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(options.err, "vktrun: cannot start the emulator: %s\n", std::strerror(errno));
    return kStatusBuildFailed;
  }
  if (pid == 0) {
    // The emulator must not outlive vktrun, however vktrun ends (SIGKILL
    // included): it would run on unseen, and with --limit=0 for ever.  The
    // parent may have died before the request took hold.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(128 + SIGKILL);
    ResetStopHandlers();
    if (StopSignal() != 0) _exit(128 + StopSignal());
    LimitEmulatorProcess(options);
    int status = RunComImage(image, options);
    std::fflush(nullptr);
    _exit(status);
  }
  SetStoppableChild(pid);
  if (StopSignal() != 0) kill(pid, StopSignal());
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      SetStoppableChild(0);
      std::fprintf(options.err, "vktrun: lost the emulator: %s\n", std::strerror(errno));
      return kStatusCpuFault;
    }
  }
  SetStoppableChild(0);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A reader that went away (vktrun prog | head) ends the run as it would
  // end any other program; so does Ctrl-C or another stop signal.
  int sig = WTERMSIG(status);
  if (sig == SIGPIPE || IsStopSignal(sig)) return 128 + sig;
  // The CPU time limit's own signals, when the emulation did not stop in
  // time to say so itself.
  std::uint64_t cpu = static_cast<std::uint64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec;
  if ((sig == SIGXCPU || sig == SIGKILL) && options.cpuSeconds != 0 && cpu >= options.cpuSeconds) {
    std::fprintf(options.err, "vktrun: CPU time limit of %" PRIu64 " s reached (--cpu-limit)\n",
                 options.cpuSeconds);
    return kStatusHostLimit;
  }
  std::fprintf(options.err, "vktrun: the emulator failed (signal %d): the program ran an instruction it cannot execute\n",
               sig);
  return kStatusCpuFault;
}

}  // namespace vktrun
