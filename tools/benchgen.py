#!/usr/bin/env python3
"""Writes the benchmark's programs into DIR: NAME.vkt, its C twin NAME.c
where the peers can compile it, and NAME.opts for mox options.  An optional
DIVISOR makes each program that many times smaller (the same shapes, as
long seeds for the fuzz targets)."""
import os
import sys

out = sys.argv[1]
divisor = int(sys.argv[2]) if len(sys.argv) > 2 else 1


def n(count):
    """A count of the full-size benchmark, divided."""
    return max(1, count // divisor)


def write(name, vkt, c=None, opts=None, files=None):
    with open(os.path.join(out, name + ".vkt"), "w") as f:
        f.write(vkt)
    if c is not None:
        with open(os.path.join(out, name + ".c"), "w") as f:
            f.write(c)
    if opts:
        with open(os.path.join(out, name + ".opts"), "w") as f:
            f.write(opts)
    for fname, text in (files or {}).items():
        with open(os.path.join(out, fname), "w") as f:
            f.write(text)


def function(i):
    return (f"int f{i}(int a, int b)\r\n{{\r\n  int c, d;\r\n  c = a + b * 3;\r\n"
            f"  d = c - {i % 97};\r\n  if (c > 10) c = c - a;\r\n  while (d > 0) d = d - 7;\r\n"
            f"  return c + d;\r\n}}\r\n\r\n")


# 20 000 small functions, about 200 000 lines.
body = "".join(function(i) for i in range(n(20000)))
main = f"int main()\r\n{{\r\n  return f1(1, 2) + f{n(20000) - 1}(3, 4);\r\n}}\r\n"
write("functions", body + main, body + main)
# -d and -v on 2 000 of them: the -v listing of every function lists the
# globals declared before it, so its output grows with the square of the
# functions (76 MB here; 7.6 GB for all 20 000).
body_dv = "".join(function(i) for i in range(n(2000)))
main_dv = f"int main()\r\n{{\r\n  return f1(1, 2) + f{n(2000) - 1}(3, 4);\r\n}}\r\n"
write("functions_dv", body_dv + main_dv, None, "-d -v")

# 15 000 int globals, 15 000 string globals, 12 000 printf calls.
decl_v = "extern int printf(char *format, ...);\r\n"
decl_c = "int printf(char *format, ...);\r\n"
glob = "".join(f"int g{i} = {i};\r\nchar *s{i} = \"text {i}\";\r\n" for i in range(max(100, n(15000))))
calls = ""
for k in range(n(120)):
    calls += f"int p{k}()\r\n{{\r\n" + "".join(
        f"  printf(\"%d %s\\n\", g{k * 100 + j}, s{k * 100 + j});\r\n" for j in range(100)) + "  return 0;\r\n}\r\n"
main = "int main()\r\n{\r\n" + "".join(f"  p{k}();\r\n" for k in range(n(120))) + "  return 0;\r\n}\r\n"
write("globals", decl_v + glob + calls + main, decl_c + glob + calls + main)

# One expression of 32 768 terms (a 64 KB line).
expr = "+".join(str(1 + i % 9) for i in range(n(32768)))
prog = f"int main()\r\n{{\r\n  int x;\r\n  x = {expr};\r\n  return x;\r\n}}\r\n"
write("long_expr", prog, prog)

# Long expressions with nested calls and indexing.
head = "int a[100], b[100];\r\nint f(int x, int y) { return x - y; }\r\nint g(int x) { return x * 2; }\r\n"
lines = "".join(f"  x = f(a[i + {k % 50}], g(b[j] * 2)) + a[f({k % 7}, 2) + 10] - g(f(x, a[{k % 99}]));\r\n"
                for k in range(n(20000)))
prog = head + "int main()\r\n{\r\n  int x, i, j;\r\n  x = 0; i = 1; j = 2;\r\n" + lines + "  return x;\r\n}\r\n"
write("nested_calls", prog, prog)

# One expression of 16 384 terms with calls and indexing nested in them.
kinds = [lambda k: f"a[i + {k % 50}]", lambda k: f"f(b[{k % 99}], g({k % 7}))",
         lambda k: "g(a[j] * 2)", lambda k: f"b[f({k % 5}, 1) + 3]"]
expr = " + ".join(kinds[k % 4](k) for k in range(n(16384)))
prog = head + "int main()\r\n{\r\n  int x, i, j;\r\n  i = 1; j = 2;\r\n  x = " + expr + ";\r\n  return x;\r\n}\r\n"
write("long_expr_calls", prog, prog)

# Deep nesting: blocks of ifs and whiles 60 deep, 300 times.
def nest(depth, k):
    if depth == 0:
        return f"x = x + {k};"
    inner = nest(depth - 1, k)
    return (f"if (x > {depth}) {{ {inner} }};" if depth % 2 else f"while (x < {depth}) {{ x = x + 1; {inner} }};")
lines = "".join("  " + nest(60, k) + "\r\n" for k in range(n(300)))
prog = "int main()\r\n{\r\n  int x;\r\n  x = 0;\r\n" + lines + "  return x;\r\n}\r\n"
write("deep_nesting", prog, prog)

# A switch of 5 000 cases.
cases = "".join(f"    case {k}: {{\r\n      r = r + {k % 13};\r\n      break;\r\n    }};\r\n" for k in range(n(5000)))
prog = ("int main()\r\n{\r\n  int v, r;\r\n  v = 3; r = 0;\r\n  switch (v) {\r\n" + cases +
        "    default: r = 1;\r\n  };\r\n  return r;\r\n}\r\n")
write("big_switch", prog, prog)

# 200 included files of 50 functions each.
files_v, files_c = {}, {}
for m in range(n(200)):
    text = "".join(function(m * 50 + i) for i in range(n(50)))
    files_v[f"inc{m}.inc"] = text
    files_c[f"inc{m}.h"] = text
main = "int main()\r\n{\r\n  return f0(1, 2);\r\n}\r\n"
write("includes", "".join(f"include(inc{m}.inc)\r\n" for m in range(n(200))) + main,
      "".join(f"#include \"inc{m}.h\"\r\n" for m in range(n(200))) + main, None, {**files_v, **files_c})
