// libFuzzer target: vktrun's DOS and BIOS services, one call at a time, in
// the emulator as vktrun runs a program (RunComImage, in this process).
//
// The input gives up to four calls, each an interrupt (21h, 10h or 16h)
// and the registers it is made with (flags, AX, BX, CX, DX, SI, DI, BP, SP,
// DS, ES), and after them the program's memory: its bytes are repeated from
// offset 200h up to the end of the image.  The code is fixed: for each call
// it loads the registers and executes the one `int`; after the last one,
// int 20h ends the program.  Only the registers and the memory are the
// input's, so every instruction the emulator runs is one we wrote.
//
// The program's files live in a private directory (the sandbox root) that
// holds a small fixture, made afresh before every input: a file, a
// subdirectory with a file, a link inside, and links that lead out of the
// root (to the canary beside the root, to a name that does not exist there,
// to the parent directory).  Standard input is /dev/null; standard output
// and error go nowhere and to memory (VKT_FUZZ_VERBOSE set in the
// environment: the status and standard error are shown).
//
// A failure, besides a crash, a hang or a sanitizer report:
//   - an exit status that neither the program (int 20h, or 4Ch with its AL)
//     nor vktrun's own statuses explain, or one of vktrun's statuses without
//     vktrun's message as the last thing written to standard error;
//   - the sandbox broken: the canary changed, the root's parent directory
//     gained, lost or rewrote an entry, or the root is no longer the same
//     directory;
//   - a host file left open after the run.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "run/loader/loader.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMaxCalls = 4;
constexpr std::size_t kCallBytes = 1 + 2 * 11;  // the interrupt, then 11 registers
constexpr std::size_t kHeaderBytes = 1 + kMaxCalls * kCallBytes;
constexpr std::uint16_t kLoad = 0x100;
constexpr std::uint16_t kMemoryStart = 0x200;  // where the input's memory begins
constexpr std::size_t kImageSize = 0xCF00;     // the largest image RunComImage takes
constexpr unsigned char kInterrupts[] = {0x21, 0x10, 0x16};
constexpr char kCanaryText[] = "canary: the fuzz target's sandbox must leave this file alone\n";

std::string Parent, Root, Canary;
struct stat ParentStat, CanaryStat, RootStat;
std::FILE* Null = nullptr;
int NullIn = -1;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "DOS services: %s\n", what.c_str());
  std::abort();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) Fail("cannot write " + path.string());
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// The sandbox root's fixture, after whatever the last input left in it.
void MakeFixture() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(Root, ec)) {
    fs::remove_all(entry.path(), ec);  // links are removed, not followed
    if (ec) Fail("cannot clean the sandbox root: " + ec.message());
  }
  if (ec) Fail("cannot list the sandbox root: " + ec.message());
  fs::path root(Root);
  WriteFile(root / "FILE.TXT", "The quick brown fox\r\njumps over the lazy dog.\r\n");
  fs::create_directory(root / "sub", ec);
  if (ec) Fail("cannot make the fixture: " + ec.message());
  WriteFile(root / "sub" / "Inner.Dat", std::string(600, 'x'));
  fs::create_symlink("FILE.TXT", root / "SELF.LNK", ec);
  if (!ec) fs::create_symlink("../canary", root / "OUT.TXT", ec);
  if (!ec) fs::create_symlink("../fresh", root / "NEW.TXT", ec);
  if (!ec) fs::create_symlink("..", root / "UP", ec);
  if (ec) Fail("cannot make the fixture: " + ec.message());
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_mode == b.st_mode && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

void CheckSandbox() {
  struct stat st;
  if (lstat(Parent.c_str(), &st) != 0 || !SameFile(st, ParentStat))
    Fail("an entry beside the sandbox root was created, removed or renamed");
  std::set<std::string> entries;
  for (const auto& entry : fs::directory_iterator(Parent)) entries.insert(entry.path().filename().string());
  if (entries != std::set<std::string>{"canary", "root"}) Fail("the sandbox root's parent holds other entries");
  if (lstat(Canary.c_str(), &st) != 0 || !SameFile(st, CanaryStat)) Fail("the canary beside the sandbox changed");
  if (lstat(Root.c_str(), &st) != 0 || st.st_ino != RootStat.st_ino || !S_ISDIR(st.st_mode))
    Fail("the sandbox root is no longer the same directory");
}

int OpenDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) Fail("cannot list the open files");
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

void PutWord(std::vector<unsigned char>& image, std::size_t at, std::uint16_t w) {
  image[at] = static_cast<unsigned char>(w);
  image[at + 1] = static_cast<unsigned char>(w >> 8);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/vkt-fuzz-dos-XXXXXX";
  if (mkdtemp(pattern) == nullptr) Fail("cannot make a private directory");
  Parent = pattern;
  Root = Parent + "/root";
  Canary = Parent + "/canary";
  if (mkdir(Root.c_str(), 0700) != 0) Fail("cannot make the sandbox root");
  WriteFile(Canary, kCanaryText);
  if (lstat(Parent.c_str(), &ParentStat) != 0 || lstat(Canary.c_str(), &CanaryStat) != 0 ||
      lstat(Root.c_str(), &RootStat) != 0)
    Fail("cannot look at the sandbox");
  Null = std::fopen("/dev/null", "w");
  NullIn = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (Null == nullptr || NullIn < 0) Fail("cannot open /dev/null");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<unsigned char> input(data, data + size);
  if (input.size() < kHeaderBytes) input.resize(kHeaderBytes, 0);
  int calls = 1 + (input[0] & 3);

  // The code: a near jump over the word that holds the end of the code, as
  // the run-time library's start-up begins; then the calls; then int 20h.
  std::vector<unsigned char> image(kImageSize, 0);
  std::vector<unsigned char> code = {0xE9, 0x02, 0x00, 0x00, 0x00};
  std::set<int> exitCodes = {0};  // int 20h, or 4Ch with AL
  for (int c = 0; c < calls; ++c) {
    const unsigned char* in = &input[1 + c * kCallBytes];
    auto reg = [&](int i) { return static_cast<std::uint16_t>(in[1 + 2 * i] | in[2 + 2 * i] << 8); };
    unsigned char interrupt = kInterrupts[in[0] % 3];
    // A set trap flag would stop the program before its call.
    std::uint16_t flags = reg(0) & ~0x100;
    std::uint16_t ax = reg(1), sp = reg(8), ds = reg(9), es = reg(10);
    if (interrupt == 0x21 && ax >> 8 == 0x4C) exitCodes.insert(ax & 0xFF);
    auto mov = [&](unsigned char opcode, std::uint16_t value) {
      code.insert(code.end(), {opcode, static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)});
    };
    mov(0xB8, flags);
    code.insert(code.end(), {0x50, 0x9D});  // push ax, popf
    mov(0xB8, es);
    code.insert(code.end(), {0x8E, 0xC0});  // mov es, ax
    mov(0xB8, ds);
    code.insert(code.end(), {0x8E, 0xD8});  // mov ds, ax
    static constexpr unsigned char kMov[] = {0xBB, 0xB9, 0xBA, 0xBE, 0xBF, 0xBD};  // bx cx dx si di bp
    for (int i = 0; i < 6; ++i) mov(kMov[i], reg(2 + i));
    mov(0xBC, sp);
    mov(0xB8, ax);
    code.insert(code.end(), {0xCD, interrupt});
  }
  code.insert(code.end(), {0xCD, 0x20});
  PutWord(code, 3, static_cast<std::uint16_t>(kLoad + code.size()));
  std::copy(code.begin(), code.end(), image.begin());

  std::size_t memory = input.size() - kHeaderBytes;
  const unsigned char* bytes = input.data() + kHeaderBytes;
  for (std::size_t a = kMemoryStart; a < kLoad + kImageSize; ++a)
    image[a - kLoad] = memory == 0 ? 0 : bytes[(a - kMemoryStart) % memory];

  MakeFixture();
  char* errText = nullptr;
  std::size_t errSize = 0;
  std::FILE* err = open_memstream(&errText, &errSize);
  if (err == nullptr) Fail("cannot open a memory stream");
  vktrun::EmulatorOptions options;
  options.instructionLimit = 1000;
  options.inFd = NullIn;
  options.fileRoot = Root;
  options.out = Null;
  options.err = err;
  int openBefore = OpenDescriptors();
  int status = vktrun::RunComImage(image, options);
  if (OpenDescriptors() != openBefore) Fail("the run left a host file open");
  std::fclose(err);
  std::string message(errText, errSize);
  std::free(errText);
  // To see what an input does: VKT_FUZZ_VERBOSE=1 fuzz_dos INPUT...
  if (std::getenv("VKT_FUZZ_VERBOSE") != nullptr) std::fprintf(stderr, "status %d\n%s", status, message.c_str());

  static const std::set<int> kVktrunStatuses = {
      vktrun::kStatusBuildFailed,      vktrun::kStatusInstructionLimit, vktrun::kStatusDivideOverflow,
      vktrun::kStatusUnsupportedService, vktrun::kStatusJumpOutside,  vktrun::kStatusCpuFault,
      vktrun::kStatusNoMoreKeys};
  if (!exitCodes.count(status)) {
    if (!kVktrunStatuses.count(status)) Fail("the run ended with status " + std::to_string(status));
    std::size_t last = message.empty() ? std::string::npos : message.rfind('\n', message.size() - 2);
    last = last == std::string::npos ? 0 : last + 1;
    if (message.empty() || message.back() != '\n' || message.compare(last, 8, "vktrun: ") != 0)
      Fail("status " + std::to_string(status) + " without vktrun's message");
  }
  CheckSandbox();
  return 0;
}
