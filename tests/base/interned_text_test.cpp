/*
 * Checks that equal texts interned by different routes end up as one stored copy, that such a
 * value still reads, compares, orders and hashes as its text, and that tallied record fields count
 * only the edits that change them. Sharing is checked through the addresses str() gives, first in
 * one thread and then across eight. The tally test takes one mail and one letter through a table
 * of edits and compares how far three running counters move at each step with the numbers in the
 * table.
 */
#include "base/interned_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/tallied.h"
#include "records/letter.h"
#include "records/mail.h"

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
    // Addresses are compared because equal contents would also pass if each value held a copy of
    // its own.
    EXPECT_EQ(&c.value.str(), &same[0].value.str()) << "one text, one copy";
    EXPECT_EQ(c.value, same[0].value);
    EXPECT_EQ(c.value, key);
    EXPECT_EQ(c.value, keyView);
    EXPECT_EQ(c.value, "123451234512345x");
    EXPECT_EQ(key, c.value) << "either side";
    // The first text is the key without its last character, the second differs from it only in the
    // first one: a comparison of the common prefix alone, or of the length alone, would fail on
    // one of them.
    EXPECT_NE(c.value, "123451234512345");
    EXPECT_NE(c.value, std::string("223451234512345x"));
    EXPECT_EQ(c.value.size(), 16u);
    EXPECT_STREQ(c.value.c_str(), "123451234512345x");
  }

  // The cast gives the null a pointer type, so that it goes in as a C string; it must come out as
  // the same empty value as the default one.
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
  // The text is shared between values, so assigning must point folder at another text and not
  // overwrite the one account still uses.
  folder = "folder-c";
  EXPECT_EQ(account, "folder-a") << "a copy keeps its own value";

  // The reference and the view are read further down, so account must keep its value until then.
  // The std::string is a separate copy, and appending to it must leave the shared text alone.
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
  // Four values go in and three come out, since the second "a" equals the first.
  const std::set<InternedText> sorted{c, a, b, "a"};
  EXPECT_EQ(std::vector<InternedText>(sorted.begin(), sorted.end()), (std::vector<InternedText>{"a", "b", "c"}));

  std::unordered_map<InternedText, int> counts;
  // Each key is a newly built string, so the three "m1" meet in one entry only if hash and
  // equality agree for equal texts.
  for (const char* k : {"m1", "m2", "m1", "m1"}) ++counts[InternedText(Built(k, ""))];
  EXPECT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[InternedText("m1")], 3);
  std::map<InternedText, int> ordered{{"z", 1}, {"y", 2}};
  EXPECT_EQ(ordered.begin()->first, "y");
}

TEST(InternedText, ManyThreadsInterningTheSameTextsGetOneCopyEach) {
  constexpr int kThreads = 8;
  constexpr int kNames = 200;
  // Sized before the threads start, and each thread appends only to its own inner list, so no lock
  // is needed.
  std::vector<std::vector<const std::string*>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &seen] {
      // Each thread walks the names in its own order, so that they race on the first copy.
      for (int i = 0; i < kNames; ++i) {
        // The odd steps give each thread another order: thread 0 goes 0, 1, 2, while thread 1 goes
        // 0, 3, 6 and reaches name 1 at i = 67 (201 % 200). Steps 5 and 15 share a factor with
        // 200, so those two threads meet 40 names five times each.
        const int n = (i * (2 * t + 1)) % kNames;
        // The interned value is a temporary and only the address of its text is kept, so the text
        // must stay in place after that value is gone; it is read again after the join.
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

// A tallied field counts each change, whatever form the value comes in, under each of its
// counters, and nothing else: reads, copies and assignments of the value it holds. The
// folder counts' counter moves only for the fields they read; the store's for every stored
// field.
TEST(Tallied, CountsTheEditsThatChangeAValue) {
  // Both records live through all the steps, so each step starts from what the ones before it
  // left, and their order matters. The folder is set here, before a counter is read, and so counts
  // in no step.
  vt::clsMail m;
  vt::clsLetter l;
  m.MailFolder = "F1";
  struct Step {
    const char* what;
    std::function<void()> edit;
    uint64_t tally, mails, letters;
  };
  const Step steps[] = {
      {"read mark set", [&] { m.MailRead = 1; }, 1, 1, 0},
      {"read mark set again", [&] { m.MailRead = 1; }, 0, 0, 0},
      {"flag toggled from an int", [&] { m.MailPriority = m.MailPriority == 1 ? 0 : 1; }, 1, 1, 0},
      {"folder from a std::string", [&] { m.MailFolder = Built("F", "2"); }, 1, 1, 0},
      {"same folder from an interned text", [&] { m.MailFolder = InternedText(Built("F", "2")); }, 0, 0, 0},
      {"same folder from a view", [&] { m.MailFolder = std::string_view("F2"); }, 0, 0, 0},
      {"mailbox from a literal", [&] { m.MailAccount = "A1"; }, 1, 1, 0},
      {"sender", [&] { m.MailFromEmail = Built("a@", "x"); }, 1, 1, 0},
      {"same sender", [&] { m.MailFromEmail = std::string("a@x"); }, 0, 0, 0},
      {"subject", [&] { m.MailSubject = "Hello"; }, 0, 1, 0},
      {"subject made longer", [&] { m.MailSubject += " there"; }, 0, 1, 0},
      {"same subject", [&] { m.MailSubject = std::string_view("Hello there"); }, 0, 0, 0},
      {"date and response", [&] { m.MailDateSent = 40000.5, m.MailResponseType = 1; }, 0, 2, 0},
      {"a packed text, then the same", [&] { m.SetMailTo("b@x"), m.SetMailTo("b@x"); }, 0, 1, 0},
      {"body", [&] { m.SetMailBody("text"); }, 0, 1, 0},
      {"a picture", [&] { m.MailPictures.Add(std::make_shared<vt::clsFile>()); }, 0, 1, 0},
      {"reads",
       [&] {
         EXPECT_TRUE(m.MailRead == 1 && m.MailFolder == "F2" && m.MailAccount.str() == "A1" &&
                     m.MailSubject == "Hello there" && m.MailPictures.count() == 1);
       },
       0, 0, 0},
      {"a copy of the record",
       [&] {
         vt::clsMail copy = m;
         EXPECT_EQ(copy.MailFolder, "F2");
       },
       0, 0, 0},
      {"the record assigned whole, two fields differ (its packed texts and lists count once each)",
       [&] {
         // The copy counts nothing. Two fields change in other and then again in m, which makes
         // the 4 of the tally and 4 of the 6 mail edits; the packed texts and the lists add the
         // other 2.
         vt::clsMail other = m;
         other.MailRead = 0;
         other.MailFolder = "F3";
         m = other;
       },
       4, 6, 0},
      {"letter state from its enum", [&] { l.LetterStatus = vt::kLetterSent; }, 1, 0, 1},
      {"letter folder from the mail's", [&] { l.LetterFolder = m.MailFolder; }, 1, 0, 1},
      {"letter folder the same", [&] { l.LetterFolder = m.MailFolder; }, 0, 0, 0},
      {"template and flag", [&] { l.LetterTemplate = 1, l.LetterPriority = 1; }, 2, 0, 2},
      {"letter text cleared", [&] { l.LetterBodyText = "x", l.LetterBodyText.clear(); }, 0, 0, 2},
      {"a receipt, then its answer",
       [&] {
         // Items are numbered from 1. The status is set on a copy that is not in the list yet, so
         // only Add and Replace count, 2 in all.
         l.LetterReceipts.Add(std::make_shared<vt::clsReceipt>());
         auto answered = std::make_shared<vt::clsReceipt>(*l.LetterReceipts.Item(1));
         answered->ReceiptStatus = 1;
         l.LetterReceipts.Replace(1, answered);
       },
       0, 0, 2},
  };
  for (const Step& s : steps) {
    // The counters are totals that belong to no record, so they are read just before the edit and
    // only the difference is checked.
    const uint64_t tally = vt::TalliedEdits(), mails = vt::EditCount<vt::MailEdits>(),
                   letters = vt::EditCount<vt::LetterEdits>();
    s.edit();
    EXPECT_EQ(vt::TalliedEdits() - tally, s.tally) << s.what;
    EXPECT_EQ(vt::EditCount<vt::MailEdits>() - mails, s.mails) << s.what;
    EXPECT_EQ(vt::EditCount<vt::LetterEdits>() - letters, s.letters) << s.what;
  }
  // Counts alone would pass if an edit were counted but not stored, so the values left by the last
  // steps are read back.
  EXPECT_EQ(l.LetterStatus, vt::kLetterSent);
  EXPECT_EQ(m.MailFolder, "F3");
  EXPECT_EQ(l.LetterReceipts.Item(1)->ReceiptStatus, 1);
}

}  // namespace
