// The window applies the computed layout to its panes, and its first layout (hidden, before
// the stored placement) keeps the stored pane sizes.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QLabel>
#include <QTest>

#include "platform/widgets/twips.h"
#include "tests/mainwin/window_fixture.h"
#include "ui/foldertree/folder_pane.h"
#include "ui/messagelist/message_pane.h"

namespace vt::test {
namespace {

QRect Pixels(const ui::TwipRect& r) { return QRect(twips(r.left), twips(r.top), twips(r.width), twips(r.height)); }

TEST_F(WindowTest, PanesStandWhereTheLayoutPutsThem) {
  // The hidden window's first layout leaves stored sizes alone.
  EXPECT_EQ(w().SizePreview, 2500);
  EXPECT_EQ(w().SizeFavorites, 2000);
  w().SizeLeft = 4000;  // laid out and kept as 3000
  w().resize(1100, 760);
  w().DoResize();
  EXPECT_EQ(w().SizeLeft, 3000);
  const auto& o = w().lastLayout();
  EXPECT_EQ(w().messagePane()->list()->geometry(), Pixels(o.lstInbox));
  EXPECT_EQ(w().messagePane()->caption()->geometry(), Pixels(o.fmeInbox));
  EXPECT_EQ(w().folderPane()->tree()->geometry(), Pixels(o.tvFolders));
  EXPECT_EQ(w().lblMain()->geometry(), Pixels(o.lblMain));
  EXPECT_EQ(w().previewBrowser()->geometry(), Pixels(o.WebBrowser1));
  // The find bar pushes the list down; the list ends g above the preview area.
  const int32_t before = o.lstInbox.top;
  w().FindToggle();
  EXPECT_EQ(w().lastLayout().lstInbox.top, before + ui::kFindHeight);
  EXPECT_EQ(w().lastLayout().lstInbox.bottom(), w().mPreviewTop - 100);
  // Unchecking the preview heading moves the browser up to the top of the preview area.
  w().mnuToolsLabels()->trigger();
  EXPECT_FALSE(w().mnuToolsLabelsChecked);
  EXPECT_EQ(w().lastLayout().WebBrowser1.top, w().mPreviewTop);
  // A button released over the list or the tree ends a splitter drag.
  for (QWidget* pane :
       {static_cast<QWidget*>(w().messagePane()->list()), static_cast<QWidget*>(w().folderPane()->tree())}) {
    w().mSplitterDrag = 3;
    QTest::mouseRelease(static_cast<QAbstractScrollArea*>(pane)->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(w().mSplitterDrag, 0);
  }
}

}  // namespace
}  // namespace vt::test
