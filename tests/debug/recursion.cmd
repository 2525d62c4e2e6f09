break fact
condition 1 n == 2
run
backtrace
up
print n
frame 3
info args
down 2
condition 1
info breakpoints
continue
print n
delete 1
finish
finish
kill
info breakpoints
run
quit
