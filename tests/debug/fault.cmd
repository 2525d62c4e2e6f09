run
backtrace
print b
print a / b
quit
