// int 10h, the video BIOS of a colour VGA, in its text modes: 00h-03h (40
// and 80 columns by 25 rows, colour and grey) and 07h (80 by 25, mono).
// The screen is video memory itself (B800h, B000h in mode 7): what the
// program writes there is what is shown, and what these services write
// lands there.  Their state is the BIOS data area's (mode 49h, columns 4Ah,
// page size 4Ch, page start 4Eh, cursors 50h, cursor shape 60h, page 62h,
// rows 84h), read afresh by every call, so that a program that reads or
// changes those bytes sees and steers the same screen as int 10h.
// Functions for fonts, palettes and graphics answer as a VGA BIOS does and
// leave the text screen as it is; a graphics mode is noted on standard
// error, since vktrun draws no graphics.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "run/bios/bios.h"
#include "run/host/terminal.h"

namespace vktrun {
namespace {

constexpr std::uint64_t kData = 0x400;
constexpr std::uint64_t kColourMemory = 0xB8000, kMonoMemory = 0xB0000;
constexpr unsigned kPages = 8;
constexpr std::uint16_t kBlank = 0x0720;  // a blank, light grey on black

std::uint8_t High(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
std::uint8_t Low(std::uint16_t v) { return static_cast<std::uint8_t>(v); }

unsigned char DataByte(Machine& m, unsigned offset) {
  unsigned char b = 0;
  m.ReadByte(kData + offset, b);
  return b;
}
void SetDataByte(Machine& m, unsigned offset, unsigned char value) { m.WriteProgramMemory(kData + offset, &value, 1); }

// The text screen as the BIOS data area describes it.
struct Screen {
  unsigned mode, columns, rows, pageSize;
  std::uint64_t memory;  // B800h or B000h, linear

  explicit Screen(Machine& m)
      : mode(DataByte(m, 0x49)),
        columns(m.Word(kData + 0x4A)),
        rows(DataByte(m, 0x84) + 1u),
        pageSize(m.Word(kData + 0x4C)),
        memory(mode == 7 ? kMonoMemory : kColourMemory) {
    // A program may have written nonsense there; the screen stays within
    // the 32 KB of its memory.
    if (columns == 0 || columns > 132) columns = 80;
    if (rows > 60) rows = 25;
  }
  std::uint64_t Page(unsigned page) const {
    std::uint64_t at = memory + std::uint64_t{page % kPages} * pageSize;
    return at + std::uint64_t{rows} * columns * 2 <= memory + 0x8000 ? at : memory;
  }
  std::uint64_t Cell(unsigned page, unsigned row, unsigned column) const {
    return Page(page) + (std::uint64_t{row} * columns + column) * 2;
  }
};

unsigned ActivePage(Machine& m) { return DataByte(m, 0x62) % kPages; }

// The cursor of a page: row in the high byte, column in the low.
std::uint16_t Cursor(Machine& m, unsigned page) { return m.Word(kData + 0x50 + 2 * (page % kPages)); }
void SetCursor(Machine& m, unsigned page, unsigned row, unsigned column) {
  m.SetWord(kData + 0x50 + 2 * (page % kPages), static_cast<std::uint16_t>(row << 8 | column));
}

// Scrolls the window from (top, left) to (bottom, right) of `page` by
// `lines` up (or down), filling the lines that come in with blanks of
// `attribute`; 0 lines, or more than the window has, blank it whole.
void ScrollWindow(Machine& m, unsigned page, unsigned top, unsigned left, unsigned bottom, unsigned right,
                  unsigned lines, unsigned char attribute, bool up) {
  Screen s(m);
  if (bottom >= s.rows) bottom = s.rows - 1;
  if (right >= s.columns) right = s.columns - 1;
  if (top > bottom || left > right) return;
  unsigned height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = height;
  for (unsigned i = 0; i < height; ++i) {
    unsigned row = up ? top + i : bottom - i;
    for (unsigned col = left; col <= right; ++col) {
      std::uint16_t cell = static_cast<std::uint16_t>(attribute << 8 | ' ');
      if (i + lines < height) cell = m.Word(s.Cell(page, up ? row + lines : row - lines, col));
      m.SetWord(s.Cell(page, row, col), cell);
    }
  }
}

// The cells from the cursor of `page` on, `count` of them (to the page's
// end at most): the character, and the attribute unless `keepAttribute`.
void WriteCells(Machine& m, unsigned page, unsigned char ch, unsigned char attribute, unsigned count,
                bool keepAttribute) {
  Screen s(m);
  std::uint16_t cursor = Cursor(m, page);
  unsigned at = High(cursor) * s.columns + Low(cursor), end = s.rows * s.columns;
  for (unsigned i = 0; i < count && at + i < end; ++i) {
    std::uint64_t cell = s.Page(page) + 2 * std::uint64_t{at + i};
    unsigned char a = keepAttribute ? static_cast<unsigned char>(m.Word(cell) >> 8) : attribute;
    m.SetWord(cell, static_cast<std::uint16_t>(a << 8 | ch));
  }
}

// The teletype's step for one character on `page`: bell, backspace, line
// feed and carriage return move the cursor, any other character is
// written there (with `attribute`, or keeping the cell's when negative) and
// the cursor moves on; past the last row the screen scrolls up one line,
// the new line taking the attribute under the cursor.
void Teletype(Machine& m, unsigned page, unsigned char ch, int attribute) {
  Screen s(m);
  std::uint16_t cursor = Cursor(m, page);
  unsigned row = High(cursor), col = Low(cursor);
  switch (ch) {
    case 7:
      return;
    case 8:
      if (col > 0) --col;
      break;
    case 10:
      ++row;
      break;
    case 13:
      col = 0;
      break;
    default: {
      std::uint64_t cell = s.Cell(page, row < s.rows ? row : s.rows - 1, col < s.columns ? col : s.columns - 1);
      unsigned char a = attribute < 0 ? static_cast<unsigned char>(m.Word(cell) >> 8) : static_cast<unsigned char>(attribute);
      m.SetWord(cell, static_cast<std::uint16_t>(a << 8 | ch));
      if (++col >= s.columns) {
        col = 0;
        ++row;
      }
    }
  }
  if (row >= s.rows) {
    row = s.rows - 1;
    unsigned char fill = static_cast<unsigned char>(m.Word(s.Cell(page, row, col < s.columns ? col : 0)) >> 8);
    ScrollWindow(m, page, 0, 0, s.rows - 1, s.columns - 1, 1, fill, true);
  }
  SetCursor(m, page, row, col);
}

// The screen on the terminal that standard output is (run/host/terminal.h).
// It is in use from the program's first int 10h call other than the
// teletype, or its first write into video memory (seen at the host's work,
// when the video memory no longer equals the copy taken at the start; a
// watch on every write would cost the program a fifth of its speed until
// then): from then on the screen
// is drawn there, and DOS's console output goes through the teletype onto
// it, as on a PC.  Until then the program's output goes to the terminal as
// lines, so a program that writes only through DOS keeps its output in
// the terminal's scrollback, and one through the teletype (0Eh) alone
// too.  When standard output is no terminal, nothing of this happens.
struct ScreenShown : Machine::AreaState {
  explicit ScreenShown(Machine& m) {
    const EmulatorOptions& o = m.options();
    if (isatty(fileno(o.out)) == 0) return;
    std::vector<std::string> glyphs;
    for (int c = 0; c < 256; ++c) {
      std::string byte(1, static_cast<char>(c));
      glyphs.push_back(o.terminalText ? o.terminalText(byte) : byte);
    }
    terminal = std::make_unique<TerminalScreen>(o.out, std::move(glyphs), static_cast<bool>(o.terminalText));
    errToo = isatty(fileno(o.err)) != 0;
  }
  std::unique_ptr<TerminalScreen> terminal;  // null: standard output is no terminal
  bool inUse = false;
  bool errToo = false;  // standard error is a terminal too: it shows on the screen
  std::vector<unsigned char> cells;
  // Video memory (B000h to BFFFh) as the machine's own services left it,
  // while the screen is not in use.
  std::vector<unsigned char> untouched;
};

// The page shown, as it is drawn.
ScreenPicture Picture(Machine& m, ScreenShown& shown) {
  Screen s(m);
  ScreenPicture p;
  p.columns = s.columns;
  p.rows = s.rows;
  shown.cells.resize(std::size_t{s.columns} * s.rows * 2);
  unsigned page = ActivePage(m);
  m.Read(s.Page(page), shown.cells.data(), shown.cells.size());
  p.cells = shown.cells.data();
  std::uint16_t cursor = Cursor(m, page);
  p.cursorRow = High(cursor);
  p.cursorColumn = Low(cursor);
  // A cursor whose start line has bit 5 set is off (int 10h 01h, CH = 20h).
  p.cursorShown = (m.Word(kData + 0x60) & 0x2000) == 0;
  // The mode control register's copy: bit 5 on, attribute bit 7 blinks.
  p.blink = (DataByte(m, 0x65) & 0x20) != 0;
  return p;
}

void UseScreen(Machine& m) {
  ScreenShown& shown = m.Area<ScreenShown>();
  if (shown.terminal) shown.inUse = true;
}

// The part of video memory from `begin` on, `n` bytes: has the program
// written there since the copy (then the screen is in use), or else take
// the copy again.
void CompareVideo(Machine& m, std::uint64_t begin, std::size_t n, bool copy) {
  ScreenShown& shown = m.Area<ScreenShown>();
  if (!shown.terminal || shown.inUse) return;
  std::vector<unsigned char> now(n);
  m.Read(begin, now.data(), n);
  unsigned char* was = shown.untouched.data() + (begin - kMonoMemory);
  if (copy)
    std::copy(now.begin(), now.end(), was);
  else if (!std::equal(now.begin(), now.end(), was))
    UseScreen(m);
}

void CompareAllVideo(Machine& m) { CompareVideo(m, kMonoMemory, 0x10000, false); }

void DrawScreen(Machine& m, bool) {
  CompareAllVideo(m);
  ScreenShown& shown = m.Area<ScreenShown>();
  if (shown.inUse) shown.terminal->Draw(Picture(m, shown));
}

void EndScreen(Machine& m) {
  CompareAllVideo(m);
  ScreenShown& shown = m.Area<ScreenShown>();
  if (shown.inUse) shown.terminal->Finish(Picture(m, shown));
}

// DOS's console output while the screen is in use: through the teletype,
// a tab as blanks to the next column that is a multiple of 8, as DOS
// writes it.
bool ConsoleOnScreen(Machine& m, Machine::Stream stream, const unsigned char* data, std::size_t n) {
  ScreenShown& shown = m.Area<ScreenShown>();
  if (!shown.inUse || (stream == Machine::Stream::Err && !shown.errToo)) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (data[i] != '\t') {
      Teletype(m, ActivePage(m), data[i], -1);
      continue;
    }
    do Teletype(m, ActivePage(m), ' ', -1);
    while (Low(Cursor(m, ActivePage(m))) % 8 != 0);
  }
  return true;
}

// 00h: the mode in AL (bit 7: keep video memory as it is).  A text mode
// sets up the BIOS data area for its size and blanks the screen; any other
// is a graphics mode, which vktrun does not draw: noted, and the text
// screen stays.
void SetMode(Machine& m) {
  unsigned mode = Low(m.Get(Reg::AX)) & 0x7F;
  bool keep = (m.Get(Reg::AX) & 0x80) != 0;
  if (mode > 3 && mode != 7) {
    std::string note = "vktrun: int 10h: graphics mode " + Hex(mode, 2) + "h is not drawn; the text screen stays\n";
    std::fputs(note.c_str(), m.options().err);
    return;
  }
  unsigned columns = mode < 2 ? 40 : 80;
  SetDataByte(m, 0x49, static_cast<unsigned char>(mode));
  m.SetWord(kData + 0x4A, static_cast<std::uint16_t>(columns));
  m.SetWord(kData + 0x4C, static_cast<std::uint16_t>(columns == 40 ? 0x800 : 0x1000));
  m.SetWord(kData + 0x4E, 0);
  for (unsigned page = 0; page < kPages; ++page) SetCursor(m, page, 0, 0);
  m.SetWord(kData + 0x60, mode == 7 ? 0x0B0C : 0x0607);
  SetDataByte(m, 0x62, 0);
  m.SetWord(kData + 0x63, mode == 7 ? 0x3B4 : 0x3D4);
  SetDataByte(m, 0x84, 24);
  if (!keep) {
    std::uint64_t memory = mode == 7 ? kMonoMemory : kColourMemory;
    for (std::uint64_t at = memory; at < memory + 0x8000; at += 2) m.SetWord(at, kBlank);
  }
  m.Set(Reg::AX, static_cast<std::uint16_t>((m.Get(Reg::AX) & 0xFF00) | 0x30));
}

// 01h: the cursor's shape, start line in CH and end line in CL.
void SetCursorShape(Machine& m) { m.SetWord(kData + 0x60, m.Get(Reg::CX)); }

// 02h: the cursor of page BH to row DH, column DL.
void SetCursorPosition(Machine& m) {
  std::uint16_t dx = m.Get(Reg::DX);
  SetCursor(m, High(m.Get(Reg::BX)), High(dx), Low(dx));
}

// 03h: the cursor of page BH in DX, the shape in CX.
void GetCursor(Machine& m) {
  m.Set(Reg::DX, Cursor(m, High(m.Get(Reg::BX))));
  m.Set(Reg::CX, m.Word(kData + 0x60));
  m.Set(Reg::AX, 0);
}

// 04h: the light pen, which this PC has none of: AH = 0.
void LightPen(Machine& m) { m.Set(Reg::AX, Low(m.Get(Reg::AX))); }

// 05h: the page AL is shown.
void SelectPage(Machine& m) {
  unsigned page = Low(m.Get(Reg::AX));
  if (page >= kPages) return;
  SetDataByte(m, 0x62, static_cast<unsigned char>(page));
  m.SetWord(kData + 0x4E, static_cast<std::uint16_t>(page * Screen(m).pageSize));
}

// 06h, 07h: scrolls the window CH,CL to DH,DL of the page shown by AL
// lines up or down (0: blanks it), with attribute BH for the new lines.
void Scroll(Machine& m, bool up) {
  std::uint16_t cx = m.Get(Reg::CX), dx = m.Get(Reg::DX);
  ScrollWindow(m, ActivePage(m), High(cx), Low(cx), High(dx), Low(dx), Low(m.Get(Reg::AX)), High(m.Get(Reg::BX)), up);
}
void ScrollUp(Machine& m) { Scroll(m, true); }
void ScrollDown(Machine& m) { Scroll(m, false); }

// 08h: the character (AL) and attribute (AH) under the cursor of page BH.
void ReadCharAttr(Machine& m) {
  unsigned page = High(m.Get(Reg::BX));
  std::uint16_t cursor = Cursor(m, page);
  Screen s(m);
  unsigned row = High(cursor) < s.rows ? High(cursor) : s.rows - 1;
  unsigned col = Low(cursor) < s.columns ? Low(cursor) : s.columns - 1;
  m.Set(Reg::AX, m.Word(s.Cell(page, row, col)));
}

// 09h: AL with attribute BL, CX times from the cursor of page BH on; the
// cursor stays.  0Ah: the same keeping the attributes there.
void WriteCharAttr(Machine& m) {
  WriteCells(m, High(m.Get(Reg::BX)), Low(m.Get(Reg::AX)), Low(m.Get(Reg::BX)), m.Get(Reg::CX), false);
}
void WriteChar(Machine& m) {
  WriteCells(m, High(m.Get(Reg::BX)), Low(m.Get(Reg::AX)), 0, m.Get(Reg::CX), true);
}

// 0Bh (the CGA's palette), 10h (palette registers), 11h (fonts): a VGA
// BIOS sets the hardware and the text stays as it is.
// 1003h, blink (BL = 1) or bright backgrounds (BL = 0), is kept in the
// BIOS data area's copy of the mode control register (65h, bit 5).
void Palette(Machine&) {}
void PaletteRegisters(Machine& m) {
  if (m.Get(Reg::AX) != 0x1003 || Low(m.Get(Reg::BX)) > 1) return;
  unsigned char control = DataByte(m, 0x65);
  SetDataByte(m, 0x65, static_cast<unsigned char>(Low(m.Get(Reg::BX)) ? control | 0x20 : control & ~0x20));
}
void Fonts(Machine& m) {
  // 1130h, font information: 16 scan lines a character, DL = rows - 1.
  if (m.Get(Reg::AX) == 0x1130) {
    m.Set(Reg::CX, 16);
    m.Set(Reg::DX, static_cast<std::uint16_t>((m.Get(Reg::DX) & 0xFF00) | DataByte(m, 0x84)));
  }
}

// 0Ch, 0Dh: pixels exist in graphics modes only; a read gives 0.
void WritePixel(Machine&) {}
void ReadPixel(Machine& m) { m.Set(Reg::AX, static_cast<std::uint16_t>(m.Get(Reg::AX) & 0xFF00)); }

// 0Eh: the teletype, AL on the page shown.
// Before the screen is in use, the character goes to a terminal as well.
// (The page it writes on is compared with the copy before, and copied
// after, so that its own writes do not count as the program's.)
void TeletypeOutput(Machine& m) {
  unsigned char ch = Low(m.Get(Reg::AX));
  ScreenShown& shown = m.Area<ScreenShown>();
  Screen s(m);
  unsigned page = ActivePage(m);
  std::size_t pageBytes = std::size_t{s.columns} * s.rows * 2;
  bool watched = shown.terminal && !shown.inUse && s.Page(page) >= kMonoMemory &&
                 s.Page(page) + pageBytes <= kMonoMemory + 0x10000;
  if (watched) CompareVideo(m, s.Page(page), pageBytes, false);
  Teletype(m, page, ch, -1);
  if (watched) CompareVideo(m, s.Page(page), pageBytes, true);
  if (shown.terminal && !shown.inUse) m.WriteOut(Machine::Stream::Out, &ch, 1);
}

// 0Fh: the mode in AL, the columns in AH, the page shown in BH.
void GetMode(Machine& m) {
  m.Set(Reg::AX, static_cast<std::uint16_t>(DataByte(m, 0x4A) << 8 | DataByte(m, 0x49)));
  m.Set(Reg::BX, static_cast<std::uint16_t>(ActivePage(m) << 8 | Low(m.Get(Reg::BX))));
}

// 12h, alternate select: BL = 10h asks for the EGA/VGA's configuration:
// colour (BH = 0), 256 KB (BL = 3), switches 9 (CX).
void AlternateSelect(Machine& m) {
  if (Low(m.Get(Reg::BX)) != 0x10) return;
  m.Set(Reg::BX, 0x0003);
  m.Set(Reg::CX, 0x0009);
}

// 13h: the CX characters at ES:BP (with AL bit 1: character and attribute
// pairs, else all with attribute BL) written as the teletype writes them
// from row DH, column DL of page BH; with AL bit 0 the cursor stays after
// them, else it goes back where it was.
void WriteString(Machine& m) {
  std::uint16_t ax = m.Get(Reg::AX), cx = m.Get(Reg::CX), dx = m.Get(Reg::DX);
  unsigned page = High(m.Get(Reg::BX));
  bool pairs = (ax & 2) != 0, move = (ax & 1) != 0;
  std::uint16_t count = pairs ? static_cast<std::uint16_t>(cx * 2) : cx;
  if (cx == 0 || (pairs && cx > 0x7FFF)) return;
  std::uint64_t at = 0;
  if (!m.BufferAt(m.Get(Reg::ES), m.Get(Reg::BP), count, at)) return;
  std::uint16_t old = Cursor(m, page);
  SetCursor(m, page, High(dx), Low(dx));
  for (std::uint16_t i = 0; i < cx; ++i) {
    unsigned char cell[2] = {0, Low(m.Get(Reg::BX))};
    m.Read(at + (pairs ? 2u : 1u) * i, cell, pairs ? 2 : 1);
    Teletype(m, page, cell[0], cell[1]);
  }
  if (!move) SetCursor(m, page, High(old), Low(old));
}

// 1Ah: the display combination, a colour VGA (BL = 08h) alone; a set
// (AL = 1) is taken as it is.  AL = 1Ah says the function exists.
void DisplayCombination(Machine& m) {
  if (Low(m.Get(Reg::AX)) == 0) m.Set(Reg::BX, 0x0008);
  m.Set(Reg::AX, static_cast<std::uint16_t>((m.Get(Reg::AX) & 0xFF00) | 0x1A));
}

// 4Fh: a VGA without the VESA extension leaves AX as it was (AL other
// than 4Fh: not supported).
void NoVesa(Machine&) {}

const ServiceRow kFunctions[] = {
    {0x00, SetMode, "set video mode"},
    {0x01, SetCursorShape, "set cursor shape"},
    {0x02, SetCursorPosition, "set cursor position"},
    {0x03, GetCursor, "get cursor position and shape"},
    {0x04, LightPen, "read light pen"},
    {0x05, SelectPage, "select display page"},
    {0x06, ScrollUp, "scroll window up"},
    {0x07, ScrollDown, "scroll window down"},
    {0x08, ReadCharAttr, "read character and attribute"},
    {0x09, WriteCharAttr, "write character and attribute"},
    {0x0A, WriteChar, "write character"},
    {0x0B, Palette, "set CGA palette"},
    {0x0C, WritePixel, "write pixel"},
    {0x0D, ReadPixel, "read pixel"},
    {0x0E, TeletypeOutput, "teletype output"},
    {0x0F, GetMode, "get video mode"},
    {0x10, PaletteRegisters, "palette registers"},
    {0x11, Fonts, "character generator"},
    {0x12, AlternateSelect, "alternate select"},
    {0x13, WriteString, "write string"},
    {0x1A, DisplayCombination, "display combination"},
    {0x4F, NoVesa, "VESA BIOS extension"},
};

// int 10h: the function in AH goes to its row.  Any but the teletype puts
// the screen in use.
void Video(Machine& m) {
  std::uint8_t ah = High(m.Get(Reg::AX));
  if (ah != 0x0E) UseScreen(m);
  if (!m.Call(kFunctions, ah)) m.Unsupported("BIOS service: int 10h function ", ah);
}

const ServiceRow kRows[] = {
    {0x10, Video, "video"},
};

// One file of the screen; false after a message.
bool WriteScreenFile(Machine& m, const std::string& name, const std::string& text) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  if (!ok) std::fprintf(m.options().err, "vktrun: cannot write the screen to %s\n", name.c_str());
  return ok;
}

}  // namespace

constinit const ServiceTable kVideoInterrupts = kRows;

void BiosTeletype(Machine& m, unsigned char ch) { Teletype(m, ActivePage(m), ch, -1); }

void ShowScreenOnTerminal(Machine& m) {
  ScreenShown& shown = m.Area<ScreenShown>();
  if (!shown.terminal) return;
  shown.untouched.resize(0x10000);
  m.Read(kMonoMemory, shown.untouched.data(), shown.untouched.size());
  m.AddHostWork(DrawScreen);
  m.AtRunEnd(EndScreen);
  m.SetConsoleScreen(ConsoleOnScreen);
}

std::string ScreenText(Machine& m) {
  Screen s(m);
  std::string text;
  std::uint64_t page = s.Page(ActivePage(m));
  for (unsigned row = 0; row < s.rows; ++row) {
    std::string line;
    for (unsigned col = 0; col < s.columns; ++col) {
      unsigned char ch = static_cast<unsigned char>(m.Word(page + 2 * (std::uint64_t{row} * s.columns + col)));
      line += static_cast<char>(ch == 0 ? ' ' : ch);
    }
    line.erase(line.find_last_not_of(' ') + 1);
    text += (m.options().screenText ? m.options().screenText(line) : line) + "\n";
  }
  return text;
}

std::string ScreenAttributes(Machine& m) {
  Screen s(m);
  std::string text;
  std::uint64_t page = s.Page(ActivePage(m));
  for (unsigned row = 0; row < s.rows; ++row) {
    for (unsigned col = 0; col < s.columns; ++col)
      text += Hex(m.Word(page + 2 * (std::uint64_t{row} * s.columns + col)) >> 8, 2);
    text += "\n";
  }
  return text;
}

int WriteScreenFiles(Machine& m, int status) {
  const EmulatorOptions& o = m.options();
  bool ok = true;
  if (!o.screenFile.empty()) ok = WriteScreenFile(m, o.screenFile, ScreenText(m)) && ok;
  if (!o.screenAttrsFile.empty()) ok = WriteScreenFile(m, o.screenAttrsFile, ScreenAttributes(m)) && ok;
  return ok ? status : kStatusHostLimit;
}

}  // namespace vktrun
