// The way back from the running program to its source: which source line
// (file, line, function) each line of the assembler file came from, and,
// once NASM has placed the code, which line each code address belongs to.
// vktrun names the place of a fault, of an untranslatable line and of a
// NASM error with it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/compilation.h"
#include "base/tstring.h"
#include "run/machine/faultsite.h"

namespace vktrun {

struct SourcePlace {
  std::string file;      // as the compiler names it: an included file by its own name
  unsigned line = 0;
  std::string function;  // "" outside a function
};

class LineMap {
 public:
  // Starts over; the observer to hand to the compilation (TMoxCall), which
  // records the source place of every assembler line it writes.
  TLineObserver Recorder();

  // For an assembler file given as such: every line is its own place.
  void UseAssemblerLines(const std::string& asmName, std::size_t lineCount);

  // The source place of a 1-based line of the assembler file, or null.
  const SourcePlace* PlaceOfLine(int asmLine) const;

  // The lines (0-based, for TranslateToNasm) where the source place
  // changes: the translation puts an anchor label there.
  std::vector<bool> Anchors() const;

  // Reads the symbols of NASM's map file.  The program's own code lies
  // from `programStart` to `programEnd` (symbol names); code below it is
  // the run-time library.  `heapTop` names the run-time library's word in
  // the uninitialised data that holds the heap's top.
  bool ReadNasmMap(const std::string& mapText, const std::string& programStart, const std::string& programEnd,
                   const std::string& heapTop);

  // The offset of the heap's top word in the data's segment, as read from
  // the map; 0 when the map has none.
  std::uint16_t HeapTopWord() const { return heapTop_; }

  // The addresses of the frame labels (see FrameLabel) of all modules, as
  // read from the map.
  const std::vector<std::uint16_t>& FrameAllocations() const { return frames_; }

  // "prog.vkt:12: in 'f': " for a fault at the site, "in puts, called from
  // prog.vkt:7 in 'main': " inside the run-time library, "" when nothing is
  // known.
  std::string Describe(const FaultSite& site) const;

  // "prog.vkt:12" and "prog.vkt:12 in 'f'" for a place.
  static std::string FileLine(const SourcePlace& p);
  static std::string FileLineFunction(const SourcePlace& p);

 private:
  static void Observe(void* self, std::string_view line);
  const SourcePlace* PlaceAt(std::uint16_t address) const;
  std::string LibraryName(std::uint16_t address) const;
  std::string CodeName(std::uint16_t address) const;
  bool InProgram(std::uint16_t address) const { return address >= programStart_ && address < programEnd_; }
  bool InLibrary(std::uint16_t address) const { return address >= 0x100 && address < programStart_; }
  // The innermost return address on the stack that comes back into the
  // program's code from a near call whose target `wanted` accepts; 0 if
  // there is none.
  std::uint16_t FindCaller(const FaultSite& site, const std::function<bool(std::uint16_t)>& wanted,
                           std::uint16_t& target) const;

  std::vector<SourcePlace> places_;
  std::vector<int> placeOfLine_;  // by 0-based assembler line; -1: none
  struct Address {
    std::uint16_t address;
    int place;
  };
  std::vector<Address> addresses_;  // ascending
  std::vector<std::pair<std::uint16_t, std::string>> library_;  // ascending
  std::vector<std::uint16_t> frames_;
  std::uint16_t programStart_ = 0, programEnd_ = 0;
  std::uint16_t heapTop_ = 0;
  // While recording: the last source-line comment and the file it was in.
  unsigned commentLine_ = 0;
  std::string commentFile_;
};

}  // namespace vktrun
