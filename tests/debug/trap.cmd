run
continue
print n
next
continue
quit
