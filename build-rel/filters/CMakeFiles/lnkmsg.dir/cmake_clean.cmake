file(REMOVE_RECURSE
  "CMakeFiles/lnkmsg.dir/lnkmsg_main.cpp.o"
  "CMakeFiles/lnkmsg.dir/lnkmsg_main.cpp.o.d"
  "lnkmsg"
  "lnkmsg.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/lnkmsg.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
