file(REMOVE_RECURSE
  "CMakeFiles/caserun.dir/caserun.cpp.o"
  "CMakeFiles/caserun.dir/caserun.cpp.o.d"
  "CMakeFiles/caserun.dir/directives.cpp.o"
  "CMakeFiles/caserun.dir/directives.cpp.o.d"
  "CMakeFiles/caserun.dir/unit/mox_run.cpp.o"
  "CMakeFiles/caserun.dir/unit/mox_run.cpp.o.d"
  "caserun"
  "caserun.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/caserun.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
