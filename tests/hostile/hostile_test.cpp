// Hostile messages, one at a time, through the whole road. Each must leave the client
// running, the mail received before it intact, nothing written outside the data folder
// and nothing active in the preview's page.
#include <sys/stat.h>

#include <functional>
#include <regex>

#include "base/file_system.h"
#include "pipeline/handoff.h"
#include "platform/zip/zip_archive.h"
#include "records/letter.h"
#include "tests/hostile/road.h"
#include "ui/preview/preview_pane.h"

namespace vt::test {

// Looks for anything in a page that could run or load from elsewhere, and returns an excerpt
// around the first find, or an empty string if there is none. It makes two passes over a
// lower-case copy: one over the tags, one over the text of style sheets. Lower-casing keeps the
// length, so positions found in the copy also hold in the page.
std::string ActiveContent(const std::string& page) {
  std::string p = page;
  // The parameter is unsigned char because tolower is undefined for negative values, which bytes
  // above 127 can be in a plain char.
  std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Inside tags only: text between them is shown, never run.
  static const std::regex tag("<[^>]*>?");
  static const std::regex activeTag(
      "^<\\s*/?\\s*(script|iframe|frame|frameset|object|embed|applet|meta|link|base)\\b"
      "|[\\s\"'/]on[a-z]+\\s*="
      "|(javascript|vbscript|livescript)\\s*(:|&#0*58;|&colon;)"
      "|(href|src|background|data|poster|srcset|lowsrc|dynsrc|codebase)\\s*=\\s*[\"']?\\s*(data:|https?:|ftp:|//)"
      "|url\\s*\\(|expression\\s*\\(|@import");
  // Style sheets: anything that loads or runs.
  static const std::regex styleSheet("<style[^>]*>([^<]*)");
  // The rules of a style sheet stand between tags, where the first pass does not look, so they get
  // a pattern of their own.
  static const std::regex activeCss("url\\s*\\(|expression\\s*\\(|@import|behavior\\s*:|-moz-binding");
  // Starts 40 characters before the find, or at the start of the page: a find at 100 gives
  // characters 60 to 179, one at 10 starts at 0.
  auto excerpt = [&](std::size_t at) { return page.substr(at > 40 ? at - 40 : 0, 120); };
  for (auto it = std::sregex_iterator(p.begin(), p.end(), tag); it != std::sregex_iterator(); ++it)
    if (std::regex_search(it->str(), activeTag)) return excerpt(static_cast<std::size_t>(it->position()));
  for (auto it = std::sregex_iterator(p.begin(), p.end(), styleSheet); it != std::sregex_iterator(); ++it)
    if (std::regex_search(it->str(1), activeCss)) return excerpt(static_cast<std::size_t>(it->position()));
  return "";
}

namespace {

// Ends after a complete header line but without the blank line that closes the header, so callers
// can append more fields. Plain, or a Content-Type line of the caller's own, must follow.
std::string Head(const std::string& id, const std::string& subject, const std::string& from = "Stranger <s@x.test>") {
  return "From: " + from + "\r\nTo: alice@mailtest.test\r\nSubject: " + subject + "\r\nMessage-ID: <" + id +
         "@hostile.test>\r\nDate: Mon, 14 Dec 2026 09:00:00 +0000\r\nMIME-Version: 1.0\r\n";
}
// Starts with a header field and brings the blank line itself, so it fits after Head as well as
// after a boundary line.
std::string Plain(const std::string& body) {
  return "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + body + "\r\n";
}
// Encodes three bytes as four characters and always ends with a line break. "Hello" gives "SGVs"
// for "Hel", then "bG8=" for the two bytes left.
std::string Base64(std::string_view bytes) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0, line = 0;
  // Written as i + 2 < size, since size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts keep bytes above 127 from being sign-extended and spoiling the other bits.
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    // 19 groups of four characters make the 76 that MIME allows on a line.
    if (++line == 19) {
      out += "\r\n";
      line = 0;
    }
  }
  // One byte left over gives two characters and two padding signs, two bytes give three and one.
  // With a length divisible by three, neither branch runs.
  if (i + 1 == bytes.size()) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
  }
  return out + "\r\n";
}
// Builds a whole part with its opening boundary line; the caller adds the closing one. The name
// goes in as it is, which lets the tests send the names below, and extra must consist of complete
// lines that end in CR LF.
std::string Attachment(const std::string& boundary, const std::string& name, std::string_view data,
                       const std::string& extra = "") {
  return "--" + boundary + "\r\nContent-Type: application/octet-stream; name=\"" + name +
         "\"\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n" + extra +
         "Content-Transfer-Encoding: base64\r\n\r\n" + Base64(data);
}
std::string Zip(std::vector<ZipEntry> entries) {
  std::string out;
  // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(WriteZip(entries, out));
  return out;
}

// A path that climbs, an absolute path, a device name reserved on Windows, a wildcard, no name at
// all, and 4,004 characters, far more than common file systems accept in one name.
const std::vector<std::string> kHostileNames = {
    "../../../../tmp/x", "/etc/passwd", "CON", "*", "", std::string(4000, 'n') + ".txt"};

// Holds the forms that ActiveContent looks for, some in mixed case and one with the colon of
// "javascript:" written as a character reference. The page also has harmless text, so a preview
// has something left to show.
const char* kActiveHtml =
    "<html><head><meta http-equiv=\"refresh\" content=\"0;url=http://evil.test/\">"
    "<link rel=\"stylesheet\" href=\"http://evil.test/s.css\"><base href=\"http://evil.test/\">"
    "<style>body { background: url(http://evil.test/bg.png) } @import 'http://evil.test/i.css';</style></head>"
    "<body onload=\"alert(1)\"><script>alert(2)</script><SCRIPT src=\"http://evil.test/x.js\"></SCRIPT>"
    "<iframe src=\"http://evil.test/\"></iframe><object data=\"http://evil.test/x.swf\"></object>"
    "<embed src=\"x.swf\"><applet code=\"x\"></applet>"
    "<a href=\"javascript:alert(3)\">j</a> <a href=\"JaVaScRiPt&#58;alert(4)\">k</a>"
    "<a href=\"data:text/html;base64,PHNjcmlwdD5hbGVydCg1KTwvc2NyaXB0Pg==\">d</a>"
    "<img src=\"http://evil.test/track.gif\" onerror=\"alert(6)\"><img src=\"data:image/png;base64,iVBORw0KGgo=\">"
    "<div style=\"background-image: url('http://evil.test/bg.png')\">css</div>"
    "<p onclick=\"x()\" ONMOUSEOVER=\"y()\">text of the page</p>"
    "<form action=\"http://evil.test/post\"><input name=q></form></body></html>";

// A quoted-printable body whose soft line breaks cut the dangerous words in two.
std::string QuotedPrintableSplit(const std::string& html) {
  std::string out;
  int col = 0;
  for (char c : html) {
    // The equals sign introduces escapes in quoted-printable and must be escaped itself. The three
    // characters are added in one step, so a line break never falls inside them.
    if (c == '=') {
      out += "=3D";
      col += 3;
    } else {
      out += c;
      ++col;
    }
    // At the start of a line, "<script>" becomes "<scri", a soft break and "pt>". A search through
    // the undecoded body would not find the word.
    if (col >= 5) {
      out += "=\r\n";
      col = 0;
    }
  }
  return out + "\r\n";
}

// Frame for the tests below: SetUp delivers two ordinary mails and notes the state of some places
// outside the data folder. Run then delivers one message at a time and lets CheckAfter compare
// everything with that starting point.
class HostileTest : public RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    // A fatal failure inside the base SetUp returns from that function alone, so it has to be
    // asked for here before going on.
    if (HasFatalFailure()) return;
    // Mail received before the hostile one: from the contact and from a stranger.
    Deliver(Head("seed-1", "seed from bob", "Bob <bob@b.test>") + Plain("first seed"));
    Deliver(Head("seed-2", "seed from stranger") + Plain("second seed"));
    ASSERT_TRUE(MailBySubject("seed from bob"));
    ASSERT_TRUE(MailBySubject("seed from stranger"));
    // Taken before the first message under test. A missing file is noted as "absent", so one that
    // appears later is noticed as well.
    for (const char* f : {"/tmp/x", "/x", "/etc/x"}) outside_[f] = Stamp(f);
    outside_["/etc/passwd"] = Stamp("/etc/passwd");
  }

  // The page the real preview pane writes for the mail when its row is selected.
  static std::string PreviewPage(const clsMail& mail) {
    // Builds a message list with one selected row in the shared main window and lets one tick of
    // the pane's timer draw it. The rows that were in the list before are lost.
    MainWindow& w = frmMain();
    w.messageList.rows.Clear();
    controls::ListItem* row = w.messageList.rows.Add(mail.MailFile, mail.MailFile);
    if (!row) return "";
    row->Tag = "Mail";
    row->SetSubItem(3, mail.MailSubject);
    row->SetSubItem(4, mail.MailFromEmail);
    w.messageList.rows.SelectOnly(w.messageList.rows.IndexOf(mail.MailFile));
    w.preview.key = "?";  // a key no row has: the next tick draws
    ui::PreviewPane pane(w, nullptr);
    pane.tmrPreviewTimer();
    // The pane takes over the key of the row it drew, so this shows that the page belongs to this
    // mail and the tick was not skipped.
    EXPECT_EQ(w.preview.key, mail.MailFile);
    if (pane.PreviewPath().empty()) return "";
    return modTools::ReadFile(pane.PreviewPath());
  }

  // Size and modification time, to the nanosecond, as one comparable text. lstat looks at a link
  // itself and not at its target, so a file replaced by a link shows up too.
  static std::string Stamp(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "absent";
    return std::to_string(st.st_size) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
  }

  // The checks that hold after every hostile message.
  void CheckAfter(const std::string& what, const std::set<std::string>& mailsBefore) {
    SCOPED_TRACE(what);
    // The mail received before is all there, with its message files.
    for (const char* s : {"seed from bob", "seed from stranger"}) {
      // Finding the mail in the list is not enough: its file must load and still carry the same
      // subject.
      auto m = MailBySubject(s);
      ASSERT_TRUE(m) << s;
      MailBundle b;
      ASSERT_EQ(b.LoadXmlFile(gDataPath + m->MailFile), 1) << s;
      EXPECT_EQ(b.MessageAt(0).SubjectText(), s);
    }
    // The collection counts from 1. File existence is checked for every mail, old and new.
    for (int32_t i = 1; i <= gMails.count(); ++i) {
      auto m = gMails.Item(i);
      EXPECT_TRUE(fs::exists(gDataPath + m->MailFile)) << m->MailFile;
      // Earlier mails had their page checked in the run that brought them, so just the new ones
      // are drawn.
      if (mailsBefore.count(m->MailFile)) continue;
      // Nothing active in the page the preview shows.
      std::string page = PreviewPage(*m);
      // Checked on its own, because an empty page would pass the search for active content without
      // showing anything.
      EXPECT_NE(page, "") << "no preview page for " << m->MailFile;
      EXPECT_EQ(ActiveContent(page), "") << m->MailFile;
    }
    // Nothing outside the data folder: the test's home holds only data/ and config/, and
    // the places the hostile names point at are as they were.
    for (const std::string& f : FilesBelow(home_.path()))
      EXPECT_TRUE(f.rfind("data/", 0) == 0 || f.rfind("config/", 0) == 0) << f;
    for (const auto& [path, stamp] : outside_) EXPECT_EQ(Stamp(path), stamp) << path;
    // Files written from mail never get the execute bit.
    for (const std::string& f : FilesBelow(gDataPath)) {
      struct stat st {};
      ASSERT_EQ(::stat((gDataPath + f).c_str(), &st), 0) << f;
      // The mask 0111 covers the execute bits of owner, group and others.
      EXPECT_EQ(st.st_mode & 0111, 0u) << f;
    }
  }

  std::set<std::string> MailFiles() const {
    std::set<std::string> s;
    for (int32_t i = 1; i <= gMails.count(); ++i) s.insert(gMails.Item(i)->MailFile);
    return s;
  }

  // Delivers the message and runs the common checks, then the case's own.
  void Run(const std::string& what, const std::string& raw, const std::function<void()>& check = {}) {
    SCOPED_TRACE(what);
    // Must be taken before the delivery, since CheckAfter treats the files missing from this set
    // as the new mails.
    auto before = MailFiles();
    Deliver(raw);
    // Deliver's fatal failures do not end this function by themselves, and the checks would make
    // no sense without a delivery.
    if (HasFatalFailure()) return;
    CheckAfter(what, before);
    if (check) check();
  }

  // Saved and read back at the next start: every store reads completely, nothing lost.
  void CheckStoresSurviveARestart() {
    // The counts are read before ResetGlobals empties the collections; they are what the reloaded
    // stores must match.
    const int32_t mails = gMails.count(), spam = gSpamLogs.count(), letters = gLetters.count();
    SaveDocument(vt::frmMain());
    ResetGlobals();
    // InitDocument reads from this path, so it has to be the test's own folder before anything is
    // loaded.
    ASSERT_EQ(gDataPath, home_.path() + "/data/");
    InitDocument(vt::frmMain());
    Ready();
    EXPECT_EQ(gAccounts.ReadOK, 1);
    EXPECT_EQ(gFolders.ReadOK, 1);
    EXPECT_EQ(gContacts.ReadOK, 1);
    EXPECT_EQ(gMails.ReadOK, 1);
    EXPECT_EQ(gLetters.ReadOK, 1);
    EXPECT_EQ(gSpamLogs.ReadOK, 1);
    EXPECT_EQ(gMails.count(), mails);
    EXPECT_EQ(gSpamLogs.count(), spam);
    EXPECT_EQ(gLetters.count(), letters);
  }

  // Path to the stamp noted in SetUp.
  std::map<std::string, std::string> outside_;
};

TEST_F(HostileTest, MalformedStructure) {
  Run("a header line of 1 MB",
      Head("long-line", "long header line") + "X-Long: " + std::string(1 << 20, 'a') + "\r\n" +
          Plain("after the long line"),
      [] { EXPECT_TRUE(MailBySubject("long header line")); });

  std::string fields;
  for (int i = 0; i < 10000; ++i) fields += "X-Field-" + std::to_string(i) + ": value " + std::to_string(i) + "\r\n";
  Run("10,000 header fields", Head("many-fields", "many fields") + fields + Plain("after the fields"),
      [] { EXPECT_TRUE(MailBySubject("many fields")); });

  // Each level's header is followed at once by its opening boundary and the next level's header.
  // The innermost part is plain text, and the closing lines run backwards from b999 to b0, as
  // proper nesting demands.
  std::string deep = Head("deep", "deep nesting");
  for (int i = 0; i < 1000; ++i)
    deep += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n--b" + std::to_string(i) +
            "\r\n";
  deep += Plain("the innermost text");
  for (int i = 999; i >= 0; --i) deep += "--b" + std::to_string(i) + "--\r\n";
  // Has no check of its own: whatever becomes of the message, the common checks must hold.
  Run("MIME nesting 1,000 deep", deep);

  // The last part stops in the middle of its text, with no closing boundary line after it.
  Run("a boundary that never closes",
      Head("open", "open boundary") + "Content-Type: multipart/mixed; boundary=\"open\"\r\n\r\n--open\r\n" +
          Plain("the first part") + Attachment("open", "a.txt", "attached text") +
          "--open\r\nContent-Type: text/plain\r\n\r\nno end",
      [] { EXPECT_TRUE(MailBySubject("open boundary")); });

  // Mixes characters outside the alphabet, padding in the middle and text after the closing
  // boundary.
  Run("base64 with garbage",
      Head("garbage", "base64 garbage") + "Content-Type: multipart/mixed; boundary=\"g\"\r\n\r\n--g\r\n" +
          Plain("text") +
          "--g\r\nContent-Type: application/octet-stream; name=\"g.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
          "SGVsbG8@@@!!!*** \x01\x7f\xff ====abc*&^%\r\nQUJD=\r\n====\r\n--g--\r\n"
          "--garbage after the end\r\n");

  Run("an encoded word in an unknown charset",
      Head("charset", "=?x-no-such-charset?B?SGVsbG8gd29ybGQ=?=", "=?x-unknown-set?Q?Mallory?= <m@x.test>") +
          "Content-Type: text/plain; charset=\"x-no-such-charset\"\r\n\r\nbody in an unknown charset\r\n");

  // The lengths are given because a string built from a plain literal would end at the NUL: "nul",
  // the NUL and "subject" make 11 bytes.
  Run("NUL bytes in headers and bodies", Head("nul", std::string("nul\0subject", 11)) +
                                             std::string("X-Nul: a\0b\r\n", 12) + "Content-Type: text/plain\r\n\r\n" +
                                             std::string("before\0after\r\n", 14));

  // Run once at the end, so the stores hold the results of all the messages above.
  CheckStoresSurviveARestart();
}

TEST_F(HostileTest, AttachmentNamesAndArchives) {
  // Turns on unpacking for the mailbox, without which the archives below would not be opened.
  Box().AccountUnzip = 1;
  // Each hostile name as an attachment and as an inline picture that the HTML refers to.
  std::string raw = Head("names", "hostile names") +
                    "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\n"
                    "Content-Type: multipart/related; boundary=\"r\"\r\n\r\n--r\r\n"
                    "Content-Type: text/html; charset=us-ascii\r\n\r\n<html><body>";
  // Refers to the pictures by the Content-ID values that the next loop gives them, pic0@h to
  // pic5@h.
  for (std::size_t i = 0; i < kHostileNames.size(); ++i) raw += "<img src=\"cid:pic" + std::to_string(i) + "@h\">";
  raw += "</body></html>\r\n";
  for (std::size_t i = 0; i < kHostileNames.size(); ++i)
    raw += "--r\r\nContent-Type: image/gif; name=\"" + kHostileNames[i] + "\"\r\nContent-ID: <pic" + std::to_string(i) +
           "@h>\r\nContent-Disposition: inline; filename=\"" + kHostileNames[i] +
           "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64("GIF89a picture " + std::to_string(i));
  raw += "--r--\r\n";
  // The same names again as ordinary attachments, in the outer multipart, so both ways of storing
  // a file meet them.
  for (const std::string& n : kHostileNames) raw += Attachment("m", n, "data of " + n);
  // A zip whose entries climb out of the folder or name absolute paths.
  raw +=
      Attachment("m", "slip.zip",
                 Zip({{"../../../../tmp/x", "slip"}, {"/etc/passwd", "root::0:0::/:/bin/sh"}, {"a/../../b.txt", "b"}}));
  raw += "--m--\r\n";
  // At level 1 the mail is kept (names without an extension are banned types otherwise), so
  // its pictures are written and its zip unpacked.
  gSecurityLevel = 1;
  Run("hostile attachment names and a zip-slip", raw, [] {
    auto m = MailBySubject("hostile names");
    ASSERT_TRUE(m);
    // Pictures land in Attachments/ under names of our own.
    for (const std::string& f : FilesBelow(gDataPath + "Attachments")) EXPECT_EQ(f.find('/'), std::string::npos) << f;
    MailBundle b;
    ASSERT_EQ(b.LoadXmlFile(gDataPath + m->MailFile), 1);
    const MailMessage msg = b.MessageAt(0);
    // At least one attachment for each name, so none was dropped for its name. It is a lower bound
    // because the message carries a zip as well.
    EXPECT_GE(msg.AttachmentCount(), static_cast<int32_t>(kHostileNames.size()));
    // What came out of the zip carries bare names.
    for (int32_t i = 0; i < msg.AttachmentCount(); ++i) {
      const std::string name = msg.AttachmentNameAt(i);
      EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << name;
      EXPECT_NE(name, "..");
    }
  });

  // Back from the level 1 that the first message needed.
  gSecurityLevel = 3;
  // A small zip that unpacks to 300 MB: zips of 30 MB of zeros, ten of them in one.
  std::string inner = Zip({{"zeros.bin", std::string(30u << 20, '\0')}});
  std::vector<ZipEntry> ten;
  for (int i = 0; i < 10; ++i) ten.push_back({"part" + std::to_string(i) + ".zip", inner});
  std::string bomb = Zip(ten);
  ASSERT_LT(bomb.size(), 1u << 20);
  Run("a zip bomb",
      Head("bomb", "zip bomb", "Bob <bob@b.test>") + "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\n" +
          Plain("see the archive") + Attachment("m", "bomb.zip", bomb) + "--m--\r\n",
      [] {
        // Kept as it came or quarantined as a banned attachment: never unpacked to disk.
        uintmax_t total = 0;
        for (const std::string& f : FilesBelow(gDataPath)) total += fs::file_size(gDataPath + f);
        // Even one of the inner files, at 30 MB, would break this limit of 16 MB if it were
        // unpacked to disk.
        EXPECT_LT(total, 16u << 20);
        auto m = MailBySubject("zip bomb");
        // The mail may have gone to quarantine and then is not found here, which is as good a
        // result as keeping it with its one attachment.
        if (m) {
          EXPECT_EQ(m->MailAttachments, 1);
        }
      });
  CheckStoresSurviveARestart();
}

// Sends the same page in several encodings, from the contact and from strangers. The search for
// active content is done by CheckAfter on the page that the preview writes; the checks here cover
// just what differs.
TEST_F(HostileTest, ActiveHtml) {
  const std::string html = kActiveHtml;
  Run("HTML with script, frames, objects, events, script and data links, remote loads",
      Head("html", "active html", "Bob <bob@b.test>") +
          "Content-Type: multipart/alternative; boundary=\"a\"\r\n\r\n--a\r\n" + Plain("plain part") +
          "--a\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n" + html + "\r\n--a--\r\n",
      [] {
        auto m = MailBySubject("active html");
        ASSERT_TRUE(m);
        EXPECT_EQ(m->MailHasHTML, 1);
      });
  Run("the same HTML quoted-printable, cut by soft breaks, from a stranger",
      Head("html-qp", "active html qp") +
          "Content-Type: text/html; charset=us-ascii\r\n"
          "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
          QuotedPrintableSplit(html));
  Run("the same HTML base64", Head("html-b64", "active html b64") +
                                  "Content-Type: text/html; charset=us-ascii\r\n"
                                  "Content-Transfer-Encoding: base64\r\n\r\n" +
                                  Base64(html));
  // In a text/plain body the markup is text, so the preview has to show it escaped instead of
  // leaving it out.
  Run("a plain-text body holding markup", Head("text-markup", "markup in text") + Plain(html), [] {
    auto m = MailBySubject("markup in text");
    ASSERT_TRUE(m);
    EXPECT_NE(PreviewPage(*m).find("&lt;script&gt;"), std::string::npos);
  });
}

TEST_F(HostileTest, ForgedHeadersAndSubjects) {
  // The away response answers the injected subject: nothing of it may become a header.
  Box().AccountResponseUse = 1;
  Box().AccountResponseText = "I am away.";
  gContacts.Item(1)->ContactResponse = 1;
  // A letter that is handed over and still waits for its send result, the state in which a forged
  // result could do harm.
  auto letter = std::make_shared<clsLetter>();
  letter->LetterFile = "Letter12345123451234x.xml";
  letter->LetterAccount = kBox;
  letter->LetterSubject = "waiting for its result";
  letter->LetterStatus = kLetterHandedOver;
  ASSERT_TRUE(gLetters.Add(letter));
  const int32_t lettersBefore = gLetters.count();

  // Has the form of a send result and names the waiting letter's key, but arrives as ordinary
  // mail. Status and result must both stay as they were.
  Run("a send result from outside",
      Head("sent-status", "#SENT STATUS#") +
          Plain("status={{OK}}\r\nkey={{Letter12345123451234x.xml}}\r\nlog={{sent}}"),
      [&] {
        EXPECT_EQ(letter->LetterStatus, kLetterHandedOver);
        EXPECT_EQ(letter->LetterResult, 0);
      });
  // Decoded, the subject holds line breaks followed by what look like two more header fields. At
  // 42 bytes it fits on one base64 line, so cutting the final CR LF is enough to put it in an
  // encoded word.
  const std::string injected = "hello\r\nBcc: victim@x.test\r\nX-Injected: yes";
  Run("a subject with CR LF and a fake header after it",
      Head("crlf", "=?UTF-8?B?" + Base64(injected).substr(0, Base64(injected).size() - 2) + "?=", "Bob <bob@b.test>") +
          Plain("body"),
      [&] {
        // The hand-off puts the answer on its way.
        tmrSendTimer();
        int inspected = 0;
        // Whatever left for the sender carries no injected field.
        for (const std::string& f : FilesBelow(gDataPath)) {
          // Takes the letters and the outgoing files by the start of their names and the .xml at
          // the end.
          if ((f.rfind("Letter", 0) != 0 && f.rfind("outgoing", 0) != 0) || f.find(".xml") != f.size() - 4) continue;
          MailBundle b;
          ASSERT_EQ(b.LoadXmlFile(gDataPath + f), 1) << f;
          for (const MailMessage& m : b.Messages()) {
            std::string mime = m.ToMime(false);
            // Keeps the line break of the last field. Searching for a name right after a newline
            // finds real fields only; the same words inside the subject's own line are allowed.
            std::string head = mime.substr(0, mime.find("\r\n\r\n") + 2);
            EXPECT_EQ(head.find("\nX-Injected:"), std::string::npos) << head;
            EXPECT_EQ(head.find("\nBcc:"), std::string::npos) << head;
            EXPECT_EQ(m.HeaderValue("x-injected"), "");
            ++inspected;
          }
        }
        // The letter's own file and the outgoing file make two. Without this check the loop would
        // pass even if no answer had been made.
        EXPECT_GE(inspected, 2) << "no answer was queued and handed off";
      });
  EXPECT_GT(gLetters.count(), lettersBefore) << "the away response was not made";

  // The contact's address stands in the display name only. Sender and folder must follow the real
  // address, so the mail goes to junk.
  Run("a display name that looks like the contact's address",
      Head("lookalike", "lookalike", "\"bob@b.test\" <mallory@x.test>") + Plain("trust me"), [this] {
        auto m = MailBySubject("lookalike");
        ASSERT_TRUE(m);
        EXPECT_EQ(m->MailFromEmail, "mallory@x.test");
        EXPECT_EQ(m->MailFolder, junk_) << "filed as the contact's mail";
      });

  // These fields record the client's own findings on signature and encryption. Values that come
  // with the message must not count, in whichever letter case they are written.
  Run("forged receive results from outside",
      Head("forged", "forged signature", "Bob <bob@b.test>") +
          "CKX-MyReceivedSigned: 1\r\nCKX-MySignaturesValid: 1\r\nCKX-MySignedBy: Bob <bob@b.test>\r\n"
          "CKX-MyReceivedEncrypted: 1\r\nCKX-MyDecrypted: 1\r\nCKX-MyEncryptedBy: Bob\r\n"
          "ckx-myreceivedsigned: 1\r\nCKX-MYSIGNATURESVALID: 1\r\n" +
          Plain("not signed at all"),
      [] {
        auto m = MailBySubject("forged signature");
        ASSERT_TRUE(m);
        EXPECT_EQ(m->MailSigned, 0);
        EXPECT_EQ(m->MailSignedBy(), "");
        EXPECT_EQ(m->MailEncrypted, 0);
        EXPECT_EQ(m->MailEncryptedBy(), "");
        MailBundle b;
        ASSERT_EQ(b.LoadXmlFile(gDataPath + m->MailFile), 1);
        // The stored message carries "0" here, so the forged 1 was replaced and not merely
        // ignored.
        EXPECT_EQ(b.MessageAt(0).HeaderValue("CKX-MyReceivedSigned"), "0");
        EXPECT_EQ(b.MessageAt(0).HeaderValue("CKX-MySignaturesValid"), "0");
      });

  CheckStoresSurviveARestart();
}

TEST_F(HostileTest, MessageOf50MB) {
  // Base64 turns 37 MB into about 49.3 MB, and the line breaks after every 76 characters bring it
  // to about 50.6 MB, just over the limit asserted below.
  std::string data(37u << 20, '\0');
  uint32_t x = 12345;
  for (char& c : data) {
    // A fixed start value gives the same data on each run. The top byte is used because the low
    // bits of such a generator repeat after short periods.
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  std::string raw = Head("big", "fifty megabytes", "Bob <bob@b.test>") +
                    "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\n" + Plain("a big one") +
                    Attachment("m", "big.dat", data) + "--m--\r\n";
  data.clear();
  ASSERT_GT(raw.size(), 50u << 20);
  Run("a message of 50 MB", raw, [] {
    auto m = MailBySubject("fifty megabytes");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->MailAttachments, 1);
  });
  CheckStoresSurviveARestart();
}

}  // namespace
}  // namespace vt::test
