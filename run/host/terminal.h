// The program's text screen on the terminal that vktrun's standard output
// is: drawn on the terminal's alternate screen with ANSI escape sequences
// while the program runs, and printed as plain lines on the normal screen
// when it ends, so that what the program left stays in view.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vktrun {

// One picture of the screen: `columns` x `rows` cells of a character and
// an attribute byte each (as in video memory), and the cursor.
struct ScreenPicture {
  const unsigned char* cells = nullptr;
  unsigned columns = 80, rows = 25;
  unsigned cursorRow = 0, cursorColumn = 0;
  bool cursorShown = true;
  // Attribute bit 7 blinks (8 background colours); else it brightens the
  // background (16).
  bool blink = true;
};

class TerminalScreen {
 public:
  // `out` is the terminal; `glyphs` the text each of the 256 character
  // codes is shown as (UTF-8, or the code page's bytes themselves).  The
  // control codes, which a terminal would obey, are shown as the PC shows
  // them when the glyphs are UTF-8 (`utf8`), else as blanks.
  TerminalScreen(std::FILE* out, std::vector<std::string> glyphs, bool utf8);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // Brings the terminal up to `p`: the first call switches to the
  // alternate screen; afterwards only the cells that changed since the
  // last picture are written.  A terminal smaller than the screen gets a
  // note that says so instead.
  void Draw(const ScreenPicture& p);
  // Puts the terminal back (the normal screen, the cursor shown, the
  // colours reset) and prints `p` there as lines of text, trailing blanks
  // and blank rows at the bottom left out.
  void Finish(const ScreenPicture& p);

 private:
  void Put(const std::string& text);
  std::FILE* out_;
  std::vector<std::string> glyphs_;
  bool shown_ = false;       // the alternate screen is on
  bool noteShown_ = false;   // the terminal is too small: the note is there
  unsigned width_ = 0, height_ = 0;  // the terminal's size at the last picture
  std::vector<unsigned char> shadow_;  // the cells as the terminal shows them
  int cursorState_ = -1;     // the cursor as last drawn: row * 256 + column, or -2 hidden
};

// Before the emulator's process starts: a flag shared with it that says
// the terminal shows the alternate screen.  When that process dies without
// putting the terminal back (a signal, the CPU time limit's kill), vktrun
// does it with RestoreTerminalLeft.
void ShareTerminalState();
void RestoreTerminalLeft(std::FILE* out);

}  // namespace vktrun
