// vktrun --coverage and --profile: how often each source place of the
// program began to run and how many instructions ran in it, counted
// exactly, by the blocks of code the emulator translates.  A block is
// decoded once (capstone) into the instructions of each source place it
// crosses; each time it runs, its places' instruction counts grow by
// those numbers and each place that begins inside it counts one run.  A
// block cut short (an interrupt taken between two of its instructions, a
// fault) gives back what it did not run (Stopped).  For the profile, a
// block at a function's entry is a call: a shadow stack of calls, by the
// stack pointer at the entry, gives each function its instructions with
// those of its callees.
//
// The places are the line map's, with one correction: the compiler writes
// the end of a loop (a `for`'s step and the jump back) after it has read on
// into the next statement, so that code lies at the start of the next
// line's place.  The counter gives it back to the loop's line, and the
// next line begins after the jump (Prepare).
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "run/build/linemap.h"
#include "run/machine/machine.h"

namespace vktrun {

struct CountOptions {
  bool coverage = false;  // write a .gcov file for each source file
  bool append = false;    // add to the counts of .gcov files already there
  enum class Profile { None, Functions, Lines };
  Profile profile = Profile::None;
  std::string program;    // the program's name, for the profile's heading
  std::FILE* err = stderr;
};

class CodeCounter : public RunCounter {
 public:
  CodeCounter(const LineMap& lines, const CountOptions& options);
  ~CodeCounter();
  CodeCounter(const CodeCounter&) = delete;
  CodeCounter& operator=(const CodeCounter&) = delete;

  void Block(Machine& m, std::uint16_t offset, std::uint32_t size) override;
  void Stopped(std::uint16_t offset) override;
  void Finish() override;

  // The counts, for the reports (coverage.cpp, profile.cpp): the pieces of
  // code of each source place, ascending by address.
  struct Place {
    std::uint16_t address;
    const SourcePlace* place;
    std::uint64_t runs = 0;          // times its first instruction ran
    std::uint64_t instructions = 0;  // instructions run in its code
  };
  const std::vector<Place>& Places() const { return places_; }
  std::uint64_t Instructions() const { return total_; }
  // Instructions outside the places: the run-time library's code.
  std::uint64_t LibraryInstructions() const { return outside_; }
  struct Function {
    std::string name;
    std::uint64_t calls = 0, self = 0, total = 0;
  };
  std::vector<Function> Functions() const;

 private:
  struct Instruction {
    std::uint16_t offset;
    int place;    // index in places_; -1: outside them
    bool starts;  // the place's first instruction
  };
  struct Piece {
    int place;
    std::uint32_t instructions;
    bool starts;
  };
  struct Decoded {
    std::uint32_t size = 0;
    std::uint32_t instructions = 0;
    std::vector<Piece> pieces;
    std::vector<Instruction> each;
    bool returns = false;  // ends with a return (ret, retf, iret)
    int entry = -1;        // the function whose entry it starts at
  };
  int Decode(Machine& m, std::uint16_t offset, std::uint32_t size);
  void Prepare(Machine& m);
  bool prepared_ = false;
  int PlaceAt(std::uint16_t offset) const;
  void Returned(std::uint16_t sp);

  const LineMap& lines_;
  CountOptions options_;
  std::size_t disassembler_ = 0;  // capstone's handle
  std::vector<Place> places_;
  std::vector<std::string> functionNames_;
  std::map<std::uint16_t, int> entries_;  // a function's first address -> its index
  std::vector<int> blockAt_;              // by offset: index in decoded_, or -1
  std::vector<Decoded> decoded_;
  std::uint64_t total_ = 0, outside_ = 0;

  // The last block that ran: what of it counted ([lastOffset_, lastEnd_)).
  int last_ = -1;
  std::uint32_t lastOffset_ = 0, lastEnd_ = 0;
  bool lastCalled_ = false;     // the last block entered a function
  bool pendingReturn_ = false;  // the last block ended with a return

  struct Call {
    int function;
    std::uint16_t sp;     // at the entry, the return address on top
    std::uint64_t start;  // total_ then
  };
  std::vector<Call> calls_;
  std::vector<std::uint64_t> callCount_, inclusive_;
  std::vector<int> active_;  // calls of each function on the shadow stack
};

// The reports: coverage.cpp writes the .gcov files, profile.cpp the profile
// on `options.err`.
void WriteCoverage(const CodeCounter& counter, const CountOptions& options);
void WriteProfile(const CodeCounter& counter, const CountOptions& options);

}  // namespace vktrun
