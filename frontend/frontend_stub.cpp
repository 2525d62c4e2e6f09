// Placeholder until the front end lands: pass 1 writes nothing.
#include "frontend/lexer.h"
#include "frontend/token.h"

std::FILE* SourceFile = nullptr;
TToken Token;

bool LexLoop(bool) { return true; }
void CloseIncludeFiles() {}
TToken* GetToken() {
  Token = TToken{};
  return &Token;
}
void ResetFrontendState() { Token = TToken{}; }
#include "frontend/tables.h"
std::vector<TString> NameTable;
std::vector<TStringConst> StringTable;
