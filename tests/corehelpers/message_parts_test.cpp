/*
 * Checks how a received mail is taken apart: choosing the address a reply goes to, stating an
 * attachment's size, saving inline pictures to disk and turning attached messages into .eml
 * attachments. Raw MIME text is parsed into a message, which then goes to the mail functions.
 * Tests that touch the disk use a fixture that points the global data path at a temporary folder.
 * Pictures land in its Attachments folder, and the HTML that comes back refers to them by path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/file_system.h"
#include "base/globals.h"
#include "core/attachments.h"
#include "core/headers.h"
#include "platform/mail/mail_message.h"
#include "records/store_file.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

vt::MailMessage Parse(const std::string& mime) {
  // A mail that does not parse fails the expectation but does not stop the test: the caller goes
  // on with an empty message, so later checks may fail as a result.
  auto m = vt::MailMessage::FromMime(mime);
  EXPECT_TRUE(m.has_value());
  return m ? *m : vt::MailMessage();
}

// A related message: the HTML is given, the two pictures are "p1" (named name1) and "p2".
vt::MailMessage Related(const std::string& html, const std::string& name1) {
  // Both strings are pasted in unescaped: name1 must hold no double quote and html no line
  // starting with "--B", or the parts would be split elsewhere.
  return Parse(
      "From: a@x.org\r\nTo: b@y.org\r\nSubject: pics\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/related; boundary=\"B\"\r\n\r\n"
      "--B\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
      html +
      "\r\n"
      "--B\r\nContent-Type: image/png; name=\"" +
      name1 +
      "\"\r\nContent-ID: <p1>\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\nUE5HREFUQQ==\r\n"
      "--B\r\nContent-Type: image/gif; name=\"two.gif\"\r\nContent-ID: <p2>\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\nR0lGREFUQQ==\r\n"
      "--B--\r\n");
}

class MessageParts : public ::testing::Test {
 protected:
  void SetUp() override {
    vt::ResetGlobals();
    // The trailing slash matters, since folder names are appended to this path as plain text.
    gDataPath = dir.path() + "/data/";
    fs::create_directories(gDataPath + "Attachments");
    fs::create_directories(gDataPath + "Temp");
  }
  void TearDown() override { vt::ResetGlobals(); }
  std::size_t FilesIn(const std::string& folder) {
    std::size_t n = 0;
    // Folders are walked but not counted. A missing folder throws, so a result of 0 means that it
    // exists and holds no regular file.
    for (auto& e : fs::recursive_directory_iterator(folder)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
  vt::test::TempDir dir;
};

}  // namespace

// Reply-To wins over List-Post, and List-Post over From. X-Apparently-To alone does not make a
// list, so From is the answer; once List-Help is there too, it gives the address. A list is
// reported as -1, not 1.
TEST(ReplyAddress, ListsAndReplyTo) {
  vt::MailMessage m = Parse(
      "From: Ann <ann@x.org>\r\nReply-To: Me <me@x.org>\r\nList-Post: <mailto:list@l.org>\r\nSubject: s\r\n\r\nb\r\n");
  EXPECT_EQ(modMail::GetReplyAddress(m), "me@x.org");
  EXPECT_EQ(modMail::IsMailingList(m), -1);

  m = Parse("From: Ann <ann@x.org>\r\nList-Post: <mailto:list@l.org>\r\nSubject: s\r\n\r\nb\r\n");
  EXPECT_EQ(modMail::GetReplyAddress(m), "list@l.org");

  m = Parse("From: Ann <ann@x.org>\r\nX-Apparently-To: app@l.org\r\nSubject: s\r\n\r\nb\r\n");
  EXPECT_EQ(modMail::IsMailingList(m), 0);
  EXPECT_EQ(modMail::GetReplyAddress(m), "ann@x.org");

  m = Parse("From: Ann <ann@x.org>\r\nX-Apparently-To: app@l.org\r\nList-Help: <mailto:h@l.org>\r\n\r\nb\r\n");
  EXPECT_EQ(modMail::GetReplyAddress(m), "app@l.org");
}

TEST_F(MessageParts, AttachmentSize) {
  vt::MailMessage m;
  m.AddAttachment("a.bin", std::string(1234, 'x'));
  EXPECT_EQ(modMail::GetAttachmentSize(m, 0), "1,234");
  // Indexes start at 0, so with one attachment both 1 and -1 are out of range and give an empty
  // text.
  EXPECT_EQ(modMail::GetAttachmentSize(m, 1), "");
  EXPECT_EQ(modMail::GetAttachmentSize(m, -1), "");
}

TEST_F(MessageParts, InlinePicturesSavedAndReferencesRewritten) {
  // Both references name the same picture in different letter case, so one file must serve both.
  // The upper-case extension shows that the saved name gets a lower-case one.
  vt::MailMessage m = Related("<img src=\"cid:p1\"><img src=\"CID:P1\">", "one.PNG");
  vt::clsFiles pictures;
  std::string html = modMail::SaveInlinePictures(pictures, m);
  ASSERT_EQ(pictures.count(), 1);  // p2 is not referenced: not saved
  // Item counts from 1, unlike the attachment indexes. The count is asserted first because the
  // result is dereferenced at once.
  const auto& f = *pictures.Item(1);
  EXPECT_EQ(f.filePath.rfind(gDataPath + "Attachments/Content", 0), 0u);
  EXPECT_EQ(f.filePath.substr(f.filePath.size() - 4), ".png");
  EXPECT_EQ(f.filename, fs::path(f.filePath).filename().string());
  EXPECT_EQ(html, "<img src=\"" + f.filePath + "\"><img src=\"" + f.filePath + "\">");
  std::string bytes;
  ASSERT_TRUE(modTools::ReadAllBytes(f.filePath, bytes));
  EXPECT_EQ(bytes, "PNGDATA");
  EXPECT_EQ(fs::status(f.filePath).permissions() & fs::perms::owner_exec, fs::perms::none);

  // A reference without a quote before it gets the path between quotes.
  vt::clsFiles more;
  std::string bare = modMail::SaveInlinePictures(more, Related("<img src=cid:p1>", "one.png"));
  ASSERT_EQ(more.count(), 1);
  EXPECT_EQ(bare, "<img src=\"" + more.Item(1)->filePath + "\">");
}

TEST_F(MessageParts, InlinePictureNamesNeverLeaveTheDataFolder) {
  vt::clsFiles pictures;
  // From data/Attachments two steps up lead to the temporary folder itself, so a name used as
  // given would put x.png beside data. The checks look there and one level up, then count the
  // files in the whole tree to catch a stray copy elsewhere in it.
  std::string html = modMail::SaveInlinePictures(pictures, Related("<img src=\"cid:p1\">", "../../x.png"));
  ASSERT_EQ(pictures.count(), 1);
  EXPECT_EQ(fs::path(pictures.Item(1)->filePath).parent_path(), fs::path(gDataPath + "Attachments"));
  EXPECT_FALSE(fs::exists(dir.path() + "/x.png"));
  EXPECT_FALSE(fs::exists(gDataPath + "x.png"));
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST_F(MessageParts, InlinePictureIdsMatchWhole) {
  // "cid:p1" must not rewrite the start of "cid:p10"; an empty id rewrites nothing.
  vt::clsFiles pictures;
  std::string html = modMail::SaveInlinePictures(pictures, Related("<img src=\"cid:p10\">", "one.png"));
  EXPECT_EQ(pictures.count(), 0);
  EXPECT_EQ(html, "<img src=\"cid:p10\">");
}

TEST_F(MessageParts, InlinePicturesFailedWriteGivesTheBodyBack) {
  // With the folder gone the picture cannot be written. The cid reference must then survive, and
  // the list must not name a file that was never made.
  fs::remove_all(gDataPath + "Attachments");
  vt::clsFiles pictures;
  vt::MailMessage m = Related("<img src=\"cid:p1\">", "one.png");
  EXPECT_EQ(modMail::SaveInlinePictures(pictures, m), m.HtmlBodyText());
  EXPECT_EQ(pictures.count(), 0);
}

TEST_F(MessageParts, AttachedMessagesBecomeEmlAttachments) {
  vt::MailMessage m = Parse(
      "From: a@x.org\r\nSubject: outer\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
      "--B\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n"
      "--B\r\nContent-Type: message/rfc822\r\n\r\nFrom: c@z.org\r\nSubject: inner\r\n\r\ninner body\r\n"
      "--B--\r\n");
  ASSERT_EQ(m.AttachedMessageCount(), 1);
  // The count before the call is also the index of the new attachment, as indexes start at 0.
  int32_t before = m.AttachmentCount();
  modMail::SaveAttachedMessages(m);
  ASSERT_EQ(m.AttachmentCount(), before + 1);
  std::string name = m.AttachmentNameAt(before);
  EXPECT_EQ(name.rfind("Message", 0), 0u);
  EXPECT_EQ(name.substr(name.size() - 4), ".eml");
  // Parsing the attachment again shows that it holds a whole message with its own headers, not
  // just the body text.
  auto inner = vt::MailMessage::FromMime(m.AttachmentDataAt(before));
  ASSERT_TRUE(inner.has_value());
  EXPECT_EQ(inner->SubjectText(), "inner");
  EXPECT_EQ(m.AttachedMessageCount(), 1);  // the attached message stays as well
  EXPECT_EQ(FilesIn(gDataPath + "Temp"), 0u);
}
