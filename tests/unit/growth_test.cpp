// mox's work grows linearly with the program: for each shape of program, one
// ten times larger costs at most twelve times the work.  The work is the
// number of user-mode instructions the compiling thread retires, read from
// the processor's counter around the call of MoxMain, so a loaded machine
// cannot fail the test and a quiet one cannot hide a fault.  Without the
// counter (a virtual machine that has none, perf events forbidden) the test
// is skipped.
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
  // The growth of this shape is known to be worse than linear: its ratio is
  // reported, not enforced, until the fault is fixed.
  bool knownQuadratic = false;
};

const Shape kShapes[] = {
    {"functions", Functions, 50, {}},
    // known quadratic, being fixed: the -v listing of each function
    {"functions_dv", Functions, 50, {"-d", "-v"}, true},
    {"globals", Globals, 100, {}},
    // known quadratic, being fixed: a walk of the operand stack per operator
    {"long_expr", LongExpr, 300, {}, true},
    {"long_expr_calls", LongExprCalls, 200, {}, true},
    {"deep_nesting", DeepNesting, 10, {}},
    {"big_switch", BigSwitch, 100, {}},
    {"includes", Includes, 10, {}},
};

// A failure names the shape, not the bytes of the row.
void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

class Growth : public testing::TestWithParam<Shape> {};

// The instructions of one compilation of the shape with n units.
std::uint64_t Cost(InstructionCounter& counter, const Shape& shape, int n) {
  ScratchDir dir;
  Files files;
  shape.generate(n, files);
  for (const auto& [name, text] : files) dir.Write(name, text);
  std::vector<std::string> args = {"-p"};
  args.insert(args.end(), shape.options.begin(), shape.options.end());
  args.push_back(dir.path() + "/p.vkt");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::string out = dir.path() + "/";
  std::FILE* console = std::tmpfile();
  ConsoleOut = console;
  int status = -1;
  std::uint64_t cost =
      counter.Count([&] { status = MoxMain(static_cast<int>(argv.size()), argv.data(), out.c_str()); });
  ConsoleOut = nullptr;
  std::string said;
  std::rewind(console);
  for (int c; (c = std::fgetc(console)) != EOF;) said += static_cast<char>(c);
  std::fclose(console);
  EXPECT_EQ(status, 0) << shape.name << " of " << n << " units does not compile:\n" << said;
  return cost;
}

TEST_P(Growth, TenTimesTheProgramCostsAtMostTwelveTimesTheWork) {
  const Shape& shape = GetParam();
  InstructionCounter counter;
  if (!counter.Available())
    GTEST_SKIP() << "no count of retired instructions: " << counter.Why();
  std::uint64_t small = Cost(counter, shape, shape.n);
  std::uint64_t large = Cost(counter, shape, shape.n * 10);
  if (HasFailure()) return;
  ASSERT_GT(small, 0u) << "the counter did not count";
  double ratio = static_cast<double>(large) / static_cast<double>(small);
  std::string report = std::string(shape.name) + ": " + N(shape.n) + " units " + std::to_string(small) +
                       " instructions, " + N(shape.n * 10) + " units " + std::to_string(large) +
                       " instructions, ratio " + std::to_string(ratio);
  RecordProperty("ratio", std::to_string(ratio));
  std::printf("%s\n", report.c_str());
  if (shape.knownQuadratic) {
    if (ratio <= 12) std::printf("%s now grows linearly: clear its knownQuadratic flag\n", shape.name);
    return;
  }
  EXPECT_LE(ratio, 12.0) << report;
}

INSTANTIATE_TEST_SUITE_P(Shapes, Growth, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace
