// int 21h: the function in AH goes to the row of its area's table.
#include "run/dos/dos.h"

namespace vktrun {
namespace {

const ServiceTable kAreas[] = {kConsoleServices, kFileServices, kMemoryServices, kProcessServices};

void DosService(Machine& m) {
  std::uint8_t ah = static_cast<std::uint8_t>(m.Get(Reg::AX) >> 8);
  for (ServiceTable table : kAreas)
    if (m.Call(table, ah)) return;
  m.Unsupported("DOS service: int 21h function ", ah);
}

// The program ends with status 0.
void Terminate(Machine& m) { m.Exit(0); }

const ServiceRow kInterrupts[] = {
    {0x20, Terminate, "terminate"},
    {0x21, DosService, "DOS services"},
};

}  // namespace

constinit const ServiceTable kDosInterrupts = kInterrupts;

void StartDos(Machine& m) { StartFiles(m); }

void DosFail(Machine& m, std::uint16_t error) {
  m.Set(Reg::AX, error);
  m.SetCarry(true);
}

bool DosName(Machine& m, std::string& name) {
  std::uint64_t a;
  if (!m.BufferAddress(1, a)) return false;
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
