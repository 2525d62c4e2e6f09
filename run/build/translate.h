// Turns the assembler file that mox writes (Turbo Assembler syntax for a
// near-code, one-group program) into NASM source for a flat tiny-model image.
//
// The translation knows exactly the forms mox writes, plus the common forms
// of hand-written `_asm` and `asm { }` lines.  Anything else is refused with
// the number and text of the line: a wrong guess would only show up as a
// wrong result at run time.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vktrun {

// An index checked under vktrun --check (see TranslateToNasm): the labels
// of the check's first instruction and of its stop, the array's block (its
// label as the map of symbols names it), source name and size in bytes,
// whether the access stores, and the index in bytes: BX, or a constant.
struct IndexCheckSite {
  std::string at, stop, block, name;
  std::uint32_t bytes = 0;
  bool write = false;
  bool byRegister = false;
  std::uint16_t constant = 0;
};

struct TranslateResult {
  bool ok = false;
  // The program part of the NASM source.  `%line` records keep NASM's
  // messages pointing at the lines of the original file.
  std::string nasm;
  // For each input line, what it became ("" when dropped; several NASM lines
  // are joined with '\n').
  std::vector<std::string> lines;
  // Whether the file defines a procedure or code label `main` that the
  // start-up can reach (public, when names are tagged).
  bool hasMain = false;
  // The names the module shares: those of its `public` lines (it exports
  // them) and of its `extrn` lines (it imports them), in file order.
  std::vector<std::string> publics, externs;
  // The global names it defines itself, and the names its code and data
  // refer to.
  std::set<std::string> defined, used;
  // With guards: the indexes checked.
  std::vector<IndexCheckSite> indexChecks;
  // On failure: the 1-based line number, the line as written and the reason.
  int errorLine = 0;
  std::string errorText;
  std::string error;
};

// `fileName` is the name that NASM's messages use for the source.  With a
// `localTag`, every name the module does not share (see publics, externs)
// is renamed with the tag, so that modules assembled together keep their
// own: "$" + tag + name.  Before each line whose (0-based) index is set in
// `anchors` and that lies in the code, the NASM source gets the label
// AnchorLabel(localTag, line number), so that the assembler's map of symbols tells
// the address where that line's code begins.
// With `guards` (vktrun --check), every array block of the data lies
// between guards of kGuardBytes bytes, each under a label GuardLabel(localTag, n),
// and an index into an array of the module whose pointer the program never
// changes is checked where mox adds it to the array (indexChecks).
TranslateResult TranslateToNasm(std::string_view source, std::string_view fileName,
                                std::string_view localTag = {}, const std::vector<bool>& anchors = {},
                                bool guards = false);

// The label of an anchor before the given 1-based line of the module with
// the tag.  NASM keeps names that begin with "..@" out of its local-label
// scopes.
constexpr std::string_view kAnchorLabelPrefix = "..@vkt_line_";
std::string AnchorLabel(std::string_view localTag, int line);

// Before each instruction that allocates stack (`sub sp,N`, N a number, and
// `push bp`, a procedure's entry) the NASM source gets a label
// FrameLabel(localTag, n), n counting from 1 in the module: the map of
// symbols tells the addresses where vktrun checks that the stack stays
// above the heap (a large frame would jump into it, a recursion without
// end would run into it).
constexpr std::string_view kFrameLabelPrefix = "..@vkt_frame_";
std::string FrameLabel(std::string_view localTag, int n);

// The guards around the data's arrays under vktrun --check: bytes that no
// valid access to an array reaches, watched by the emulator.
constexpr std::string_view kGuardLabelPrefix = "..@vkt_guard_";
constexpr unsigned kGuardBytes = 16;
std::string GuardLabel(std::string_view localTag, int n);

// The labels of the index checks under vktrun --check: the check's first
// instruction (its source line is the access's) and the stop it jumps to
// when the index lies outside the array.
constexpr std::string_view kIndexSiteLabelPrefix = "..@vkt_index_at_";
constexpr std::string_view kIndexStopLabelPrefix = "..@vkt_index_stop_";
std::string IndexSiteLabel(std::string_view localTag, int n);
std::string IndexStopLabel(std::string_view localTag, int n);

}  // namespace vktrun
