// Editing a letter offscreen: the Format and Insert menus with the background and picture
// commands (read back from the compose file), sizes, signature, the Edit menu with quoting,
// the spelling dialog with the real en_US dictionary, printing into a PDF file, and the
// styles editor.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/keys.h"
#include "core/document.h"
#include "core/reply_text.h"
#include "platform/mail/mail_message.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/picture_button.h"
#include "records/globals.h"
#include "records/letter.h"
#include "records/style.h"
#include "tests/mainwin/window_fixture.h"
#include "ui/composer/frm_letter.h"
#include "ui/composer/frm_spelling.h"
#include "ui/composer/frm_styles.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;
using ui::frmLetter;

class LetterEditingTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    fs::create_directories(gDataPath + "Temp");
    SetDialogs(nullptr);
    SetShell(nullptr);
    recordingShell()->startForReal = false;
    ui::windowHooks().composer = {};
    QApplication::clipboard()->clear();
  }
  void TearDown() override {
    ui::CloseAllLetterWindows();
    Flush();
    WindowTest::TearDown();
  }
  static void Flush() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // A letter of mailbox A1; an HTML body opens it in HTML mode.
  frmLetter* Open(const std::string& html = "", const std::string& text = "") {
    auto l = std::make_shared<clsLetter>();
    l->LetterFile = "Letter" + modApplication::NewKey() + ".xml";
    l->LetterAccount = "A1";
    l->LetterBodyHTML = html;
    l->LetterBodyText = text;
    return ui::OpenLetterWindow(l);
  }
  std::string Compose(frmLetter* w) { return modTools::ReadFile(gDataPath + w->ComposeFile()); }
  std::string Picture(const std::string& name) {
    const std::string p = dir_.path() + "/" + name;
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::red);
    EXPECT_TRUE(img.save(QString::fromStdString(p), "PNG"));
    return p;
  }
  std::vector<DialogRequest>& Requests() { return scriptedDialogs()->requests; }
  static void OpenMenu(frmLetter* w, const char* name) {
    QMenu* m = w->findChild<QMenu*>(name);
    ASSERT_NE(m, nullptr) << name;
    Q_EMIT m->aboutToShow();
  }
  static std::string PdfText(const std::string& pdf) {
    const std::string txt = pdf + ".txt";
    const std::string cmd = "pdftotext -layout -enc UTF-8 '" + pdf + "' '" + txt + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return "";
    return modTools::ReadFile(txt);
  }
};

// Answers the spelling dialog from inside its own event loop.
void WhenSpelling(std::function<void(ui::frmSpelling*)> answer) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<ui::frmSpelling*>(w);
      if (d && d->isVisible()) {
        timer->stop();
        timer->deleteLater();
        answer(d);
        return;
      }
    }
  });
  timer->start(10);
}

TEST_F(LetterEditingTest, BackgroundColourRules) {
  struct Case {
    const char* body;
    bool changes;
    const char* wantIn;
    const char* wantOut;
  } cases[] = {
      // No colour attribute: nothing is written and the picture stays.
      {"<HTML><BODY background=\"PIC\"><P>Hello</P></BODY></HTML>", false, "", ""},
      // Colour and picture: the picture goes, the colour is red without "#" and quotes.
      {"<HTML><BODY background=\"PIC\" bgcolor=FFFFFF><P>Hello</P></BODY></HTML>", true, "bgcolor=FF0000",
       "background="},
      {"<HTML><BODY bgcolor=00FF00><P>Hello</P></BODY></HTML>", true, "bgcolor=FF0000", "#"},
  };
  const std::string pic = Picture("back.png");
  for (const Case& c : cases) {
    std::string body = c.body;
    const std::size_t at = body.find("PIC");
    if (at != std::string::npos) body.replace(at, 3, pic);
    frmLetter* w = Open(body);
    w->WebBrowser1()->AllowFile(pic);
    const std::string before = w->WebBrowser1()->Html();
    scriptedDialogs()->colours = {255};  // pure red
    w->SetBackgroundColor();
    const std::string after = Compose(w);
    if (!c.changes) {
      // The editor keeps its document and its picture.
      EXPECT_EQ(w->WebBrowser1()->Html(), before) << c.body;
      EXPECT_NE(after.find("background=\"" + pic + "\""), std::string::npos) << after;
      EXPECT_EQ(after.find("bgcolor"), std::string::npos) << after;
    } else {
      const std::size_t b = after.find("<body");
      ASSERT_NE(b, std::string::npos) << after;
      const std::string tag = after.substr(b, after.find('>', b) - b);
      EXPECT_NE(tag.find(c.wantIn), std::string::npos) << tag;
      EXPECT_EQ(tag.find(c.wantOut), std::string::npos) << tag;
    }
    EXPECT_NE(after.find("Hello"), std::string::npos);
    EXPECT_EQ(scriptedDialogs()->requests.back().kind, DialogRequest::Colour);
    // Cancel changes nothing.
    scriptedDialogs()->colours = {-1};
    w->SetBackgroundColor();
    EXPECT_EQ(Compose(w), after);
    w->close();
    Flush();
  }
}

TEST_F(LetterEditingTest, SecondBackgroundPictureReplacesTheFirst) {
  frmLetter* w = Open("<HTML><BODY bgcolor=FFFFFF><P>Text</P></BODY></HTML>");
  scriptedDialogs()->paths = {Picture("one.png"), Picture("two.png")};
  w->SetBackgroundPicture();
  w->SetBackgroundPicture();
  ASSERT_EQ(Requests().size(), 2u);
  EXPECT_EQ(Requests()[0].title, "Background Picture...");
  EXPECT_EQ(Requests()[0].filter,
            "JPEG File Interchange Format (*.jpg)|*.jpg|Graphics Interchange Format (*.gif)|*.gif|Bitmap "
            "(*.bmp)|*.bmp|");
  const std::string html = Compose(w);
  std::size_t count = 0;
  for (std::size_t at = html.find("background="); at != std::string::npos; at = html.find("background=", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << html;
  // The picture is the program's own copy in Attachments/, which the editor shows.
  EXPECT_NE(html.find("background=\"" + gDataPath + "Attachments/two.png\""), std::string::npos) << html;
  EXPECT_TRUE(fs::exists(gDataPath + "Attachments/one.png"));
  EXPECT_TRUE(w->WebBrowser1()->RefusedResources().isEmpty());
  // Read back from the editor, the picture is kept.
  EXPECT_NE(w->GetEditorHTML().find("Attachments/two.png"), std::string::npos);
}

TEST_F(LetterEditingTest, InsertPictureWritesTheImgAtTheCaretAndNothingOnCancelOrBadFile) {
  frmLetter* w = Open("<HTML><BODY bgcolor=FFFFFF><P>BeforeAfter</P></BODY></HTML>");
  // Cancel: no placeholder, no change.
  const std::string start = Compose(w);
  w->InsertPicture();
  EXPECT_EQ(Compose(w), start);
  // A file that is no picture: the error, nothing inserted, no copy.
  const std::string text = dir_.path() + "/notes.jpg";
  std::ofstream(text) << "just text";
  scriptedDialogs()->paths = {text};
  w->InsertPicture();
  ASSERT_EQ(Requests().back().kind, DialogRequest::MessageBox);
  EXPECT_EQ(Requests().back().title, "Error");
  EXPECT_EQ(Requests().back().icon, MsgIcon::Critical);
  EXPECT_EQ(Requests().back().text, "Error (481) Invalid picture: " + text);
  EXPECT_EQ(Compose(w), start);
  EXPECT_FALSE(fs::exists(gDataPath + "Attachments/notes.jpg"));
  // A picture, at the caret between the two words.
  QTextCursor c = w->WebBrowser1()->textCursor();
  c.setPosition(w->WebBrowser1()->toPlainText().indexOf("After"));
  w->WebBrowser1()->setTextCursor(c);
  scriptedDialogs()->paths = {Picture("photo.png")};
  w->InsertPicture();
  EXPECT_EQ(Requests().back().title, "Insert Picture...");
  const std::string html = Compose(w);
  const std::string img = "<IMG alt=\"\" hspace=0 src=\"" + gDataPath +
                          "Attachments/photo.png\" align=baseline border=0>";
  EXPECT_NE(html.find("Before" + img + "After"), std::string::npos) << html;
  EXPECT_EQ(w->LetterItem->LetterBodyHTML, html);
  EXPECT_TRUE(w->WebBrowser1()->RefusedResources().isEmpty());
  // The saved letter carries the picture as a related part.
  w->txtSubject()->setText("With a picture");
  const std::string file = w->LetterItem->LetterFile;
  w->close();
  Flush();
  std::optional<MailMessage> saved = MailMessage::FromXml(modTools::ReadFile(gDataPath + file));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->RelatedCount(), 1);
  EXPECT_NE(saved->HtmlBodyText().find("cid:"), std::string::npos) << saved->HtmlBodyText();
}

// A picture the editor could not show is refused before anything is read or copied: one
// whose pixels take more than the picture reader holds (here a small file whose head names
// 20,000 by 20,000 pixels), and one whose file is larger than a view reads (a bitmap of 36 MB). Such pictures
// were copied whole on the window's thread, inserted and never shown, and the letter's file
// then carried them.
TEST_F(LetterEditingTest, APictureTooLargeToShowIsRefusedUncopied) {
  frmLetter* w = Open("<HTML><BODY bgcolor=FFFFFF><P>Text</P></BODY></HTML>");
  const std::string start = Compose(w);
  // A PNG file's signature and head (its pixels left out): what the picture reader reads of
  // its size.
  auto png = [](uint32_t width, uint32_t height) {
    auto number = [](uint32_t v) {
      std::string out;
      for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
      return out;
    };
    auto chunk = [&number](const std::string& kind, const std::string& data) {
      const std::string body = kind + data;
      uint32_t crc = 0xffffffffu;
      for (unsigned char c : body) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
      }
      return number(static_cast<uint32_t>(data.size())) + body + number(crc ^ 0xffffffffu);
    };
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           chunk("IHDR", number(width) + number(height) + std::string("\x08\x02\x00\x00\x00", 5)) +
           chunk("IDAT", std::string(16, '\0')) + chunk("IEND", "");
  };
  // A bitmap's head: 24 bits a pixel, uncompressed.
  auto bitmap = [](int32_t width, int32_t height, std::size_t fileBytes) {
    std::string b(std::max<std::size_t>(fileBytes, 54), '\0');
    auto put = [&b](std::size_t at, uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<uint32_t>(b.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    return b;
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  const Case cases[] = {
      {"huge.png", png(20000, 20000), "is 20000 by 20000 pixels, too large to show"},
      {"long.bmp", bitmap(4000, 3000, 36u << 20), "takes 36 MB, too large to show"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.path() + "/" + c.name;
    ASSERT_TRUE(modTools::AtomicWriteFile(path, c.bytes));
    scriptedDialogs()->paths = {path};
    w->InsertPicture();
    ASSERT_EQ(Requests().back().kind, DialogRequest::MessageBox);
    EXPECT_EQ(Requests().back().title, "Error");
    EXPECT_NE(Requests().back().text.find(std::string("The picture ") + c.name + " " + c.says), std::string::npos)
        << Requests().back().text;
    EXPECT_EQ(Compose(w), start);
    EXPECT_FALSE(fs::exists(gDataPath + "Attachments/" + c.name));
  }
}

TEST_F(LetterEditingTest, FontAndSizeBoxesSendTheirValuesAndReset) {
  frmLetter* w = Open("<HTML><BODY><P>x</P></BODY></HTML>");
  std::vector<std::pair<std::string, std::string>> run;
  QObject::connect(w->WebBrowser1(), &widgets::HtmlView::CommandRun,
                   [&](const QString& c, const QString& v) { run.emplace_back(c.toStdString(), v.toStdString()); });
  ASSERT_EQ(w->cmbSize()->count(), 8);
  w->cmbSizeClick(0);
  EXPECT_TRUE(run.empty());
  for (int i = 1; i <= 7; ++i) {
    w->cmbSize()->setCurrentIndex(i);
    w->cmbSizeClick(i);
    EXPECT_EQ(w->cmbSize()->currentIndex(), 0);
  }
  std::vector<std::pair<std::string, std::string>> want;
  for (int v = 2; v <= 8; ++v) want.emplace_back("FontSize", std::to_string(v));
  EXPECT_EQ(run, want);
  EXPECT_EQ(w->cmbFont()->itemText(0).toStdString(), " Font");
  run.clear();
  w->cmbFontClick(1);
  ASSERT_EQ(run.size(), 1u);
  EXPECT_EQ(run[0].second, w->cmbFont()->itemText(1).toStdString());
  EXPECT_EQ(w->cmbFont()->currentIndex(), 0);
}

TEST_F(LetterEditingTest, SignatureIsCutTo999InHtmlAndWholeInPlain) {
  gAccounts.Item("A1")->AccountSignature = std::string(1200, 's');
  frmLetter* html = Open("<HTML><BODY><P></P></BODY></HTML>");
  html->InsertSignature();
  EXPECT_EQ(html->WebBrowser1()->toPlainText().count('s'), 999);
  EXPECT_EQ(QApplication::clipboard()->text().size(), 999);
  frmLetter* plain = Open();
  plain->InsertSignature();
  EXPECT_EQ(plain->txtBody()->toPlainText().size(), 1200);
  // A letter whose mailbox is gone gets nothing.
  plain->LetterItem->LetterAccount = "gone";
  plain->InsertSignature();
  EXPECT_EQ(plain->txtBody()->toPlainText().size(), 1200);
}

TEST_F(LetterEditingTest, FormatAndInsertEnablingFollowTheMode) {
  frmLetter* w = Open();
  const char* formatting[] = {"mnuFormatForeColor",   "mnuFormatBold",          "mnuFormatItalic",
                              "mnuFormatUnderline",   "mnuFormatLeft",          "mnuFormatCenter",
                              "mnuFormatRight",       "mnuFormatIndent",        "mnuFormatOutdent",
                              "mnuFormatOrderedList", "mnuFormatUnorderedList", "mnuFormatRemove",
                              "mnuFormatBackground",  "mnuFormatPicture",       "mnuFormatRule"};
  // At load: the eleven start disabled.
  EXPECT_FALSE(w->action("mnuFormatBold")->isEnabled());
  EXPECT_FALSE(w->action("mnuFormatRule")->isEnabled());
  EXPECT_TRUE(w->action("mnuFormatOrderedList")->isEnabled());
  // Plain mode.
  OpenMenu(w, "mnuFormat");
  for (const char* n : formatting) EXPECT_FALSE(w->action(n)->isEnabled()) << n;
  EXPECT_TRUE(w->action("mnuEditPasteQuoted")->isEnabled());
  EXPECT_TRUE(w->action("mnuEditQuoteSelection")->isEnabled());
  OpenMenu(w, "mnuInsert");
  EXPECT_FALSE(w->action("mnuInsertPicture")->isEnabled());
  EXPECT_FALSE(w->action("mnuFormatRule")->isEnabled());
  EXPECT_TRUE(w->action("mnuInsertAttachment")->isEnabled());
  // HTML mode.
  w->JBHTMLClick();
  OpenMenu(w, "mnuInsert");
  EXPECT_TRUE(w->action("mnuInsertPicture")->isEnabled());
  EXPECT_TRUE(w->action("mnuFormatRule")->isEnabled());
  EXPECT_FALSE(w->action("mnuFormatBold")->isEnabled());  // until the Format menu opens
  OpenMenu(w, "mnuFormat");
  for (const char* n : formatting) EXPECT_TRUE(w->action(n)->isEnabled()) << n;
  EXPECT_FALSE(w->action("mnuEditPasteQuoted")->isEnabled());
  EXPECT_TRUE(w->action("mnuFormatHTML")->isChecked());
  EXPECT_EQ(w->button("JBHTML")->FaceColor(), widgets::PictureButton::kFaceOn);
  OpenMenu(w, "mnuEdit");
  EXPECT_FALSE(w->action("mnuEditQuoteSelection")->isEnabled());
  // A formatting command from the menu reaches the editor.
  w->WebBrowser1()->setFocus();
  w->WebBrowser1()->insertPlainText("bold");
  w->WebBrowser1()->selectAll();
  w->action("mnuFormatBold")->trigger();
  EXPECT_NE(w->GetEditorHTML().find("font-weight:700"), std::string::npos) << w->GetEditorHTML();
}

TEST_F(LetterEditingTest, EditCommandsAndQuoting) {
  frmLetter* w = Open("", "first line");
  QTextEdit* body = w->txtBody();
  body->setFocus();
  // Copy with nothing selected leaves an empty text on the clipboard.
  QApplication::clipboard()->setText("old");
  w->EditCopy();
  EXPECT_EQ(QApplication::clipboard()->text(), "");
  // Undo is for text boxes and the editor only.
  OpenMenu(w, "mnuEdit");
  EXPECT_TRUE(w->action("mnuEditUndo")->isEnabled());
  w->JBHTMLClick();  // the font box is shown in HTML mode
  w->cmbFont()->setFocus();
  OpenMenu(w, "mnuEdit");
  EXPECT_FALSE(w->action("mnuEditUndo")->isEnabled());
  w->JBHTMLClick();
  w->txtSubject()->setFocus();
  OpenMenu(w, "mnuEdit");
  EXPECT_TRUE(w->action("mnuEditUndo")->isEnabled());
  // Paste Quoted at the end: "abc" comes as a line break and "> abc".
  body->moveCursor(QTextCursor::End);
  QApplication::clipboard()->setText("abc");
  w->mnuEditPasteQuotedClick();
  EXPECT_EQ(body->toPlainText(), "first line\n> abc");
  // 100 characters without blanks: 80, then 20.
  QApplication::clipboard()->setText(QString(100, 'x'));
  w->mnuEditPasteQuotedClick();
  EXPECT_EQ(body->toPlainText(), "first line\n> abc\n> " + QString(80, 'x') + "\n> " + QString(20, 'x'));
  EXPECT_EQ(modApplication::QuoteText("abc"), "\r\n> abc");
  EXPECT_EQ(modApplication::QuoteText(""), "");
  // Quote Selection: the selection quoted, the clipboard keeps it unquoted.
  body->setPlainText("one two");
  QTextCursor c = body->textCursor();
  c.setPosition(4);
  c.setPosition(7, QTextCursor::KeepAnchor);
  body->setTextCursor(c);
  w->mnuEditQuoteSelectionClick();
  EXPECT_EQ(body->toPlainText(), "one \n> two");
  EXPECT_EQ(QApplication::clipboard()->text(), "two");
  // Nothing selected: no change, an empty clipboard.
  w->mnuEditQuoteSelectionClick();
  EXPECT_EQ(body->toPlainText(), "one \n> two");
  EXPECT_EQ(QApplication::clipboard()->text(), "");
  // Cut and paste through the clipboard in the subject box.
  w->txtSubject()->setText("Subject");
  w->txtSubject()->setFocus();
  w->EditSelectAll();
  w->EditCut();
  EXPECT_EQ(w->txtSubject()->text(), "");
  w->EditPaste();
  w->EditPaste();
  EXPECT_EQ(w->txtSubject()->text(), "SubjectSubject");
  w->EditUndo();
  EXPECT_EQ(w->txtSubject()->text(), "Subject");
}

TEST_F(LetterEditingTest, SpellingDialogOffersTheAndCorrectsThePlainBody) {
  frmLetter* w = Open("", "I saw teh cat.");
  std::vector<std::string> offered;
  WhenSpelling([&](ui::frmSpelling* d) {
    EXPECT_EQ(d->txtWord()->text(), "teh");
    for (int i = 0; i < d->lstSuggestions()->count(); ++i)
      offered.push_back(d->lstSuggestions()->item(i)->text().toStdString());
    d->txtChange()->setText("the");
    d->button("cmdChange")->click();
  });
  w->action("mnuEditSpell")->trigger();
  EXPECT_NE(std::find(offered.begin(), offered.end(), "the"), offered.end());
  EXPECT_EQ(w->txtBody()->toPlainText(), "I saw the cat.");
  // A correct body: the check says it is complete.
  w->CheckSpelling();
  ASSERT_FALSE(Requests().empty());
  EXPECT_EQ(Requests().back().text, "The spelling check is complete.");
  // In HTML mode the markup stays and the body's words change.
  frmLetter* h = Open("<HTML><BODY bgcolor=FFFFFF><P><B>Teh</B> end</P></BODY></HTML>");
  WhenSpelling([](ui::frmSpelling* d) {
    EXPECT_EQ(d->txtWord()->text(), "Teh");
    d->txtChange()->setText("The");
    d->button("cmdChange")->click();
  });
  h->button("JBSpelling")->click();
  const std::string html = Compose(h);
  EXPECT_NE(html.find(">The<"), std::string::npos) << html;
  EXPECT_NE(html.find("bgcolor=#FFFFFF"), std::string::npos) << html;
}

TEST_F(LetterEditingTest, HiddenSpellingToggleStoresTheMailboxPreference) {
  frmLetter* w = Open();
  QAction* toggle = w->action("mnuEditSpellAlways");
  EXPECT_FALSE(toggle->isVisible());
  EXPECT_FALSE(toggle->isChecked());
  toggle->trigger();
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_EQ(gAccounts.Item("A1")->AccountCheckSpelling, 1);
  ASSERT_TRUE(fs::exists(gDataPath + "Accounts.dat"));
  gAccounts.Clear();
  gAccounts.ReadProperties();
  ASSERT_TRUE(gAccounts.Item("A1"));
  EXPECT_EQ(gAccounts.Item("A1")->AccountCheckSpelling, 1);
  toggle->trigger();
  EXPECT_EQ(gAccounts.Item("A1")->AccountCheckSpelling, 0);
  // A new window shows the mark from the mailbox.
  gAccounts.Item("A1")->AccountCheckSpelling = 1;
  EXPECT_TRUE(Open()->action("mnuEditSpellAlways")->isChecked());
}

TEST_F(LetterEditingTest, PrintingIntoAPdf) {
  auto a = gAccounts.Item("A1");
  a->AccountFrom = "Anna Able";
  a->AccountEmail = "anna@example.org";
  // HTML: the header block above the body; no script in the print copy.
  frmLetter* h = Open("<HTML><BODY><P>Body of the letter</P><SCRIPT>alert('x')</SCRIPT></BODY></HTML>");
  h->txtTo()->setPlainText("ben@example.org");
  h->txtSubject()->setText("Printed <subject>");
  const std::string pdf = dir_.path() + "/html.pdf";
  scriptedDialogs()->printFiles = {pdf};
  h->action("mnuFilePrint")->trigger();
  const std::string text = PdfText(pdf);
  ASSERT_FALSE(text.empty()) << "no PDF text (pdftotext from poppler-utils is needed)";
  for (const char* want : {"From:", "Anna Able [anna@example.org]", "Sent:", "Not sent", "To:", "ben@example.org",
                           "Subject:", "Printed <subject>", "Body of the letter"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_EQ(text.find("alert"), std::string::npos);
  EXPECT_EQ(modTools::ReadFile(h->PrintFile()).find("SCRIPT"), std::string::npos);

  // Plain: the labels padded to column 16; a selection prints alone.
  frmLetter* p = Open("", "Line one\nLine two");
  p->txtTo()->setPlainText("ben@example.org");
  p->txtCC()->setPlainText("carl@example.org");
  p->txtSubject()->setText("Plain print");
  scriptedDialogs()->paths = {Picture("a.png"), Picture("b.png")};
  p->AddAttachment();
  p->AddAttachment();
  EXPECT_EQ(p->PrintPlainText(),
            "From:          Anna Able\r\nSent:          Not sent\r\nTo:            ben@example.org\r\n"
            "CC:            carl@example.org\r\nSubject:       Plain print\r\rAttachments:   a.png\r"
            "               b.png\r\rLine one\nLine two");
  QTextCursor c = p->txtBody()->textCursor();
  c.setPosition(5);
  c.setPosition(8, QTextCursor::KeepAnchor);
  p->txtBody()->setTextCursor(c);
  const std::string plain = dir_.path() + "/plain.pdf";
  scriptedDialogs()->printFiles = {plain};
  p->PrintLetter();  // the plain editor is shown: plain print
  const std::string printed = PdfText(plain);
  EXPECT_NE(printed.find("Plain print"), std::string::npos) << printed;
  EXPECT_NE(printed.find("one"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Line two"), std::string::npos) << printed;
  // Cancel prints nothing; Page Setup keeps the orientation for the next print.
  const std::size_t before = Requests().size();
  p->PrintLetter();
  EXPECT_EQ(Requests().size(), before + 1);
  EXPECT_EQ(Requests().back().kind, DialogRequest::Print);
  // Without a mailbox the plain print starts with the Sent line.
  p->LetterItem->LetterAccount = "gone";
  EXPECT_EQ(p->PrintPlainText().rfind("Sent:          Not sent\r\n", 0), 0u);
}

TEST_F(LetterEditingTest, PlainPrintMarksTheRightCharactersAfterTextThatIsNotAscii) {
  QTextEdit box;
  ui::FormatPrintBox(&box, "Sent:          Grüße\r\nTo:            anna@example.org\r\rBody");
  EXPECT_EQ(box.toPlainText(), "Sent:          Grüße\nTo:            anna@example.org\n\nBody");
  auto formatAt = [&](int position) {
    QTextCursor c(box.document());
    c.setPosition(position + 1);  // the format of the character before the cursor
    return c.charFormat();
  };
  const int to = box.toPlainText().indexOf("To:");
  const int address = box.toPlainText().indexOf("anna@");
  EXPECT_EQ(formatAt(to).fontWeight(), QFont::Bold);
  EXPECT_EQ(formatAt(to + 2).fontWeight(), QFont::Bold);
  EXPECT_NE(formatAt(to + 3).fontWeight(), QFont::Bold);
  EXPECT_TRUE(formatAt(address).fontUnderline());
  EXPECT_TRUE(formatAt(address + 15).fontUnderline());
  EXPECT_FALSE(formatAt(address + 16).fontUnderline());
  EXPECT_NE(formatAt(box.toPlainText().indexOf("Grüße")).fontWeight(), QFont::Bold);
}

TEST_F(LetterEditingTest, LowerCaseImgTagsOfTheEditorAreEmbedded) {
  const std::string pic = Picture("inline.png");
  const std::string copy = gDataPath + "Attachments/inline.png";
  fs::copy_file(pic, copy);
  clsLetter l;
  l.LetterFile = "Letterlower.xml";
  l.LetterBodyHTML = "<html><body><p>x<img src=\"" + copy + "\" /></p></body></html>";
  ASSERT_TRUE(l.SaveFileXML());
  std::optional<MailMessage> m = MailMessage::FromXml(modTools::ReadFile(gDataPath + l.LetterFile));
  ASSERT_TRUE(m);
  ASSERT_EQ(m->RelatedCount(), 1);
  const std::string html = m->HtmlBodyText();
  EXPECT_EQ(html.find(copy), std::string::npos) << html;
  EXPECT_NE(html.find("<img src=cid:" + m->RelatedContentIdAt(0) + " />"), std::string::npos) << html;
}

// ---------------------------------------------------------------- styles

class StylesEditorTest : public LetterEditingTest {};

TEST_F(StylesEditorTest, AddChangeDeleteAndDuplicateNames) {
  auto* s = ui::OpenStylesWindow(&w());
  EXPECT_TRUE(s->isVisible());
  EXPECT_EQ(gNumWindows, 1);
  EXPECT_EQ(s->windowTitle().toStdString(), "Styles");
  ASSERT_EQ(s->cmdSize()->count(), 7);
  s->txtName()->setText("Formal");
  s->txtFrom()->setText("Anna");
  s->cmdSize()->setCurrentIndex(6);  // 36
  s->button("cmdBold")->click();
  s->button("cmdNew")->click();
  ASSERT_EQ(gStyles.count(), 1);
  EXPECT_EQ(gStyles.Item(1)->StyleSize, 8);
  EXPECT_EQ(gStyles.Item(1)->StyleBold, 1);
  EXPECT_EQ(gStyles.Item(1)->StyleItalic, 0);
  EXPECT_EQ(s->ListView1.FirstSelected(), 1);
  // The same name again: the message, nothing added.
  s->button("cmdNew")->click();
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].title, "Duplicate name");
  EXPECT_EQ(Requests()[0].text, "Tha style already exists. Please try a different name.");
  EXPECT_EQ(Requests()[0].icon, MsgIcon::Exclamation);
  EXPECT_EQ(gStyles.count(), 1);
  // A second style without Bold; clicking the first row shows Bold and 36 again.
  s->txtName()->setText("Plain");
  s->button("cmdBold")->click();
  s->cmdSize()->setCurrentIndex(0);
  s->button("cmdNew")->click();
  ASSERT_EQ(gStyles.count(), 2);
  EXPECT_FALSE(s->Pressed(s->button("cmdBold")));
  s->ListView1.SelectOnly(1);
  s->ShowStyle();
  EXPECT_EQ(s->txtName()->text(), "Formal");
  EXPECT_EQ(s->cmdSize()->currentText(), "36");
  EXPECT_TRUE(s->Pressed(s->button("cmdBold")));
  // Change: Bold made by Change Style shows again too; a name may repeat another.
  s->ListView1.SelectOnly(2);
  s->ShowStyle();
  s->button("cmdBold")->click();
  s->txtName()->setText("Formal");
  s->button("cmdChange")->click();
  EXPECT_EQ(gStyles.Item(2)->StyleBold, 1);
  EXPECT_EQ(gStyles.Item(2)->StyleName, "Formal");
  EXPECT_EQ(s->ListView1.FirstSelected(), 2);  // the last of the equal names
  // Colours: the background colour empties the picture; a picture keeps the colour.
  scriptedDialogs()->paths = {"/tmp/back.jpg"};
  s->button("cmdPicture")->click();
  scriptedDialogs()->colours = {0x00FF00};
  s->button("cmdBackground")->click();
  EXPECT_EQ(s->button("cmdPicture")->Tag, "");
  EXPECT_EQ(s->button("cmdBackground")->Tag, std::to_string(0x00FF00));
  scriptedDialogs()->colours = {-1};
  s->button("cmdColor")->click();
  EXPECT_EQ(Requests().back().kind, DialogRequest::Colour);
  // Delete both: no row selected, Change then changes nothing.
  s->cmdDeleteClick();
  s->ListView1.SelectOnly(1);
  s->cmdDeleteClick();
  EXPECT_EQ(gStyles.count(), 0);
  EXPECT_EQ(s->ListView1.FirstSelected(), -1);
  s->cmdChangeClick();
  EXPECT_EQ(gStyles.count(), 0);
  s->close();
  Flush();
  EXPECT_EQ(gNumWindows, 0);
}

TEST_F(StylesEditorTest, HiddenOrganizeEntryOpensTheEditorWhileNoEditingWindowIsOpen) {
  QAction* styles = w().findChild<QAction*>("mnuToolsStyles");
  ASSERT_NE(styles, nullptr);
  EXPECT_FALSE(styles->isVisible());
  ui::frmStyles* opened = nullptr;
  w().openStylesWindow = [&] { opened = ui::OpenStylesWindow(&w()); };
  QMenu* organize = w().findChild<QMenu*>("mnuOrganize");
  ASSERT_NE(organize, nullptr);
  // A hidden item takes no clicks: shown here to reach it as the rule has it.
  styles->setVisible(true);
  frmLetter* letter = Open();
  Q_EMIT organize->aboutToShow();
  EXPECT_FALSE(styles->isEnabled());
  letter->close();
  Flush();
  ASSERT_EQ(gNumWindows, 0);
  Q_EMIT organize->aboutToShow();
  ASSERT_TRUE(styles->isEnabled());
  styles->trigger();
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->parentWidget(), &w());
  EXPECT_EQ(gNumWindows, 1);
  opened->close();
  Flush();
  EXPECT_EQ(gNumWindows, 0);
}

TEST_F(StylesEditorTest, StylesLiveOnlyWhileTheClientRuns) {
  auto* s = new ui::frmStyles();
  s->txtName()->setText("Short-lived");
  s->cmdNewClick();
  s->close();
  Flush();
  ASSERT_EQ(gStyles.count(), 1);
  // The next editor lists it and shows it; no file holds it.
  auto* again = new ui::frmStyles();
  EXPECT_EQ(again->ListView1.count(), 1);
  EXPECT_EQ(again->txtName()->text(), "Short-lived");
  again->ListView1.SelectOnly(1);
  again->cmdDeleteClick();
  again->close();
  Flush();
  for (const auto& e : fs::directory_iterator(gDataPath))
    EXPECT_EQ(e.path().filename().string().find("Style"), std::string::npos) << e.path();
  // A restart (the document built again) starts with an empty list.
  gStyles.Add(std::make_shared<clsStyle>());
  InitDocument(vt::frmMain());
  EXPECT_EQ(gStyles.count(), 0);
  auto* fresh = new ui::frmStyles();
  EXPECT_EQ(fresh->ListView1.count(), 0);
  fresh->close();
  Flush();
}

}  // namespace
}  // namespace vt::test
