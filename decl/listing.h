// Lists the variable table as comment lines of the assembler file (-v).
#pragma once

void ListVariables();
