// The real window's folder and message panes follow the collections: records added and
// removed by the stores show and vanish in the Qt views without a redraw.
#include <gtest/gtest.h>

#include <QAbstractItemModel>

#include "tests/mainwin/window_fixture.h"
#include "ui/foldertree/folder_pane.h"
#include "ui/messagelist/message_pane.h"

namespace vt::test {
namespace {

TEST_F(WindowTest, PanesFollowTheCollectionsInTheViews) {
  Select("W1");
  QAbstractItemModel* list = w().messagePane()->list()->model();
  QAbstractItemModel* tree = w().folderPane()->tree()->model();
  ASSERT_EQ(list->rowCount(), 0);

  gMails.Add(Mail("m1", "A1", "W1", "In Work"));
  gMails.Add(Mail("m2", "A1", "R1", "In Archive"));  // another folder: no row
  gLetters.Add(Letter("l1", "A1", "W1", 0));         // a draft filed in Work: shown only with "Show Sent Letters"
  ASSERT_EQ(list->rowCount(), 1);
  EXPECT_EQ(list->index(0, 3).data().toString(), "In Work");
  w().mnuToolsSent()->trigger();
  gLetters.Add(Letter("l2", "A1", "W1", 2, 0, "Sent from Work"));
  EXPECT_EQ(list->rowCount(), 3);
  gMails.Remove("Mailm1.xml", 0);
  gLetters.TakeOut("Letterl2.xml");
  ASSERT_EQ(list->rowCount(), 1);
  EXPECT_EQ(w().lstInbox.Item(1)->Key, "Letterl1.xml");

  // A new folder shows under its mailbox, and goes with its removal.
  auto f = std::make_shared<clsFolder>();
  f->folderKey = "N1";
  f->FolderAccount = "A2";
  f->folderName = "New";
  const QModelIndex office = tree->index(1, 0);
  ASSERT_EQ(office.data().toString(), "Office");
  const int before = tree->rowCount(office);
  gFolders.Add(f);
  ASSERT_EQ(tree->rowCount(office), before + 1);
  gFolders.Remove("N1");
  EXPECT_EQ(tree->rowCount(office), before);
}

}  // namespace
}  // namespace vt::test
