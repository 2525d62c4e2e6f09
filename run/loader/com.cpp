// The .COM program: the image's check, the program segment prefix with the
// command tail, the memory as the program finds it, and the DOS it calls.
#include "run/loader/loader.h"

#include "run/bios/bios.h"
#include "run/dos/dos.h"

namespace vktrun {
namespace {

constexpr std::uint16_t kLoadOffset = 0x100;

}  // namespace

int RunComImage(const std::vector<unsigned char>& image, const EmulatorOptions& options) {
  std::FILE* err = options.err;
  if (image.size() < 5 || image[0] != 0xE9 || image.size() > kGuardStart - kLoadOffset) {
    std::fprintf(err, "vktrun: the program image is not a VKT tiny-model program\n");
    return kStatusBuildFailed;
  }
  std::uint16_t codeEnd = static_cast<std::uint16_t>(image[3] | (image[4] << 8));
  if (codeEnd <= kLoadOffset + 5 || codeEnd > kLoadOffset + image.size()) {
    std::fprintf(err, "vktrun: the program image gives no valid end of code\n");
    return kStatusBuildFailed;
  }
  if (options.commandTail.size() > 126) {
    std::fprintf(err, "vktrun: the program's arguments are longer than the 126 characters DOS passes\n");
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
  m.Load(0, dirt.data(), kGuardStart);
  m.Load(kGuardEnd, dirt.data(), kSize - kGuardEnd - 2);

  // The program segment prefix: int 20h at 0, the paragraph after the
  // program's memory at 2 (one whole segment unless told otherwise), no
  // environment (the word at 2Ch is 0), the command tail at 80h.
  std::vector<unsigned char> psp(0x100, 0);
  psp[0] = 0xCD;
  psp[1] = 0x20;
  psp[2] = static_cast<unsigned char>(options.memoryEnd & 0xFF);
  psp[3] = static_cast<unsigned char>(options.memoryEnd >> 8);
  psp[0x80] = static_cast<unsigned char>(options.commandTail.size());
  for (size_t i = 0; i < options.commandTail.size(); ++i) psp[0x81 + i] = static_cast<unsigned char>(options.commandTail[i]);
  psp[0x81 + options.commandTail.size()] = 13;
  m.Load(0, psp.data(), psp.size());
  m.Load(kLoadOffset, image.data(), image.size());

  for (Reg reg : {Reg::CS, Reg::DS, Reg::ES, Reg::SS}) m.Set(reg, kSegment);
  m.Set(Reg::SP, 0xFFFE);

  StartDos(m);
  m.AddInterrupts(kDosInterrupts);
  StartBios(m);
  return m.Run(kLoadOffset, codeEnd);
}

}  // namespace vktrun
