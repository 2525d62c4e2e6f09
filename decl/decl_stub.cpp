// Placeholder until the symbol table lands.
#include "decl/attach.h"
#include "decl/symbols.h"

TVariable* FindVariable(const TString&, int) { return nullptr; }
void ClearAttachTable() {}
void WriteAttachList() {}
void ResetDeclState() {}
