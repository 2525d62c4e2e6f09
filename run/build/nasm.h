// NASM: the assembler that turns the translated program and the run-time
// library into the .COM image, and its messages.
#pragma once

#include <string>

#include "run/build/linemap.h"

namespace vktrun {

// Runs nasm on `source` into `image`; its messages go to `log`.  Returns
// 0 on success, -1 when nasm cannot be started, else nasm's status.
int RunNasm(const std::string& dir, const std::string& source, const std::string& image, const std::string& log);

// Lines of NASM's messages that name a line of the translated file name
// the source line it came from instead.
std::string PlaceNasmMessages(const std::string& messages, const std::string& asmName, const LineMap& lines);

}  // namespace vktrun
