// The window applies the computed layout to its panes, and its first layout (hidden, before
// the stored placement) keeps the stored pane sizes.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QLabel>
#include <QTest>

#include "core/prefs.h"
#include "platform/widgets/twips.h"
#include "records/account.h"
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

TEST_F(WindowTest, HeadingShowsTheWholeNameAndTheWholeDateOnlyBesideIt) {
  Select("A1");
  const QLabel* name = w().lblMain();
  const QLabel* date = w().lblTime();
  struct Case {
    int width;  // 0: the first start's size
    const char* mailbox;
    bool dateShown;
  } cases[] = {{0, "Alice at example.org", true},
               {1280, "Alice at example.org", true},
               {0, "Alice Example at the head office of example.org, north wing", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    gAccounts.Item("A1")->AccountName = c.mailbox;
    if (c.width == 0) {
      gMainWindowState = 0;
      gMainWindowLeft = gMainWindowTop = gMainWindowWidth = gMainWindowHeight = 0;
      w().RestoreWindow();
    } else {
      w().resize(c.width, 800);
    }
    w().DoResize();
    w().tmrHeadingsTimer();
    EXPECT_EQ(name->text(), QString(" ") + c.mailbox + " Inbox");
    EXPECT_EQ(!date->isHidden(), c.dateShown);
    if (date->isHidden()) continue;
    EXPECT_GE(date->width(), date->sizeHint().width()) << "the date's first letters are cut";
    EXPECT_EQ(date->geometry().right(), name->geometry().right());
    EXPECT_LE(name->x() + name->sizeHint().width(), date->x()) << "the date covers the name";
  }
}

}  // namespace
}  // namespace vt::test
