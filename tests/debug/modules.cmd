break counter.vkt:8
break square
run
list
continue
backtrace
print by
print before
print calls
print total
info locals
info globals
next
next
print calls
up
print calls
print i
info globals
down
delete
break square.h:3
continue
print n
finish
delete
continue
quit
