// The e-mail object's own rules: header fields, failures of the XML files, zips, web archive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"
#include "platform/mail/mailman.h"
#include "platform/zip/zip_archive.h"
#include "tests/support/temp_dir.h"

namespace vt {
namespace {

// One message is carried through the first half, so each count rests on the calls before it: three
// fields are parsed, the two X-Mailer fields become one, and a third field is added and taken away
// again.
TEST(MailObject, SetHeaderFieldReplacesAddsAndRemoves) {
  auto m = MailMessage::FromMime("X-Mailer: old\r\nSubject: s\r\nx-mailer: second\r\n\r\nbody");
  ASSERT_TRUE(m.has_value());
  // The name is matched without regard to case. The first X-Mailer takes the new value and the
  // later one is dropped, which brings three fields down to two.
  m->SetHeaderField("X-MAILER", "Veltrane 2.1.0");
  EXPECT_EQ(m->HeaderValue("x-mailer"), "Veltrane 2.1.0");
  EXPECT_EQ(m->HeaderCount(), 2);  // the second field of that name is gone
  m->SetHeaderField("CKX-MySendZipped", "1");
  // Index 2 is the last of three, so a field whose name is new goes after the existing ones.
  EXPECT_EQ(m->HeaderNameAt(2), "CKX-MySendZipped");
  m->SetHeaderField("ckx-mysendzipped", "");
  // An absent field also reads as an empty string, so only the count on the next line tells
  // removal from a field kept with no value.
  EXPECT_EQ(m->HeaderValue("CKX-MySendZipped"), "");
  EXPECT_EQ(m->HeaderCount(), 2);
  // No field can be smuggled in through a value.
  m->SetHeaderField("X-Note", "a\r\nBcc: victim@example.org");
  EXPECT_EQ(m->BccCount(), 0);
  // The search includes the line break before the name: the text "Bcc:" may stay inside the value
  // of X-Note, but it must not start a line of its own.
  EXPECT_EQ(m->ToMime().find("\r\nBcc:"), std::string::npos);
  // Nor through a message file written by someone else.
  auto crafted = MailMessage::FromXml(
      "<email><header><field><name>X-A</name><value>v&#13;\nBcc: victim@example.org</value></field>"
      "<field><name>Bad Name:</name><value>x</value></field></header></email>");
  // The crafted value writes its CR as a character reference because an XML parser turns a literal
  // CR LF into a lone LF. This way both characters reach the message.
  ASSERT_TRUE(crafted.has_value());
  EXPECT_EQ(crafted->ToMime().find("\r\nBcc:"), std::string::npos);
  // A space and a colon cannot stand in a field name, so this field must not reach the MIME text
  // at all.
  EXPECT_EQ(crafted->ToMime().find("Bad Name"), std::string::npos);
  // Non-ASCII values come back as they were set.
  m->SetHeaderField("CKX-MySignedBy", "Jörg Çelik <j@example.org>");
  EXPECT_EQ(m->HeaderValue("CKX-MySignedBy"), "Jörg Çelik <j@example.org>");
  // The raw value is the encoded-word form, which begins with "=?"; HeaderValue above gives the
  // decoded text.
  EXPECT_EQ(m->RawHeaderValue("CKX-MySignedBy").substr(0, 2), "=?");
  // Sender fields, each settable.
  m->SetFromLine("Acc Name <acc@example.org>");
  // Only the address part changes; the name set by SetFromLine has to survive, and the reverse
  // holds for SetFromDisplayName below.
  m->SetFromEmailAddress("other@example.org");
  EXPECT_EQ(m->FromDisplayName(), "Acc Name");
  EXPECT_EQ(m->FromEmailAddress(), "other@example.org");
  m->SetFromDisplayName("MAILER-DAEMON");
  EXPECT_EQ(m->FromLine(), "MAILER-DAEMON <other@example.org>");
  // Name first, address second, as the send results are made.
  MailMessage n;
  // With no address yet, the name must be held by itself and not be taken for an address.
  n.SetFromDisplayName("MAILER-DAEMON");
  EXPECT_EQ(n.FromEmailAddress(), "");
  n.SetFromEmailAddress("box@example.org");
  EXPECT_EQ(n.FromDisplayName(), "MAILER-DAEMON");
  EXPECT_EQ(n.FromLine(), "MAILER-DAEMON <box@example.org>");
}

TEST(MailObject, BrokenFilesGiveNothingAndSayWhy) {
  test::TempDir dir;
  // Half of a valid message's text lacks the end tag of its root, which makes the truncated row.
  const std::string good = MailMessage().ToXml();
  struct Bad {
    const char* label;
    std::string content;
    const char* reason;  // part of LastErrorReport
  };
  // The reasons differ by how far reading gets: "other root" is well-formed XML and fails on its
  // element name, while "bad base64" has the right root and fails on its data, as "@" is outside
  // the base64 alphabet.
  const std::vector<Bad> table = {
      {"truncated", good.substr(0, good.size() / 2), "XML"},
      {"not xml", "From: a@b\r\n\r\nhello", "XML"},
      {"other root", "<?xml version=\"1.0\"?><contacts/>", "root <contacts>"},
      {"bad base64", "<email><attachments><part><name>a</name><data>@@@@</data></part></attachments></email>",
       "base64"},
      {"empty", "", "XML"},
  };
  // One object serves all rows, so each failure has to put its own reason into the report.
  MailMan2 man;
  for (const Bad& b : table) {
    SCOPED_TRACE(b.label);
    std::string path = dir.path() + "/bad.xml";
    ASSERT_TRUE(modTools::AtomicWriteFile(path, b.content));
    EXPECT_FALSE(man.LoadBundleFile(path).has_value());
    EXPECT_NE(man.LastErrorReport().find(b.reason), std::string::npos) << man.LastErrorReport();
    MailMessage m;
    m.SetSubjectText("kept");
    // ReadXmlFile answers 0 for failure. The message is new in each round, so its report cannot
    // come from an earlier row.
    EXPECT_EQ(m.ReadXmlFile(path), 0);
    EXPECT_EQ(m.SubjectText(), "kept");  // a failed read leaves the object as it was
    EXPECT_NE(m.LastErrorReport().find(b.reason), std::string::npos);
  }
  EXPECT_FALSE(man.LoadBundleFile(dir.path() + "/missing.xml").has_value());
  EXPECT_NE(man.LastErrorReport().find("not found"), std::string::npos);
  EXPECT_FALSE(man.LoadEmlFile(dir.path() + "/missing.eml").has_value());
  EXPECT_FALSE(man.LastErrorReport().empty());
}

// The bundle read message by message gives what the whole file read at once gives, whatever
// the file holds between and inside its messages; a file the whole read refuses ends
// damaged, after no more than the messages before the damage; a large message and a large
// file written message by message come back the same.
TEST(MailObject, ABundleReadMessageByMessageAgreesWithTheWholeRead) {
  test::TempDir dir;
  MailMessage a, b, big;
  // Subject and body hold markup characters and text that looks like message tags. They must be
  // escaped when written, or a reader looking for tags would split the message here.
  a.SetSubjectText("first > <second>");
  a.SetBodyText("body with </email> & <email> in it\r\n");
  b.SetSubjectText("second");
  // The length is given because a NUL would end a C string: two control bytes and the seven
  // characters of "<email>" make 9.
  b.AddAttachment("x.bin", std::string("\0\1<email>", 9));
  // A message inside a message: b still counts as one in the totals below.
  b.AddAttachedMessage(a);
  big.SetSubjectText("big");
  std::string text;
  while (text.size() < (5u << 20)) text += "A line of a large message, 'quoted' \"twice\" > < &.\r\n";
  big.SetBodyText(text);
  big.AddAttachment("big.bin", text);
  // Cuts off what ToXml writes before the root element, since an XML declaration may stand only at
  // the start of a document and these entries are joined inside a bundle. The text must contain
  // "<email", or substr throws.
  auto entry = [](const MailMessage& m) {
    std::string x = m.ToXml();
    return x.substr(x.find("<email"));
  };
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  struct Case {
    const char* label;
    std::string content;
    std::size_t before;  // messages read before the end (or the damage)
    bool damaged;
  };
  // In the third row the count is 3: a, b and the empty email element directly under the bundle.
  // The ones in the comment, the instruction, the CDATA section and the other element do not
  // count. In "cut in a tag" the quote is never closed, so the ">" belongs to the attribute value
  // and ends no tag.
  const std::vector<Case> table = {
      {"bundle", MailBundle::FromXml("<bundle/>")->ToXml(), 0, false},
      {"message file", a.ToXml(), 1, false},
      {"comments, instructions, CDATA, other elements",
       head +
           "<!-- <email> --><!DOCTYPE bundle [<!ENTITY x \"y\">]><bundle version=\"1\" note='a > b'>\n<?pi <email>?>" +
           entry(a) + "<other><email/></other><![CDATA[<email>]]>" + entry(b) + "<email/></bundle><!-- end -->",
       3, false},
      {"large messages", head + "<bundle>" + entry(big) + entry(a) + entry(big) + "</bundle>", 3, false},
      {"cut in the second message", head + "<bundle>" + entry(a) + entry(b).substr(0, 100), 1, true},
      {"cut in a tag", head + "<bundle>" + entry(a) + "<email attr=\"1>", 1, true},
      {"an end tag too many", head + "<bundle>" + entry(a) + "</messages>" + entry(b) + "</bundle>", 1, true},
      {"other root", head + "<contacts><email/></contacts>", 0, true},
      {"not xml", "From: a@b\r\n\r\nhello", 0, true},
      {"empty", "", 0, true},
      {"bad base64",
       "<bundle>" + entry(a) + "<email><attachments><part><data>@@</data></part></attachments></email></bundle>", 1,
       true},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.path() + "/bundle.xml";
    ASSERT_TRUE(modTools::AtomicWriteFile(path, c.content));
    std::optional<MailBundle> whole = MailBundle::FromXml(c.content);
    EXPECT_EQ(whole.has_value(), !c.damaged);
    MailBundleReader reader(path);
    std::vector<MailMessage> read;
    // The same object is passed to Next each time and moved from after each message, so Next must
    // fill it completely whatever state it is in.
    MailMessage m;
    MailBundleReader::Step step;
    while ((step = reader.Next(m)) == MailBundleReader::Step::Message) read.push_back(std::move(m));
    EXPECT_EQ(step, c.damaged ? MailBundleReader::Step::Damaged : MailBundleReader::Step::End);
    EXPECT_EQ(reader.Next(m), step);  // and stays there
    EXPECT_EQ(read.size(), c.before);
    // A damaged file has no whole read to compare with; there the number of messages and the error
    // report are checked instead.
    if (whole) {
      EXPECT_TRUE(read == whole->Messages());
    }
    if (c.damaged) {
      EXPECT_FALSE(reader.LastErrorReport().empty());
    }
  }
  // Written message by message, read message by message.
  const std::string path = dir.path() + "/written.xml";
  MailBundleWriter writer(path);
  // Entries 50, 150 and 250 are the large message; of the others, odd ones are a and even ones b.
  // The loop that reads them back uses the same rule.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(writer.Add(i % 100 == 50 ? big : (i % 2 ? a : b)));
  ASSERT_TRUE(writer.Commit(false));
  MailBundleReader reader(path);
  MailMessage m;
  int i = 0;
  // The index advances only after a message was read and matched, so 300 at the end means that
  // none was lost or added.
  for (; reader.Next(m) == MailBundleReader::Step::Message; ++i)
    ASSERT_TRUE(m == (i % 100 == 50 ? big : (i % 2 ? a : b))) << i;
  EXPECT_EQ(i, 300);
  // A large message written to its file in pieces is the same text as written whole.
  ASSERT_EQ(big.WriteXmlFile(dir.path() + "/big.xml"), 1);
  std::string written;
  ASSERT_TRUE(modTools::ReadAllBytes(dir.path() + "/big.xml", written));
  EXPECT_TRUE(written == big.ToXml());
}

TEST(MailObject, XmlCarriesWhatScansLookFor) {
  auto m = MailMessage::FromMime(
      "Subject: =?koi8-r?B?8NLJ18XU?=\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
      "--b\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\naGVsbG8=\r\n"
      "--b\r\nContent-Type: image/gif\r\nContent-Disposition: attachment; filename=x.gif\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\nR0lGODlh\r\n--b--\r\n");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->SubjectText(), "Привет");
  std::string x = m->ToXml();
  // The XML keeps the subject in its encoded form, although SubjectText decodes it.
  EXPECT_NE(x.find("<subject>=?koi8-r?B?8NLJ18XU?=</subject>"), std::string::npos);
  std::size_t b = x.find("<content-transfer-encoding>base64");
  ASSERT_NE(b, std::string::npos);
  // Searching from b on requires the disposition to come after the transfer encoding. The
  // substring below stops at the closing tag, so "attachment" must stand in that very element.
  std::size_t d = x.find("<content-disposition", b);
  ASSERT_NE(d, std::string::npos);
  EXPECT_NE(x.substr(d, x.find("</content-disposition", d) - d).find("attachment"), std::string::npos);
  // Bytes that XML cannot carry as text still come back.
  MailMessage c;
  // NUL and BEL are not allowed in XML 1.0, even as character references. The length 9 is 3 + 1 +
  // 4 + 1 and keeps the bytes after the NUL.
  c.SetBodyText(std::string("nul\0bell\x07", 9));
  c.SetHeaderField("X-Raw", "ok");
  auto back = MailMessage::FromXml(c.ToXml());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->BodyText(), std::string("nul\0bell\x07", 9));
}

// Uses EXPECT because the ASSERT macros return without a value and so do not compile in a function
// that returns a string.
std::string Zip(const std::vector<ZipEntry>& entries) {
  std::string z;
  EXPECT_TRUE(WriteZip(entries, z));
  return z;
}

TEST(MailObject, ZippedAttachmentsWithinTheBudget) {
  MailMessage m;
  m.AddAttachment("keep.txt", "plain");
  // The extension is recognised in capitals, entry names are cut to their last path component
  // ("../../b.exe" gives "b.exe"), and the directory entry "dir/" yields no attachment.
  m.AddAttachment("Pack.ZIP", Zip({{"docs/a.txt", "AAA"}, {"../../b.exe", "MZ"}, {"dir/", ""}}));
  EXPECT_EQ(m.ExtractZippedAttachments(), UnzipResult::Extracted);
  std::vector<std::string> names;
  for (int i = 0; i < m.AttachmentCount(); ++i) names.push_back(m.AttachmentNameAt(i));
  EXPECT_EQ(names, (std::vector<std::string>{"keep.txt", "a.txt", "b.exe"}));
  EXPECT_EQ(m.AttachmentDataAt(1), "AAA");
  EXPECT_EQ(m.ExtractZippedAttachments(), UnzipResult::NothingToDo);

  // Past the budget: too many bytes (a bomb), too many entries, too deep.
  ZipBudget small;
  small.maxTotalBytes = 1u << 20;
  small.maxEntries = 3;
  small.maxDepth = 2;
  MailMessage bomb;
  // 8 MiB of zeros against a limit of 1 MiB. The archive itself is under 64 KiB, as the next line
  // checks, so it is the unpacked size that goes over.
  bomb.AddAttachment("bomb.zip", Zip({{"zeros", std::string(8u << 20, '\0')}}));
  EXPECT_LT(bomb.AttachmentDataAt(0).size(), 64u << 10);
  EXPECT_EQ(bomb.ExtractZippedAttachments(small), UnzipResult::OverBudget);
  EXPECT_EQ(bomb.AttachmentNameAt(0), "bomb.zip");
  MailMessage many;
  // Four entries of one octet each: only the limit of three entries is exceeded.
  many.AddAttachment("many.zip", Zip({{"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}}));
  EXPECT_EQ(many.ExtractZippedAttachments(small), UnzipResult::OverBudget);
  MailMessage deep;
  std::string z = Zip({{"inner.txt", "x"}});
  // Each round wraps the archive once more, so outer.zip holds level2.zip, which holds level1.zip,
  // and so on. One call opens one level: the first two uncover level2.zip and level1.zip, and the
  // third passes the depth of 2. The depth must therefore be remembered between calls.
  for (int i = 0; i < 3; ++i) z = Zip({{"level" + std::to_string(i) + ".zip", z}});
  deep.AddAttachment("outer.zip", z);
  EXPECT_EQ(deep.ExtractZippedAttachments(small), UnzipResult::Extracted);
  EXPECT_EQ(deep.ExtractZippedAttachments(small), UnzipResult::Extracted);
  EXPECT_EQ(deep.ExtractZippedAttachments(small), UnzipResult::OverBudget);
  // The running total over passes counts too: repeated passes cannot go round the budget.
  MailMessage twice;
  // Each archive alone fits: 600 KiB is 614400 octets. Together they make 1228800, above the limit
  // of 1048576.
  twice.AddAttachment("a.zip", Zip({{"big1", std::string(600u << 10, 'x')}}));
  twice.AddAttachment("b.zip", Zip({{"big2", std::string(600u << 10, 'y')}}));
  EXPECT_EQ(twice.ExtractZippedAttachments(small), UnzipResult::OverBudget);

  MailMessage damaged;
  // The text starts with the signature of a zip entry but has no archive structure behind it. The
  // attachment must stay in place when extraction fails.
  damaged.AddAttachment("broken.zip", "PK\x03\x04 this is not really a zip archive at all");
  EXPECT_EQ(damaged.ExtractZippedAttachments(), UnzipResult::Damaged);
  EXPECT_EQ(damaged.AttachmentCount(), 1);
}

TEST(MailObject, ZipAttachmentsAsMakesOneArchive) {
  MailMessage m;
  m.AddAttachment("a.txt", "first");
  // Two attachments share a name; inside the archive the second becomes "a(2).txt", so neither
  // overwrites the other.
  m.AddAttachment("a.txt", "second");
  m.AddAttachment("b.bin", std::string("\0\1\2", 3));
  ASSERT_EQ(m.ZipAttachmentsAs("Attachments.zip"), 1);
  ASSERT_EQ(m.AttachmentCount(), 1);
  EXPECT_EQ(m.AttachmentNameAt(0), "Attachments.zip");
  ASSERT_EQ(m.ExtractZippedAttachments(), UnzipResult::Extracted);
  std::vector<std::string> got;
  for (int i = 0; i < m.AttachmentCount(); ++i) got.push_back(m.AttachmentNameAt(i) + "=" + m.AttachmentDataAt(i));
  EXPECT_EQ(got, (std::vector<std::string>{"a.txt=first", "a(2).txt=second", std::string("b.bin=\0\1\2", 9)}));
}

TEST(MailObject, WebArchiveHoldsTheHtmlAndItsPictures) {
  test::TempDir dir;
  std::string pic = dir.path() + "/p.png";
  ASSERT_TRUE(modTools::AtomicWriteFile(pic, "\x89PNG-bytes"));
  MailMessage m;
  m.SetSubjectText("Archive");
  // Embedding comes first because the page needs the returned content id for its "cid:" address. A
  // file that cannot be read gives an empty id.
  std::string cid = m.EmbedRelatedFile(pic);
  m.ComposeHtmlBody("<p>Hi</p><img src=\"cid:" + cid + "\">");
  m.AddAttachment("not-in-archive.bin", "x");
  EXPECT_EQ(m.EmbedRelatedFile(dir.path() + "/missing.png"), "");
  ASSERT_EQ(m.SaveMhtFile(dir.path() + "/a.mht"), 1);
  MailMan2 man;
  auto back = man.LoadEmlFile(dir.path() + "/a.mht");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->HtmlBodyText(), m.HtmlBodyText());
  // The count of one also shows that the failed embedding of missing.png added nothing.
  ASSERT_EQ(back->RelatedCount(), 1);
  EXPECT_EQ(back->RelatedContentIdAt(0), cid);
  EXPECT_EQ(back->RelatedDataAt(0), "\x89PNG-bytes");
  EXPECT_EQ(back->AttachmentCount(), 0);
  // A plain-only message becomes escaped HTML.
  MailMessage p;
  p.SetBodyText("a <b> & c");
  ASSERT_EQ(p.SaveMhtFile(dir.path() + "/p.mht"), 1);
  auto pb = man.LoadEmlFile(dir.path() + "/p.mht");
  ASSERT_TRUE(pb.has_value());
  EXPECT_NE(pb->HtmlBodyText().find("a &lt;b&gt; &amp; c"), std::string::npos);
}

TEST(MailObject, CopiesAreIndependent) {
  MailMessage a;
  a.SetSubjectText("one");
  a.AddAttachment("x.txt", "x");
  // Both a simple field and the attachment list are changed in the copy, so sharing either with
  // the original would show.
  MailMessage b = a.CopyMessage();
  b.SetSubjectText("two");
  b.RemoveAllAttachments();
  EXPECT_EQ(a.SubjectText(), "one");
  EXPECT_EQ(a.AttachmentCount(), 1);
  MailBundle bundle;
  bundle.AddMessage(a);
  MailMessage c = bundle.MessageAt(0);
  c.SetSubjectText("changed");
  EXPECT_EQ(bundle.MessageAt(0).SubjectText(), "one");
}

}  // namespace
}  // namespace vt
