#include "decl/constants.h"

#include "decl/state.h"

// Constants in declaration order, with an index by name number: a name is
// declared at most once, so the index finds what a search from the last
// entry would.
const TConst* FindConst(std::uint16_t nameIndex) {
  if (Decl().Constants.empty()) return nullptr;  // every name is looked up: the usual case is quick
  auto it = Decl().ConstIndex.find(nameIndex);
  return it == Decl().ConstIndex.end() ? nullptr : &Decl().Constants[it->second];
}
