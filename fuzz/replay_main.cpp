// Replays a fuzzer's inputs without libFuzzer: linked with a fuzzer's own
// source in a plain build, so that a memory checker can run every input
// through the readers and the libraries under them, none of which carries a
// sanitizer there.
//
//   replay_<name> [-v] [-<libFuzzer flag>...] <file or folder>...
//
// Each file is read whole into a block of exactly its size and handed to
// LLVMFuzzerTestOneInput; a folder gives every regular file under it, in
// sorted order. As in a libFuzzer run, LLVMFuzzerInitialize (when the
// fuzzer defines it) sees the command line first, and the empty input runs
// before the others. Other arguments that start with '-' are libFuzzer's
// flags and are passed over. With -v each input's path is printed before it
// runs; otherwise only a summary line is printed at the end. Under Valgrind
// the path of every input during which the checker reported an error is
// printed too, and so is that of an input that ends the process with a fatal
// signal. The exit code is 0, or 1 when an input could not be read.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define QUELL_REPLAY_ERROR_COUNT() VALGRIND_COUNT_ERRORS
#else
#define QUELL_REPLAY_ERROR_COUNT() 0u
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

// A fuzzer with a custom mutator calls libFuzzer's own mutation from it. The
// replay never mutates, so this stands in only to satisfy the link.
extern "C" __attribute__((weak)) size_t LLVMFuzzerMutate(uint8_t*, size_t size, size_t) { return size; }

namespace {

namespace fs = std::filesystem;

// The paths of the inputs an argument names, or false when it names neither
// a readable file nor a folder.
bool collect(const fs::path& arg, std::vector<fs::path>& out) {
  std::error_code ec;
  if (fs::is_directory(arg, ec)) {
    std::vector<fs::path> found;
    for (auto it = fs::recursive_directory_iterator(arg, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file(ec)) found.push_back(it->path());
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
    return !ec;
  }
  if (!fs::is_regular_file(arg, ec)) return false;
  out.push_back(arg);
  return true;
}

// The input in a block of exactly its size, so a read one byte past it is a
// read outside any block; false when the file does not read whole.
bool readWhole(const fs::path& path, std::unique_ptr<uint8_t[]>& data, size_t& size) {
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  const uintmax_t length = fs::file_size(path, ec);
  if (!in || ec) return false;
  size = size_t(length);
  data = std::make_unique_for_overwrite<uint8_t[]>(size);
  in.read(reinterpret_cast<char*>(data.get()), std::streamsize(size));
  return in.gcount() == std::streamsize(size);
}

// The input that is running, for the fatal-signal handler to name.
std::string_view gRunning;

void say(std::string_view text) {
  const ssize_t n = write(STDERR_FILENO, text.data(), text.size());
  (void)n;
}

// A fuzzer that traps or crashes ends the replay, as it ends a fuzz run. The
// handler names the input first, with async-signal-safe calls only; the
// signal then ends the process with its default action.
void onFatalSignal(int sig) {
  say("replay: a fatal signal on input ");
  say(gRunning);
  say("\n");
  raise(sig);
}

void nameInputsOnFatalSignals() {
  struct sigaction sa = {};
  sa.sa_handler = onFatalSignal;
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(sig, &sa, nullptr);
}

// Runs one input and names it when the memory checker reported an error in it.
void runOne(const uint8_t* data, size_t size, std::string_view name) {
  const unsigned before = QUELL_REPLAY_ERROR_COUNT();
  gRunning = name;
  LLVMFuzzerTestOneInput(data, size);
  if (QUELL_REPLAY_ERROR_COUNT() != before)
    std::fprintf(stderr, "replay: the memory checker reported an error on input %.*s\n", int(name.size()),
                 name.data());
}

}  // namespace

int main(int argc, char** argv) {
  nameInputsOnFatalSignals();
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  const std::string self = argc > 0 ? fs::path(argv[0]).filename().string() : "replay";
  bool verbose = false;
  int failed = 0;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-v") {
      verbose = true;
    } else if (!arg.starts_with('-') && !collect(arg, inputs)) {
      std::fprintf(stderr, "%s: cannot read %s\n", self.c_str(), argv[i]);
      failed = 1;
    }
  }

  // libFuzzer hands over a block even for the empty input.
  const auto empty = std::make_unique<uint8_t[]>(1);
  runOne(empty.get(), 0, "(empty)");
  uintmax_t bytes = 0;
  size_t ran = 0;
  for (const fs::path& path : inputs) {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    if (!readWhole(path, data, size)) {
      std::fprintf(stderr, "%s: cannot read %s\n", self.c_str(), path.c_str());
      failed = 1;
      continue;
    }
    if (verbose) std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.c_str(), size);
    runOne(data.get(), size, path.native());
    bytes += size;
    ++ran;
  }
  std::printf("%s: %zu inputs, %ju bytes, replayed\n", self.c_str(), ran, bytes);
  return failed;
}
