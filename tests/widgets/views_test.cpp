// The Qt views of the headless list, tree and status bar, and the icon set.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "platform/widgets/icons.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/status_bar.h"
#include "platform/widgets/tray.h"
#include "platform/widgets/tree_view.h"
#include "platform/widgets/twips.h"
#include "tests/support/window_waits.h"

using namespace vt::widgets;
using vt::controls::ImageList;
using vt::controls::ListView;
using vt::controls::TreeView;

namespace {

// Row and column are Qt's, counted from 0, while the list's own items and SortKey count from 1. A
// value that is missing or is no text comes back as an empty string.
QString Cell(const QAbstractItemModel& m, int row, int col, int role = Qt::DisplayRole) {
  return m.data(m.index(row, col), role).toString();
}

// The three columns are text, an icon without a title, and a sender numbered against the row
// order: with n = 3000 the first row has "sender2999" and the last "sender0". A sort by the third
// column therefore has to move rows. Keys are padded to five digits, so item 2000 is "k02000".
void FillList(ListView& lv, int n) {
  lv.ColumnHeaders = {{"Subject", 3000, "", ""}, {"", 400, "", "flagged"}, {"From", 2000, "", ""}};
  for (int i = 1; i <= n; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "k%05d", i);
    auto* it = lv.Add(key, "Subject " + std::to_string(i));
    it->SmallIcon = i % 2 ? "mail" : "reply";
    it->SetSubItem(1, "");
    it->SetSubItem(2, "sender" + std::to_string(n - i));
    // Every third row gets an icon, and the first entry of SubItemIcons belongs to sub-item 1, the
    // column without a title. Items 1 and 2 have none there, which the decoration checks rely on.
    if (i % 3 == 0) it->SubItemIcons = {"flagged"};
  }
}

}  // namespace

// An inch is 1440 twips, so pixels are twips * dpi / 1440, rounded to the nearest. At 96 dpi a
// pixel is 15 twips: 7 gives 0.47 and so 0, 8 gives 0.53 and so 1, and 11750 gives 783.33 and so
// 783. Negative values round the same way, -8 to -1. A dpi of 0 is taken as 96, which is why 15
// twips then make 1 pixel.
TEST(Twips, ConversionTable) {
  struct Case {
    int32_t twips;
    double dpi;
    int32_t px;
  } cases[] = {
      {0, 96, 0},    {15, 96, 1},      {1440, 96, 96},   {7, 96, 0},   {8, 96, 1},       {-15, 96, -1}, {-8, 96, -1},
      {375, 96, 25}, {11750, 96, 783}, {1440, 120, 120}, {12, 120, 1}, {1440, 144, 144}, {10, 144, 1},  {15, 0, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.px) << c.twips << " at " << c.dpi;
  // The way back is exact at these resolutions: 1440 / 96 = 15 twips for a pixel, 1440 / 120 = 12,
  // and the sign is kept.
  EXPECT_EQ(PixelsToTwips(1, 96), 15);
  EXPECT_EQ(PixelsToTwips(96, 96), 1440);
  EXPECT_EQ(PixelsToTwips(1, 120), 12);
  EXPECT_EQ(PixelsToTwips(-2, 96), -30);
  // On this screen the pair is consistent with the screen's dpi.
  EXPECT_EQ(vt::twips(vt::pixelsToTwips(40)), 40);
}

// Every check reads through the Qt model, never the list itself, so a change the list makes
// without the model hearing of it fails here.
TEST(ListViewWidget, RowsFollowInsertsRemovesAndSort) {
  ListView lv;
  ImageList iml = StandardImageList();
  FillList(lv, 3000);
  ListViewWidget view(&lv, &iml);
  QAbstractItemModel& m = *view.model();
  ASSERT_EQ(m.rowCount(), 3000);
  ASSERT_EQ(m.columnCount(), 3);
  EXPECT_EQ(Cell(m, 0, 0), "Subject 1");
  EXPECT_EQ(Cell(m, 2999, 2), "sender0");
  EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "Subject");
  // The second column has no title, only an icon key, so its header has to answer the decoration
  // role.
  EXPECT_FALSE(m.headerData(1, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_EQ(view.header()->sectionSize(0), vt::twips(3000));
  // Width is a plain field that tells nobody when it is set; SyncColumns carries it to the header.
  // A width of 0 hides the section, and a later width has to both show it again and restore its
  // size.
  lv.ColumnHeaders[0].Width = 0;
  view.SyncColumns();
  EXPECT_TRUE(view.header()->isSectionHidden(0));
  lv.ColumnHeaders[0].Width = 3000;
  view.SyncColumns();
  EXPECT_FALSE(view.header()->isSectionHidden(0));
  EXPECT_EQ(view.header()->sectionSize(0), vt::twips(3000));
  // Icons by key: subject column and sub-item column; none where no key is set.
  EXPECT_FALSE(m.data(m.index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());
  // Row 2 is item 3, the first one FillList flags.
  EXPECT_FALSE(m.data(m.index(2, 1), Qt::DecorationRole).value<QIcon>().isNull());
  // Without a key the answer is an invalid variant, not an empty icon.
  EXPECT_FALSE(m.data(m.index(0, 1), Qt::DecorationRole).isValid());

  // Removing and inserting one row moves the rows behind it.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(lv.Remove(1));
  // Items move up as the first is removed, so removing item 1 a hundred times takes "Subject 1" to
  // "Subject 100" and leaves 3000 - 100 = 2900.
  EXPECT_EQ(m.rowCount(), 2900);
  EXPECT_EQ(Cell(m, 0, 0), "Subject 101");
  // The last argument is the place to insert at, counted from 1; the calls in FillList leave it
  // out and append.
  lv.Add("top", "Top row", 1);
  EXPECT_EQ(Cell(m, 0, 0), "Top row");
  EXPECT_EQ(Cell(m, 1, 0), "Subject 101");
  ASSERT_TRUE(lv.RemoveKey("k02000"));
  // One row came in at the top and one went out by its key, so the count is 2900 again. "k02000"
  // was still there because only the first hundred had gone.
  EXPECT_EQ(m.rowCount(), 2900);

  // Style fields.
  auto* it = lv.Item(2);
  // Item 2 is row 1, now "Subject 101". The style fields are plain members, so Touch has to
  // announce them before the view can be expected to show them.
  it->Bold = true;
  it->ForeColor = 156;  // RGB(156,0,0)
  it->ToolTip = "tip";
  lv.Touch(2);
  EXPECT_TRUE(m.data(m.index(1, 0), Qt::FontRole).value<QFont>().bold());
  // Read from the third column although the colour was set on the item: it holds for the sub-items
  // too.
  EXPECT_EQ(m.data(m.index(1, 2), Qt::ForegroundRole).value<QColor>(), QColor(156, 0, 0));
  EXPECT_EQ(Cell(m, 1, 0, Qt::ToolTipRole), "tip");
  // A row without a style answers with an invalid variant, which leaves the font to the view.
  EXPECT_FALSE(m.data(m.index(2, 0), Qt::FontRole).isValid());

  // Sorting by the third column, descending, reorders the shown rows.
  lv.SortKey = 3;
  // SortKey counts from 1, so 3 is model column 2. Setting the fields is not enough; the rows move
  // when Sort is called.
  lv.SortDescending = true;
  lv.Sort();
  ASSERT_EQ(m.rowCount(), 2900);
  // The order is that of text, not of numbers: descending, "sender999" stands before "sender2899".
  // Equal neighbours are allowed.
  for (int r = 1; r < m.rowCount(); ++r) ASSERT_GE(Cell(m, r - 1, 2), Cell(m, r, 2)) << r;

  // A batch refill resets once and shows the new rows.
  view.BeginUpdate();
  // Between BeginUpdate and EndUpdate the list is emptied and filled with 50 rows; the model is
  // read only after EndUpdate, when it must agree with the list again.
  lv.Clear();
  FillList(lv, 50);
  view.EndUpdate();
  EXPECT_EQ(m.rowCount(), 50);
  EXPECT_EQ(Cell(m, 49, 0), "Subject 50");
}

// The selection lives twice, as Selected on the items and in Qt's selection model. Each side has
// to update the other without echoing: SelectionChanged is for changes made in the view, so a
// selection made by the program must not raise it.
TEST(ListViewWidget, SelectionFollowsBothWays) {
  ListView lv;
  ImageList iml;
  FillList(lv, 2000);
  ListViewWidget view(&lv, &iml);
  QItemSelectionModel* sm = view.selectionModel();
  QSignalSpy userSel(&view, &ListViewWidget::SelectionChanged);

  // Model to view.
  lv.SelectOnly(5);
  // Item 5 of the list is row 4 of the view.
  EXPECT_TRUE(sm->isRowSelected(4, QModelIndex()));
  EXPECT_EQ(sm->selectedRows().size(), 1);
  EXPECT_EQ(userSel.count(), 0);

  // View to model (as a click would).
  sm->select(view.model()->index(9, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Row 9 is item 10. ClearAndSelect also drops row 4, so the list has to hear of the row that
  // lost its selection as well as the one that gained it.
  EXPECT_TRUE(lv.Item(10)->Selected);
  EXPECT_FALSE(lv.Item(5)->Selected);
  EXPECT_EQ(lv.SelectedCount(), 1);
  EXPECT_EQ(userSel.count(), 1);
  sm->select(QItemSelection(view.model()->index(100, 0), view.model()->index(199, 2)),
             QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Rows 100 to 199 are 100 rows, and row 9 stays selected because this call adds without
  // clearing: 101.
  EXPECT_EQ(lv.SelectedCount(), 101);

  // After a sort (a reset) the same rows are selected at their new places.
  std::string key = lv.Item(10)->Key;
  // The item's number changes with the sort, so its key was kept beforehand to find it again.
  lv.SortKey = 3;
  lv.Sort();
  EXPECT_EQ(static_cast<int>(sm->selectedRows().size()), 101);
  EXPECT_TRUE(sm->isRowSelected(lv.IndexOf(key) - 1, QModelIndex()));
  EXPECT_TRUE(sm->currentIndex().isValid());

  // A row added already selected shows selected; removing a selected row drops it.
  auto* added = lv.Add("new", "New");
  // Add has already told the view of the row when Selected is set, so Touch on the last item is
  // needed to pass the selection on.
  added->Selected = true;
  lv.Touch(lv.count());
  EXPECT_TRUE(sm->isRowSelected(lv.count() - 1, QModelIndex()));
  lv.ClearSelection();
  EXPECT_TRUE(sm->selectedRows().isEmpty());
  EXPECT_EQ(lv.SelectedCount(), 0);
}

// The window has to be exposed first: the click and the menu are aimed by section positions and
// row rectangles, which are dependable only once the view is laid out.
TEST(ListViewWidget, HeaderClickAndContextMenuSignals) {
  ListView lv;
  ImageList iml;
  FillList(lv, 10);
  ListViewWidget view(&lv, &iml);
  view.resize(600, 300);
  view.show();
  ASSERT_TRUE(vt::test::WaitUntilExposed(view));
  QSignalSpy clicks(&view, &ListViewWidget::ColumnClick);
  QHeaderView* h = view.header();
  // The middle of the third section, in the coordinates of the header's viewport, well away from
  // the borders that would start a resize.
  int x = h->sectionViewportPosition(2) + h->sectionSize(2) / 2;
  QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, h->height() / 2));
  ASSERT_EQ(clicks.count(), 1);
  // Section 2 is reported as column 3, the numbering SortKey uses.
  EXPECT_EQ(clicks.at(0).at(0).toInt(), 3);

  QSignalSpy menus(&view, &ListViewWidget::ContextMenuRequested);
  QRect r = view.visualRect(view.model()->index(3, 0));
  // The event carries its place twice, within the viewport and on the screen. It goes to the
  // viewport, as a real right click would.
  QContextMenuEvent ev(QContextMenuEvent::Mouse, r.center(), view.viewport()->mapToGlobal(r.center()));
  QApplication::sendEvent(view.viewport(), &ev);
  ASSERT_EQ(menus.count(), 1);
  // The second argument of the signal is the item under the pointer counted from 1: row 3 gives 4.
  EXPECT_EQ(menus.at(0).at(1).toInt(), 4);
}

// A header change makes a view lay out every row again, and the main window syncs its
// lists' headers at every resize: the views hear of the headers only when their text, icon
// or alignment changed (a width is the view's own), and then show the new ones.
TEST(ListViewWidget, HeadersReachTheViewOnlyWhenTheyChange) {
  ListView lv;
  ImageList iml = StandardImageList();
  FillList(lv, 10);
  ListViewWidget view(&lv, &iml);
  ListModel& m = *view.listModel();
  QSignalSpy told(&m, &QAbstractItemModel::headerDataChanged);
  QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
  lv.ColumnHeaders[0].Width = 5000;
  // The model is asked first and then the view: the model compares what the header shows, and the
  // view applies the width. Only the second has anything to do here.
  m.SyncColumns();
  view.SyncColumns();
  EXPECT_EQ(told.count(), 0) << "nothing the header shows changed";
  EXPECT_EQ(view.header()->sectionSize(0), vt::twips(5000));
  // One change to the first header, the role it shows under, and the value the model must then
  // answer with.
  struct Case {
    const char* what;
    std::function<void(vt::controls::ColumnHeader&)> change;
    int role;
    QVariant shown;
  } cases[] = {
      {"text", [](auto& h) { h.Text = "Topic"; }, Qt::DisplayRole, QString("Topic")},
      {"alignment", [](auto& h) { h.Alignment = 1; }, Qt::TextAlignmentRole,
       QVariant(Qt::AlignRight | Qt::AlignVCenter)},
  };
  for (const Case& c : cases) {
    // A spy keeps counting, so it is emptied before each change to make the expected count 1 every
    // time.
    told.clear();
    c.change(lv.ColumnHeaders[0]);
    m.SyncColumns();
    EXPECT_EQ(told.count(), 1) << c.what;
    EXPECT_EQ(m.headerData(0, Qt::Horizontal, c.role), c.shown) << c.what;
    // A second call with nothing changed must stay silent, so the model has to remember what it
    // last told.
    m.SyncColumns();
    EXPECT_EQ(told.count(), 1) << c.what << " told once";
  }
  told.clear();
  lv.ColumnHeaders[2].Icon = "flagged";
  m.SyncColumns();
  EXPECT_EQ(told.count(), 1) << "icon";
  EXPECT_FALSE(m.headerData(2, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
  // Counted since the start: no change of width, text, alignment or icon may reset the rows, since
  // a reset costs a view its selection and layout.
  EXPECT_EQ(resets.count(), 0);
  // Another number of columns resets the rows.
  lv.ColumnHeaders.push_back({"Date", 1500, "", ""});
  m.SyncColumns();
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(m.columnCount(), 4);
  EXPECT_EQ(m.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "Date");
}

// "Beta" is added before "Alpha" and the children only after the view exists, so the model has to
// follow both later inserts and a new order. Add returns the number of the node, and a parent of
// -1 means the top level.
TEST(TreeViewWidget, DisplayOrderImagesAndSubtreeRemoval) {
  TreeView tv;
  ImageList iml;
  iml.Add("folder");
  iml.Add("folder-open");
  iml.Add("mailbox");
  int b = tv.Add(-1, "B", "Beta", "mailbox");
  int a = tv.Add(-1, "A", "Alpha", "mailbox");
  TreeViewWidget view(&tv, &iml);
  QAbstractItemModel& m = *view.model();
  int inbox = tv.Add(a, "f1", "Work", "1", "2");
  tv.Add(a, "f2", "Trash", "trash");
  tv.Add(inbox, "f3", "Projects", "1", "2");
  tv.Add(b, "f4", "Home", "1", "2");
  // Only the children of the given parent are sorted, here the top level. "Work" therefore stays
  // before "Trash" under "Alpha", in the order they were added.
  tv.SortChildren(-1, [](const auto& x, const auto& y) { return x.Text < y.Text; });

  ASSERT_EQ(m.rowCount(), 2);
  EXPECT_EQ(Cell(m, 0, 0), "Alpha");
  EXPECT_EQ(Cell(m, 1, 0), "Beta");
  QModelIndex ai = m.index(0, 0);
  ASSERT_EQ(m.rowCount(ai), 2);
  EXPECT_EQ(m.data(m.index(0, 0, ai)).toString(), "Work");
  EXPECT_EQ(m.data(m.index(1, 0, ai)).toString(), "Trash");
  EXPECT_EQ(m.data(m.index(0, 0, m.index(0, 0, ai))).toString(), "Projects");
  EXPECT_EQ(m.parent(m.index(0, 0, ai)), ai);
  // Images by key, by index into the image list, and the icon set's own for "trash".
  EXPECT_FALSE(m.data(ai, Qt::DecorationRole).value<QIcon>().isNull());
  QIcon work = m.data(m.index(0, 0, ai), Qt::DecorationRole).value<QIcon>();
  EXPECT_FALSE(work.pixmap(16, 16, QIcon::Normal).isNull());
  // The selected state is asked for separately because "Work" was given a second image for it.
  EXPECT_FALSE(work.pixmap(16, 16, QIcon::Selected).isNull());
  EXPECT_FALSE(m.data(m.index(1, 0, ai), Qt::DecorationRole).value<QIcon>().isNull());

  // Removing "Work" takes "Projects" with it; the other nodes keep their places.
  tv.Select(tv.FindKey("f2"));
  ASSERT_TRUE(tv.Remove(tv.FindKey("f1")));
  // The index is fetched again because the removal rebuilt the model, and one taken earlier may
  // not be used after that.
  ai = m.index(0, 0);
  ASSERT_EQ(m.rowCount(ai), 1);
  EXPECT_EQ(m.data(m.index(0, 0, ai)).toString(), "Trash");
  // FindKey answers -1 for a key that is gone; "f3" was removed only through its parent.
  EXPECT_EQ(tv.FindKey("f3"), -1);
  EXPECT_EQ(m.rowCount(m.index(1, 0)), 1);
  // The selection survived the rebuild.
  EXPECT_EQ(TreeModel::NodeOf(view.currentIndex()), tv.FindKey("f2"));
}

// Current node and expanded state are both held by the tree and by the view. NodeClick is for a
// change made in the view, so Select must move the current index without raising it.
TEST(TreeViewWidget, SelectionAndExpansionFollowBothWays) {
  TreeView tv;
  ImageList iml;
  int a = tv.Add(-1, "A", "Alpha", "mailbox");
  int f = tv.Add(a, "f1", "Work", "folder");
  tv.Add(-1, "B", "Beta", "mailbox");
  TreeViewWidget view(&tv, &iml);
  QSignalSpy clicks(&view, &TreeViewWidget::NodeClick);

  tv.Select(f);
  EXPECT_EQ(TreeModel::NodeOf(view.currentIndex()), f);
  EXPECT_EQ(clicks.count(), 0);

  // Setting the current index on the view stands in for the user's click.
  view.setCurrentIndex(view.treeModel()->IndexOfNode(tv.FindKey("B")));
  EXPECT_EQ(tv.SelectedItem(), tv.FindKey("B"));
  ASSERT_EQ(clicks.count(), 1);
  EXPECT_EQ(clicks.at(0).at(0).toInt(), tv.FindKey("B"));

  tv.Select(-1);
  EXPECT_FALSE(view.currentIndex().isValid());

  QModelIndex ai = view.treeModel()->IndexOfNode(a);
  // Expanded is a plain field, so the view opens the node only after Touch. In the other
  // direction, collapse and expand on the view write the field themselves.
  tv.Item(a)->Expanded = true;
  tv.Touch(a);
  EXPECT_TRUE(view.isExpanded(ai));
  view.collapse(ai);
  EXPECT_FALSE(tv.Item(a)->Expanded);
  view.expand(ai);
  EXPECT_TRUE(tv.Item(a)->Expanded);
  // A rebuild (a new node) keeps the expanded state.
  tv.Add(-1, "C", "Gamma", "mailbox");
  // The index is looked up anew from the node, as the one held above belongs to the time before
  // the rebuild.
  EXPECT_TRUE(view.isExpanded(view.treeModel()->IndexOfNode(a)));
}

TEST(StatusBarWidget, PanelsFollowTheModel) {
  vt::controls::StatusBar sb;
  ImageList iml;
  sb.Add("message", 0);
  sb.Add("security", 2000);
  StatusBarWidget w(&sb, &iml);
  sb.SetText("message", "Receiving...");
  sb.Item("security")->Picture = "securitynormal";
  sb.Item("security")->Text = "Normal security";
  sb.Touch();
  ASSERT_NE(w.PanelLabel("message"), nullptr);
  EXPECT_EQ(w.PanelLabel("message")->text(), "Receiving...");
  EXPECT_EQ(w.PanelLabel("security")->text(), "Normal security");
  // The width is given in twips and acts as a minimum, so the panel may be wider than its 2000
  // twips.
  EXPECT_GE(w.PanelWidget("security")->minimumWidth(), vt::twips(2000));
  // A panel added once the widget exists must get its own widget at the next Touch, even when it
  // is not visible.
  sb.Add("progress", 1500);
  sb.Item("progress")->Visible = false;
  sb.Touch();
  ASSERT_NE(w.PanelWidget("progress"), nullptr);
  // The bar itself is never shown, so isVisible would be false for every panel; isVisibleTo asks
  // whether this one was hidden on its own account.
  EXPECT_FALSE(w.PanelWidget("progress")->isVisibleTo(&w));
  w.SetProgress("progress", 140);
  // A percentage above the range is held at its end, 140 at 100.
  EXPECT_EQ(w.ProgressBar("progress")->value(), 100);
  EXPECT_EQ(w.ProgressBar("nosuch"), nullptr);
}

TEST(IconSet, EveryKeyTheWindowsUseRenders) {
  const char* keys[] = {"mail",
                        "mail-error",
                        "flagged",
                        "paperclip",
                        "sorted",
                        "known",
                        "disabled",
                        "reply",
                        "forward",
                        "signed",
                        "encrypted",
                        "spam",
                        "securityhigh",
                        "securitynormal",
                        "securitylow",
                        "securitynone",
                        "information",
                        "error",
                        "caution",
                        "verified",
                        "banned",
                        "mailbox",
                        "mailbox-away",
                        "mailbox-disabled",
                        "mailbox-error",
                        "folder-alert",
                        "folder-flagged",
                        "template",
                        "draft",
                        "receipts-read",
                        "receipts-partial",
                        "receipts-deleted",
                        "note",
                        "contact",
                        "question",
                        "group",
                        "padlock",
                        "deleted",
                        "read",
                        "unknown",
                        "user",
                        "general",
                        "forwarding",
                        "away",
                        "send",
                        "receive",
                        "style",
                        "filters",
                        "replies",
                        "next",
                        "folder",
                        "folder-open",
                        "trash",
                        "drafts",
                        "sent",
                        "tray-1",
                        "tray-2",
                        "tray-3",
                        "tray-4",
                        "tray-5",
                        "veltrane"};
  for (const char* k : keys) {
    ASSERT_TRUE(HasIcon(k)) << k;
    // Converted to a format with an alpha channel, so that the pixels can be counted by their
    // opacity whatever format the icon was drawn in.
    QImage img = IconByName(k).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(img.isNull()) << k;
    int painted = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) painted += qAlpha(img.pixel(x, y)) > 0;
    // An icon can exist and still paint nothing. More than 20 pixels that are not fully
    // transparent, of the 256 in a 16 by 16 picture, show that something was drawn.
    EXPECT_GT(painted, 20) << k;
  }
  // An unknown key gives a null icon, so a misspelt key shows nothing rather than a wrong picture.
  EXPECT_TRUE(IconByName("no-such-key").isNull());
  ImageList std = StandardImageList();
  EXPECT_GT(std.IndexOf("mail"), 0);
}

TEST(SmallWidgets, ButtonStateAndTrayWithoutDesktop) {
  PictureButton b("Quarantine");
  b.SetPicture("quarantine");
  EXPECT_FALSE(b.icon().isNull());
  b.SetMarked(true);
  EXPECT_TRUE(b.Marked());
  b.SetFaceColor(PictureButton::kFaceOn);
  // The face colour is read back from the button's palette, under the Button role.
  EXPECT_EQ(b.palette().color(QPalette::Button), QColor(128, 128, 128));

  // The offscreen platform has no tray: the caller shows the main window instead.
  EXPECT_FALSE(TrayIcon::Available());
  TrayIcon t;
  t.SetIcon("tray-1");
  // Show reports failure through its result instead of pretending, which lets a caller fall back
  // to the window.
  EXPECT_FALSE(t.Show());
  EXPECT_FALSE(t.Visible());
}
