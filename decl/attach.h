// Attached modules: `attach("name.obj");` names a further module of the
// program; in batch mode the names go to attach.lst for the build procedure.
#pragma once

#include <string>

void ProcessAttach();
void ClearAttachTable();
// Writes attach.lst into `dir` (empty: the current directory, else ending
// in a separator); only in batch mode.
void WriteAttachList(const std::string& dir);
