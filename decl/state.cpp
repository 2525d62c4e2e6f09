/*
 * Resets the symbol table, then the constant state, for pass 2.
 */
#include "driver/state.h"

void ResetSymbolTable();
void ResetConstantState();

void ResetDeclState() {
  ResetSymbolTable();
  ResetConstantState();
}
