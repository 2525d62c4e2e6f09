// Named constants and attached modules.
#pragma once

void ProcessConst();
void ProcessAttach();
void ClearAttachTable();
void WriteAttachList();
