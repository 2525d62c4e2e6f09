run/CMakeFiles/vktrun.dir/main.cpp.o: /work/main/run/main.cpp \
 /usr/include/stdc-predef.h /work/main/run/vktrun.h
