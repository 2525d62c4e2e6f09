/*
 * Maps the program's assembler lines to source places and addresses, and uses that map to name
 * where a run-time fault happened. Recorder starts each module, and module 0 clears the tables.
 * Through Observe and VariableListener, the compiler's reports fill places_, placeOfLine_ and
 * variables_; placeOfLine_ has one entry per assembler line, all modules end to end, split by
 * moduleStart_. ReadNasmMap turns NASM's map file into address-sorted code anchors, library
 * routine labels and data symbols. The lookups (PlaceAt, CodeRange, DataName, Describe and the
 * rest) search those tables.
 */
#include "run/build/linemap.h"

#include <algorithm>
#include <sstream>

#include "run/build/translate.h"

namespace vktrun {

// Each line's place is what the compiler says of it: a line's code comes
// from the source line the compiler names, in the procedure it names.
void LineMap::Observe(void* self, std::string_view, std::string_view file, std::uint16_t line,
                      std::string_view procedure) {
  LineMap& map = *static_cast<LineMap*>(self);
  const SourcePlace* last = map.places_.empty() ? nullptr : &map.places_.back();
  // A new place is added only when file, line or procedure differs from the last one, so
  // consecutive assembler lines of one source line share a place index.
  if (last == nullptr || last->file != file || last->line != line || last->function != procedure)
    map.places_.push_back({std::string(file), line, std::string(procedure)});
  map.placeOfLine_.push_back(static_cast<int>(map.places_.size()) - 1);
}

TLineObserver LineMap::Recorder(std::size_t module) {
  // Module 0 begins a new build, so everything from an earlier one is dropped.
  if (module == 0) {
    places_.clear();
    placeOfLine_.clear();
    variables_.clear();
    moduleStart_.clear();
  }
  // Modules skipped since the last call get the current line count as their start, that is, no
  // lines. After module 0 with 120 lines, Recorder(2) leaves starts {0, 120, 120}.
  moduleStart_.resize(module, placeOfLine_.size());
  moduleStart_.push_back(placeOfLine_.size());
  // The listener is reset per module, so open records and array blocks never carry over.
  recorder_ = VariableListener();
  recorder_.map = this;
  recorder_.module = module;
  return {&LineMap::Observe, this};
}

std::size_t LineMap::ModuleOfLine(int line) const {
  auto it = std::upper_bound(moduleStart_.begin(), moduleStart_.end(), static_cast<std::size_t>(std::max(line, 0)));
  return it == moduleStart_.begin() ? 0 : static_cast<std::size_t>(std::prev(it) - moduleStart_.begin());
}

// A record is seen twice: as it enters the table, where its visibility
// begins, and once complete.  The function it belongs to is the one of the
// lines written after it entered: a parameter enters before its
// procedure's first line, a local within its procedure's lines.
void LineMap::VariableListener::Defined(const TVariable& v) {
  // The index the next assembler line will get, where the record's visibility begins.
  open.emplace_back(&v, static_cast<int>(map->placeOfLine_.size()));
}

void LineMap::VariableListener::Final(const TVariable& v) {
  int firstLine = 0;
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    if (it->first == &v) {
      firstLine = it->second;
      open.erase(std::next(it).base());
      break;
    }
  }
  std::string function;
  // The function is that of the first placed line from firstLine on; with none, it stays empty.
  for (std::size_t line = static_cast<std::size_t>(firstLine); line < map->placeOfLine_.size(); ++line) {
    if (map->placeOfLine_[line] < 0) continue;
    function = map->places_[map->placeOfLine_[line]].function;
    break;
  }
  std::string name(v.Name);
  // An array's block is finished just before the array's own record: its
  // size gives the array its length.
  const std::string kBlock = "@array@";
  if (name.rfind(kBlock, 0) == 0) {
    blocks.emplace_back(name.substr(kBlock.size()), v.Size);
    return;
  }
  // Hidden records (a static's storage, a switch's value) have names no
  // program can write.
  if (name.empty() || name.find('@') != std::string::npos || v.Type == tData) return;
  DebugVariable d;
  d.name = name;
  d.place = std::string(v.IntName);
  d.type = v.Type;
  d.isExtern = v.Has(TVarFlag::Extern);
  d.module = module;
  d.firstLine = firstLine;
  // firstLine to endLine is the half-open range of assembler lines, counted across all modules, in
  // which the variable is visible.
  d.endLine = static_cast<int>(map->placeOfLine_.size());
  if (v.Type == tFunction) {
    d.kind = DebugVariable::Kind::Function;
    d.type = v.FuncInfo != nullptr ? v.FuncInfo->RetType : std::uint16_t{tNone};
  } else if (v.Level == 0) {
    d.kind = DebugVariable::Kind::Global;
  } else {
    d.function = function;
    // Inside a procedure the storage decides: a positive BP offset is a parameter, a negative one
    // a local, anything else a static.
    d.kind = d.place.rfind("[BP+", 0) == 0   ? DebugVariable::Kind::Parameter
             : d.place.rfind("[BP-", 0) == 0 ? DebugVariable::Kind::Local
                                             : DebugVariable::Kind::Static;
  }
  // Only the most recent block is matched, and only by name for a word or char pointer. A block
  // "@array@buf" of Size 20 gives a word-pointer buf count 10, or a char-pointer buf count 20.
  if (!blocks.empty() && blocks.back().first == name && (v.Type == tWordPtr || v.Type == tCharPtr)) {
    d.count = static_cast<std::uint16_t>(v.Type == tWordPtr ? blocks.back().second / 2 : blocks.back().second);
    blocks.pop_back();
  }
  map->variables_.push_back(std::move(d));
}

void LineMap::UseAssemblerLines(const std::string& asmName, std::size_t lineCount) {
  // The assembler file is its own source: line i maps to line i of asmName with no function.
  // Variables are kept.
  places_.clear();
  placeOfLine_.clear();
  moduleStart_.assign(1, 0);
  for (std::size_t i = 0; i < lineCount; ++i) {
    places_.push_back({asmName, static_cast<unsigned>(i + 1), ""});
    placeOfLine_.push_back(static_cast<int>(i));
  }
}

const SourcePlace* LineMap::PlaceOfLine(int asmLine, std::size_t module) const {
  if (module >= moduleStart_.size() || asmLine < 1) return nullptr;
  std::size_t begin = moduleStart_[module];
  std::size_t end = module + 1 < moduleStart_.size() ? moduleStart_[module + 1] : placeOfLine_.size();
  if (static_cast<std::size_t>(asmLine) > end - begin) return nullptr;
  int p = placeOfLine_[begin + asmLine - 1];
  return p < 0 ? nullptr : &places_[p];
}

std::vector<bool> LineMap::Anchors(std::size_t module) const {
  if (module >= moduleStart_.size()) return {};
  std::size_t begin = moduleStart_[module];
  std::size_t end = module + 1 < moduleStart_.size() ? moduleStart_[module + 1] : placeOfLine_.size();
  std::vector<bool> anchors(end - begin, false);
  // Only the first line of a run sharing one place is marked.
  for (std::size_t i = begin; i < end; ++i)
    anchors[i - begin] = placeOfLine_[i] >= 0 && (i == begin || placeOfLine_[i] != placeOfLine_[i - 1]);
  return anchors;
}

bool LineMap::ReadNasmMap(const std::string& mapText, const std::string& programStart,
                          const std::string& programEnd, const std::string& heapTop) {
  // A new read replaces earlier results; heapTop_ stays 0 when the heap's top symbol is absent.
  addresses_.clear();
  library_.clear();
  frames_.clear();
  indexLabels_.clear();
  data_.clear();
  programStart_ = programEnd_ = heapTop_ = 0;
  // The symbol lines read "<real> <virtual> <name>" in hexadecimal; the
  // section .text matters, and of the uninitialised data (.bss) the heap's
  // top word, by its virtual address (its offset in the data's segment).
  std::vector<std::pair<std::uint16_t, std::string>> code;
  bool inText = false, inBss = false;
  std::istringstream in(mapText);
  std::string line;
  const std::string anchor(kAnchorLabelPrefix);
  // Only a whole hexadecimal field of at most 0xFFFF is accepted; a partly read field fails the
  // length check.
  auto hex = [](const std::string& text, unsigned long& value) {
    try {
      std::size_t used = 0;
      value = std::stoul(text, &used, 16);
      return used == text.size() && value <= 0xFFFF;
    } catch (...) {
      return false;  // the heading line
    }
  };
  while (std::getline(in, line)) {
    if (line.rfind("---- Section ", 0) == 0) {
      inText = line.rfind("---- Section .text ", 0) == 0;
      inBss = line.rfind("---- Section .bss ", 0) == 0 || line.rfind("---- Section .data ", 0) == 0;
      continue;
    }
    if (!inText && !inBss) continue;
    std::istringstream fields(line);
    std::string real, virt, name;
    if (!(fields >> real >> virt >> name)) continue;
    unsigned long address = 0;
    if (inBss) {
      if (name == heapTop && hex(virt, address)) heapTop_ = static_cast<std::uint16_t>(address);
      if (hex(virt, address)) data_.emplace_back(name, static_cast<std::uint16_t>(address));
      continue;
    }
    if (!hex(real, address)) continue;
    code.emplace_back(static_cast<std::uint16_t>(address), name);
  }
  // Start and end are found before classifying, because classing a library routine needs
  // programStart_, and the map may list labels in any order.
  for (const auto& [address, name] : code) {
    if (name == programStart) programStart_ = address;
    if (name == programEnd) programEnd_ = address;
  }
  // A missing start label leaves programStart_ at 0, which counts as failure, as does an end below
  // the start.
  if (programStart_ == 0 || programEnd_ < programStart_) return false;
  for (const auto& [address, name] : code) {
    if (name.rfind(anchor, 0) == 0) {
      // "..@vkt_line_m2$12": line 12 of module 2's assembler file.
      std::size_t module = 0, at = anchor.size();
      if (at < name.size() && name[at] == 'm') {
        module = static_cast<std::size_t>(std::atoi(name.c_str() + at + 1));
        std::size_t dollar = name.find('$', at);
        // Label module numbers are 1-based; 0, a non-numeric number, or a missing '$' skips the
        // label.
        if (module == 0 || dollar == std::string::npos) continue;
        --module;
        at = dollar + 1;
      }
      int line = std::atoi(name.c_str() + at);
      // Lines outside the recorded module are dropped, so each anchor refers to a recorded place.
      if (module >= moduleStart_.size() || PlaceOfLine(line, module) == nullptr) continue;
      // The stored line is the index across all modules: m2$12 with module 1 starting at 120 gives
      // 120 + 12 - 1 = 131.
      int global = static_cast<int>(moduleStart_[module]) + line - 1;
      addresses_.push_back({address, placeOfLine_[global], global});
    } else if (name.rfind(kFrameLabelPrefix, 0) == 0) {
      frames_.push_back(address);
    } else if (name.rfind(kIndexSiteLabelPrefix, 0) == 0 || name.rfind(kIndexStopLabelPrefix, 0) == 0) {
      indexLabels_[name] = address;
    } else if (address < programStart_ && name.find('.') == std::string::npos) {
      library_.emplace_back(address, name);
    }
  }
  auto byAddress = [](const auto& a, const auto& b) { return a.first < b.first; };
  // Sorted by address for the binary searches below; stable sorting keeps map order among equal
  // addresses.
  std::stable_sort(library_.begin(), library_.end(), byAddress);
  std::stable_sort(addresses_.begin(), addresses_.end(),
                   [](const Address& a, const Address& b) { return a.address < b.address; });
  return true;
}

const SourcePlace* LineMap::PlaceAt(std::uint16_t address) const {
  if (!InProgram(address)) return nullptr;
  // The place is that of the last anchor at or below the address; an address before the first
  // anchor has none.
  auto it = std::upper_bound(addresses_.begin(), addresses_.end(), address,
                             [](std::uint16_t a, const Address& x) { return a < x.address; });
  if (it == addresses_.begin()) return nullptr;
  return &places_[std::prev(it)->place];
}

int LineMap::LineAt(std::uint16_t address, const SourcePlace** place) const {
  if (!InProgram(address)) return -1;
  auto it = std::upper_bound(addresses_.begin(), addresses_.end(), address,
                             [](std::uint16_t a, const Address& x) { return a < x.address; });
  if (it == addresses_.begin()) return -1;
  if (place != nullptr) *place = &places_[std::prev(it)->place];
  // This is the global assembler line index stored by ReadNasmMap, not a source line.
  return std::prev(it)->line;
}

std::vector<LineMap::Anchor> LineMap::AnchorList() const {
  std::vector<Anchor> out;
  for (const Address& a : addresses_) out.push_back({a.address, &places_[a.place], a.line});
  return out;
}

std::vector<LineMap::ArrayGuard> LineMap::ArrayGuards() const {
  std::vector<ArrayGuard> out;
  // An array block's label, "@array@name" (module 2's "m2$@array@name"),
  // gives the array's source name.
  auto arrayName = [](const std::string& label) {
    std::size_t at = label.find("@array@");
    return at == std::string::npos ? std::string() : label.substr(at + 7);
  };
  // For each guard, before names the array whose block is the nearest non-guard symbol below it,
  // and after names the array block starting just past its kGuardBytes. Either stays empty when no
  // array block is there.
  for (const auto& [name, at] : data_) {
    if (name.rfind(kGuardLabelPrefix, 0) != 0) continue;
    ArrayGuard g;
    g.offset = at;
    std::uint16_t nearest = 0;
    for (const auto& [other, where] : data_) {
      if (where < at && where >= nearest && other.rfind(kGuardLabelPrefix, 0) != 0) {
        nearest = where;
        g.before = arrayName(other);
      }
      if (where == at + kGuardBytes && !arrayName(other).empty()) g.after = arrayName(other);
    }
    out.push_back(g);
  }
  return out;
}

void LineMap::AddIndexChecks(const std::vector<IndexCheckSite>& sites) {
  // Sites accumulate; neither Recorder nor ReadNasmMap clears them.
  indexSites_.insert(indexSites_.end(), sites.begin(), sites.end());
}

std::vector<LineMap::IndexCheck> LineMap::IndexChecks() const {
  std::unordered_map<std::string, std::uint16_t> blocks;
  for (const auto& [name, at] : data_) blocks.emplace(name, at);
  std::vector<IndexCheck> out;
  for (const IndexCheckSite& site : indexSites_) {
    auto at = indexLabels_.find(site.at), stop = indexLabels_.find(site.stop);
    auto block = blocks.find(site.block);
    // A site whose labels or block the map lacks is left out.
    if (at == indexLabels_.end() || stop == indexLabels_.end() || block == blocks.end()) continue;
    // The site pointer points into indexSites_ and stays valid only until the next AddIndexChecks.
    out.push_back({at->second, stop->second, block->second, &site});
  }
  return out;
}

bool LineMap::DataAddress(const std::string& label, std::uint16_t& address, std::size_t module) const {
  // The translation names a label of module 2 "$m2$name", or "$name" when
  // the modules share it; the map writes them without the "$".
  for (const std::string& name : {"m" + std::to_string(module + 1) + "$" + label, label}) {
    for (const auto& [symbol, at] : data_) {
      if (symbol == name) {
        address = at;
        return true;
      }
    }
  }
  return false;
}

bool LineMap::CodeRange(std::uint16_t address, std::string& name, std::uint16_t& begin, std::uint16_t& end) const {
  if (InLibrary(address)) {
    // A library routine runs from its label to the next routine's label, and the last routine runs
    // to programStart_.
    auto it = std::upper_bound(library_.begin(), library_.end(), address,
                               [](std::uint16_t a, const auto& x) { return a < x.first; });
    if (it == library_.begin()) return false;
    name = std::prev(it)->second;
    begin = std::prev(it)->first;
    end = it == library_.end() ? programStart_ : it->first;
    return true;
  }
  if (!InProgram(address)) return false;
  auto it = std::upper_bound(addresses_.begin(), addresses_.end(), address,
                             [](std::uint16_t a, const Address& x) { return a < x.address; });
  if (it == addresses_.begin()) return false;
  std::size_t at = static_cast<std::size_t>(std::prev(it) - addresses_.begin());
  const std::string& function = places_[addresses_[at].place].function;
  if (function.empty()) return false;
  // In program code, the range covers the consecutive anchors of the same function and ends at the
  // next anchor or programEnd_. An anchor without a function gives false.
  std::size_t first = at, last = at;
  while (first > 0 && places_[addresses_[first - 1].place].function == function) --first;
  while (last + 1 < addresses_.size() && places_[addresses_[last + 1].place].function == function) ++last;
  name = function;
  begin = addresses_[first].address;
  end = last + 1 < addresses_.size() ? addresses_[last + 1].address : programEnd_;
  return true;
}

std::string LineMap::DataName(std::uint16_t address) const {
  const std::pair<std::string, std::uint16_t>* best = nullptr;
  // The highest symbol at or below the address, within 255 bytes and not starting "__", is chosen:
  // m2$calls at 0x200 with address 0x204 gives "calls+4".
  for (const auto& d : data_)
    if (d.second <= address && address - d.second < 256 && (best == nullptr || d.second > best->second) &&
        d.first.rfind("__", 0) != 0)
      best = &d;
  // The compiler's own labels (a string's, an array's block) have an '@':
  // no name the program knows.
  if (best == nullptr || best->first.find('@') != std::string::npos) return "";
  // A module's own name "m2$calls" is shown as the program writes it.
  std::string name = best->first;
  std::size_t dollar = name.find('$');
  if (name.size() > 1 && name[0] == 'm' && dollar != std::string::npos) name = name.substr(dollar + 1);
  return address == best->second ? name : name + "+" + std::to_string(address - best->second);
}

std::string LineMap::LibraryName(std::uint16_t address) const {
  if (!InLibrary(address)) return "";
  auto it = std::upper_bound(library_.begin(), library_.end(), address,
                             [](std::uint16_t a, const auto& x) { return a < x.first; });
  return it == library_.begin() ? "" : std::prev(it)->second;
}

// A function's name for a message: a VKT function in quotes, a routine of
// the run-time library as it is.
std::string LineMap::CodeName(std::uint16_t address) const {
  if (InLibrary(address)) return LibraryName(address);
  const SourcePlace* p = PlaceAt(address);
  return p != nullptr && !p->function.empty() ? "'" + p->function + "'" : "";
}

std::string LineMap::FileLine(const SourcePlace& p) { return p.file + ":" + std::to_string(p.line); }

std::string LineMap::FileLineFunction(const SourcePlace& p) {
  return FileLine(p) + (p.function.empty() ? "" : " in '" + p.function + "'");
}

std::uint16_t LineMap::FindCaller(const FaultSite& site, const std::function<bool(std::uint16_t)>& wanted,
                                  std::uint16_t& target) const {
  if (!site.readByte) return 0;
  // The return addresses lie in the stack's segment, the calls in the code's.
  const auto& readStack = site.readStackByte ? site.readStackByte : site.readByte;
  // Reads a little-endian word; a second byte past 0xFFFF, or an unreadable byte, fails.
  auto word = [&](std::uint32_t at, std::uint16_t& w, bool stack = false) {
    const auto& read = stack ? readStack : site.readByte;
    std::uint8_t lo = 0, hi = 0;
    if (at + 1 > 0xFFFF || !read(static_cast<std::uint16_t>(at), lo) || !read(static_cast<std::uint16_t>(at + 1), hi))
      return false;
    w = static_cast<std::uint16_t>(lo | (hi << 8));
    return true;
  };
  // A return address follows a three-byte "call near rel16" (E8 lo hi).
  for (std::uint32_t at = site.sp; at + 1 <= 0xFFFF; at += 2) {
    std::uint16_t ret = 0, rel = 0;
    std::uint8_t opcode = 0;
    if (!word(at, ret, true)) continue;
    if (!InProgram(static_cast<std::uint16_t>(ret - 3)) || !site.readByte(static_cast<std::uint16_t>(ret - 3), opcode) ||
        opcode != 0xE8 || !word(ret - 2u, rel))
      continue;
    std::uint16_t to = static_cast<std::uint16_t>(ret + rel);
    if (!wanted(to)) continue;
    target = to;
    return ret;
  }
  return 0;
}

std::string LineMap::Describe(const FaultSite& site) const {
  // programEnd_ is 0 until a map has named the program's end, and then there is nothing to
  // describe.
  if (programEnd_ == 0) return "";
  if (InProgram(site.ip)) {
    // The jump that closes a loop is written after the compiler has read
    // on into the next statement; the loop's own line is where it leads.
    std::uint16_t at = site.ip;
    std::uint8_t op = 0, lo = 0, hi = 0;
    // EB F0 at 0x300 leads to 0x300 + 2 - 16 = 0x2F2. That is below, so 0x2F2's place is used;
    // forward jumps keep the fault's own address.
    if (site.readByte && site.readByte(at, op) && (op == 0xEB || op == 0xE9) &&
        site.readByte(static_cast<std::uint16_t>(at + 1), lo) &&
        (op == 0xEB || site.readByte(static_cast<std::uint16_t>(at + 2), hi))) {
      int rel = op == 0xEB ? static_cast<std::int8_t>(lo) : static_cast<std::int16_t>(lo | (hi << 8));
      std::uint16_t to = static_cast<std::uint16_t>(at + (op == 0xEB ? 2 : 3) + rel);
      if (to < at && InProgram(to)) at = to;
    }
    const SourcePlace* p = PlaceAt(at);
    if (p == nullptr) return "";
    // The result prefixes a fault message, such as "prog.vkt:7: in 'main': ", or is empty.
    return FileLine(*p) + ": " + (p->function.empty() ? "" : "in '" + p->function + "': ");
  }
  std::uint16_t target = 0, ret = 0;
  if (InLibrary(site.ip)) {
    // The routine the program called names the place better than a helper
    // of it that the fault happened in.
    ret = FindCaller(site, [&](std::uint16_t to) { return InLibrary(to); }, target);
    // With no call into the library found on the stack, the routine holding IP is named without a
    // caller.
    std::string name = ret != 0 ? LibraryName(target) : LibraryName(site.ip);
    const SourcePlace* from = ret != 0 ? PlaceAt(static_cast<std::uint16_t>(ret - 3)) : nullptr;
    if (name.empty()) return "";
    if (from == nullptr) return "in " + name + " (run-time library): ";
    return "in " + name + ", called from " + FileLineFunction(*from) + ": ";
  }
  // Outside all code: the innermost call still on the stack tells which
  // function was running when control went astray.
  ret = FindCaller(site, [&](std::uint16_t to) { return InLibrary(to) || InProgram(to); }, target);
  // The call instruction, three bytes before the return address, gives the caller's place.
  const SourcePlace* from = ret != 0 ? PlaceAt(static_cast<std::uint16_t>(ret - 3)) : nullptr;
  std::string name = ret != 0 ? CodeName(target) : "";
  if (from == nullptr || name.empty()) return "";
  return "in " + name + ", called from " + FileLineFunction(*from) + ": ";
}

}  // namespace vktrun
