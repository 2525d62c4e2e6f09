
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/tests/directives.cpp" "tests/CMakeFiles/unit_tests.dir/directives.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/directives.cpp.o.d"
  "/work/main/tests/unit/compilermsg_test.cpp" "tests/CMakeFiles/unit_tests.dir/unit/compilermsg_test.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/compilermsg_test.cpp.o.d"
  "/work/main/tests/unit/directives_test.cpp" "tests/CMakeFiles/unit_tests.dir/unit/directives_test.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/directives_test.cpp.o.d"
  "/work/main/tests/unit/dosfiles_test.cpp" "tests/CMakeFiles/unit_tests.dir/unit/dosfiles_test.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/dosfiles_test.cpp.o.d"
  "/work/main/tests/unit/driver_test.cpp" "tests/CMakeFiles/unit_tests.dir/unit/driver_test.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/driver_test.cpp.o.d"
  "/work/main/tests/unit/editor_setup_test.cpp" "tests/CMakeFiles/unit_tests.dir/unit/editor_setup_test.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/editor_setup_test.cpp.o.d"
  "/work/main/tests/unit/expr_test.cpp" "tests/CMakeFiles/unit_tests.dir/unit/expr_test.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/expr_test.cpp.o.d"
  "/work/main/tests/unit/filters_test.cpp" "tests/CMakeFiles/unit_tests.dir/unit/filters_test.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/filters_test.cpp.o.d"
  "/work/main/tests/unit/growth_test.cpp" "tests/CMakeFiles/unit_tests.dir/unit/growth_test.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/growth_test.cpp.o.d"
  "/work/main/tests/unit/lexer_test.cpp" "tests/CMakeFiles/unit_tests.dir/unit/lexer_test.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/lexer_test.cpp.o.d"
  "/work/main/tests/unit/link_test.cpp" "tests/CMakeFiles/unit_tests.dir/unit/link_test.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/link_test.cpp.o.d"
  "/work/main/tests/unit/mox_run.cpp" "tests/CMakeFiles/unit_tests.dir/unit/mox_run.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/mox_run.cpp.o.d"
  "/work/main/tests/unit/pass_one.cpp" "tests/CMakeFiles/unit_tests.dir/unit/pass_one.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/pass_one.cpp.o.d"
  "/work/main/tests/unit/pass_two_speed_test.cpp" "tests/CMakeFiles/unit_tests.dir/unit/pass_two_speed_test.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/pass_two_speed_test.cpp.o.d"
  "/work/main/tests/unit/reserved_names_test.cpp" "tests/CMakeFiles/unit_tests.dir/unit/reserved_names_test.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/reserved_names_test.cpp.o.d"
  "/work/main/tests/unit/robustness_test.cpp" "tests/CMakeFiles/unit_tests.dir/unit/robustness_test.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/robustness_test.cpp.o.d"
  "/work/main/tests/unit/threads_test.cpp" "tests/CMakeFiles/unit_tests.dir/unit/threads_test.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/threads_test.cpp.o.d"
  "/work/main/tests/unit/token_file_test.cpp" "tests/CMakeFiles/unit_tests.dir/unit/token_file_test.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/token_file_test.cpp.o.d"
  "/work/main/tests/unit/translate_test.cpp" "tests/CMakeFiles/unit_tests.dir/unit/translate_test.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/translate_test.cpp.o.d"
  "/work/main/tests/unit/tstring_test.cpp" "tests/CMakeFiles/unit_tests.dir/unit/tstring_test.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/tstring_test.cpp.o.d"
  "/work/main/tests/unit/vktrun_cli_test.cpp" "tests/CMakeFiles/unit_tests.dir/unit/vktrun_cli_test.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/vktrun_cli_test.cpp.o.d"
  "/work/main/tests/unit/vktrun_ready_test.cpp" "tests/CMakeFiles/unit_tests.dir/unit/vktrun_ready_test.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/vktrun_ready_test.cpp.o.d"
  "/work/main/tests/unit/vktrun_sandbox_test.cpp" "tests/CMakeFiles/unit_tests.dir/unit/vktrun_sandbox_test.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/vktrun_sandbox_test.cpp.o.d"
  "/work/main/tests/unit/vktrun_test.cpp" "tests/CMakeFiles/unit_tests.dir/unit/vktrun_test.cpp.o" "gcc" "tests/CMakeFiles/unit_tests.dir/unit/vktrun_test.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/build-rel/CMakeFiles/moxlib.dir/DependInfo.cmake"
  "/work/main/build-rel/run/CMakeFiles/vktrunlib.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
