break 8
run
next
next
print total
next
next
print total
next
next
print total
next
continue
quit
