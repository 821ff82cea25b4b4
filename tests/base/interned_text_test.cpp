#include "base/interned_text.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using vt::InternedText;

// Texts made at run time, so that equal values never share a literal's storage.
std::string Built(std::string_view a, std::string_view b) { return std::string(a) + std::string(b); }

TEST(InternedText, EqualTextsShareOneCopyAndCompareLikeTheirTexts) {
  const std::string key = Built("123451234512345", "x");
  const std::string_view keyView = key;
  struct Case {
    const char* name;
    InternedText value;
  };
  // The same text through every way in.
  const Case same[] = {
      {"literal", "123451234512345x"},
      {"std::string", key},
      {"string_view", keyView},
      {"copy of an interned value", InternedText(key)},
  };
  for (const auto& c : same) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(&c.value.str(), &same[0].value.str()) << "one text, one copy";
    EXPECT_EQ(c.value, same[0].value);
    EXPECT_EQ(c.value, key);
    EXPECT_EQ(c.value, keyView);
    EXPECT_EQ(c.value, "123451234512345x");
    EXPECT_EQ(key, c.value) << "either side";
    EXPECT_NE(c.value, "123451234512345");
    EXPECT_NE(c.value, std::string("223451234512345x"));
    EXPECT_EQ(c.value.size(), 16u);
    EXPECT_STREQ(c.value.c_str(), "123451234512345x");
  }

  const InternedText none, fromEmpty = std::string(), fromNull = static_cast<const char*>(nullptr);
  for (const InternedText& e : {none, fromEmpty, fromNull, InternedText("")}) {
    EXPECT_TRUE(e.empty());
    EXPECT_EQ(e, "");
    EXPECT_EQ(e, none);
    EXPECT_EQ(e.size(), 0u);
    EXPECT_NE(e, same[0].value);
  }
}

TEST(InternedText, ReadsAssignsAndOrdersLikeAString) {
  InternedText folder;
  folder = Built("folder", "-a");
  EXPECT_EQ(folder, "folder-a");
  folder = std::string_view("folder-b");
  EXPECT_EQ(folder, "folder-b");
  folder = "folder-a";
  EXPECT_EQ(folder, Built("folder", "-a"));
  InternedText account = folder;
  folder = "folder-c";
  EXPECT_EQ(account, "folder-a") << "a copy keeps its own value";

  const std::string& asString = account;
  const std::string_view asView = account;
  std::string copy = account;
  copy += "!";
  EXPECT_EQ(asString, "folder-a");
  EXPECT_EQ(asView, "folder-a");
  EXPECT_EQ(copy, "folder-a!");
  EXPECT_EQ(account.str() + "/x", "folder-a/x");
  std::ostringstream printed;
  printed << account;
  EXPECT_EQ(printed.str(), "folder-a");

  // Ordered by text, not by where the copies happen to live.
  const InternedText b = "b", a = "a", c = "c";
  EXPECT_LT(a, b);
  EXPECT_GT(c, b);
  EXPECT_LT(a, std::string("b"));
  EXPECT_GT(std::string_view("c"), b);
  const std::set<InternedText> sorted{c, a, b, "a"};
  EXPECT_EQ(std::vector<InternedText>(sorted.begin(), sorted.end()), (std::vector<InternedText>{"a", "b", "c"}));

  std::unordered_map<InternedText, int> counts;
  for (const char* k : {"m1", "m2", "m1", "m1"}) ++counts[InternedText(Built(k, ""))];
  EXPECT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[InternedText("m1")], 3);
  std::map<InternedText, int> ordered{{"z", 1}, {"y", 2}};
  EXPECT_EQ(ordered.begin()->first, "y");
}

TEST(InternedText, ManyThreadsInterningTheSameTextsGetOneCopyEach) {
  constexpr int kThreads = 8;
  constexpr int kNames = 200;
  std::vector<std::vector<const std::string*>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &seen] {
      // Each thread walks the names in its own order, so that they race on the first copy.
      for (int i = 0; i < kNames; ++i) {
        const int n = (i * (2 * t + 1)) % kNames;
        seen[t].push_back(&InternedText(Built("threaded-", std::to_string(n))).str());
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kNames; ++i) {
      const int n = (i * (2 * t + 1)) % kNames;
      const std::string* expected = &InternedText("threaded-" + std::to_string(n)).str();
      ASSERT_EQ(seen[t][i], expected) << "thread " << t << ", name " << n;
      ASSERT_EQ(*seen[t][i], "threaded-" + std::to_string(n));
    }
  }
}

}  // namespace
