break 9
break 13
run
print i
print n
continue
print n
next
continue
quit
