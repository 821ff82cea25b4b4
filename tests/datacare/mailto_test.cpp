// mailto links and message-file arguments as the desktop hands them to the client.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "core/handover.h"
#include "core/mailto.h"
#include "tests/support/temp_dir.h"

namespace vt::test {
namespace {

TEST(Mailto, FieldsAreSplitThenDecoded) {
  struct Case {
    const char* link;
    const char* address;
    const char* subject;
    const char* body;
  };
  const Case cases[] = {
      {"mailto:a@b.c?subject=Hello%20there&body=Hi", "a@b.c", "Hello there", "Hi"},
      {"MAILTO:a@b.c?SUBJECT=Hello&Body=Hi there", "a@b.c", "Hello", "Hi there"},
      {"mailto:a@b.c", "a@b.c", "", ""},
      {"mailto:?subject=No%20address", "", "No address", ""},
      // An escaped "&", "?" or "=" stays in its field; "+" stays "+"; a bad escape stays.
      {"mailto:a@b.c?subject=Q%26A%3F%3D&body=1+1%zz", "a@b.c", "Q&A?=", "1+1%zz"},
      // Escaped recipients, UTF-8 text, and Windows-1252 bytes.
      {"mailto:J%C3%BCrgen%20%3Cj@b.c%3E?subject=Gr%C3%BC%C3%9Fe", "J\xC3\xBCrgen <j@b.c>",
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       ""},
      {"mailto:a@b.c?subject=caf%E9", "a@b.c", "caf\xC3\xA9", ""},
      // Line breaks cannot add header lines; the body keeps them as CR LF.
      {"mailto:a@b.c%0D%0ABcc:x@y.z?subject=Hi%0D%0ABcc:%20x@y.z&body=one%0Atwo%0D%0Athree", "a@b.cBcc:x@y.z",
       "HiBcc: x@y.z", "one\r\ntwo\r\nthree"},
      // The first field of a name counts; other fields are not read.
      {"mailto:a@b.c?cc=d@e.f&subject=first&subject=second", "a@b.c", "first", ""},
  };
  for (const Case& c : cases) {
    const MailtoLink l = ParseMailto(c.link);
    EXPECT_EQ(l.address, c.address) << c.link;
    EXPECT_EQ(l.subject, c.subject) << c.link;
    EXPECT_EQ(l.body, c.body) << c.link;
  }
}

TEST(Mailto, ArgumentsBecomeHandOverFilesOnlyWhenUsable) {
  TempDir dir;
  gDataPath = dir.path() + "/";
  std::filesystem::create_directories(gDataPath + "Temp");
  const std::string eml = dir.path() + "/a message.eml";
  ASSERT_TRUE(modTools::AtomicWriteFile(eml, "Subject: x\r\n\r\nx\r\n"));

  HandOver h = HandOverFromArgument("mailto:a@b.c?subject=Hi");
  EXPECT_EQ(h.file, kMailtoHandOver);
  EXPECT_EQ(h.text, "mailto:a@b.c?subject=Hi");
  h = HandOverFromArgument(eml);
  EXPECT_EQ(h.file, kEmlHandOver);
  EXPECT_EQ(h.text, eml);
  h = HandOverFromArgument("file://" + dir.path() + "/a%20message.eml");
  EXPECT_EQ(h.text, eml);
  for (const std::string& bad : {dir.path() + "/missing.eml", std::string("relative.eml"), dir.path()}) {
    h = HandOverFromArgument(bad);
    EXPECT_TRUE(h.file.empty()) << bad;
    EXPECT_FALSE(h.error.empty()) << bad;
    EXPECT_FALSE(WriteHandOver(h));
  }

  // Written whole; a file the client has not taken yet is not replaced.
  h = HandOverFromArgument("mailto:first@b.c");
  ASSERT_TRUE(WriteHandOver(h));
  EXPECT_FALSE(WriteHandOver(HandOverFromArgument("mailto:second@b.c"), 100));
  EXPECT_EQ(modTools::ReadFile(gDataPath + kMailtoHandOver), "mailto:first@b.c");
  ResetGlobals();
}

}  // namespace
}  // namespace vt::test
