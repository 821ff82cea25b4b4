// The pictures of a page: each distinct one decoded once, by a worker, at the size it is shown
// at; sizes beyond the view bounded before the layout; a picture too large or broken shown as a
// box of its size with its alternative text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <fstream>

#include "platform/widgets/html_view.h"
#include "platform/widgets/page_pictures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_waits.h"

using namespace vt::widgets;

namespace {

void WritePng(const std::string& path, QSize size, QColor colour) {
  QImage img(size, QImage::Format_ARGB32);
  img.fill(colour);
  ASSERT_TRUE(img.save(QString::fromStdString(path), "PNG"));
}

// Every image reference of the document: its name and the size the layout is given.
std::vector<std::pair<QString, QSizeF>> References(const QTextDocument* doc) {
  std::vector<std::pair<QString, QSizeF>> out;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat()) {
        const QTextImageFormat f = it.fragment().charFormat().toImageFormat();
        for (int i = 0; i < it.fragment().length(); ++i) out.emplace_back(f.name(), QSizeF(f.width(), f.height()));
      }
  return out;
}

QImage Shown(HtmlView& view, const std::string& path) {
  const QVariant v = view.document()->resource(QTextDocument::ImageResource,
                                               QUrl::fromLocalFile(QString::fromStdString(path)));
  return v.userType() == QMetaType::QPixmap ? v.value<QPixmap>().toImage() : v.value<QImage>();
}

TEST(PagePictures, EachPictureDecodedOnceAtItsShownSizeOrShownAsABox) {
  // A small bound for the test: 4 MB of pixels, a million of them.
  const int limit = QImageReader::allocationLimit();
  QImageReader::setAllocationLimit(4);
  for (const bool away : {false, true}) {
    for (const bool design : {false, true}) {
      SCOPED_TRACE(std::string(away ? "prepared away" : "loaded here") + (design ? ", editing" : ""));
      vt::test::TempDir dir;
      const std::string small = dir.path() + "/small.png", wide = dir.path() + "/wide.png",
                        huge = dir.path() + "/huge.png", broken = dir.path() + "/broken.png",
                        page = dir.path() + "/page.htm";
      WritePng(small, {100, 100}, Qt::red);
      WritePng(wide, {400, 200}, Qt::blue);
      WritePng(huge, {1200, 1000}, Qt::transparent);  // 1.2 million pixels: over the bound
      std::ofstream(broken) << "not a picture";
      std::string html = "<html><body><p>Pictures</p>";
      for (int i = 0; i < 200; ++i) html += "<img src=\"small.png\" width=\"8000\" height=\"8000\">";
      html +=
          "<img src=\"wide.png\" width=\"100\"><img src=\"huge.png\" width=\"300\" height=\"200\" alt=\"Too big\">"
          "<img src=\"broken.png\" width=\"90\" height=\"40\" alt=\"Broken\">";
      // Prepared away: a page over the size read here.
      html += "<p>" + std::string(away ? HtmlView::kAwayBytes : 0, 'x') + "</p></body></html>";
      std::ofstream(page) << html;

      HtmlView view;
      view.SetLoadAway(away);
      view.SetDesignMode(design);
      view.SetAllowedFiles({small, wide, huge, broken});
      view.resize(500, 400);
      view.show();
      ASSERT_TRUE(vt::test::WaitUntilExposed(view));
      QSignalSpy done(&view, &HtmlView::DocumentComplete);
      ASSERT_TRUE(view.Navigate(page));
      EXPECT_EQ(view.LoadingAway(), away);
      ASSERT_TRUE(vt::test::ServeUntil([&] { return done.count() == 1; }));
      auto* doc = static_cast<HtmlDocument*>(view.document());
      ASSERT_TRUE(vt::test::ServeUntil([&] { return doc->pictures.Done() == 4; }));
      QApplication::processEvents();

      // Each width and height given beyond the view's bound is bounded, in proportion.
      const QSize bound = doc->pictures.Bound();
      ASSERT_GE(bound.width(), 500);
      const auto refs = References(doc);
      ASSERT_EQ(refs.size(), 203u);
      const double side = std::min(bound.width(), bound.height());
      for (int i = 0; i < 200; ++i) EXPECT_EQ(refs[i].second, QSizeF(side, side)) << i;
      EXPECT_EQ(refs[201].second, QSizeF(300, 200));

      // Decoded no larger than it is, once for its 200 references, and no larger than shown.
      EXPECT_EQ(Shown(view, small).size(), QSize(100, 100));
      EXPECT_EQ(Shown(view, small).pixelColor(50, 50), QColor(Qt::red));
      EXPECT_EQ(Shown(view, wide).size(), QSize(100, 50));
      // Too many pixels, or no picture: a box of the size given, with its alternative text.
      for (const auto& [path, size] : {std::pair{huge, QSize(300, 200)}, std::pair{broken, QSize(90, 40)}}) {
        const QImage box = Shown(view, path);
        EXPECT_EQ(box.size(), size) << path;
        EXPECT_EQ(box.pixelColor(0, 0), QColor(160, 160, 160)) << path;  // its frame
      }
      EXPECT_EQ(view.LoadedResources().size(), 4) << view.LoadedResources().join(' ').toStdString();
      EXPECT_EQ(view.document()->isUndoAvailable(), false) << "bounding is no edit of the user's";
    }
  }
  QImageReader::setAllocationLimit(limit);
}

// A picture asked for on the window's thread (one the editor inserts) stands empty until a
// worker has decoded it; the document is laid out again with it then. A new page drops it.
TEST(PagePictures, APictureAskedForHereArrivesFromAWorker) {
  vt::test::TempDir dir;
  const std::string picture = dir.path() + "/p.png";
  WritePng(picture, {60, 30}, Qt::green);
  HtmlView view;
  view.SetDesignMode(true);
  view.AllowFile(picture);
  view.SetHtml("<p>Text</p>", dir.path());
  view.resize(400, 300);
  view.show();
  ASSERT_TRUE(vt::test::WaitUntilExposed(view));
  ASSERT_TRUE(view.ExecCommand("InsertImage", picture));
  auto* doc = static_cast<HtmlDocument*>(view.document());
  EXPECT_EQ(doc->pictures.Done(), 0);
  ASSERT_TRUE(vt::test::ServeUntil([&] { return doc->pictures.Done() == 1; }));
  QApplication::processEvents();
  EXPECT_EQ(Shown(view, picture).size(), QSize(60, 30));
  EXPECT_GE(doc->size().width(), 60);
  EXPECT_TRUE(view.ExecCommand("Undo")) << "the insertion is still the last edit";
}

}  // namespace
