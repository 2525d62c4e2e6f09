file(REMOVE_RECURSE
  "CMakeFiles/doscheck.dir/directives.cpp.o"
  "CMakeFiles/doscheck.dir/directives.cpp.o.d"
  "CMakeFiles/doscheck.dir/doscheck.cpp.o"
  "CMakeFiles/doscheck.dir/doscheck.cpp.o.d"
  "doscheck"
  "doscheck.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/doscheck.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
