// The run-time library built into vktrun (runtime/): the NASM sources the
// program is assembled with, the header programs include, and the message
// for a name a program uses that the library does not have.
#pragma once

#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "run/build/link.h"

namespace vktrun {

struct LibraryFile {
  const char* name;
  const char* text;
  std::size_t size;
};

// The NASM sources in the order they are included before the program.
std::span<const LibraryFile> LibrarySources();
// The header vkt.h.
const LibraryFile& LibraryHeader();

// The run-time library's NASM sources, all of them, as one text.
std::string LibraryText();

// A program of one module that uses a name nothing defines: the name must
// have been meant for the run-time library, so it is named as missing
// there, with the source line of its first call.  True after a message.
// With `gnu` (--gnu-errors) the message is "place: error: text".
bool ReportNotInLibrary(const std::vector<LinkModule>& modules, const std::set<std::string>& runtime,
                        const std::vector<TCallSite>& calls, bool gnu = false);

// When NASM's only complaints are names that nothing defines, says for each
// that the run-time library does not have it, with the source line of its
// first call (for a VKT program; the assembler line for --asm), and returns
// true.  `program` names the file when no line is known.
bool ReportMissing(const std::string& messages, const std::string& program,
                   const std::vector<TCallSite>& calls, bool gnu = false);

}  // namespace vktrun
