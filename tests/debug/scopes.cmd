break 22
break 24
break 26
break 9
run
print x
info locals
continue
print x
continue
print x
info globals
continue
print calls
print x
up
print x
info locals
quit
