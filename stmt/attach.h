// Attached modules: `attach("name.obj");` names a further module of the
// program; in batch mode the names go to attach.lst for the build procedure.
#pragma once

#include <string>
#include <vector>

void ProcessAttach();
void ClearAttachTable();
// Writes attach.lst under `name` (the caller chooses its directory); only
// in batch mode.  A name that holds something other than a regular file
// (a FIFO, a device, a directory) is the open error.
void WriteAttachList(const std::string& name);
// The module names of the `attach` statements, in order of first appearance.
std::vector<std::string> AttachedModules();
