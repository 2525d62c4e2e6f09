// Placeholder until the control statements land.
#include "decl/symbols.h"
#include "driver/cp866.h"
#include "driver/diag.h"
#include "stmt/control.h"
#include "stmt/labels.h"

// Each statement entry reports the general syntax error, so if, while, for, switch, goto and label
// definitions are all rejected.
void ProcessIF() { Error("Синтаксическая ошибка"_cp866); }
void ProcessWhile() { Error("Синтаксическая ошибка"_cp866); }
void ProcessFOR() { Error("Синтаксическая ошибка"_cp866); }
void ProcessSwitch() { Error("Синтаксическая ошибка"_cp866); }
void ProcessGoto() { Error("Синтаксическая ошибка"_cp866); }
void DefineLabel(std::uint16_t) { Error("Синтаксическая ошибка"_cp866); }
// The table functions do nothing, and FindLabel answers 0, the value that means no such label.
void ResetLabelTables() {}
void CheckGotos() {}
std::uint16_t FindLabel(const TString&) { return 0; }
void ResetLabelState() {}
