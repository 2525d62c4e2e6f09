// What the machine has: int 11h (equipment), int 12h (memory size), and
// int 15h, the AT's system services, which this PC does not have.
#include "run/bios/bios.h"

namespace vktrun {
namespace {

// 11h: the equipment word in AX.
void Equipment(Machine& m) { m.Set(Reg::AX, kEquipmentWord); }

// 12h: KB of conventional memory in AX.
void MemorySize(Machine& m) { m.Set(Reg::AX, kMemoryKb); }

// 15h: every function answers as on a PC whose BIOS has none of them:
// carry set, AH = 86h ("function not supported").
void SystemServices(Machine& m) {
  m.Set(Reg::AX, static_cast<std::uint16_t>(0x8600 | (m.Get(Reg::AX) & 0xFF)));
  m.SetCarry(true);
}

const ServiceRow kRows[] = {
    {0x11, Equipment, "equipment"},
    {0x12, MemorySize, "memory size"},
    {0x15, SystemServices, "system services"},
};

}  // namespace

constinit const ServiceTable kEquipmentInterrupts = kRows;

}  // namespace vktrun
