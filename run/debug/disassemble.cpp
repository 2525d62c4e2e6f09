/*
 * Decodes a block of 16-bit x86 code with capstone into Instruction records, joining mnemonic and
 * operands into one text and flagging near and far calls. Empty bytes or a failed open give an
 * empty list.
 */
#include "run/debug/disassemble.h"

#include <capstone.h>

namespace vktrun {

std::vector<Instruction> Disassemble(const std::vector<std::uint8_t>& bytes, std::uint16_t address,
                                     std::size_t count) {
  std::vector<Instruction> out;
  csh handle = 0;
  if (bytes.empty() || cs_open(CS_ARCH_X86, CS_MODE_16, &handle) != CS_ERR_OK) return out;
  cs_insn* insn = nullptr;
  std::size_t n = cs_disasm(handle, bytes.data(), bytes.size(), address, count, &insn);
  for (std::size_t i = 0; i < n; ++i) {
    Instruction ins;
    ins.address = static_cast<std::uint16_t>(insn[i].address);
    ins.size = static_cast<std::uint8_t>(insn[i].size);
    ins.text = insn[i].mnemonic;
    if (insn[i].op_str[0] != '\0') ins.text += std::string(" ") + insn[i].op_str;
    ins.call = insn[i].id == X86_INS_CALL || insn[i].id == X86_INS_LCALL;
    out.push_back(std::move(ins));
  }
  // capstone allocates the array only when it decoded something, so it is freed only then; the
  // handle is closed on every path after a successful open.
  if (n > 0) cs_free(insn, n);
  cs_close(&handle);
  return out;
}

}  // namespace vktrun
