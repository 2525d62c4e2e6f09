!mask s/0x[0-9a-f]{4}\b/0x..../g
break 7
run
watch s
info breakpoints
continue
print s / 10
print $ + 1
print $$ * 100
print $1 + $2
print $9
print $0
print $x
continue
continue
print $ax
next
next
info breakpoints
print $
print r
next
print r
continue
quit
