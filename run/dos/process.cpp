// The program's process: its interrupt vectors and its end.
#include "run/dos/dos.h"

namespace vktrun {
namespace {

// 25h: set interrupt vector AL to DS:DX.
void SetVector(Machine& m) {
  std::uint8_t al = static_cast<std::uint8_t>(m.Get(Reg::AX));
  m.SetVector(al, (std::uint32_t{m.Get(Reg::DS)} << 16) | m.Get(Reg::DX));
}

// 35h: get interrupt vector AL into ES:BX.
void GetVector(Machine& m) {
  std::uint32_t v = m.Vector(static_cast<std::uint8_t>(m.Get(Reg::AX)));
  m.Set(Reg::ES, static_cast<std::uint16_t>(v >> 16));
  m.Set(Reg::BX, static_cast<std::uint16_t>(v));
}

// 30h: the DOS version, 5.0 (AL major, AH minor), MS-DOS (BH = FFh).
void Version(Machine& m) {
  m.Set(Reg::AX, 0x0005);
  m.Set(Reg::BX, 0xFF00);
  m.Set(Reg::CX, 0);
}

// 4Ch: terminate with exit code AL.
void TerminateWithCode(Machine& m) { m.Exit(m.Get(Reg::AX) & 0xFF); }

const ServiceRow kRows[] = {
    {0x25, SetVector, "set interrupt vector"},
    {0x30, Version, "get DOS version"},
    {0x35, GetVector, "get interrupt vector"},
    {0x4C, TerminateWithCode, "terminate with exit code"},
};

}  // namespace

constinit const ServiceTable kProcessServices = kRows;

}  // namespace vktrun
