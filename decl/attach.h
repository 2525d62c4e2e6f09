// Attached modules and attach.lst.
#pragma once

void ClearAttachTable();
void WriteAttachList();
