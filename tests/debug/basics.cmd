tbreak 21
break 22
run
step
backtrace
info args
next
info locals
finish
next
info breakpoints
print x
print squares
print squares[3] + 1
print/x squares[4]
print/c squares[4] + 49
print name
print letter
print greeting[1]
print *greeting
print *&total
print x / 0
print nothing
set var x = 100
next
next
print total
continue
quit
