// The way back from the running program to its source: which source line
// (file, line, function) each line of the assembler file came from, and,
// once NASM has placed the code, which line each code address belongs to.
// vktrun names the place of a fault, of an untranslatable line and of a
// NASM error with it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/compilation.h"
#include "base/tstring.h"
#include "decl/symbols.h"
#include "run/build/translate.h"
#include "run/machine/faultsite.h"

namespace vktrun {

// A variable as the compiler placed it, for the debugger: its place is a
// frame slot ("[BP-4]" for a local, "[BP+4]" for a parameter) or the label
// of its storage (a global, a static).  An array is a pointer to its block,
// as in the generated code, with the block's element count beside it.  It
// is visible from the assembler line of its definition to the one where
// its block closes (0-based lines of the line map: the modules' assembler
// files one after the other).
struct DebugVariable {
  enum class Kind { Global, Parameter, Local, Static, Function };
  Kind kind = Kind::Global;
  std::string name;
  std::string place;
  std::string function;  // "" for a global or a function
  std::uint16_t type = tWord;  // tWord, tWordPtr, tChar, tCharPtr; a function's result type
  std::uint16_t count = 0;     // an array's elements; 0: none
  bool isExtern = false;
  int firstLine = 0, endLine = 0;
  std::size_t module = 0;  // the module that declares it: 0 the main file, then the attached ones
};

struct SourcePlace {
  std::string file;      // as the compiler names it: an included file by its own name
  unsigned line = 0;
  std::string function;  // "" outside a function
};

class LineMap {
 public:
  // The observer to hand to the compilation (TMoxCall) of a module, which
  // records the source place of every assembler line it writes.  Module 0
  // (the main file) starts over; each further module's lines follow the
  // ones before, so that a line of the map names one line of one module.
  TLineObserver Recorder(std::size_t module = 0);
  // The listener to the compiler's variable table that fills Variables(),
  // for the same compilation as Recorder (call Recorder first).
  TDebugObserver* VariableRecorder() { return &recorder_; }

  // For an assembler file given as such: every line is its own place.
  void UseAssemblerLines(const std::string& asmName, std::size_t lineCount);

  // The source place of a 1-based line of a module's assembler file, or
  // null.
  const SourcePlace* PlaceOfLine(int asmLine, std::size_t module = 0) const;

  // The lines of a module (0-based, for TranslateToNasm) where the source
  // place changes: the translation puts an anchor label there.
  std::vector<bool> Anchors(std::size_t module = 0) const;

  // The module whose assembler file holds a line of the map.
  std::size_t ModuleOfLine(int line) const;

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

  // The variables and functions of all modules, in the order their
  // records were completed.
  const std::vector<DebugVariable>& Variables() const { return variables_; }
  // The 0-based assembler line where the code at `address` (an offset in
  // the code's segment) begins its source place, or -1 outside the
  // program's mapped code; with its place.
  int LineAt(std::uint16_t address, const SourcePlace** place = nullptr) const;
  // The code addresses where a source place's code begins, ascending, with
  // the place (the line map's anchors).
  struct Anchor {
    std::uint16_t address;
    const SourcePlace* place;
    int line;  // 0-based assembler line
  };
  std::vector<Anchor> AnchorList() const;
  // The address of a data label of a module (a global's or a static's
  // storage, by its name in the compiler's assembler file) in the data's
  // segment; false when the map has none.
  bool DataAddress(const std::string& label, std::uint16_t& address, std::size_t module = 0) const;

  // The guards around the data's arrays (vktrun --check), as read from
  // the map: each guard's offset in the data's segment and the source
  // names of the arrays that end at it and begin after it ("" for none).
  struct ArrayGuard {
    std::uint16_t offset = 0;
    std::string before, after;
  };
  std::vector<ArrayGuard> ArrayGuards() const;

  // The indexes checked under vktrun --check, as the translation of the
  // modules gives them (before ReadNasmMap), and with their addresses read
  // from the map: each check's first instruction and stop in the code's
  // segment and the array's block in the data's (a check whose labels the
  // map lacks is left out).
  void AddIndexChecks(const std::vector<IndexCheckSite>& sites);
  struct IndexCheck {
    std::uint16_t at = 0, stop = 0, block = 0;
    const IndexCheckSite* site = nullptr;
  };
  std::vector<IndexCheck> IndexChecks() const;

  // The routine of code at `address`, for the machine level: a VKT
  // function (its name, the offsets where its code begins and ends) or a
  // routine of the run-time library; false outside both.
  bool CodeRange(std::uint16_t address, std::string& name, std::uint16_t& begin, std::uint16_t& end) const;
  // "total" or "total+2" for an offset in the data's segment that lies at
  // or after a label of the program's data (within 256 bytes); "" else.
  std::string DataName(std::uint16_t address) const;

  // "prog.vkt:12: in 'f': " for a fault at the site, "in puts, called from
  // prog.vkt:7 in 'main': " inside the run-time library, "" when nothing is
  // known.
  std::string Describe(const FaultSite& site) const;

  // "prog.vkt:12" and "prog.vkt:12 in 'f'" for a place.
  static std::string FileLine(const SourcePlace& p);
  static std::string FileLineFunction(const SourcePlace& p);

 private:
  static void Observe(void* self, std::string_view text, std::string_view file, std::uint16_t line,
                      std::string_view procedure);
  // Collects the debug record while the compiler runs.
  struct VariableListener : TDebugObserver {
    LineMap* map = nullptr;
    std::size_t module = 0;
    std::vector<std::pair<const TVariable*, int>> open;  // records entered, at the line count then
    std::vector<std::pair<std::string, std::uint16_t>> blocks;  // "@array@" records finished: name, size
    void Defined(const TVariable& v) override;
    void Final(const TVariable& v) override;
  };
  VariableListener recorder_;
  std::vector<DebugVariable> variables_;
  std::vector<std::pair<std::string, std::uint16_t>> data_;  // NASM's data labels and offsets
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
  std::vector<int> placeOfLine_;  // by 0-based line of the map; -1: none
  std::vector<std::size_t> moduleStart_;  // each module's first line in the map
  struct Address {
    std::uint16_t address;
    int place;
    int line;
  };
  std::vector<Address> addresses_;  // ascending
  std::vector<std::pair<std::uint16_t, std::string>> library_;  // ascending
  std::vector<std::uint16_t> frames_;
  std::vector<IndexCheckSite> indexSites_;
  std::unordered_map<std::string, std::uint16_t> indexLabels_;  // the index checks' code labels
  std::uint16_t programStart_ = 0, programEnd_ = 0;
  std::uint16_t heapTop_ = 0;
};

}  // namespace vktrun
