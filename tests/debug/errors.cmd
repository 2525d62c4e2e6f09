print x
backtrace
next
finish
info locals
info globals
break
break 0
break 999
break nosuch
break other.vkt:3
break errors.vkt:x
delete 7
condition
condition 9 x
frobnicate
info nothing
run < /nonexistent/input
break 9
delete 1
run
print
print (x
print 99999
print 1 +
print x[1]
print *x
print &3
print 'ab'
print/q x
set var 3 = 4
set var x
set var nosuch = 1
frame 99
down
up 5
finish
list 9999
list 3
print g / (x - 3)
print -x * 2 + g
print/x -1
print x == 3 | g != 3
print !x
print !!x
print ~x
condition 2 nosuch
info breakpoints
kill
run
continue
quit
