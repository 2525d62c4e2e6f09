// mox's work grows linearly with the program: for each shape of program, one
// ten times larger costs at most twelve times the work.  The work is
// counted, never timed, so a loaded machine cannot fail the test and a quiet
// one cannot hide a fault: the compiler's own count of its steps (workSteps:
// bytes read and written, token records, table probes, operand-stack items
// visited), and where the processor offers one, the count of user-mode
// instructions that the compiling thread retires (a virtual machine often
// has none; the step count stands alone then).
//
// A -v listing lists, in every function, the globals declared so far: its
// output grows faster than the program.  There the work per byte read and
// written must stay the same (at most 1.2 times).
//
// The small programs are large enough that the start-up of a compilation is
// a small part of their cost: a fixed cost would make any growth look
// gentler than it is.
#include <gtest/gtest.h>

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/work.h"
#include "driver/driver.h"
#include "tests/unit/mox_run.h"

namespace {

// The retired user-mode instructions of this thread alone.
class InstructionCounter {
 public:
  InstructionCounter() {
    perf_event_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.type = PERF_TYPE_HARDWARE;
    attr.size = sizeof attr;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.disabled = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    // pid 0, any cpu: this thread wherever it runs, and not its children.
    fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    if (fd_ < 0) error_ = errno;
  }
  ~InstructionCounter() {
    if (fd_ >= 0) close(fd_);
  }
  InstructionCounter(const InstructionCounter&) = delete;
  InstructionCounter& operator=(const InstructionCounter&) = delete;

  bool Available() const { return fd_ >= 0; }
  std::string Why() const {
    std::string why = "perf_event_open: " + std::string(std::strerror(error_));
    if (error_ == ENOENT || error_ == EOPNOTSUPP) return why + ": the processor offers no instruction counter";
    if (error_ == EACCES || error_ == EPERM) return why + ": perf events are forbidden (kernel.perf_event_paranoid)";
    return why;
  }

  // The instructions `work` retires; 0 when the counter cannot be read.
  std::uint64_t Count(const std::function<void()>& work) {
    ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
    ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
    work();
    ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
    std::uint64_t n = 0;
    if (read(fd_, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) return 0;
    return n;
  }

 private:
  int fd_ = -1;
  int error_ = 0;
};

std::string N(int i) { return std::to_string(i); }

// The generated programs.  Each writes its main file into `files["p.vkt"]`
// (and any included file beside it); `n` counts the repeated unit, so a
// program of 10n units is ten times one of n.
using Files = std::map<std::string, std::string>;

std::string Function(int i) {
  return "int f" + N(i) + "(int a, int b)\r\n{\r\n  int c, d;\r\n  c = a + b * 3;\r\n  d = c - " + N(i % 97) +
         ";\r\n  if (c > 10) c = c - a;\r\n  while (d > 0) d = d - 7;\r\n  return c + d;\r\n}\r\n\r\n";
}

void Functions(int n, Files& files) {
  std::string s;
  for (int i = 0; i < n; ++i) s += Function(i);
  files["p.vkt"] = s + "int main()\r\n{\r\n  return f0(1, 2) + f" + N(n - 1) + "(3, 4);\r\n}\r\n";
}

// n int globals, n string globals and n printf calls, ten to a function.
void Globals(int n, Files& files) {
  std::string s = "extern int printf(char *format, ...);\r\n";
  for (int i = 0; i < n; ++i) s += "int g" + N(i) + " = " + N(i) + ";\r\nchar *s" + N(i) + " = \"text " + N(i) + "\";\r\n";
  for (int k = 0; k < n / 10; ++k) {
    s += "int p" + N(k) + "()\r\n{\r\n";
    for (int j = k * 10; j < k * 10 + 10; ++j) s += "  printf(\"%d %s\\n\", g" + N(j) + ", s" + N(j) + ");\r\n";
    s += "  return 0;\r\n}\r\n";
  }
  s += "int main()\r\n{\r\n";
  for (int k = 0; k < n / 10; ++k) s += "  p" + N(k) + "();\r\n";
  files["p.vkt"] = s + "  return 0;\r\n}\r\n";
}

// One statement x = 1+2+...: n terms.
void LongExpr(int n, Files& files) {
  std::string e;
  for (int i = 0; i < n; ++i) e += (i ? "+" : "") + N(1 + i % 9);
  files["p.vkt"] = "int main()\r\n{\r\n  int x;\r\n  x = " + e + ";\r\n  return x;\r\n}\r\n";
}

// One expression of n terms with calls and indexing nested in them.
void LongExprCalls(int n, Files& files) {
  std::string e;
  for (int k = 0; k < n; ++k) {
    if (k) e += " + ";
    switch (k % 4) {
      case 0: e += "a[i + " + N(k % 50) + "]"; break;
      case 1: e += "f(b[" + N(k % 99) + "], g(" + N(k % 7) + "))"; break;
      case 2: e += "g(a[j] * 2)"; break;
      default: e += "b[f(" + N(k % 5) + ", 1) + 3]"; break;
    }
  }
  files["p.vkt"] =
      "int a[100], b[100];\r\nint f(int x, int y) { return x - y; }\r\nint g(int x) { return x * 2; }\r\n"
      "int main()\r\n{\r\n  int x, i, j;\r\n  i = 1; j = 2;\r\n  x = " +
      e + ";\r\n  return x;\r\n}\r\n";
}

// Thirty blocks of ifs and whiles nested n deep; the large program's 100
// levels are about as deep as mox nests blocks today.
std::string Nest(int depth, int k) {
  if (depth == 0) return "x = x + " + N(k) + ";";
  std::string inner = Nest(depth - 1, k);
  return depth % 2 ? "if (x > " + N(depth) + ") { " + inner + " };"
                   : "while (x < " + N(depth) + ") { x = x + 1; " + inner + " };";
}

void DeepNesting(int n, Files& files) {
  std::string s = "int main()\r\n{\r\n  int x;\r\n  x = 0;\r\n";
  for (int k = 0; k < 30; ++k) s += "  " + Nest(n, k) + "\r\n";
  files["p.vkt"] = s + "  return x;\r\n}\r\n";
}

// A switch of n cases.
void BigSwitch(int n, Files& files) {
  std::string s = "int main()\r\n{\r\n  int v, r;\r\n  v = 3; r = 0;\r\n  switch (v) {\r\n";
  for (int k = 0; k < n; ++k) s += "    case " + N(k) + ": {\r\n      r = r + " + N(k % 13) + ";\r\n      break;\r\n    };\r\n";
  files["p.vkt"] = s + "    default: r = 1;\r\n  };\r\n  return r;\r\n}\r\n";
}

// n included files of five functions each.
void Includes(int n, Files& files) {
  std::string s;
  for (int m = 0; m < n; ++m) {
    std::string text;
    for (int i = 0; i < 5; ++i) text += Function(m * 5 + i);
    files["inc" + N(m) + ".inc"] = text;
    s += "include(inc" + N(m) + ".inc)\r\n";
  }
  files["p.vkt"] = s + "int main()\r\n{\r\n  return f1(1, 2);\r\n}\r\n";
}

struct Shape {
  const char* name;
  void (*generate)(int n, Files& files);
  int n;  // units of the small program; the large one has 10n
  std::vector<std::string> options;
  // The output grows faster than the program: the work is compared with
  // the bytes read and written.
  bool perByte = false;
};

const Shape kShapes[] = {
    {"functions", Functions, 50, {}},
    {"functions_dv", Functions, 50, {"-d", "-v"}, true},
    {"globals", Globals, 100, {}},
    {"long_expr", LongExpr, 300, {}},
    {"long_expr_calls", LongExprCalls, 200, {}},
    {"deep_nesting", DeepNesting, 10, {}},
    {"big_switch", BigSwitch, 100, {}},
    {"includes", Includes, 10, {}},
};

// A failure names the shape, not the bytes of the row.
void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

class Growth : public testing::TestWithParam<Shape> {};

// What one compilation of the shape with n units cost.
struct TCost {
  std::uint64_t steps = 0;
  std::uint64_t instructions = 0;  // 0 without the processor's counter
  std::uint64_t bytes = 0;         // read and written
};

std::uint64_t FileSize(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;
  std::fseek(f, 0, SEEK_END);
  long n = std::ftell(f);
  std::fclose(f);
  return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

TCost Cost(InstructionCounter& counter, const Shape& shape, int n) {
  ScratchDir dir;
  Files files;
  shape.generate(n, files);
  TCost cost;
  for (const auto& [name, text] : files) {
    dir.Write(name, text);
    cost.bytes += text.size();
  }
  std::vector<std::string> args = {"-p"};
  args.insert(args.end(), shape.options.begin(), shape.options.end());
  args.push_back(dir.path() + "/p.vkt");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::string out = dir.path() + "/";
  std::FILE* console = std::tmpfile();
  int status = -1;
  TMoxResult result;
  auto compile = [&] {
    status = MoxMain({.args = argv, .outputDir = out.c_str(), .console = console, .result = &result});
  };
  if (counter.Available())
    cost.instructions = counter.Count(compile);
  else
    compile();
  cost.steps = result.workSteps;
  cost.bytes += FileSize(out + "p.asm");
  std::string said;
  std::rewind(console);
  for (int c; (c = std::fgetc(console)) != EOF;) said += static_cast<char>(c);
  std::fclose(console);
  EXPECT_EQ(status, 0) << shape.name << " of " << n << " units does not compile:\n" << said;
  return cost;
}

// The growth of one measure from the small program to the large one, per
// byte for a perByte shape; checked against its limit.
void CheckGrowth(const Shape& shape, const char* measure, std::uint64_t small, std::uint64_t large,
                 const TCost& smallCost, const TCost& largeCost) {
  ASSERT_GT(small, 0u) << measure << " were not counted";
  double ratio = static_cast<double>(large) / static_cast<double>(small);
  double limit = 12.0;
  if (shape.perByte) {
    ratio /= static_cast<double>(largeCost.bytes) / static_cast<double>(smallCost.bytes);
    limit = 1.2;
  }
  std::string report = std::string(shape.name) + ": " + N(shape.n) + " units " + std::to_string(small) + " " +
                       measure + ", " + N(shape.n * 10) + " units " + std::to_string(large) + ", ratio " +
                       std::to_string(ratio) + (shape.perByte ? " per byte read and written" : "");
  std::printf("%s\n", report.c_str());
  EXPECT_LE(ratio, limit) << report;
}

TEST_P(Growth, TenTimesTheProgramCostsAtMostTwelveTimesTheWork) {
  const Shape& shape = GetParam();
  InstructionCounter counter;
  TCost small = Cost(counter, shape, shape.n);
  TCost large = Cost(counter, shape, shape.n * 10);
  if (HasFailure()) return;
  CheckGrowth(shape, "steps", small.steps, large.steps, small, large);
  if (counter.Available())
    CheckGrowth(shape, "instructions", small.instructions, large.instructions, small, large);
  else
    std::printf("(no instruction count: %s)\n", counter.Why().c_str());
}

INSTANTIATE_TEST_SUITE_P(Shapes, Growth, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace
