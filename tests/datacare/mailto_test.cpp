// mailto links and message-file arguments as the desktop hands them to the client.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "core/handover.h"
#include "core/mailto.h"
#include "core/startup.h"
#include "tests/support/counted_pipe.h"
#include "tests/support/temp_dir.h"

namespace vt::test {
namespace {

// The link is cut at "?", "&" and "=" before the escapes are decoded. Decoded first, "Q%26A%3F%3D"
// would become "Q&A?=" and the subject would end at "Q". The scheme and the field names match in
// either case.
TEST(Mailto, FieldsAreSplitThenDecoded) {
  struct Case {
    const char* link;
    const char* address;
    const char* subject;
    const char* body;
  };
  // The byte E9 alone is not valid UTF-8, so it is read as Windows-1252 and becomes C3 A9. In the
  // "Gr..." row the literal is split before "e" because a hex escape takes every hex digit that
  // follows it, and "\x9Fe" would be read as one number.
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

// A mailto link is passed on as it came, escapes included, while a file URL is turned into a plain
// path: "a%20message.eml" becomes "a message.eml". "localhost" counts as this computer; any other
// host is refused. More than one argument is refused even if each would do alone.
TEST(Mailto, ArgumentsBecomeHandOversOnlyWhenUsable) {
  TempDir dir;
  const std::string eml = dir.path() + "/a message.eml", pipe = dir.path() + "/pipe.eml";
  ASSERT_TRUE(modTools::AtomicWriteFile(eml, "Subject: x\r\n\r\nx\r\n"));
  // Opening a pipe for reading can wait for a writer, so the argument must be refused by its file
  // type.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    HandOverKind kind;
    std::string text, error;  // error: a part of the reason
  } cases[] = {
      {{}, HandOverKind::ShowWindow, "", ""},
      {{"mailto:a@b.c?subject=Hi"}, HandOverKind::Mailto, "mailto:a@b.c?subject=Hi", ""},
      {{"MAILTO:a@b.c"}, HandOverKind::Mailto, "MAILTO:a@b.c", ""},
      {{eml}, HandOverKind::MessageFile, eml, ""},
      {{"file://" + dir.path() + "/a%20message.eml"}, HandOverKind::MessageFile, eml, ""},
      {{"file://localhost" + eml}, HandOverKind::MessageFile, eml, ""},
      {{dir.path() + "/missing.eml"}, HandOverKind::None, "", "missing.eml: no such file"},
      {{"relative.eml"}, HandOverKind::None, "", "relative.eml: not an absolute path"},
      {{"file://host" + eml}, HandOverKind::None, "", "not an absolute path"},
      {{dir.path()}, HandOverKind::None, "", "a folder, not a message file"},
      {{pipe}, HandOverKind::None, "", "not a regular file"},
      {{"mailto:a@b.c", eml}, HandOverKind::None, "", "not 2 arguments"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    const HandOver h = HandOverFromArguments(c.args);
    EXPECT_EQ(h.kind, c.kind);
    EXPECT_EQ(h.text, c.text);
    // Handled apart because find("") matches in any string; an unexpected error would otherwise
    // pass unnoticed.
    if (c.error.empty())
      EXPECT_EQ(h.error, "");
    else
      EXPECT_NE(h.error.find(c.error), std::string::npos) << h.error;
  }
}

// Here the data folder is the temporary folder itself, so message files and planted targets lie
// beside Temp.
class HandOverQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    gDataPath = dir.path() + "/";
    std::filesystem::create_directories(gDataPath + "Temp/Unzip");
  }
  void TearDown() override { ResetGlobals(); }
  // The names come in whatever order the file system gives, not in queue order, so use this to see
  // whether the queue is empty or to read a single name.
  std::vector<std::string> Queued() const {
    std::vector<std::string> names;
    // With an error code, a queue folder that does not exist gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(gDataPath + kHandOverQueue, ec))
      names.push_back(e.path().filename().string());
    return names;
  }
  TempDir dir;
};

// Every start hands over in its own file; the single files of another launcher come first,
// then the queue oldest first. The emptying of Temp at start-up keeps the queue.
TEST_F(HandOverQueue, EveryHandOverIsKeptAndTakenInTheOrderItCame) {
  const std::string eml = dir.path() + "/m.eml";
  ASSERT_TRUE(modTools::AtomicWriteFile(eml, "Subject: x\r\n\r\nx\r\n"));
  ASSERT_TRUE(QueueHandOver(HandOverFromArguments({"mailto:first@b.c"})));
  ASSERT_TRUE(QueueHandOver(HandOverFromArguments({eml})));
  ASSERT_TRUE(QueueHandOver(HandOverFromArguments({})));
  ASSERT_TRUE(QueueHandOver(HandOverFromArguments({"mailto:last@b.c"})));
  // Runs between queueing and taking, as at a start: the four waiting entries must survive it.
  EmptyTemp();
  // The spaces are there to be trimmed; the link is expected without them.
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + kMailtoHandOver, " mailto:single@b.c "));
  // The quotes stay in the text that is taken; HandedOverEmlPath removes them, as the last check
  // shows.
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + kEmlHandOver, "\"" + eml + "\""));
  std::string why;
  // An empty hand-over must be refused with a reason, and it adds nothing to the list taken below.
  EXPECT_FALSE(QueueHandOver(HandOver{}, &why));
  EXPECT_EQ(why, "nothing to hand over");

  std::vector<std::pair<HandOverKind, std::string>> taken;
  // Takes until nothing is left. The message file comes before the mailto file although it was
  // written second, so the order of the two single files is fixed, not by age.
  for (HandOver h; TakeHandOver(h);) taken.emplace_back(h.kind, h.text);
  const std::vector<std::pair<HandOverKind, std::string>> expected = {
      {HandOverKind::MessageFile, "\"" + eml + "\""},
      {HandOverKind::Mailto, "mailto:single@b.c"},
      {HandOverKind::Mailto, "mailto:first@b.c"},
      {HandOverKind::MessageFile, eml},
      {HandOverKind::ShowWindow, ""},
      {HandOverKind::Mailto, "mailto:last@b.c"},
  };
  EXPECT_EQ(taken, expected);
  EXPECT_TRUE(Queued().empty());
  EXPECT_FALSE(std::filesystem::exists(gDataPath + kMailtoHandOver));
  EXPECT_EQ(HandedOverEmlPath(taken[0].second), eml);
}

// Files put in the way (a link, a pipe, another user's file, one too large) are deleted
// unread; taking them never waits and never reads what a link points to.
TEST_F(HandOverQueue, PlantedFilesAreDeletedUnread) {
  CountedPipe pipe(dir.path() + "/pipe");
  ASSERT_TRUE(pipe.Ok());
  const std::string target = dir.path() + "/target";
  ASSERT_TRUE(modTools::AtomicWriteFile(target, "mailto:led@b.c"));
  // Queues a real hand-over just to learn a file name that the queue accepts. A planted file with
  // a made-up name might be passed over and would prove nothing.
  ASSERT_TRUE(QueueHandOver(HandOverFromArguments({"mailto:queued@b.c"})));
  const std::string queued = gDataPath + kHandOverQueue + Queued().at(0);  // a name the queue takes
  HandOver first;
  // Taking it frees that name for the planted files.
  ASSERT_TRUE(TakeHandOver(first));
  struct Case {
    const char* what;
    std::function<void(const std::string& at)> plant;
  } cases[] = {
      {"link to a pipe", [&](const std::string& at) { std::filesystem::create_symlink(pipe.path(), at); }},
      {"pipe", [&](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"link to a file", [&](const std::string& at) { std::filesystem::create_symlink(target, at); }},
      {"another user's file",
       [&](const std::string& at) {
         ASSERT_TRUE(modTools::AtomicWriteFile(at, "mailto:other@b.c"));
         // Giving a file to another user needs root rights, so this case can pass only when the
         // tests run with them.
         ASSERT_EQ(::chown(at.c_str(), ::geteuid() + 1, ::getegid()), 0);
       }},
      {"too large",
       [&](const std::string& at) { ASSERT_TRUE(modTools::AtomicWriteFile(at, std::string(300 * 1024, 'x'))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each obstacle is tried in all three places that hand-overs are read from.
    for (const std::string& at : {gDataPath + kMailtoHandOver, gDataPath + kEmlHandOver, queued}) {
      c.plant(at);
      HandOver h;
      EXPECT_FALSE(TakeHandOver(h)) << at << ": " << h.text;
      // symlink_status looks at the link itself, so a link left behind is noticed even if its
      // target is gone.
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(at))) << at;
    }
  }
  // Counted over all cases: neither the link to the pipe nor anything else led to opening it.
  EXPECT_EQ(pipe.Opened(), 0);
  // Deleting a planted link must remove the link and leave the file it points to.
  EXPECT_TRUE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace vt::test
