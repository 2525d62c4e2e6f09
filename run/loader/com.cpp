// The .COM program: the image's check, the memory as the program finds it
// (the BIOS data area, DOS's memory blocks, the environment and the program
// segment prefix with the command tail), and the DOS it calls.
#include "run/loader/loader.h"

#include <algorithm>

#include "run/bios/bios.h"
#include "run/dos/dos.h"

namespace vktrun {
namespace {

constexpr std::uint16_t kLoadOffset = 0x100;
// DOS gives no environment block less room than this, so that a program
// can add a few variables to it.
constexpr std::size_t kEnvironmentRoom = 160;
constexpr std::size_t kEnvironmentMax = 0x8000;

// The environment block as DOS 3 and later build it: the NAME=VALUE
// strings, each ending in 0, a 0 after the last, then the count 1 and the
// program's full path.
std::string EnvironmentBlock(const EmulatorOptions& options) {
  std::string block;
  for (const std::string& var : options.environment) block += var + '\0';
  block += '\0';
  block += '\1';
  block += '\0';
  block += options.programPath + '\0';
  return block;
}

// The program's name in its memory block: the path's last name, without
// the extension.
std::string OwnerName(const std::string& path) {
  std::string name = path.substr(path.find_last_of("\\:/") + 1);
  return name.substr(0, name.find('.'));
}

}  // namespace

bool StartProcess(Machine& m, const EmulatorOptions& options, std::uint16_t memoryEnd) {
  std::FILE* err = options.err;
  if (options.commandTail.size() > 126) {
    std::fprintf(err, "vktrun: the program's arguments are longer than the 126 characters DOS passes\n");
    return false;
  }
  std::string environment = EnvironmentBlock(options);
  if (environment.size() > kEnvironmentMax) {
    std::fprintf(err, "vktrun: the environment is larger than the 32 KB DOS allows\n");
    return false;
  }

  FillBiosData(m);
  std::size_t room = std::max(environment.size(), kEnvironmentRoom);
  std::uint16_t environmentSize = static_cast<std::uint16_t>((room + 15) / 16);
  std::uint16_t environmentSegment = StartMemory(m, environmentSize, memoryEnd, OwnerName(options.programPath));
  environment.resize(std::size_t{environmentSize} * 16, 0);
  m.WriteProgramMemory(std::uint64_t{environmentSegment} << 4,
                       reinterpret_cast<const unsigned char*>(environment.data()), environment.size());

  // The program segment prefix as DOS 5 builds it: int 20h at 0, the
  // paragraph after the program's memory at 2, the vectors of int 22h to
  // 24h that DOS puts back at the end at 0Ah, the parent (the command
  // interpreter, whose parent is itself) at 16h, the handle table at 18h
  // (the console on 0 to 2; the handles themselves are vktrun's), the
  // environment's segment at 2Ch, int 21h with a far return at 50h, the
  // two empty FCBs at 5Ch and 6Ch, the command tail at 80h.
  std::vector<unsigned char> psp(0x100, 0);
  auto word = [&psp](std::size_t at, std::uint32_t value) {
    psp[at] = static_cast<unsigned char>(value);
    psp[at + 1] = static_cast<unsigned char>(value >> 8);
  };
  psp[0] = 0xCD;
  psp[1] = 0x20;
  word(2, memoryEnd);
  for (int i = 0; i < 3; ++i) {
    std::uint32_t v = m.Vector(static_cast<std::uint8_t>(0x22 + i));
    word(0x0A + 4 * i, v & 0xFFFF);
    word(0x0C + 4 * i, v >> 16);
  }
  word(0x16, kSegment);
  for (int i = 0; i < 20; ++i) psp[0x18 + i] = i < 3 ? 1 : 0xFF;
  word(0x2C, environmentSegment);
  word(0x32, 20);
  word(0x34, 0x18);
  word(0x36, kSegment);
  psp[0x50] = 0xCD;
  psp[0x51] = 0x21;
  psp[0x52] = 0xCB;
  for (std::size_t fcb : {0x5C, 0x6C})
    for (std::size_t i = 1; i < 12; ++i) psp[fcb + i] = ' ';
  psp[0x80] = static_cast<unsigned char>(options.commandTail.size());
  for (size_t i = 0; i < options.commandTail.size(); ++i) psp[0x81 + i] = static_cast<unsigned char>(options.commandTail[i]);
  psp[0x81 + options.commandTail.size()] = 13;
  m.Load(0, psp.data(), psp.size());

  StartDos(m);
  m.AddInterrupts(kDosInterrupts);
  StartBios(m);
  return true;
}

int RunImage(const std::vector<unsigned char>& image, ImageKind kind, const EmulatorOptions& options) {
  if (kind == ImageKind::VktExe || kind == ImageKind::ReadyExe)
    return RunExeFile(image, kind == ImageKind::VktExe, options);
  std::FILE* err = options.err;
  bool vkt = kind == ImageKind::VktCom;
  std::uint16_t codeEnd = 0;
  if (vkt) {
    if (image.size() < 5 || image[0] != 0xE9 || image.size() > kSize - kLoadOffset - 2) {
      std::fprintf(err, "vktrun: the program image is not a VKT tiny-model program\n");
      return kStatusBuildFailed;
    }
    codeEnd = static_cast<std::uint16_t>(image[3] | (image[4] << 8));
    if (codeEnd <= kLoadOffset + 5 || codeEnd > kLoadOffset + image.size()) {
      std::fprintf(err, "vktrun: the program image gives no valid end of code\n");
      return kStatusBuildFailed;
    }
  } else if (image.empty() || image.size() > kSize - kLoadOffset - 2) {
    // DOS leaves room for the 0 word on the stack at the segment's top.
    std::fprintf(err, "vktrun: a .COM program has 1 to %u bytes; this one has %zu\n",
                 static_cast<unsigned>(kSize - kLoadOffset - 2), image.size());
    return kStatusBuildFailed;
  }

  Machine m(options);
  if (!m.ok()) {
    std::fprintf(err, "vktrun: cannot start the emulator\n");
    return kStatusBuildFailed;
  }
  // Memory is not clean on a real machine either: a pattern above the image
  // shows a program (or start-up code) that reads what it never wrote.
  std::vector<unsigned char> dirt(kSize, 0xCC);
  m.Load(0, dirt.data(), kSize - 2);

  if (!StartProcess(m, options, options.memoryEnd)) return kStatusBuildFailed;
  m.Load(kLoadOffset, image.data(), image.size());

  for (Reg reg : {Reg::CS, Reg::DS, Reg::ES, Reg::SS}) m.Set(reg, kSegment);
  // The stack at the top of the segment, on a 0 word: a .COM program's
  // final `ret` goes to PSP:0000, int 20h.
  m.SetWord(kBase + 0xFFFE, 0);
  m.Set(Reg::SP, 0xFFFE);
  if (vkt) return WriteScreenFiles(m, m.Run(kLoadOffset, codeEnd));
  ProgramLayout layout;
  layout.codeStart = kBase + kLoadOffset;
  layout.codeEnd = kBase + kSize;
  return WriteScreenFiles(m, m.Run(layout));
}

}  // namespace vktrun
