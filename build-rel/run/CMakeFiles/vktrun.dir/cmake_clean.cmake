file(REMOVE_RECURSE
  "CMakeFiles/vktrun.dir/main.cpp.o"
  "CMakeFiles/vktrun.dir/main.cpp.o.d"
  "vktrun"
  "vktrun.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/vktrun.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
