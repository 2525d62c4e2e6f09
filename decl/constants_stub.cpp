// Placeholder until constants and attach land.
#include "decl/constants.h"
#include "driver/cp866.h"
#include "driver/diag.h"

void ProcessConst() { Error("Синтаксическая ошибка"_cp866); }
void ProcessAttach() { Error("Синтаксическая ошибка"_cp866); }
void ClearAttachTable() {}
void WriteAttachList() {}
void ResetConstantState() {}
