// Replays the committed inputs of every fuzz target through its LLVMFuzzerTestOneInput, as
// an ordinary program (g++ or clang, with or without the sanitizers): a crash found once
// stays fixed. Each target's source is compiled here with its entry point renamed to
// VtFuzz_<name> (tests/fuzz/CMakeLists.txt, which also writes fuzz_replay_targets.h).
//
//   fuzz_replay <name> <folder>   feeds every file of <folder> to target <name>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#define VT_FUZZ_TARGET(name) extern "C" int VtFuzz_##name(const uint8_t*, std::size_t);
#include "fuzz_replay_targets.h"
#undef VT_FUZZ_TARGET

namespace {

struct Target {
  const char* name;
  int (*run)(const uint8_t*, std::size_t);
};

const Target kTargets[] = {
#define VT_FUZZ_TARGET(name) {#name, VtFuzz_##name},
#include "fuzz_replay_targets.h"
#undef VT_FUZZ_TARGET
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_replay <target> <folder>\n");
    return 2;
  }
  const Target* target = nullptr;
  for (const Target& t : kTargets)
    if (std::strcmp(t.name, argv[1]) == 0) target = &t;
  if (!target) {
    std::fprintf(stderr, "fuzz_replay: no target %s\n", argv[1]);
    return 2;
  }
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(argv[2], ec))
    if (e.is_regular_file()) files.push_back(e.path());
  if (ec || files.empty()) {
    std::fprintf(stderr, "fuzz_replay: no inputs in %s\n", argv[2]);
    return 2;
  }
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("%s %s (%zu bytes)\n", target->name, f.filename().c_str(), bytes.size());
    std::fflush(stdout);
    // Like libFuzzer: a buffer of exactly the input, so reading past it is a sanitizer report.
    std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
    std::memcpy(data.get(), bytes.data(), bytes.size());
    target->run(data.get(), bytes.size());
  }
  return 0;
}
