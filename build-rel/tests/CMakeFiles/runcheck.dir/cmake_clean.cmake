file(REMOVE_RECURSE
  "CMakeFiles/runcheck.dir/directives.cpp.o"
  "CMakeFiles/runcheck.dir/directives.cpp.o.d"
  "CMakeFiles/runcheck.dir/runcheck.cpp.o"
  "CMakeFiles/runcheck.dir/runcheck.cpp.o.d"
  "runcheck"
  "runcheck.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/runcheck.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
