file(REMOVE_RECURSE
  "CMakeFiles/filterio.dir/asmmsg.cpp.o"
  "CMakeFiles/filterio.dir/asmmsg.cpp.o.d"
  "CMakeFiles/filterio.dir/filterio.cpp.o"
  "CMakeFiles/filterio.dir/filterio.cpp.o.d"
  "CMakeFiles/filterio.dir/lnkmsg.cpp.o"
  "CMakeFiles/filterio.dir/lnkmsg.cpp.o.d"
  "libfilterio.a"
  "libfilterio.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/filterio.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
