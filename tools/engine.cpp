// The processor engine alone, for the emulator's benchmark
// (tools/emubench.sh): runs a .COM program that vktrun built on unicorn
// with no hook but the interrupt one, which answers the few DOS calls the
// run-time library's start-up, printf and exit make:
//
//   engine [--count] PROGRAM.COM
//
// The memory is laid out as vktrun lays it (the PSP at 1000:0000, the
// program at 1000:0100, the stack at FFFEh), so the engine runs the same
// code on the same pages; what vktrun adds to it (its hooks, the count of
// instructions, the services) is the difference between the two times.
// Prints the program's standard output; exits with its status.  With
// --count (a hook on every instruction: for the count, not the time) it
// prints the number of instructions executed to standard error.
#include <unicorn/unicorn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kBase = 0x10000;  // segment 1000h
constexpr std::uint64_t kMemory = 0xC0000;
int gStatus = 0;
std::uint64_t gInstructions = 0;

void OnInstruction(uc_engine*, std::uint64_t, std::uint32_t, void*) { ++gInstructions; }

std::uint16_t Reg(uc_engine* uc, int reg) {
  std::uint16_t v = 0;
  uc_reg_read(uc, reg, &v);
  return v;
}

void SetReg(uc_engine* uc, int reg, std::uint16_t v) { uc_reg_write(uc, reg, &v); }

void SetCarry(uc_engine* uc, bool carry) {
  std::uint32_t flags = 0;
  uc_reg_read(uc, UC_X86_REG_EFLAGS, &flags);
  flags = carry ? (flags | 1) : (flags & ~1u);
  uc_reg_write(uc, UC_X86_REG_EFLAGS, &flags);
}

// int 21h: write (40h), IOCTL's device information (4400h: the console),
// get and set a vector (35h, 25h: nothing to keep), exit (4Ch); any
// other call ends the run with 255, as the engine alone cannot serve it.
void OnInterrupt(uc_engine* uc, std::uint32_t intno, void*) {
  std::uint16_t ax = Reg(uc, UC_X86_REG_AX);
  std::uint8_t ah = ax >> 8;
  if (intno == 0x21 && ah == 0x40) {
    std::uint16_t cx = Reg(uc, UC_X86_REG_CX), dx = Reg(uc, UC_X86_REG_DX);
    std::vector<unsigned char> buf(cx);
    uc_mem_read(uc, (std::uint64_t{Reg(uc, UC_X86_REG_DS)} << 4) + dx, buf.data(), cx);
    int fd = Reg(uc, UC_X86_REG_BX) == 2 ? 2 : 1;
    [[maybe_unused]] ssize_t written = write(fd, buf.data(), cx);
    SetReg(uc, UC_X86_REG_AX, cx);
    SetCarry(uc, false);
    return;
  }
  if (intno == 0x21 && ax == 0x4400) {
    SetReg(uc, UC_X86_REG_DX, 0x80D3);
    SetCarry(uc, false);
    return;
  }
  if (intno == 0x21 && ah == 0x35) {
    SetReg(uc, UC_X86_REG_ES, 0);
    SetReg(uc, UC_X86_REG_BX, 0);
    return;
  }
  if (intno == 0x21 && ah == 0x25) return;
  if (intno == 0x21 && ah == 0x4C) {
    gStatus = ax & 0xFF;
  } else {
    std::fprintf(stderr, "engine: int %02Xh AX=%04Xh is not served\n", intno, ax);
    gStatus = 255;
  }
  uc_emu_stop(uc);
}

}  // namespace

int main(int argc, char** argv) {
  bool count = argc == 3 && std::string(argv[1]) == "--count";
  if (argc != 2 && !count) {
    std::fprintf(stderr, "usage: engine [--count] PROGRAM.COM\n");
    return 2;
  }
  const char* program = argv[argc - 1];
  std::FILE* f = std::fopen(program, "rb");
  if (f == nullptr) {
    std::perror(program);
    return 2;
  }
  std::vector<unsigned char> image(0x10000);
  std::size_t size = std::fread(image.data(), 1, 0xFF00, f);
  std::fclose(f);
  uc_engine* uc = nullptr;
  if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc) != UC_ERR_OK || uc_mem_map(uc, 0, kMemory, UC_PROT_ALL) != UC_ERR_OK) {
    std::fprintf(stderr, "engine: cannot start unicorn\n");
    return 2;
  }
  // The PSP: int 20h at 0, the end of the program's memory (A000h) at 2,
  // an empty command tail at 80h.
  unsigned char psp[0x100] = {0xCD, 0x20, 0x00, 0xA0};
  psp[0x81] = 13;
  uc_mem_write(uc, kBase, psp, sizeof psp);
  uc_mem_write(uc, kBase + 0x100, image.data(), size);
  for (int reg : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) SetReg(uc, reg, kBase >> 4);
  SetReg(uc, UC_X86_REG_SP, 0xFFFE);
  uc_hook h;
  uc_hook_add(uc, &h, UC_HOOK_INTR, reinterpret_cast<void*>(OnInterrupt), nullptr, 1, 0);
  if (count) uc_hook_add(uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(OnInstruction), nullptr, 1, 0);
  uc_err e = uc_emu_start(uc, kBase + 0x100, kMemory, 0, 0);
  if (e != UC_ERR_OK) {
    std::fprintf(stderr, "engine: %s\n", uc_strerror(e));
    return 2;
  }
  uc_close(uc);
  if (count) std::fprintf(stderr, "%llu\n", static_cast<unsigned long long>(gInstructions));
  return gStatus;
}
