#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "base/keys.h"

namespace {

bool IsKeyNumber(const std::string& s) {
  if (s.size() != 5) return false;
  int v = std::stoi(s);
  return v >= 10000 && v <= 32000;
}

// Keys the test below marks as used; the registered test stays in place for the process.
std::set<std::string>* gUsed = nullptr;

}  // namespace

TEST(Keys, ShapeOfKeysIdsAndShortNames) {
  static const std::regex key("([0-9]{5})([0-9]{5})([0-9]{5})x");
  static const std::regex id("<Veltrane-2-1([0-9]{5})([0-9]{5})([0-9]{5})-([0-9]{5})([0-9]{5})([0-9]{5})>");
  static const std::regex shortName("([0-9]{5})x");
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    std::string k = modApplication::NewKey();
    std::smatch m;
    ASSERT_EQ(k.size(), 16u) << k;
    ASSERT_TRUE(std::regex_match(k, m, key)) << k;
    for (int g = 1; g <= 3; ++g) ASSERT_TRUE(IsKeyNumber(m[g])) << k;
    seen.insert(k);

    std::string mid = modApplication::NewMessageID();
    ASSERT_EQ(mid.size(), 45u) << mid;
    ASSERT_TRUE(std::regex_match(mid, m, id)) << mid;
    for (int g = 1; g <= 6; ++g) ASSERT_TRUE(IsKeyNumber(m[g])) << mid;

    std::string s = modTools::NewShortName();
    ASSERT_TRUE(std::regex_match(s, m, shortName)) << s;
    ASSERT_TRUE(IsKeyNumber(m[1])) << s;
  }
  // Draws within one clock tick do not repeat each other.
  EXPECT_GT(seen.size(), 1990u);
}

TEST(Keys, MessageIdsGetTheSendersDomain) {
  struct Case {
    const char* address;
    const char* id;
    const char* want;
  } cases[] = {
      {"me@example.org", "<Veltrane-2-1x-y>", "<Veltrane-2-1x-y@example.org>"},
      {"Me <me@Mail.Example.org>", "<a>", "<a@Mail.Example.org>"},
      {"me@example.org", "12345x-67890x", "<12345x-67890x@example.org>"},  // brackets added
      {"me@example.org", "<kept@elsewhere.test>", "<kept@elsewhere.test>"},
      {"", "<a>", "<a@veltrane.invalid>"},                   // no address
      {"me", "<a>", "<a@veltrane.invalid>"},                 // no domain
      {"me@bad domain.org", "<a>", "<a@veltrane.invalid>"},  // nothing an id can hold
      {"me@.org", "<a>", "<a@veltrane.invalid>"},
      {"me@x..org", "<a>", "<a@veltrane.invalid>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(modApplication::WithMessageIDDomain(c.id, modApplication::MessageIDDomain(c.address)), c.want)
        << c.address << " " << c.id;
}

TEST(Keys, NumbersCoverTheWholeRange) {
  int lo = 99999, hi = 0;
  for (int i = 0; i < 200000; ++i) {
    int v = vt::RandomKeyNumber();
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_EQ(lo, 10000);
  EXPECT_EQ(hi, 32000);
}

TEST(Keys, KeyInUseIsNeverReturned) {
  std::set<std::string> used;
  gUsed = &used;
  vt::RegisterKeyInUseTest([](const std::string& k) { return gUsed && gUsed->count(k) != 0; });
  // The candidates that a fixed seed gives are known; mark the first three as in use
  // (a folder key, a letter file, a mail file in the store: all reach NewKey the same way).
  vt::SeedKeyGenerator(1234);
  std::string first = modApplication::NewKey();
  std::string second = modApplication::NewKey();
  std::string third = modApplication::NewKey();
  used = {first, second};
  vt::SeedKeyGenerator(1234);
  EXPECT_EQ(modApplication::NewKey(), third);
  used.insert(third);
  vt::SeedKeyGenerator(1234);
  std::string fourth = modApplication::NewKey();
  EXPECT_EQ(used.count(fourth), 0u);
  gUsed = nullptr;
}
