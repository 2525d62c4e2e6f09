break 9
run
!wait Breakpoint 1,
continue
!sleep 1
!sigint
!wait Interrupted
set var stop = 1
print stop
continue
quit
