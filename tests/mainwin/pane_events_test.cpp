// The real window's folder, message and notebook panes follow the collections: records
// added and removed by the stores show and vanish in the Qt views without a redraw. What
// the logic writes to the status line shows in the window's status bar.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QLabel>

#include "pipeline/control.h"
#include "pipeline/status.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/status_bar.h"
#include "records/note.h"
#include "tests/mainwin/window_fixture.h"
#include "ui/foldertree/folder_pane.h"
#include "ui/messagelist/message_pane.h"
#include "ui/notebook/notebook_pane.h"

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
  EXPECT_EQ(w().messageList.rows.Item(1)->Key, "Letterl1.xml");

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

  // The notebook list, once shown, follows the notes of the selected node.
  w().notebookPane()->mnuViewNotebook()->trigger();
  QAbstractItemModel* notes = w().notebookPane()->list()->model();
  ASSERT_EQ(notes->rowCount(), 0);
  auto note = std::make_shared<clsNote>();
  note->NoteKey = "n1";
  note->NoteAccount = "A1";
  note->NoteFolder = "W1";
  note->NoteSubject = "Call the office";
  gNotes.Add(note);
  ASSERT_EQ(notes->rowCount(), 1);
  EXPECT_EQ(notes->index(0, 3).data().toString(), "Call the office");
  note->NoteDone = 1;
  gNotes.Changed("n1");
  EXPECT_EQ(notes->rowCount(), 0);
}

TEST_F(WindowTest, StatusLineWritesShowInTheStatusBar) {
  MakeDataFolder("Temp");
  Select("W1");
  widgets::StatusBarWidget* bar = w().statusBarWidget();
  auto text = [&](const char* key) {
    QLabel* label = bar->PanelLabel(key);
    return label ? label->text().toStdString() : std::string("<no panel>");
  };
  // A command of the mail pipeline.
  DoPoll(frmMain());
  EXPECT_EQ(text("message"), "Checking for new mail...");

  // The status tick of the pipeline: security and items panels.
  gSecurityLevel = 3;
  vt::tmrStatusTimer(vt::frmMain());
  EXPECT_EQ(text("security"), "Normal security");
  EXPECT_EQ(text("items"), "Showing 0 of 0 messages");
  EXPECT_EQ(text("message"), "");

  // The preview's warning comes with its picture, also on a tick that changes nothing else.
  QLabel* picture = bar->PanelWidget("message")->findChildren<QLabel*>().value(0);
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->isHidden());
  w().preview.virus = 1;
  vt::tmrStatusTimer(vt::frmMain());
  EXPECT_EQ(text("message"), "Contains attachment type known to spread viruses");
  EXPECT_FALSE(picture->isHidden());
  w().preview.virus = 0;
  vt::tmrStatusTimer(vt::frmMain());
  EXPECT_EQ(text("message"), "");
  EXPECT_TRUE(picture->isHidden());
}

}  // namespace
}  // namespace vt::test
