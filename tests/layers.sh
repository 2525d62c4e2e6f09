#!/usr/bin/env bash
# Fails when a folder includes a header from a folder above it.  The
# compiler is one strict order, each folder on those before it only:
#   base/      nothing of the others
#   frontend/  pass 1
#   decl/      pass 2's ground: the token reader, the procedure's frame,
#              the variable table, the constants
#   expr/      expressions
#   stmt/      statements and the declarations they contain
#   driver/    the order of the passes
# filters/ sit beside it on base/cp866.h only (they link nothing of the
# compiler); run/ sits on top.
# Inside run/, the folders show the machine, and vktrun's command line
# (run/*.cpp) sits on top of them; no folder includes it:
#   run/host/     vktrun's own process: nothing of the others
#   run/machine/  run/host/
#   run/dos/ run/bios/   run/machine/, run/host/ (not each other)
#   run/loader/   run/dos/, run/bios/, run/machine/, run/host/
#   run/build/    the compiler, run/host/ and the machine's fault site only
#                 (it builds a program without running it)
#   run/debug/    run/build/, run/machine/, run/host/ (the debugger looks at a
#                 running machine through the build's line map)
set -u
cd "$(dirname "$0")/.."
allowed() {
  case $1 in
    base) echo "base" ;;
    frontend) echo "base frontend" ;;
    decl) echo "base frontend decl" ;;
    expr) echo "base frontend decl expr" ;;
    stmt) echo "base frontend decl expr stmt" ;;
    driver) echo "base frontend decl expr stmt driver" ;;
    filters) echo "filters base/cp866.h" ;;
    run/host) echo "run/host" ;;
    run/machine) echo "run/host run/machine" ;;
    run/dos|run/bios) echo "run/host run/machine $1" ;;
    run/loader) echo "run/host run/machine run/dos run/bios run/loader" ;;
    run/build) echo "base frontend decl expr stmt driver run/host run/machine/faultsite.h run/build" ;;
    run/debug) echo "run/host run/machine run/build run/debug" ;;
    run) echo "base frontend decl expr stmt driver run" ;;
  esac
}
bad=0
for folder in base frontend decl expr stmt driver filters run/host run/machine run/dos run/bios run/loader run/build run/debug run; do
  ok=$(allowed "$folder")
  while IFS=: read -r file line text; do
    header=$(sed -E 's/^#include "([^"]*)".*/\1/' <<<"$text")
    fine=0
    for a in $ok; do
      case $header in
        "$a"/*|"$a") fine=1 ;;
      esac
    done
    if [ $fine -eq 0 ]; then
      echo "$file:$line: $folder/ may not include \"$header\""
      bad=1
    fi
  done < <(grep -n '^#include "' "$folder"/*.cpp "$folder"/*.h 2>/dev/null)
done
# Inside expr/ the trip of an expression runs down as well: the parser and
# the code generation driver (codegen) on top, the operator processors
# (arith, memory, calls) under the driver, register and place management
# (places) under them, and the operand stack with the expression state
# (ostack, state) at the bottom.  The one way back up is the grammar's
# recursion: a call's arguments and the right side of ',' are expressions
# of their own, which calls.cpp hands to the driver.
expr_allowed() {
  case $1 in
    ostack|state) echo "ostack state" ;;
    places) echo "ostack state places" ;;
    arith|memory) echo "ostack state places $1" ;;
    calls) echo "ostack state places calls codegen" ;;
    codegen) echo "ostack state places arith memory calls codegen" ;;
    parser) echo "ostack state places parser" ;;
  esac
}
for file in expr/*.cpp expr/*.h; do
  unit=$(basename "${file%.*}")
  ok=$(expr_allowed "$unit")
  if [ -z "$ok" ]; then
    echo "$file: expr/ file with no place in the order of tests/layers.sh"
    bad=1
    continue
  fi
  while IFS=: read -r line text; do
    header=$(sed -E 's|^#include "expr/([^"]*)\.h".*|\1|' <<<"$text")
    case " $ok " in
      *" $header "*) ;;
      *) echo "$file:$line: expr/$unit may not include \"expr/$header.h\""; bad=1 ;;
    esac
  done < <(grep -n '^#include "expr/' "$file")
done
[ $bad -eq 0 ] && echo "layers: every include points down"
exit $bad
