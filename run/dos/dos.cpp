// int 21h: the function in AH goes to the row of its area's table.
#include "run/dos/dos.h"

#include <bitset>

namespace vktrun {
namespace {

const ServiceTable kAreas[] = {kConsoleServices, kFileServices,   kDirectoryServices, kFcbServices,
                               kTimeServices,    kMemoryServices, kProcessServices};

// The functions that --lenient has failed and noted.
struct Lenient : Machine::AreaState {
  explicit Lenient(Machine&) {}
  std::bitset<256> noted;
};

// A function that no area has ends the run, or with --lenient fails as
// DOS fails a function it does not know, with a note the first time.
void DosService(Machine& m) {
  std::uint8_t ah = static_cast<std::uint8_t>(m.Get(Reg::AX) >> 8);
  for (ServiceTable table : kAreas)
    if (m.Call(table, ah)) return;
  if (!m.options().lenient) {
    m.Unsupported("DOS service: int 21h function ", ah);
    return;
  }
  Lenient& lenient = m.Area<Lenient>();
  if (!lenient.noted[ah]) {
    lenient.noted[ah] = true;
    std::string note = "vktrun: note: int 21h function " + Hex(ah, 2) + "h at " + m.Where() +
                       " is not provided: it fails with error 1 (invalid function) (--lenient)\n";
    m.WriteOut(Machine::Stream::Err, reinterpret_cast<const unsigned char*>(note.data()), note.size());
  }
  DosFail(m, kDosInvalidFunction);
}

// The program ends with status 0.
void Terminate(Machine& m) { m.Exit(0); }

// int 2Fh, the multiplex interrupt: no resident program answers, so every
// function returns with the registers as they were, which for the
// installation checks (AL = 00h: Windows 1600h, XMS 4300h, ...) is "not
// installed".
void Multiplex(Machine&) {}

// int 23h, Ctrl-C, as DOS's own handler: the program ends (with the
// status of a process that SIGINT ended).
void CtrlC(Machine& m) { m.EndByCtrlC(); }

const ServiceRow kInterrupts[] = {
    {0x20, Terminate, "terminate"},
    {0x21, DosService, "DOS services"},
    {0x23, CtrlC, "Ctrl-C"},
    {0x2F, Multiplex, "multiplex"},
};

}  // namespace

constinit const ServiceTable kDosInterrupts = kInterrupts;

void StartDos(Machine& m) { StartFiles(m); }

void DosFail(Machine& m, std::uint16_t error) {
  NoteDosError(m, error);
  m.Set(Reg::AX, error);
  m.SetCarry(true);
}

bool DosName(Machine& m, std::string& name) { return DosNameAt(m, m.Get(Reg::DS), m.Get(Reg::DX), name); }

bool DosNameAt(Machine& m, std::uint16_t segment, std::uint16_t offset, std::string& name) {
  std::uint64_t a;
  if (!m.BufferAt(segment, offset, 1, a)) return false;
  name.clear();
  for (;;) {
    unsigned char c = 0;
    if (!m.ReadByte(a, c)) {
      m.Fault(kStatusCpuFault, "DOS file name outside the program's memory at " + m.Where());
      return false;
    }
    if (c == 0) return true;
    if (name.size() >= 127) {
      DosFail(m, kDosPathNotFound);
      return false;
    }
    name += static_cast<char>(c);
    ++a;
  }
}

}  // namespace vktrun
