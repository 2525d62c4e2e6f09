file(REMOVE_RECURSE
  "CMakeFiles/mox.dir/driver/main.cpp.o"
  "CMakeFiles/mox.dir/driver/main.cpp.o.d"
  "mox"
  "mox.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/mox.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
