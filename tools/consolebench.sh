#!/usr/bin/env bash
# Console speed of vktrun: a program that reads 1 MB of standard input
# through getchar, and one that writes 1 MB through putchar, each run
# BENCH_RUNS times (default 3) from a ready .COM; prints the median CPU
# time (user + system, the emulator's child included) of each.  With two
# builds, both are measured side by side.  Reading 1 MB should take well
# under 0.3 s in a release build; the writing must not slow down.
#   bash tools/consolebench.sh VKTRUN [OTHER_VKTRUN]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: consolebench.sh VKTRUN [OTHER_VKTRUN]"; exit 2; }
abs() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
builds=()
for v in "$@"; do
  v=$(abs "$v")
  [ -x "$v" ] || { echo "consolebench: no vktrun at $v"; exit 2; }
  builds+=("$v")
done
cd "$(dirname "$0")/.."
runs=${BENCH_RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -o "$work/cputime" tools/cputime.cpp
cat > "$work/readin.vkt" <<'VKT'
extern int getchar();
extern int printf(char *format, ...);

int main()
{
  int n, k;
  n = 0;
  k = 0;
  while (getchar() != -1) {
    n = n + 1;
    if (n == 1024) {
      n = 0;
      k = k + 1;
    };
  };
  printf("%d KB and %d bytes\n", k, n);
  return 0;
}
VKT
cat > "$work/writeout.vkt" <<'VKT'
extern int putchar(int c);

int main()
{
  int i, j, c;
  c = 'a';
  for (i = 0; i < 1024; i = i + 1) {
    for (j = 0; j < 1023; j = j + 1) {
      putchar(c);
      c = c + 1;
      if (c > 'z') c = 'a';
    };
    putchar(10);
  };
  return 0;
}
VKT
head -c 1048576 /dev/urandom | tr '\0-\377' 'a-za-za-za-za-za-za-za-za-za-z\n' > "$work/input"
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
for v in "${builds[@]}"; do
  for p in readin writeout; do
    (cd "$work" && "$v" -o "$p.com" "$p.vkt" >/dev/null)
  done
  out=$(cd "$work" && "$v" --limit=0 readin.com < input)
  [ "$out" = "1024 KB and 0 bytes" ] || { echo "consolebench: $v read: $out"; exit 1; }
  for p in readin writeout; do
    times=()
    for ((r = 0; r < runs; ++r)); do
      read -r t _ st < <(cd "$work" && "$work/cputime" 600 "$v" --limit=0 "$p.com" < input)
      [ "$st" = 0 ] || { echo "consolebench: $v $p ended with $st"; exit 1; }
      times+=("$t")
    done
    printf '%-8s 1 MB  %8s s  (median CPU of %d runs)  %s\n' "$p" "$(printf '%s\n' "${times[@]}" | median)" "$runs" "$v"
  done
done
