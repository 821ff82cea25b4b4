// The folder properties dialog through its controls, opened by the tree menu's commands
// (chained after the mailbox commands), and what Folders.dat holds after the save.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>

#include "platform/widgets/picture_button.h"
#include "platform/widgets/screenshot.h"
#include "records/globals.h"
#include "tests/folders/fixture.h"
#include "tests/support/modal.h"
#include "ui/dialogs/frm_folder.h"
#include "ui/dialogs/frm_folder_commands.h"
#include "ui/dialogs/mailbox_commands.h"
#include "ui/foldertree/folder_pane.h"
#include "ui/hooks/window_hooks.h"

namespace vt::test {
namespace {

using ui::frmFolder;

// Opens the real folder dialog through the tree pane's command handler and works it with mouse and
// keys. The dialog is modal, so a test first registers a callback with WhenModal and then sends
// the command; the callback runs while the dialog is open and has to close it before the command
// returns. Results are then checked in gFolders, in the tree and, for a new folder, in a copy read
// back from disk. The pane, its host and the list of unhandled commands are shared through the
// fixture.
class FolderDialog : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    pane_ = std::make_unique<ui::FolderPane>(w(), &host_);
    // This recorder must be set before the two installs, which chain in front of it. unhandled_
    // then receives only the commands that neither of them took.
    pane_->onCommand = [this](const std::string& item) { unhandled_.push_back(item); };
    ui::InstallMailboxCommands(nullptr, pane_.get(), &host_);
    ui::InstallFolderCommands(pane_.get(), &host_);
  }
  void TearDown() override {
    // The hook is global, so a handler set by one test would otherwise still be there for the
    // next.
    ui::windowHooks().addressBook = nullptr;
    // The pane was built on w() and goes before the fixture's own teardown.
    pane_.reset();
    FolderTest::TearDown();
  }
  static std::unique_ptr<clsFolders> StoredFolders() {
    EXPECT_TRUE(gFolders.WriteProperties());
    // The folders are read back with an empty window as the main window, so the read does not work
    // on the tree under test.
    MainWindow scratch;
    SetMainWindow(&scratch);
    auto stored = std::make_unique<clsFolders>();
    stored->ReadProperties();
    SetMainWindow(&frmMain() == &scratch ? nullptr : &frmMain());
    return stored;
  }
  // Declared before pane_, which is given its address, so that it is destroyed after it.
  QWidget host_;
  std::unique_ptr<ui::FolderPane> pane_;
  std::vector<std::string> unhandled_;
};

TEST_F(FolderDialog, NewFolderUnderTheSelectedFolderSavesWhatWasTypedIntoFoldersDat) {
  Select("W1");
  // Also proves that the callback ran: if no dialog opened, this would stay false and the checks
  // inside would be skipped silently.
  bool sawDefaults = false;
  WhenModal<frmFolder>([&](frmFolder* d) {
    EXPECT_EQ(d->windowTitle(), "New Folder");
    EXPECT_EQ(d->SelectedTab(), "general");
    // For a new folder, flashing and forwarded headers start ticked and the copy unticked. The two
    // text fields stay disabled until their boxes are ticked.
    sawDefaults = d->cbFlash->isChecked() && d->cbForwardHeaders->isChecked() && !d->cbxCopy->isChecked() &&
                  !d->txtForward->isEnabled() && !d->txtMessage->isEnabled();
    // Save with an empty name: the Part's box, the dialog stays.
    QTest::mouseClick(d->Command1, Qt::LeftButton);
    EXPECT_TRUE(d->isVisible());
    // Stops the callback before back() is called on an empty list, which would be undefined.
    ASSERT_FALSE(boxes().requests.empty());
    EXPECT_EQ(boxes().requests.back().text, "You must specify a name for this folder");
    EXPECT_EQ(boxes().requests.back().title, "Error");
    // A name with a control character gets a clear message too.
    d->txtName->setText(QString("Bad\tName"));
    QTest::mouseClick(d->Command1, Qt::LeftButton);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(boxes().requests.back().text, "The folder name may not contain control characters");
    // keyClicks adds to what is there, so the rejected name has to go first.
    d->txtName->clear();
    QTest::keyClicks(d->txtName, "Invoices");
    d->SelectTab("filters");
    EXPECT_TRUE(d->fmeFilters->isVisible());
    EXPECT_FALSE(d->fmeGeneral->isVisible());
    QTest::keyClicks(d->txtFilterSubject, "invoice, bill");
    QTest::keyClicks(d->txtFilterFrom, "billing@example.org");
    d->SelectTab("forwarding");
    // Clicks 8 pixels from the left edge at half height, on the box itself, because the centre of
    // a wide check box may lie outside the area that reacts.
    QTest::mouseClick(d->cbxCopy, Qt::LeftButton, Qt::NoModifier, QPoint(8, d->cbxCopy->height() / 2));
    EXPECT_TRUE(d->txtForward->isEnabled());
    // Works only after the tick above, as a disabled field takes no keys.
    QTest::keyClicks(d->txtForward, "books@example.org");
    d->SelectTab("replies");
    QTest::mouseClick(d->cbMessage, Qt::LeftButton, Qt::NoModifier, QPoint(8, d->cbMessage->height() / 2));
    QTest::keyClicks(d->txtMessage, "Thank you, received.");
    // With a valid name this click closes the dialog and lets the command below return.
    QTest::mouseClick(d->Command1, Qt::LeftButton);
  });
  pane_->onCommand("mnuFoldersNew");
  EXPECT_TRUE(sawDefaults);
  EXPECT_TRUE(unhandled_.empty());
  EXPECT_EQ(gReady, 1);
  // The count of open windows must fall back to 0, because the tree's Delete key does nothing
  // while it is higher.
  EXPECT_EQ(gNumWindows, 0);
  std::shared_ptr<clsFolder> made;
  // The new folder's key is not known in advance, so it is found by name. The collection counts
  // from 1.
  for (int32_t i = 1; i <= gFolders.count(); ++i)
    if (gFolders.Item(i)->folderName == "Invoices") made = gFolders.Item(i);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(ParentOf(made->folderKey), "W1");
  // A separate collection filled from the file, so the values below are what was saved and not
  // what gFolders holds in memory.
  auto stored = StoredFolders();
  auto f = stored->Item(made->folderKey);
  ASSERT_NE(f, nullptr);
  // The selected node was the folder W1, yet the new folder gets W1's mailbox as its account and
  // W1 only as its parent.
  EXPECT_EQ(f->FolderAccount, A);
  EXPECT_EQ(f->FolderParentKey, "W1");
  EXPECT_EQ(f->FolderFilterSubject, "invoice, bill");
  EXPECT_EQ(f->FolderFilterFrom, "billing@example.org");
  EXPECT_EQ(f->FolderForwardSend, 1);
  EXPECT_EQ(f->FolderForward, "books@example.org");
  EXPECT_EQ(f->FolderMessageUse, 1);
  EXPECT_EQ(f->FolderMessageText, "Thank you, received.");
  EXPECT_EQ(f->FolderFlashIcon, 1);
  EXPECT_EQ(f->FolderForwardHeaders, 1);
  // Nothing in the dialog touched this field, and it is stored as 0.
  EXPECT_EQ(f->FolderJunk, 0);
}

TEST_F(FolderDialog, PropertiesEditTheFolderAndCancelOrTheCloseBoxChangeNothing) {
  auto work = gFolders.Item("W1");
  // With the copy already on, the dialog opens with the address button usable and an address to
  // hand over.
  work->FolderForwardSend = 1;
  work->FolderForward = "a@example.org";
  Select("W1");
  // Cancel after typing: nothing changes.
  WhenModal<frmFolder>([](frmFolder* d) {
    EXPECT_EQ(d->windowTitle(), "Work");
    d->txtName->setText("Changed");
    QTest::mouseClick(d->Command2, Qt::LeftButton);
  });
  pane_->onCommand("mnuFoldersEdit");
  EXPECT_EQ(work->folderName, "Work");
  // The close box before any Save: nothing copied back either.
  WhenModal<frmFolder>([](frmFolder* d) {
    d->txtName->setText("Changed");
    d->close();
  });
  pane_->onCommand("mnuFoldersEdit");
  EXPECT_EQ(work->folderName, "Work");
  // Recipients from the address book replace the text; unticking the copy keeps them.
  ui::windowHooks().addressBook = [](QWidget*, const std::string& typed, const std::string& account) {
    // The address book receives the field's present text and the key of the folder's mailbox.
    EXPECT_EQ(typed, "a@example.org");
    EXPECT_EQ(account, "10001x");
    return ui::AddressBookResult{"ann@example.org; bea@example.org", 1};
  };
  WhenModal<frmFolder>([](frmFolder* d) {
    d->SelectTab("forwarding");
    QTest::mouseClick(d->cmdAddresses, Qt::LeftButton);
    EXPECT_EQ(d->txtForward->toPlainText(), "ann@example.org; bea@example.org");
    // The return from the address book must not set gReady back to 1 too early.
    EXPECT_EQ(gReady, 0) << "the folder dialog is still open";
    // The copy was ticked from the start, so this click turns it off. That disables the field and
    // the button but does not clear the text, as the saved values below show.
    QTest::mouseClick(d->cbxCopy, Qt::LeftButton, Qt::NoModifier, QPoint(8, d->cbxCopy->height() / 2));
    EXPECT_FALSE(d->txtForward->isEnabled());
    EXPECT_FALSE(d->cmdAddresses->isEnabled());
    d->SelectTab("general");
    d->txtName->setText("Accounts");
    QTest::mouseClick(d->Command1, Qt::LeftButton);
  });
  pane_->onCommand("mnuFoldersEdit");
  EXPECT_EQ(work->folderName, "Accounts");
  // A rename has to reach the node's text in the tree as well as the folder record.
  EXPECT_EQ(w().folderTree.nodes.Item(w().folderTree.FindKey("W1"))->Text, "Accounts");
  EXPECT_EQ(work->FolderForwardSend, 0);
  EXPECT_EQ(work->FolderForward, "ann@example.org; bea@example.org");
  EXPECT_EQ(gNumWindows, 0);
  // Properties... on a mailbox node still belongs to the mailbox commands (the chain).
  EXPECT_TRUE(unhandled_.empty());
}

TEST_F(FolderDialog, Screenshot) {
  const QString shot = widgets::ScreenshotRequest();
  // Pictures are taken only on request, so an ordinary run skips this test.
  if (shot.isEmpty()) GTEST_SKIP() << "VELTRANE_SCREENSHOT not set";
  for (const char* tab : {"general", "filters", "forwarding", "replies"}) {
    frmFolder d;
    // Assigns only the dialog's FolderFields part. This and the sample values have to come before
    // Init, so that they are in place when it runs.
    static_cast<vt::FolderFields&>(d) = vt::FolderFields::From(*gFolders.Item("W1"));
    d.FolderFilterSubject = "invoice, bill";
    d.FolderForwardSend = 1;
    d.FolderForward = "books@example.org";
    d.FolderFlashIcon = 1;
    d.Init();
    d.setWindowTitle("Work");
    d.SelectTab(tab);
    d.show();
    // Gives the window time to appear and paint before it is captured.
    QTest::qWait(300);
    QString name = shot;
    // The general tab keeps the requested name and the others get a suffix before the extension:
    // shot.png becomes shot-filters.png.
    if (std::string(tab) != "general") name.insert(name.lastIndexOf('.'), QString("-") + tab);
    EXPECT_TRUE(widgets::SaveScreenshot(&d, name));
    d.TheMode = 0;
    d.done(0);
  }
}

}  // namespace
}  // namespace vt::test
