run/CMakeFiles/vktrun.dir/main.cpp.o: /work/wt-screen/run/main.cpp \
 /usr/include/stdc-predef.h /work/wt-screen/run/vktrun.h
