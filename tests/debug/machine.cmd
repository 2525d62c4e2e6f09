!mask s/0x[0-9a-f]{3,4}\b/0x..../g
break 14
run
disassemble
info registers ip
stepi
stepi
x/4b &total
x/2w &total
x/1s text
x/3b ds:text + 1
print $ip == $pc
x/2b cs:$ip
stepi
backtrace
nexti
nexti
nexti
nexti
nexti
nexti
stepi
stepi
info registers ax flags
stepi
disassemble
nexti
nexti
disassemble $ip,+4
print r
x/2b 0xffff:0x20
x/q total
continue
quit
