#!/usr/bin/env bash
# Fails when a folder includes a header from a folder above it:
#   base/      nothing of the others
#   frontend/  base/
#   expr/ stmt/ decl/   base/, frontend/ and each other (pass 2)
#   filters/   base/cp866.h only (it links nothing of the compiler)
#   driver/, run/ sit on top.
set -u
cd "$(dirname "$0")/.."
allowed() {
  case $1 in
    base) echo "base" ;;
    frontend) echo "base frontend" ;;
    expr|stmt|decl) echo "base frontend expr stmt decl" ;;
    filters) echo "filters base/cp866.h" ;;
  esac
}
bad=0
for folder in base frontend expr stmt decl filters; do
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
[ $bad -eq 0 ] && echo "layers: every include points down"
exit $bad
