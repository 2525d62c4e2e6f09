/*
 * Resets the statement compiler's blocks, loops, levels, main flag and labels to their start
 * values.
 */
#include "driver/state.h"
#include "stmt/blocks.h"
#include "stmt/layout.h"
#include "stmt/loops.h"

void ResetLabelState();

void ResetStmtState() {
  Blocks.Reset();
  Loops.Reset();
  IfLevel = 0;
  HeaderLevel = 0;
  MainRequired = 1;
  ResetLabelState();
}
