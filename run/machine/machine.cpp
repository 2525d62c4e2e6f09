// The machine's interface to the services: registers, memory, output and
// the end of the run.
#include "run/machine/machine.h"

#include <unicorn/unicorn.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace vktrun {
namespace {

int UnicornRegister(Reg reg) {
  switch (reg) {
    case Reg::AX: return UC_X86_REG_AX;
    case Reg::BX: return UC_X86_REG_BX;
    case Reg::CX: return UC_X86_REG_CX;
    case Reg::DX: return UC_X86_REG_DX;
    case Reg::SI: return UC_X86_REG_SI;
    case Reg::DI: return UC_X86_REG_DI;
    case Reg::BP: return UC_X86_REG_BP;
    case Reg::SP: return UC_X86_REG_SP;
    case Reg::IP: return UC_X86_REG_IP;
    case Reg::CS: return UC_X86_REG_CS;
    case Reg::DS: return UC_X86_REG_DS;
    case Reg::ES: return UC_X86_REG_ES;
    case Reg::SS: return UC_X86_REG_SS;
  }
  return UC_X86_REG_INVALID;
}

}  // namespace

std::string Hex(unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, value);
  return buf;
}

std::uint16_t Machine::Get(Reg reg) const {
  std::uint64_t v = 0;
  uc_reg_read(uc_, UnicornRegister(reg), &v);
  return static_cast<std::uint16_t>(v);
}

void Machine::Set(Reg reg, std::uint16_t value) {
  if (reg == Reg::BP) stackBpKnown_ = false;
  std::uint64_t v = value;
  uc_reg_write(uc_, UnicornRegister(reg), &v);
}

void Machine::SetCarry(bool carry) {
  std::uint64_t flags = 0;
  uc_reg_read(uc_, UC_X86_REG_EFLAGS, &flags);
  flags = carry ? (flags | 1) : (flags & ~std::uint64_t{1});
  uc_reg_write(uc_, UC_X86_REG_EFLAGS, &flags);
}

void Machine::SetZero(bool zero) {
  constexpr std::uint64_t kZeroFlag = 0x40;
  std::uint64_t flags = 0;
  uc_reg_read(uc_, UC_X86_REG_EFLAGS, &flags);
  flags = zero ? (flags | kZeroFlag) : (flags & ~kZeroFlag);
  uc_reg_write(uc_, UC_X86_REG_EFLAGS, &flags);
}

std::string Machine::Where() const {
  if (fromHandler_) return Hex(callerCs_, 4) + ":" + Hex(callerIp_, 4);
  return Hex(Get(Reg::CS), 4) + ":" + Hex(Get(Reg::IP), 4);
}

void Machine::FaultAt(int status, const std::string& message, std::uint16_t ip) {
  if (faulted_ || exited_) return;
  faulted_ = true;
  faultStatus_ = status;
  fault_ = message;
  faultIp_ = ip;
  faultSp_ = Get(Reg::SP);
  uc_emu_stop(uc_);
}

void Machine::Fault(int status, const std::string& message, bool trap) {
  std::uint16_t ip = fromHandler_ ? callerIp_ : Get(Reg::IP);
  FaultAt(status, message, static_cast<std::uint16_t>(ip - (trap ? 1 : 0)));
}

void Machine::Exit(int status) {
  exited_ = true;
  status_ = status;
  uc_emu_stop(uc_);
}

void Machine::Load(std::uint16_t offset, const unsigned char* data, std::size_t n) {
  uc_mem_write(uc_, kBase + offset, data, n);
}

bool Machine::BufferAddress(std::uint16_t count, std::uint64_t& address) {
  return BufferAt(Get(Reg::DS), Get(Reg::DX), count, address);
}

bool Machine::BufferAt(std::uint16_t segment, std::uint16_t offset, std::uint16_t count, std::uint64_t& address) {
  std::uint64_t a = (std::uint64_t{segment} << 4) + offset;
  if (a + count > kVideoEnd) {
    Fault(kStatusCpuFault, "DOS buffer outside the program's memory at " + Where(), true);
    return false;
  }
  address = a;
  return true;
}

bool Machine::ReadByte(std::uint64_t address, unsigned char& byte) const {
  if (address < kVideoEnd) {
    byte = ram_[address];
    return true;
  }
  return address < kMemoryEnd && uc_mem_read(uc_, address, &byte, 1) == UC_ERR_OK;
}

std::uint16_t Machine::Word(std::uint64_t address) const {
  unsigned char b[2] = {};
  Read(address, b, 2);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

void Machine::SetWord(std::uint64_t address, std::uint16_t value) {
  const unsigned char b[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
  WriteProgramMemory(address, b, 2);
}

std::uint32_t Machine::Vector(std::uint8_t number) const {
  std::uint64_t at = std::uint64_t{number} * 4;
  return (std::uint32_t{Word(at + 2)} << 16) | Word(at);
}

void Machine::SetVector(std::uint8_t number, std::uint32_t vector) {
  std::uint64_t at = std::uint64_t{number} * 4;
  SetWord(at, static_cast<std::uint16_t>(vector));
  SetWord(at + 2, static_cast<std::uint16_t>(vector >> 16));
}

std::uint16_t Machine::Flags() const {
  std::uint64_t flags = 0;
  uc_reg_read(uc_, UC_X86_REG_EFLAGS, &flags);
  return static_cast<std::uint16_t>(flags);
}

void Machine::SetFlags(std::uint16_t flags) {
  std::uint64_t v = flags;
  uc_reg_write(uc_, UC_X86_REG_EFLAGS, &v);
}

void Machine::Read(std::uint64_t address, unsigned char* data, std::size_t n) const {
  if (n == 0) return;
  if (address + n <= kVideoEnd)
    std::memcpy(data, ram_ + address, n);
  else
    uc_mem_read(uc_, address, data, n);
}

// The processor keeps the code it has translated until told otherwise, so
// the translation of those bytes is dropped: a program that reads code over
// its own (a patch, an overlay) runs what it read.  Every service that
// writes the program's memory goes through here.
void Machine::WriteProgramMemory(std::uint64_t address, const unsigned char* data, std::size_t n) {
  if (n == 0) return;
  uc_mem_write(uc_, address, data, n);
  uc_ctl_remove_cache(uc_, address, address + n);
}

// The file size limit (the process ignores SIGXFSZ, so the write fails with
// EFBIG) or anything else (a full disk).
std::string Machine::Refused(const std::string& what, int error) const {
  if (error == EFBIG)
    return what + " reached the file size limit of " + std::to_string(options_.fileBytes) + " bytes (--file-limit)";
  return "cannot write " + what + ": " + std::strerror(error);
}

// DOS gives a program no way to learn that its console output was lost.
// (A reader that went away is SIGPIPE, which ends the run before this.)
void Machine::WriteOut(Stream stream, const unsigned char* data, std::size_t n) {
  if (consoleScreen_ != nullptr && consoleScreen_(*this, stream, data, n)) return;
  bool toErr = stream == Stream::Err;
  outPending_ = outPending_ || !toErr;
  std::FILE* f = toErr ? options_.err : options_.out;
  const char* what = toErr ? "standard error" : "standard output";
  if (toErr && std::fflush(options_.out) != 0) {
    what = "standard output";
    f = options_.out;
  } else if (std::fwrite(data, 1, n, f) == n && (!toErr || std::fflush(f) == 0) && !std::ferror(f)) {
    if (toErr && n > 0) errMidLine_ = data[n - 1] != '\n';
    return;
  }
  int error = errno;
  std::clearerr(f);
  // A stop signal broke off a write that waited (for a reader that does
  // not read): the run ends by the signal.
  if (error == EINTR && StopSignalReceived() != 0) return;
  Fault(kStatusHostLimit, Refused(what, error) + " at " + Where(), true);
}

// The output flushed by time and the hosts's work; see AddHostWork.  (The
// coarse clock costs a few nanoseconds; its few milliseconds of grain do
// not matter here.)
void Machine::HostWork(bool now) {
  timespec ts {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  std::int64_t t = std::int64_t{ts.tv_sec} * kNsPerSecond + ts.tv_nsec;
  if (!now && t < nextHostWorkNs_) return;
  nextHostWorkNs_ = t + kHostWorkNs;
  // The run's start counts as the last flush: a short run's output goes
  // out at its end, as before.
  if (lastFlushNs_ == 0) lastFlushNs_ = t;
  if (now || (outPending_ && t - lastFlushNs_ >= kFlushNs)) {
    outPending_ = false;
    lastFlushNs_ = t;
    if (std::fflush(options_.out) != 0 || std::ferror(options_.out)) {
      int error = errno;
      std::clearerr(options_.out);
      if (!(error == EINTR && StopSignalReceived() != 0))
        Fault(kStatusHostLimit, Refused("standard output", error) + " at " + Where());
      return;
    }
  }
  for (auto work : hostWork_) work(*this, now);
}

}  // namespace vktrun
