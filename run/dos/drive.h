// The program's one drive, C:: the directory of its files (the sandbox of
// names.h), the current directory on it, and the disk transfer area that
// find first and next (4Eh, 4Fh) fill.  The file and directory services
// share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/dos/names.h"
#include "run/machine/machine.h"

namespace vktrun {

struct DosDrive : Machine::AreaState {
  explicit DosDrive(Machine& m);
  DosRoot root;
  // The current directory: DOS names of the directories below the root.
  std::vector<std::string> cwd;
  // The disk transfer area (segment << 16 | offset): PSP:0080h at start.
  std::uint32_t dta;
  bool hinted = false;  // the note on a name DOS cannot reach was written
};

DosDrive& Drive(Machine& m);

// Resolves the name the program passed from the current directory.
DosPath ResolveName(Machine& m, const std::string& name);

// After a call on `p` failed with "file not found": the note, once a run,
// that the host has the file under a name DOS cannot write.
void NoteHostName(Machine& m, const DosPath& p, const std::string& name);

// An entry that a search found (4Eh, 11h): its DOS name, attributes,
// packed time and date, and size.
struct DosFound {
  std::string name;
  std::uint8_t attr;
  std::uint16_t time, date;
  std::uint32_t size;
};

// The entries that match `name` (wildcards in its last component) among
// those whose hidden, system and directory attributes `attrs` allows, in
// the directory's order.  Returns 0, or the DOS error (18 when none).
std::uint16_t DosSearch(Machine& m, const std::string& name, std::uint16_t attrs, std::vector<DosFound>& found);

// Keeps the entries of a search for the calls that go on with it and
// returns its number; the oldest of many searches are reused.
std::uint16_t KeepSearch(Machine& m, std::vector<DosFound> found);

// Entry `next` of search `slot`, or nullptr past its end.
const DosFound* SearchEntry(Machine& m, std::uint16_t slot, std::uint16_t next);

// The host's modification time as DOS's packed time (CX) and date (DX).
void DosTimeDate(std::int64_t seconds, std::uint16_t& time, std::uint16_t& date);

}  // namespace vktrun
