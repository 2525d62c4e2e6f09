// The PC's BIOS as a program sees it: the data area at 0040:0000, the blank
// text screen at B800h and the identification at the end of the ROM
// (biosdata.cpp); the equipment and memory size (equipment.cpp), the timer
// and clock (timer.cpp), and the answers of drivers that a plain PC does
// not have (int 33h, mouse.cpp), and the text screen (int 10h, video.cpp).  Each service file has a table of
// interrupt rows; StartBios adds them to the machine.
#pragma once

#include <cstdint>
#include <string>

#include "run/machine/machine.h"

namespace vktrun {

// The equipment word (int 11h, and the BIOS data area at 40:10h): 80x25
// colour video (bits 5-4 = 10b) and nothing else: no diskette drive (bit
// 0), no coprocessor (bit 1), no serial or parallel port (bits 11-9,
// 15-14), as the ports of those read FFh.
constexpr std::uint16_t kEquipmentWord = 0x0020;
// Conventional memory in KB (int 12h, 40:13h).
constexpr std::uint16_t kMemoryKb = 640;

extern const ServiceTable kEquipmentInterrupts;
extern const ServiceTable kTimerInterrupts;
extern const ServiceTable kMouseInterrupts;
extern const ServiceTable kVideoInterrupts;
extern const ServiceTable kKeyboardInterrupts;  // int 16h (keyboard.cpp)

// The BIOS's teletype (int 10h 0Eh) writing `ch` on the page shown, as DOS
// writes its console output on the screen.
void BiosTeletype(Machine& m, unsigned char ch);
// When standard output is a terminal: the screen is drawn there once the
// program uses it (video.cpp), and put back when the run ends.
void ShowScreenOnTerminal(Machine& m);
// The page shown: its characters as lines with the trailing blanks
// removed (converted by the options' screenText), and its attributes as
// lines of two hexadecimal digits a cell.
std::string ScreenText(Machine& m);
std::string ScreenAttributes(Machine& m);
// At the run's end: writes the screen files the options name and returns
// `status`, or kStatusHostLimit after a message when one cannot be written.
int WriteScreenFiles(Machine& m, int status);

// Fills the BIOS data area and the screen before the run.
void FillBiosData(Machine& m);

// The BIOS's interrupts.
void StartBios(Machine& m);

// The timer ticks since midnight (18.2 a second) by the machine's clock,
// as the BIOS keeps them at 0040:006Ch and int 1Ah 00h reports them.
std::uint32_t TicksSinceMidnight(Machine& m);

}  // namespace vktrun
