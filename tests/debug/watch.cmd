break main
run
watch count
display count
continue
backtrace
continue
watch mark
info breakpoints
continue
continue
undisplay
delete
continue
quit
