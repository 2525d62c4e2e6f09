/*
 * Draws a program's text screen on an ANSI terminal and puts the terminal back afterwards. Draw
 * switches to the alternate screen on its first call and keeps a shadow copy of the cells, so that
 * later calls write only the cells that changed; a change in the terminal's or the picture's size
 * clears the screen and redraws everything. Finish leaves the alternate screen and prints the
 * picture as plain lines. A flag says whether the alternate screen is on; ShareTerminalState can
 * place it in memory shared across a fork, so that RestoreTerminalLeft in the other process can
 * restore the terminal after the drawing process dies.
 */
#include "run/host/terminal.h"

#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

namespace vktrun {
namespace {

// The alternate screen is on: in memory shared with vktrun's own process
// (ShareTerminalState), else in this process alone.
volatile std::sig_atomic_t gOwnFlag = 0;
// Points at gOwnFlag until ShareTerminalState swaps in a shared mapping; if mmap fails, the flag
// stays private to this process.
volatile std::sig_atomic_t* gAlternate = &gOwnFlag;

// What leaves the alternate screen and the picture's state behind.
constexpr char kRestore[] = "\033[0m\033[?25h\033[?1049l";

// The PC's glyphs of the control codes 00h-1Fh, and of 7Fh.
constexpr const char* kControlGlyphs[32] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};

// The PC's colours (blue 1, green 2, cyan 3, red 4, ...) in ANSI's order
// (red 1, green 2, yellow 3, blue 4, ...).
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Retries after EINTR and continues after partial writes; a zero or error result drops the rest
// without reporting it.
void WriteAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t put = write(fd, data, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // the terminal went away: nothing to show it on
    data += put;
    n -= static_cast<std::size_t>(put);
  }
}

// Example: attribute 9Eh with blink on gives fg Eh, bright, kAnsi[6]=3, so 93; bg 9 sets blinking
// and becomes 1, kAnsi[1]=4, so 44; the result is ESC[0;93;44;5m. The leading 0 clears attributes
// left by the previous cell.
std::string Sgr(unsigned char attribute, bool blink) {
  unsigned fg = attribute & 0x0F, bg = attribute >> 4;
  bool blinking = blink && (bg & 8);
  if (blink) bg &= 7;
  std::string s = "\033[0;";
  s += std::to_string(fg & 8 ? 90 + kAnsi[fg & 7] : 30 + kAnsi[fg & 7]);
  s += ';';
  s += std::to_string(bg & 8 ? 100 + kAnsi[bg & 7] : 40 + kAnsi[bg & 7]);
  if (blinking) s += ";5";
  s += 'm';
  return s;
}

// ANSI positions count from 1, so row 0, column 0 becomes ESC[1;1H.
std::string MoveTo(unsigned row, unsigned column) {
  return "\033[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

}  // namespace

TerminalScreen::TerminalScreen(std::FILE* out, std::vector<std::string> glyphs, bool utf8)
    : out_(out), glyphs_(std::move(glyphs)) {
  // Every byte value 0 to FFh gets an entry, so a cell's character can always index glyphs_.
  glyphs_.resize(256, " ");
  for (int c = 0; c < 32; ++c) glyphs_[c] = utf8 ? kControlGlyphs[c] : " ";
  glyphs_[0x7F] = utf8 ? "⌂" : " ";
}

TerminalScreen::~TerminalScreen() {
  if (shown_) Put(kRestore);
}

void TerminalScreen::Put(const std::string& text) { WriteAll(fileno(out_), text.data(), text.size()); }

void TerminalScreen::Draw(const ScreenPicture& p) {
  struct winsize ws {};
  unsigned width = p.columns, height = p.rows;
  // If the ioctl fails or reports zero, the picture's own size is used, so output that is not a
  // terminal never gets the too-small note.
  if (ioctl(fileno(out_), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    width = ws.ws_col;
    height = ws.ws_row;
  }
  std::string s;
  if (!shown_) {
    // What the program wrote before stays in order before the picture.
    std::fflush(out_);
    s = "\033[?1049h";
    shown_ = true;
    *gAlternate = 1;
  }
  std::size_t size = std::size_t{p.columns} * p.rows * 2;
  if (width != width_ || height != height_ || shadow_.size() != size) {
    // A new size: everything again, on a cleared screen.
    width_ = width;
    height_ = height;
    shadow_.assign(size, 0);
    noteShown_ = false;
    // -1 matches no real cursor state (row*256+column or -2), so the cursor is always written
    // after a redraw.
    cursorState_ = -1;
    s += "\033[0m\033[2J";
    // No cell matches.
    for (std::size_t i = 0; i < size; i += 2) shadow_[i + 1] = static_cast<unsigned char>(~p.cells[i + 1]);
  }
  // While the terminal is too small, no cells are drawn. The note appears once per size, because
  // noteShown_ is reset only when the size changes.
  if (width < p.columns || height < p.rows) {
    if (!noteShown_) {
      s += "\033[H\033[?25lvktrun: the terminal (" + std::to_string(width) + "x" + std::to_string(height) +
           ") is smaller than the program's screen (" + std::to_string(p.columns) + "x" + std::to_string(p.rows) +
           "); enlarge it to see the screen";
      noteShown_ = true;
    }
    Put(s);
    return;
  }
  bool atCell = false;
  unsigned atRow = 0, atColumn = 0;
  int attribute = -1;
  for (unsigned row = 0; row < p.rows; ++row) {
    for (unsigned column = 0; column < p.columns; ++column) {
      std::size_t i = (std::size_t{row} * p.columns + column) * 2;
      if (p.cells[i] == shadow_[i] && p.cells[i + 1] == shadow_[i + 1]) continue;
      shadow_[i] = p.cells[i];
      shadow_[i + 1] = p.cells[i + 1];
      // The terminal may wrap (or scroll) after the last column of a row.
      if (!atCell || atRow != row || atColumn != column) s += MoveTo(row, column);
      // attribute starts at -1, so the first changed cell always gets an SGR sequence; cells after
      // it reuse the attribute until it changes.
      if (attribute != p.cells[i + 1]) {
        attribute = p.cells[i + 1];
        s += Sgr(p.cells[i + 1], p.blink);
      }
      s += glyphs_[p.cells[i]];
      atCell = column + 1 < p.columns;
      atRow = row;
      atColumn = column + 1;
    }
  }
  // Example: row 24, column 79 gives 24*256+79 = 6223. A hidden cursor, or one off the screen,
  // gives -2.
  int cursor = p.cursorShown && p.cursorRow < p.rows && p.cursorColumn < p.columns
                   ? static_cast<int>(p.cursorRow * 256 + p.cursorColumn)
                   : -2;
  // Writing cells moves the terminal's cursor, so the cursor is placed again whenever s is
  // non-empty, even if its state is unchanged.
  if (cursor != cursorState_ || !s.empty()) {
    if (cursor >= 0)
      s += MoveTo(p.cursorRow, p.cursorColumn) + "\033[?25h";
    else
      s += "\033[?25l";
    cursorState_ = cursor;
  }
  if (!s.empty()) Put(s);
}

void TerminalScreen::Finish(const ScreenPicture& p) {
  // Flushing first makes output the program left in out_ come before the restore sequence.
  std::fflush(out_);
  std::string s = shown_ ? kRestore : "";
  shown_ = false;
  std::vector<std::string> lines;
  for (unsigned row = 0; row < p.rows; ++row) {
    std::string line;
    std::size_t keep = 0;
    for (unsigned column = 0; column < p.columns; ++column) {
      unsigned char c = p.cells[(std::size_t{row} * p.columns + column) * 2];
      line += glyphs_[c];
      // keep is the byte length up to the last cell that is neither a space nor 0, so line.resize
      // cuts trailing blanks even when glyphs take several bytes.
      if (c != ' ' && c != 0) keep = line.size();
    }
    line.resize(keep);
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (const std::string& line : lines) s += line + "\n";
  Put(s);
  *gAlternate = 0;
}

void ShareTerminalState() {
  // This has to run before the fork: a MAP_SHARED anonymous page stays shared between parent and
  // child.
  void* page = mmap(nullptr, sizeof(std::sig_atomic_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return;
  gAlternate = static_cast<volatile std::sig_atomic_t*>(page);
  *gAlternate = 0;
}

void RestoreTerminalLeft(std::FILE* out) {
  // Does nothing after a normal Finish, which has already cleared the flag.
  if (*gAlternate == 0) return;
  *gAlternate = 0;
  WriteAll(fileno(out), kRestore, sizeof kRestore - 1);
}

}  // namespace vktrun
