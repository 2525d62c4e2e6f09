// The .EXE program as DOS loads it: the MZ header's check, the program's
// block from the header's minimum and maximum allocation, the load module
// after the PSP with its relocations applied, and the registers the header
// gives.  The PSP, the environment and the DOS the program calls are the
// .COM loader's (StartProcess).
#include <algorithm>
#include <string>

#include "run/bios/bios.h"
#include "run/loader/loader.h"

namespace vktrun {
namespace {

constexpr std::size_t kHeaderFields = 0x1C;
// The load module goes at the paragraph after the PSP.
constexpr std::uint16_t kLoadSegment = kSegment + 0x10;
constexpr std::uint16_t kTop = static_cast<std::uint16_t>(kConventionalEnd >> 4);

struct ExeHeader {
  std::uint16_t lastPage, pages, relocations, headerParagraphs, minAlloc, maxAlloc, ss, sp, ip, cs, relocationTable;
};

std::uint16_t WordAt(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// The header's fields, with the sizes it gives checked against the file.
// Returns "" or what is wrong.
std::string ReadHeader(const std::vector<unsigned char>& file, ExeHeader& h, std::size_t& moduleStart,
                       std::size_t& moduleSize) {
  if (file.size() < 2 || !((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M')))
    return "is not a DOS .EXE program (no MZ signature)";
  if (file.size() < kHeaderFields)
    return "has a truncated .EXE header (" + std::to_string(file.size()) + " bytes of its 28)";
  h = {WordAt(file, 2),    WordAt(file, 4),    WordAt(file, 6),    WordAt(file, 8),
       WordAt(file, 0x0A), WordAt(file, 0x0C), WordAt(file, 0x0E), WordAt(file, 0x10),
       WordAt(file, 0x14), WordAt(file, 0x16), WordAt(file, 0x18)};
  if (h.pages == 0 || h.lastPage >= 512) return "has a .EXE header with an invalid file size";
  // The pages of 512 bytes, the last of them `lastPage` bytes long (0:
  // whole).
  std::size_t size = std::size_t{h.pages} * 512 - (h.lastPage != 0 ? 512 - h.lastPage : 0);
  if (size > file.size())
    return "is truncated: its .EXE header gives " + std::to_string(size) + " bytes, the file has " +
           std::to_string(file.size());
  moduleStart = std::size_t{h.headerParagraphs} * 16;
  if (moduleStart < kHeaderFields || moduleStart > size)
    return "has a .EXE header of " + std::to_string(h.headerParagraphs) + " paragraphs, outside its " +
           std::to_string(size) + " bytes";
  if (h.relocations != 0 && std::size_t{h.relocationTable} + std::size_t{h.relocations} * 4 > size)
    return "has a relocation table past the end of the file (" + std::to_string(h.relocations) +
           " entries at " + std::to_string(h.relocationTable) + ")";
  moduleSize = size - moduleStart;
  return "";
}

}  // namespace

int RunExeFile(const std::vector<unsigned char>& file, bool vkt, const EmulatorOptions& options) {
  std::FILE* err = options.err;
  ExeHeader h{};
  std::size_t moduleStart = 0, moduleSize = 0;
  std::string problem = ReadHeader(file, h, moduleStart, moduleSize);
  if (!problem.empty()) {
    std::fprintf(err, "vktrun: the program %s\n", problem.c_str());
    return kStatusBuildFailed;
  }
  const unsigned char* module = file.data() + moduleStart;
  // A VKT build starts as the run-time library's start-up writes it: a near
  // jump and the end of the code, which tells code from data.
  std::uint16_t codeEnd = 0;
  if (vkt) {
    codeEnd = moduleSize >= 5 && module[0] == 0xE9 ? static_cast<std::uint16_t>(module[3] | (module[4] << 8)) : 0;
    if (codeEnd <= 5 || codeEnd > moduleSize || h.cs != 0) {
      std::fprintf(err, "vktrun: the program image is not a VKT .EXE program\n");
      return kStatusBuildFailed;
    }
  }

  // DOS gives the program the largest free block, when it holds the PSP,
  // the load module and the minimum allocation; of it as much as the
  // maximum allocation asks (all of it, with the usual FFFFh).
  std::uint32_t moduleParagraphs = static_cast<std::uint32_t>((moduleSize + 15) / 16);
  std::uint32_t need = 0x10 + moduleParagraphs + h.minAlloc;
  std::uint32_t want = std::max(need, 0x10 + moduleParagraphs + h.maxAlloc);
  std::uint32_t largest = std::clamp<std::uint32_t>(options.memoryEnd, kSegment + 1, kTop) - kSegment;
  if (need > largest) {
    std::fprintf(err,
                 "vktrun: Program too big to fit in memory (it needs %u paragraphs of memory, DOS has %u)\n",
                 static_cast<unsigned>(need), static_cast<unsigned>(largest));
    return kStatusBuildFailed;
  }
  std::uint16_t memoryEnd = static_cast<std::uint16_t>(kSegment + std::min(want, largest));

  Machine m(options);
  if (!m.ok()) {
    std::fprintf(err, "vktrun: cannot start the emulator\n");
    return kStatusBuildFailed;
  }
  // Memory is not clean on a real machine either (see the .COM loader).
  std::vector<unsigned char> dirt(static_cast<std::size_t>(memoryEnd - kSegment) * 16, 0xCC);
  m.WriteProgramMemory(kBase, dirt.data(), dirt.size());

  if (!StartProcess(m, options, memoryEnd)) return kStatusBuildFailed;
  std::uint64_t load = std::uint64_t{kLoadSegment} << 4;
  m.WriteProgramMemory(load, module, moduleSize);
  for (std::uint16_t i = 0; i < h.relocations; ++i) {
    std::size_t entry = std::size_t{h.relocationTable} + std::size_t{i} * 4;
    std::uint32_t at = (std::uint32_t{WordAt(file, entry + 2)} << 4) + WordAt(file, entry);
    if (at + 2 > moduleSize) {
      std::fprintf(err, "vktrun: the program's relocation entry %u points outside its load module\n",
                   static_cast<unsigned>(i) + 1);
      return kStatusBuildFailed;
    }
    m.SetWord(load + at, static_cast<std::uint16_t>(m.Word(load + at) + kLoadSegment));
  }

  std::uint16_t ss = static_cast<std::uint16_t>(kLoadSegment + h.ss);
  m.Set(Reg::SS, ss);
  m.Set(Reg::SP, h.sp);
  m.Set(Reg::DS, kSegment);
  m.Set(Reg::ES, kSegment);
  m.Set(Reg::AX, 0);  // the drive letters of the FCBs are valid
  ProgramLayout layout;
  layout.code = static_cast<std::uint16_t>(kLoadSegment + h.cs);
  layout.ip = h.ip;
  layout.codeStart = load;
  layout.codeEnd = std::uint64_t{memoryEnd} << 4;
  if (vkt) {
    // The code ends where the image says.
    layout.codeEnd = load + codeEnd;
  }
  m.Set(Reg::CS, layout.code);
  return WriteScreenFiles(m, m.Run(layout));
}

}  // namespace vktrun
