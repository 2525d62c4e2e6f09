// The program's process: its interrupt vectors, its end, what DOS tells it
// about itself (version, PSP, the last error) and the running of another
// program, which vktrun does not do.
#include "run/dos/dos.h"

namespace vktrun {
namespace {

// What DOS keeps of the process for the run.
struct DosProcess : Machine::AreaState {
  explicit DosProcess(Machine&) {}
  std::uint16_t lastError = 0;  // 59h
  bool breakCheck = false;      // 33h: Ctrl-Break checked on every call
  bool execNoted = false;       // 4Bh's note was written
};

DosProcess& Process(Machine& m) { return m.Area<DosProcess>(); }

std::uint8_t Al(Machine& m) { return static_cast<std::uint8_t>(m.Get(Reg::AX)); }
void SetAl(Machine& m, std::uint8_t al) { m.Set(Reg::AX, static_cast<std::uint16_t>((m.Get(Reg::AX) & 0xFF00) | al)); }
void SetDl(Machine& m, std::uint8_t dl) { m.Set(Reg::DX, static_cast<std::uint16_t>((m.Get(Reg::DX) & 0xFF00) | dl)); }

// 00h: terminate, status 0 (as int 20h).
void Terminate(Machine& m) { m.Exit(0); }

// 25h: set interrupt vector AL to DS:DX.
void SetVector(Machine& m) {
  std::uint8_t al = static_cast<std::uint8_t>(m.Get(Reg::AX));
  m.SetVector(al, (std::uint32_t{m.Get(Reg::DS)} << 16) | m.Get(Reg::DX));
}

// 35h: get interrupt vector AL into ES:BX.
void GetVector(Machine& m) {
  std::uint32_t v = m.Vector(Al(m));
  m.Set(Reg::ES, static_cast<std::uint16_t>(v >> 16));
  m.Set(Reg::BX, static_cast<std::uint16_t>(v));
}

// 30h: DOS 5.0 (AL major, AH minor), MS-DOS (OEM FFh) in BH, serial
// number 0 in BL:CX.
void Version(Machine& m) {
  m.Set(Reg::AX, 0x0005);
  m.Set(Reg::BX, 0xFF00);
  m.Set(Reg::CX, 0);
}

// 33h: the Ctrl-Break check flag (AL 00h get into DL, 01h set from DL,
// 02h exchange with DL), the boot drive (05h: DL 3, C:), the true version
// (06h: BL.BH 5.0, DL revision 0, DH 0: DOS not in the HMA).  Another AL
// gets AL = FFh.
void BreakAndInfo(Machine& m) {
  DosProcess& p = Process(m);
  std::uint8_t dl = static_cast<std::uint8_t>(m.Get(Reg::DX));
  switch (Al(m)) {
    case 0x00: SetDl(m, p.breakCheck); break;
    case 0x01: p.breakCheck = dl != 0; break;
    case 0x02:
      SetDl(m, p.breakCheck);
      p.breakCheck = dl != 0;
      break;
    case 0x05: SetDl(m, 3); break;
    case 0x06:
      m.Set(Reg::BX, 0x0005);
      m.Set(Reg::DX, 0);
      break;
    default: SetAl(m, 0xFF); break;
  }
}

// 4Bh: running another program is not something vktrun does; the call
// fails as for a program file that is not there, and standard error says
// why (once).
void Exec(Machine& m) {
  DosProcess& p = Process(m);
  if (!p.execNoted) {
    p.execNoted = true;
    static const char kNote[] =
        "vktrun: the program tried to run another program (int 21h 4Bh): not supported\n";
    m.WriteOut(Machine::Stream::Err, reinterpret_cast<const unsigned char*>(kNote), sizeof kNote - 1);
  }
  DosFail(m, kDosFileNotFound);
}

// 4Ch: terminate with exit code AL.
void TerminateWithCode(Machine& m) { m.Exit(Al(m)); }

// 4Dh: the return code of the last child: none ran, so 0, a normal end.
void ChildReturnCode(Machine& m) {
  m.Set(Reg::AX, 0);
  m.SetCarry(false);
}

// 51h, 62h: the PSP's segment in BX.
void PspSegment(Machine& m) { m.Set(Reg::BX, kSegment); }

// 59h: the last DOS error (AX) with its class (BH), suggested action (BL)
// and locus (CH), as DOS 3 and later classify it.
void ExtendedError(Machine& m) {
  struct Class {
    std::uint16_t error;
    std::uint8_t cls, action, locus;
  };
  static constexpr Class kClasses[] = {
      {kDosInvalidFunction, 7, 4, 1},  // application error, abort, unknown
      {kDosFileNotFound, 8, 3, 2},     // not found, re-enter, block device
      {kDosPathNotFound, 8, 3, 2},
      {kDosTooManyOpenFiles, 1, 4, 1},  // out of resource, abort
      {kDosAccessDenied, 3, 3, 2},      // authorization, re-enter
      {kDosInvalidHandle, 7, 4, 1},
      {kDosInvalidAccess, 7, 4, 1},
  };
  std::uint16_t error = Process(m).lastError;
  Class c{error, 0, 0, 0};
  for (const Class& k : kClasses)
    if (k.error == error) c = k;
  if (error != 0 && c.cls == 0) c = {error, 13, 4, 1};  // unknown: abort
  m.Set(Reg::AX, error);
  m.Set(Reg::BX, static_cast<std::uint16_t>(c.cls << 8 | c.action));
  m.Set(Reg::CX, static_cast<std::uint16_t>((m.Get(Reg::CX) & 0xFF) | c.locus << 8));
}

const ServiceRow kRows[] = {
    {0x00, Terminate, "terminate"},
    {0x25, SetVector, "set interrupt vector"},
    {0x30, Version, "get DOS version"},
    {0x33, BreakAndInfo, "Ctrl-Break flag, boot drive, true version"},
    {0x35, GetVector, "get interrupt vector"},
    {0x4B, Exec, "run another program"},
    {0x4C, TerminateWithCode, "terminate with exit code"},
    {0x4D, ChildReturnCode, "return code of the last child"},
    {0x51, PspSegment, "get PSP segment"},
    {0x59, ExtendedError, "get extended error"},
    {0x62, PspSegment, "get PSP segment"},
};

}  // namespace

constinit const ServiceTable kProcessServices = kRows;

void NoteDosError(Machine& m, std::uint16_t error) { Process(m).lastError = error; }

}  // namespace vktrun
