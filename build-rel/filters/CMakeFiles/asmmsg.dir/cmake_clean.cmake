file(REMOVE_RECURSE
  "CMakeFiles/asmmsg.dir/asmmsg_main.cpp.o"
  "CMakeFiles/asmmsg.dir/asmmsg_main.cpp.o.d"
  "asmmsg"
  "asmmsg.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/asmmsg.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
