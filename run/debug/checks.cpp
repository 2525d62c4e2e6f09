/*
 * Builds the sorted tables that the emulator's checks read, all taken from the LineMap.
 * CheckedLocals joins each frame allocation with the BP-relative locals still in scope at its
 * line. ArrayGuards and IndexChecks copy the line map's records into the emulator's types and sort
 * them.
 */
#include "run/debug/checks.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

#include "run/build/translate.h"

namespace vktrun {

std::vector<EmulatorOptions::CheckedLocal> CheckedLocals(const LineMap& lines) {
  // A function's locals, by module and name.
  std::map<std::pair<std::size_t, std::string>, std::vector<const DebugVariable*>> byFunction;
  for (const DebugVariable& v : lines.Variables())
    if (v.kind == DebugVariable::Kind::Local && v.place.rfind("[BP-", 0) == 0)
      byFunction[{v.module, v.function}].push_back(&v);
  std::vector<LineMap::Anchor> anchors = lines.AnchorList();
  std::vector<EmulatorOptions::CheckedLocal> out;
  for (std::uint16_t at : lines.FrameAllocations()) {
    const SourcePlace* place = nullptr;
    int line = lines.LineAt(at, &place);
    if (line < 0 || place == nullptr) continue;
    auto found = byFunction.find({lines.ModuleOfLine(line), place->function});
    if (found == byFunction.end()) continue;
    // The allocation belongs to the source line whose code holds it: the
    // locals defined up to that line's end whose blocks are still open.
    auto next = std::upper_bound(anchors.begin(), anchors.end(), at,
                                 [](std::uint16_t a, const LineMap::Anchor& x) { return a < x.address; });
    int lineEnd = next == anchors.end() ? line + 1 : std::max(next->line, line + 1);
    for (const DebugVariable* v : found->second) {
      if (v->firstLine >= lineEnd || v->endLine <= line) continue;
      // Reads n after "[BP-". A value outside 1..0x8000 is skipped, so its negative always fits in
      // 16 bits (0x8000 becomes -32768).
      long offset = std::strtol(v->place.c_str() + 4, nullptr, 10);
      if (offset <= 0 || offset > 0x8000) continue;
      out.push_back({at, static_cast<std::int16_t>(-offset), v->name, v->count != 0});
    }
  }
  // A stable sort keeps one allocation's locals in the order they were found.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.allocation < b.allocation; });
  return out;
}

std::vector<EmulatorOptions::ArrayGuard> ArrayGuards(const LineMap& lines) {
  std::vector<EmulatorOptions::ArrayGuard> out;
  for (const LineMap::ArrayGuard& g : lines.ArrayGuards())
    out.push_back({g.offset, static_cast<std::uint16_t>(kGuardBytes), g.before, g.after});
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
  return out;
}

std::vector<EmulatorOptions::IndexCheck> IndexChecks(const LineMap& lines) {
  std::vector<EmulatorOptions::IndexCheck> out;
  for (const LineMap::IndexCheck& c : lines.IndexChecks())
    out.push_back({c.at, c.stop, c.block, static_cast<std::uint16_t>(c.site->bytes), c.site->name, c.site->write,
                   c.site->byRegister, c.site->constant});
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.stop < b.stop; });
  return out;
}

}  // namespace vktrun
