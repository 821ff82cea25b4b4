#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/base/files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace modTools;

namespace {
std::string Bytes(const std::string& path) {
  std::string s;
  ReadAllBytes(path, s);
  return s;
}
}  // namespace

TEST(CountedText, WritesLengthThenBytes) {
  vt::test::TempDir dir;
  std::string p = dir.path() + "/c.dat";
  WriteCountedText("abc", p);
  EXPECT_EQ(Bytes(p), std::string("\x03\x00\x00\x00" "abc", 7));
  EXPECT_EQ(ReadCountedText(p), "abc");
  WriteCountedText("", p);
  EXPECT_EQ(Bytes(p), std::string(4, '\0'));
  EXPECT_EQ(ReadCountedText(p), "");
}

TEST(CountedText, BadFilesReadEmpty) {
  vt::test::TempDir dir;
  std::string p = dir.path() + "/c.dat";
  struct Case {
    std::string bytes;
    std::string want;
  } cases[] = {
      {std::string("\xff\xff\xff\xff" "abc", 7), ""},  // negative count
      {std::string("\x09\x00\x00\x00" "abc", 7), ""},  // count beyond the file
      {std::string("\x02\x00", 2), ""},                // shorter than a count
      {std::string("\x01\x00\x00\x00\xe9", 5), "\xc3\xa9"},  // Windows-1252 byte reads as UTF-8
  };
  for (const auto& c : cases) {
    AtomicWriteFile(p, c.bytes);
    EXPECT_EQ(ReadCountedText(p), c.want);
  }
  EXPECT_EQ(ReadCountedText(dir.path() + "/missing.dat"), "");
  EXPECT_FALSE(fs::exists(dir.path() + "/missing.dat"));
}
