
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt-screen/run/bios/bios.cpp" "run/CMakeFiles/vktrunlib.dir/bios/bios.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/bios/bios.cpp.o.d"
  "/work/wt-screen/run/bios/biosdata.cpp" "run/CMakeFiles/vktrunlib.dir/bios/biosdata.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/bios/biosdata.cpp.o.d"
  "/work/wt-screen/run/bios/equipment.cpp" "run/CMakeFiles/vktrunlib.dir/bios/equipment.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/bios/equipment.cpp.o.d"
  "/work/wt-screen/run/bios/mouse.cpp" "run/CMakeFiles/vktrunlib.dir/bios/mouse.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/bios/mouse.cpp.o.d"
  "/work/wt-screen/run/bios/timer.cpp" "run/CMakeFiles/vktrunlib.dir/bios/timer.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/bios/timer.cpp.o.d"
  "/work/wt-screen/run/bios/video.cpp" "run/CMakeFiles/vktrunlib.dir/bios/video.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/bios/video.cpp.o.d"
  "/work/wt-screen/run/build/build.cpp" "run/CMakeFiles/vktrunlib.dir/build/build.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/build/build.cpp.o.d"
  "/work/wt-screen/run/build/comfile.cpp" "run/CMakeFiles/vktrunlib.dir/build/comfile.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/build/comfile.cpp.o.d"
  "/work/wt-screen/run/build/compilermsg.cpp" "run/CMakeFiles/vktrunlib.dir/build/compilermsg.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/build/compilermsg.cpp.o.d"
  "/work/wt-screen/run/build/exefile.cpp" "run/CMakeFiles/vktrunlib.dir/build/exefile.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/build/exefile.cpp.o.d"
  "/work/wt-screen/run/build/library.cpp" "run/CMakeFiles/vktrunlib.dir/build/library.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/build/library.cpp.o.d"
  "/work/wt-screen/run/build/linemap.cpp" "run/CMakeFiles/vktrunlib.dir/build/linemap.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/build/linemap.cpp.o.d"
  "/work/wt-screen/run/build/link.cpp" "run/CMakeFiles/vktrunlib.dir/build/link.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/build/link.cpp.o.d"
  "/work/wt-screen/run/build/nasm.cpp" "run/CMakeFiles/vktrunlib.dir/build/nasm.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/build/nasm.cpp.o.d"
  "/work/wt-screen/run/build/translate.cpp" "run/CMakeFiles/vktrunlib.dir/build/translate.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/build/translate.cpp.o.d"
  "/work/wt-screen/run/dos/console.cpp" "run/CMakeFiles/vktrunlib.dir/dos/console.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/dos/console.cpp.o.d"
  "/work/wt-screen/run/dos/datetime.cpp" "run/CMakeFiles/vktrunlib.dir/dos/datetime.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/dos/datetime.cpp.o.d"
  "/work/wt-screen/run/dos/directories.cpp" "run/CMakeFiles/vktrunlib.dir/dos/directories.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/dos/directories.cpp.o.d"
  "/work/wt-screen/run/dos/dos.cpp" "run/CMakeFiles/vktrunlib.dir/dos/dos.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/dos/dos.cpp.o.d"
  "/work/wt-screen/run/dos/fcb.cpp" "run/CMakeFiles/vktrunlib.dir/dos/fcb.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/dos/fcb.cpp.o.d"
  "/work/wt-screen/run/dos/files.cpp" "run/CMakeFiles/vktrunlib.dir/dos/files.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/dos/files.cpp.o.d"
  "/work/wt-screen/run/dos/memory.cpp" "run/CMakeFiles/vktrunlib.dir/dos/memory.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/dos/memory.cpp.o.d"
  "/work/wt-screen/run/dos/names.cpp" "run/CMakeFiles/vktrunlib.dir/dos/names.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/dos/names.cpp.o.d"
  "/work/wt-screen/run/dos/process.cpp" "run/CMakeFiles/vktrunlib.dir/dos/process.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/dos/process.cpp.o.d"
  "/work/wt-screen/run/host/scratch.cpp" "run/CMakeFiles/vktrunlib.dir/host/scratch.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/host/scratch.cpp.o.d"
  "/work/wt-screen/run/host/stopsignal.cpp" "run/CMakeFiles/vktrunlib.dir/host/stopsignal.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/host/stopsignal.cpp.o.d"
  "/work/wt-screen/run/host/terminal.cpp" "run/CMakeFiles/vktrunlib.dir/host/terminal.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/host/terminal.cpp.o.d"
  "/work/wt-screen/run/loader/com.cpp" "run/CMakeFiles/vktrunlib.dir/loader/com.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/loader/com.cpp.o.d"
  "/work/wt-screen/run/loader/exe.cpp" "run/CMakeFiles/vktrunlib.dir/loader/exe.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/loader/exe.cpp.o.d"
  "/work/wt-screen/run/loader/isolated.cpp" "run/CMakeFiles/vktrunlib.dir/loader/isolated.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/loader/isolated.cpp.o.d"
  "/work/wt-screen/run/machine/clock.cpp" "run/CMakeFiles/vktrunlib.dir/machine/clock.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/machine/clock.cpp.o.d"
  "/work/wt-screen/run/machine/interrupts.cpp" "run/CMakeFiles/vktrunlib.dir/machine/interrupts.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/machine/interrupts.cpp.o.d"
  "/work/wt-screen/run/machine/machine.cpp" "run/CMakeFiles/vktrunlib.dir/machine/machine.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/machine/machine.cpp.o.d"
  "/work/wt-screen/run/machine/ports.cpp" "run/CMakeFiles/vktrunlib.dir/machine/ports.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/machine/ports.cpp.o.d"
  "/work/wt-screen/run/machine/processor.cpp" "run/CMakeFiles/vktrunlib.dir/machine/processor.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/machine/processor.cpp.o.d"
  "/work/wt-screen/build-rel/run/runtime_dir_asm.cpp" "run/CMakeFiles/vktrunlib.dir/runtime_dir_asm.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/runtime_dir_asm.cpp.o.d"
  "/work/wt-screen/build-rel/run/runtime_file_asm.cpp" "run/CMakeFiles/vktrunlib.dir/runtime_file_asm.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/runtime_file_asm.cpp.o.d"
  "/work/wt-screen/build-rel/run/runtime_stdio_asm.cpp" "run/CMakeFiles/vktrunlib.dir/runtime_stdio_asm.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/runtime_stdio_asm.cpp.o.d"
  "/work/wt-screen/build-rel/run/runtime_stdlib_asm.cpp" "run/CMakeFiles/vktrunlib.dir/runtime_stdlib_asm.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/runtime_stdlib_asm.cpp.o.d"
  "/work/wt-screen/build-rel/run/runtime_string_asm.cpp" "run/CMakeFiles/vktrunlib.dir/runtime_string_asm.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/runtime_string_asm.cpp.o.d"
  "/work/wt-screen/build-rel/run/runtime_text.cpp" "run/CMakeFiles/vktrunlib.dir/runtime_text.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/runtime_text.cpp.o.d"
  "/work/wt-screen/build-rel/run/runtime_vkt_h.cpp" "run/CMakeFiles/vktrunlib.dir/runtime_vkt_h.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/runtime_vkt_h.cpp.o.d"
  "/work/wt-screen/run/vktrun.cpp" "run/CMakeFiles/vktrunlib.dir/vktrun.cpp.o" "gcc" "run/CMakeFiles/vktrunlib.dir/vktrun.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt-screen/build-rel/CMakeFiles/moxlib.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
