file(REMOVE_RECURSE
  "CMakeFiles/guidecheck.dir/guidecheck.cpp.o"
  "CMakeFiles/guidecheck.dir/guidecheck.cpp.o.d"
  "guidecheck"
  "guidecheck.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/guidecheck.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
