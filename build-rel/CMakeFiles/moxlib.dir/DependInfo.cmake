
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt-screen/base/cp866.cpp" "CMakeFiles/moxlib.dir/base/cp866.cpp.o" "gcc" "CMakeFiles/moxlib.dir/base/cp866.cpp.o.d"
  "/work/wt-screen/base/diag.cpp" "CMakeFiles/moxlib.dir/base/diag.cpp.o" "gcc" "CMakeFiles/moxlib.dir/base/diag.cpp.o.d"
  "/work/wt-screen/base/files.cpp" "CMakeFiles/moxlib.dir/base/files.cpp.o" "gcc" "CMakeFiles/moxlib.dir/base/files.cpp.o.d"
  "/work/wt-screen/base/nameindex.cpp" "CMakeFiles/moxlib.dir/base/nameindex.cpp.o" "gcc" "CMakeFiles/moxlib.dir/base/nameindex.cpp.o.d"
  "/work/wt-screen/base/pool.cpp" "CMakeFiles/moxlib.dir/base/pool.cpp.o" "gcc" "CMakeFiles/moxlib.dir/base/pool.cpp.o.d"
  "/work/wt-screen/base/tstring.cpp" "CMakeFiles/moxlib.dir/base/tstring.cpp.o" "gcc" "CMakeFiles/moxlib.dir/base/tstring.cpp.o.d"
  "/work/wt-screen/decl/attach.cpp" "CMakeFiles/moxlib.dir/decl/attach.cpp.o" "gcc" "CMakeFiles/moxlib.dir/decl/attach.cpp.o.d"
  "/work/wt-screen/decl/constants.cpp" "CMakeFiles/moxlib.dir/decl/constants.cpp.o" "gcc" "CMakeFiles/moxlib.dir/decl/constants.cpp.o.d"
  "/work/wt-screen/decl/listing.cpp" "CMakeFiles/moxlib.dir/decl/listing.cpp.o" "gcc" "CMakeFiles/moxlib.dir/decl/listing.cpp.o.d"
  "/work/wt-screen/decl/symbols.cpp" "CMakeFiles/moxlib.dir/decl/symbols.cpp.o" "gcc" "CMakeFiles/moxlib.dir/decl/symbols.cpp.o.d"
  "/work/wt-screen/decl/vardef.cpp" "CMakeFiles/moxlib.dir/decl/vardef.cpp.o" "gcc" "CMakeFiles/moxlib.dir/decl/vardef.cpp.o.d"
  "/work/wt-screen/driver/driver.cpp" "CMakeFiles/moxlib.dir/driver/driver.cpp.o" "gcc" "CMakeFiles/moxlib.dir/driver/driver.cpp.o.d"
  "/work/wt-screen/expr/arith.cpp" "CMakeFiles/moxlib.dir/expr/arith.cpp.o" "gcc" "CMakeFiles/moxlib.dir/expr/arith.cpp.o.d"
  "/work/wt-screen/expr/calls.cpp" "CMakeFiles/moxlib.dir/expr/calls.cpp.o" "gcc" "CMakeFiles/moxlib.dir/expr/calls.cpp.o.d"
  "/work/wt-screen/expr/codegen.cpp" "CMakeFiles/moxlib.dir/expr/codegen.cpp.o" "gcc" "CMakeFiles/moxlib.dir/expr/codegen.cpp.o.d"
  "/work/wt-screen/expr/memory.cpp" "CMakeFiles/moxlib.dir/expr/memory.cpp.o" "gcc" "CMakeFiles/moxlib.dir/expr/memory.cpp.o.d"
  "/work/wt-screen/expr/ostack.cpp" "CMakeFiles/moxlib.dir/expr/ostack.cpp.o" "gcc" "CMakeFiles/moxlib.dir/expr/ostack.cpp.o.d"
  "/work/wt-screen/expr/parser.cpp" "CMakeFiles/moxlib.dir/expr/parser.cpp.o" "gcc" "CMakeFiles/moxlib.dir/expr/parser.cpp.o.d"
  "/work/wt-screen/frontend/asm.cpp" "CMakeFiles/moxlib.dir/frontend/asm.cpp.o" "gcc" "CMakeFiles/moxlib.dir/frontend/asm.cpp.o.d"
  "/work/wt-screen/frontend/lexer.cpp" "CMakeFiles/moxlib.dir/frontend/lexer.cpp.o" "gcc" "CMakeFiles/moxlib.dir/frontend/lexer.cpp.o.d"
  "/work/wt-screen/frontend/source.cpp" "CMakeFiles/moxlib.dir/frontend/source.cpp.o" "gcc" "CMakeFiles/moxlib.dir/frontend/source.cpp.o.d"
  "/work/wt-screen/frontend/tables.cpp" "CMakeFiles/moxlib.dir/frontend/tables.cpp.o" "gcc" "CMakeFiles/moxlib.dir/frontend/tables.cpp.o.d"
  "/work/wt-screen/frontend/token.cpp" "CMakeFiles/moxlib.dir/frontend/token.cpp.o" "gcc" "CMakeFiles/moxlib.dir/frontend/token.cpp.o.d"
  "/work/wt-screen/stmt/blocks.cpp" "CMakeFiles/moxlib.dir/stmt/blocks.cpp.o" "gcc" "CMakeFiles/moxlib.dir/stmt/blocks.cpp.o.d"
  "/work/wt-screen/stmt/control.cpp" "CMakeFiles/moxlib.dir/stmt/control.cpp.o" "gcc" "CMakeFiles/moxlib.dir/stmt/control.cpp.o.d"
  "/work/wt-screen/stmt/labels.cpp" "CMakeFiles/moxlib.dir/stmt/labels.cpp.o" "gcc" "CMakeFiles/moxlib.dir/stmt/labels.cpp.o.d"
  "/work/wt-screen/stmt/layout.cpp" "CMakeFiles/moxlib.dir/stmt/layout.cpp.o" "gcc" "CMakeFiles/moxlib.dir/stmt/layout.cpp.o.d"
  "/work/wt-screen/stmt/loops.cpp" "CMakeFiles/moxlib.dir/stmt/loops.cpp.o" "gcc" "CMakeFiles/moxlib.dir/stmt/loops.cpp.o.d"
  "/work/wt-screen/stmt/reader.cpp" "CMakeFiles/moxlib.dir/stmt/reader.cpp.o" "gcc" "CMakeFiles/moxlib.dir/stmt/reader.cpp.o.d"
  "/work/wt-screen/stmt/statement.cpp" "CMakeFiles/moxlib.dir/stmt/statement.cpp.o" "gcc" "CMakeFiles/moxlib.dir/stmt/statement.cpp.o.d"
  "/work/wt-screen/stmt/switch.cpp" "CMakeFiles/moxlib.dir/stmt/switch.cpp.o" "gcc" "CMakeFiles/moxlib.dir/stmt/switch.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
