// The HTML view: resources only from the allow-list, links reported and never followed,
// editing commands and the saved markup forms.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPrinter>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/html_bound.h"
#include "platform/widgets/html_view.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_waits.h"

using namespace vt::widgets;

namespace {
void WritePng(const std::string& path) {
  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(QString::fromStdString(path), "PNG"));
}
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
}  // namespace

// Loaded here, and as a large page read and parsed by a worker (whose document asks for the
// resources the parse needs on the worker's thread, through a copy of the allow-list).
TEST(HtmlView, LoadsOnlyAllowedLocalFiles) {
  for (const bool away : {false, true}) {
    SCOPED_TRACE(away ? "prepared away" : "loaded here");
    vt::test::TempDir dir;
    std::string allowed = dir.path() + "/pic1.png";
    std::string other = dir.path() + "/secret.png";
    WritePng(allowed);
    WritePng(other);
    std::string page = dir.path() + "/mail1.htm";
    WriteText(page,
              "<html><head><link rel=stylesheet href=\"style.css\"></head><body>"
              "<img src=\"pic1.png\">"
              "<img src=\"secret.png\">"
              "<img src=\"file://" +
                  other +
                  "\">"
                  "<img src=\"http://127.0.0.1:9/track.png\">"
                  "<img src=\"https://example.com/x.png\">"
                  "<img src=\"data:image/png;base64,iVBORw0KGgo=\">"
                  "<img src=\"cid:part1@x\">"
                  "<img src=\"../" +
                  dir.path().substr(dir.path().rfind('/') + 1) +
                  "/secret.png\">"
                  "<p style=\"background-image: url(http://example.com/bg.png)\">text</p>" +
                  std::string(away ? HtmlView::kAwayBytes : 0, 'x') + "</body></html>");
    WriteText(dir.path() + "/style.css", "p { color: red }");

    HtmlView view;
    view.SetLoadAway(away);
    view.AllowFile(allowed);
    QSignalSpy done(&view, &HtmlView::DocumentComplete);
    QSignalSpy refusals(&view, &HtmlView::ResourceRefused);
    ASSERT_TRUE(view.Navigate(page));
    EXPECT_EQ(view.LoadingAway(), away);
    EXPECT_TRUE(vt::test::ServeUntil([&] { return done.count() == 1; }));
    EXPECT_EQ(done.count(), 1);
    EXPECT_FALSE(view.LoadingAway());
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(vt::test::WaitUntilExposed(view));
    QApplication::processEvents();

    EXPECT_EQ(view.LoadedResources().size(), 1) << view.LoadedResources().join(" ").toStdString();
    EXPECT_TRUE(view.LoadedResources().value(0).endsWith("pic1.png"));
    // The relative, "../" and file: forms name one file: recorded once.
    EXPECT_EQ(view.RefusedResources().filter("secret.png").size(), 1);
    QString refused = view.RefusedResources().join("\n");
    for (const char* r :
         {"secret.png", "127.0.0.1:9/track.png", "example.com/x.png", "data:image/png", "cid:part1", "bg.png"})
      EXPECT_TRUE(refused.contains(r)) << r << " not refused in:\n" << refused.toStdString();
    EXPECT_FALSE(view.IsAllowed(QUrl::fromLocalFile(QString::fromStdString(other))));
    // A refused picture is a blank point, so that nothing behind the view reads the file.
    for (const QUrl& url :
         {QUrl::fromLocalFile(QString::fromStdString(other)), QUrl("data:image/png;base64,iVBORw0KGgo=")})
      EXPECT_EQ(view.document()->resource(QTextDocument::ImageResource, url).value<QImage>().size(), QSize(1, 1))
          << url.toString().toStdString();
    EXPECT_TRUE(view.IsAllowed(QUrl::fromLocalFile(QString::fromStdString(allowed))));
    EXPECT_EQ(refusals.count(), view.RefusedResources().size());

    // A new document starts with an empty record, and the list still holds.
    view.SetAllowedFiles({});
    ASSERT_TRUE(view.Navigate(page));
    EXPECT_TRUE(vt::test::ServeUntil([&] { return done.count() == 2; }));
    QApplication::processEvents();
    EXPECT_TRUE(view.LoadedResources().isEmpty());
    EXPECT_FALSE(view.Navigate(dir.path() + "/missing.htm"));
  }
}

TEST(HtmlView, ReportsClickedLinksWithoutFollowingThem) {
  HtmlView view;
  std::vector<std::string> links;
  view.onLink = [&](const std::string& u) { links.push_back(u); };
  QSignalSpy spy(&view, &HtmlView::LinkClicked);
  view.SetHtml("<p><a href=\"http://example.com/page\">A link to follow</a></p>");
  view.resize(400, 200);
  view.show();
  ASSERT_TRUE(vt::test::WaitUntilExposed(view));
  QTextCursor c(view.document());
  c.setPosition(3);
  QPoint p = view.cursorRect(c).center();
  QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, p);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0], "http://example.com/page");
  EXPECT_EQ(spy.count(), 1);
  // The document is still the same one.
  EXPECT_EQ(view.Text(), "A link to follow");
  EXPECT_TRUE(view.source().isEmpty());
}

TEST(HtmlView, BareHexColoursOfTagsAreRead) {
  // Stationery writes the page colour without "#"; text that merely looks alike stays.
  HtmlView view;
  view.SetHtml("<BODY bgcolor=00FF00><FONT face='Arial' size=3 color=#000000>x color=123456 y</FONT></BODY></HTML>");
  EXPECT_NE(view.Html().find("bgcolor=#00FF00"), std::string::npos) << view.Html();
  EXPECT_NE(view.Text().find("x color=123456 y"), std::string::npos) << view.Text();
}

// The editor's page is saved as a file of its own: a link in its place, to a file of the
// user elsewhere, is replaced, never written through.
TEST(HtmlView, SavingReplacesALinkInThePagesPlace) {
  vt::test::TempDir dir, outside;
  const std::string mine = outside.path() + "/page.htm";
  const std::string kept = "<html><body><p>The user's own page</p></body></html>";
  WriteText(mine, kept);
  const std::string compose = dir.path() + "/Compose1.htm";
  std::filesystem::create_symlink(mine, compose);
  HtmlView view;
  ASSERT_TRUE(view.Navigate(compose));
  view.SetDesignMode(true);
  EXPECT_TRUE(view.ExecCommand("SelectAll"));
  EXPECT_TRUE(view.ExecCommand("bold"));
  ASSERT_TRUE(view.Save());
  EXPECT_EQ(ReadText(mine), kept);
  EXPECT_FALSE(std::filesystem::is_symlink(compose));
  EXPECT_EQ(ReadText(compose), view.Html());
}

TEST(HtmlView, EditingCommandsAndSavedMarkupForms) {
  vt::test::TempDir dir;
  std::string compose = dir.path() + "/Compose1.htm";
  WriteText(compose, "<html><body bgcolor=#ff8000><p>Hello world</p></body></html>");
  HtmlView view;
  ASSERT_TRUE(view.Navigate(compose));
  ASSERT_TRUE(view.CanSave());

  // Read-only until design mode is on; copying and selecting still work.
  EXPECT_FALSE(view.ExecCommand("Bold"));
  EXPECT_TRUE(view.ExecCommand("SelectAll"));
  view.SetDesignMode(true);
  EXPECT_TRUE(view.ExecCommand("bold"));
  EXPECT_TRUE(view.ExecCommand("ForeColor", std::to_string(255)));  // red
  EXPECT_TRUE(view.ExecCommand("FontName", "Courier New"));
  EXPECT_TRUE(view.ExecCommand("FontSize", "8"));
  EXPECT_FALSE(view.ExecCommand("FontSize", "x"));
  EXPECT_FALSE(view.ExecCommand("NoSuchCommand"));
  EXPECT_TRUE(view.ExecCommand("InsertUnOrderedList"));
  EXPECT_NE(view.textCursor().currentList(), nullptr);
  EXPECT_TRUE(view.ExecCommand("InsertUnOrderedList"));
  EXPECT_EQ(view.textCursor().currentList(), nullptr);
  EXPECT_TRUE(view.ExecCommand("JustifyCenter"));
  EXPECT_EQ(view.textCursor().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

  QTextCursor end(view.document());
  end.movePosition(QTextCursor::End);
  view.setTextCursor(end);
  EXPECT_TRUE(view.ExecCommand("InsertMarquee", "InsertPicture"));

  std::string html = view.Html();
  EXPECT_NE(html.find("<MARQUEE id=InsertPicture></MARQUEE>"), std::string::npos) << html;
  EXPECT_NE(html.find("bgcolor=#FF8000"), std::string::npos) << html;
  EXPECT_NE(html.find("font-weight:700"), std::string::npos);
  EXPECT_NE(html.find("color:#ff0000"), std::string::npos);
  EXPECT_NE(html.find("Courier New"), std::string::npos);
  EXPECT_NE(html.find("font-size:36pt"), std::string::npos);

  ASSERT_TRUE(view.Save());
  EXPECT_EQ(ReadText(compose), html);

  // A background picture attribute is written as background="path".
  std::string pic = dir.path() + "/bg.png";
  WritePng(pic);
  view.AllowFile(pic);
  WriteText(compose, "<html><body background=\"" + pic + "\"><p>x</p></body></html>");
  ASSERT_TRUE(view.Navigate(compose));
  EXPECT_NE(view.Html().find("background=\"" + pic + "\""), std::string::npos) << view.Html();

  // A file that is not UTF-8 is read as Windows-1252.
  WriteText(compose, "<html><body><p>caf\xe9 \x80</p></body></html>");
  ASSERT_TRUE(view.Navigate(compose));
  EXPECT_EQ(view.Text(), "caf\xc3\xa9 \xe2\x82\xac");
}

TEST(HtmlView, QuotesSurviveEditingAndSaving) {
  // A reply as the reply builder makes it: the typing paragraph, the quoted page in a
  // bordered quote with a quote of its own inside, text straight in the quote, and a list.
  const std::string reply =
      "<html><body><P>Dear Ann&nbsp;</P><BLOCKQUOTE style='PADDING-LEFT: 5px; MARGIN-LEFT: 5px; BORDER-LEFT: "
      "#0000ff 2px solid'>Loose text<p>Original words here</p><blockquote><p>Older words</p></blockquote>"
      "<ul><li>point one</li></ul></BLOCKQUOTE><p>After the quote</p></body></html>";
  HtmlView view;
  view.SetHtml(reply);
  view.SetDesignMode(true);
  // Return and typing inside the quote, typing outside it.
  QTextCursor c = view.document()->find("words");
  c.clearSelection();
  view.setTextCursor(c);
  QTest::keyClick(&view, Qt::Key_Return);
  QTest::keyClicks(&view, "typed inside");
  c = view.document()->find("Ann");
  c.clearSelection();
  view.setTextCursor(c);
  QTest::keyClicks(&view, " and Bob");

  // The quote's depth of each text in the saved markup, read back by a second view.
  auto depths = [](const std::string& html) {
    std::map<std::string, int> out;
    int depth = 0;
    for (std::size_t i = 0; i < html.size(); ++i) {
      if (html.compare(i, 11, "<BLOCKQUOTE") == 0) ++depth;
      if (html.compare(i, 13, "</BLOCKQUOTE>") == 0) --depth;
      for (const char* text : {"Dear Ann and Bob", "Original words", "typed inside here", "Older words", "Loose text",
                               "point one", "After the quote"})
        if (html.compare(i, std::strlen(text), text) == 0) out[text] = depth;
    }
    return out;
  };
  const std::map<std::string, int> want = {{"Dear Ann and Bob", 0}, {"Original words", 1}, {"typed inside here", 1},
                                           {"Older words", 2},      {"Loose text", 1},     {"point one", 1},
                                           {"After the quote", 0}};
  std::string html = view.Html();
  EXPECT_EQ(depths(html), want) << html;
  EXPECT_NE(html.find("BORDER-LEFT: #0000ff 2px solid"), std::string::npos) << html;
  EXPECT_EQ(html.find("-qt-user-state"), std::string::npos) << html;
  // Loaded and saved again (as the letter window does at each picture and each save), the
  // markup stays the same: the quotes neither get lost nor grow their margins.
  for (int round = 0; round < 2; ++round) {
    HtmlView again;
    again.SetHtml(html);
    EXPECT_EQ(again.Html(), html) << "round " << round;
  }
}

TEST(HtmlView, PrintsToAPrinter) {
  vt::test::TempDir dir;
  HtmlView view;
  view.SetHtml("<h1>Subject</h1><p>Body text</p>");
  QPrinter printer(QPrinter::ScreenResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  std::string pdf = dir.path() + "/out.pdf";
  printer.setOutputFileName(QString::fromStdString(pdf));
  ASSERT_TRUE(view.Print(&printer));
  EXPECT_EQ(ReadText(pdf).rfind("%PDF", 0), 0u);
  EXPECT_FALSE(view.Print(nullptr));
}

namespace {
int FrameDepth(QTextFrame* frame) {
  int deepest = 0;
  for (QTextFrame* child : frame->childFrames()) deepest = std::max(deepest, FrameDepth(child));
  return deepest + 1;
}
}  // namespace

// Markup from outside reaches the document bounded, whichever way it comes: a page shown,
// a file loaded, markup pasted into the editor. Tables nested 3,000 deep (which ran the
// layout out of stack) come down to the limit, with the text of the deepest cell kept.
TEST(HtmlView, MarkupFromOutsideIsBoundedHoweverItComes) {
  vt::test::TempDir dir;
  std::string deep;
  for (int i = 0; i < 3000; ++i) deep += "<table><tr><td>";
  deep += "deepest";
  for (int i = 0; i < 3000; ++i) deep += "</td></tr></table>";
  const std::string file = dir.path() + "/deep.htm";
  WriteText(file, deep);
  for (const char* way : {"shown", "loaded", "pasted"}) {
    SCOPED_TRACE(way);
    HtmlView view;
    view.resize(600, 400);
    if (std::strcmp(way, "shown") == 0) {
      view.SetHtml(deep);
    } else if (std::strcmp(way, "loaded") == 0) {
      ASSERT_TRUE(view.Navigate(file));
    } else {
      view.SetDesignMode(true);
      auto* mime = new QMimeData;
      mime->setHtml(QString::fromStdString(deep));
      QApplication::clipboard()->setMimeData(mime);
      view.ExecCommand("Paste");
    }
    EXPECT_LE(FrameDepth(view.document()->rootFrame()), 1 + vt::kMaxHtmlTableDepth);
    EXPECT_TRUE(view.toPlainText().contains("deepest"));
    view.show();
    QApplication::processEvents();
    if (std::strcmp(way, "pasted") != 0) {
      // One-cell tables around one table each, left out around it down to the bound.
      EXPECT_GT(view.PageBound().tagsLeftOut, 8000u);
    }
  }
}

namespace {
// A page of more tags than the reader may build: shown as its text.
std::string TooManyTags() {
  std::string page = "<div>";
  for (int i = 0; i < 25000; ++i) page += "<b>x</b> ";
  return page + "</div>";
}
}  // namespace

// A page shown as its text has a line above it that says so, outside the document: what is
// copied, saved or answered of the page is the page's own. Pages shown with their layout, and
// the editor, have no such line.
TEST(HtmlView, APageShownAsItsTextSaysSoAboveIt) {
  const std::string big = TooManyTags();
  for (bool away : {false, true}) {
    SCOPED_TRACE(away ? "prepared away" : "here");
    HtmlView view;
    view.SetLoadAway(away);
    view.resize(600, 400);
    view.show();
    QSignalSpy done(&view, &HtmlView::DocumentComplete);
    view.SetHtml(big);
    while (done.isEmpty()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_TRUE(view.PageBound().asText);
    auto* notice = view.findChild<QLabel*>(QStringLiteral("textNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text().toStdString(), vt::kHtmlShownAsTextNotice);
    EXPECT_GT(notice->height(), 0);
    EXPECT_GE(view.viewport()->geometry().top(), notice->geometry().bottom());
    EXPECT_TRUE(view.toPlainText().startsWith(QStringLiteral("x x")));
    EXPECT_FALSE(view.toPlainText().contains(QStringLiteral("too large")));
    view.SetHtml("<p>small</p>");
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(view.viewport()->geometry().top(), view.frameWidth());
  }
  HtmlView editor;
  editor.resize(600, 400);
  editor.show();
  editor.SetHtml(big);
  editor.SetDesignMode(true);
  auto* notice = editor.findChild<QLabel*>(QStringLiteral("textNotice"));
  EXPECT_TRUE(notice == nullptr || !notice->isVisible());
}
