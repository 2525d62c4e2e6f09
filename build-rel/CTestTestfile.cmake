# CMake generated Testfile for 
# Source directory: /work/wt-screen
# Build directory: /work/wt-screen/build-rel
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("base")
subdirs("driver")
subdirs("frontend")
subdirs("expr")
subdirs("stmt")
subdirs("decl")
subdirs("filters")
subdirs("run")
subdirs("tests")
