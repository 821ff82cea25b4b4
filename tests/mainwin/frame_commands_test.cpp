// The frame's own commands driven through the window: the splitters, the command buttons,
// the menu bar and its state while counted windows are open, backup and restore from the
// File menu with the transfer program around them, the automatic backup, the maintenance
// items, the hand-over tick, help and the support letter.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "base/atomic_write.h"
#include "base/dates.h"
#include "base/file_system.h"
#include "base/version.h"
#include "core/backup.h"
#include "core/document.h"
#include "core/help.h"
#include "core/hooks.h"
#include "core/mailboxes.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "pipeline/intake.h"
#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"
#include "platform/shell/dialogs.h"
#include "platform/sound/sound.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"
#include "platform/zip/zip_archive.h"
#include "records/note.h"
#include "tests/mainwin/window_fixture.h"
#include "tests/support/progress_watch.h"
#include "tests/support/time_limits.h"
#include "tests/support/window_waits.h"
#include "ui/dialogs/frm_progress.h"
#include "ui/foldertree/folder_pane.h"
#include "ui/messagelist/message_pane.h"
#include "ui/notebook/frm_note.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;
using V = std::vector<std::string>;

// Bytes that do not compress, so that an archive of them takes a while to write.
void WriteNoise(const std::string& path, std::size_t size) {
  std::string bytes(size, '\0');
  uint64_t x = 88172645463325252ull;
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(&bytes[i], &x, 8);
  }
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(modTools::AtomicWriteFile(path, bytes));
}

V Captions(QMenu* menu) {
  V out;
  for (QAction* a : menu->actions())
    if (a->isVisible()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return out;
}

class FrameCommands : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    for (const char* f : {"Temp/Unzip", "Cleanup"}) fs::create_directories(gDataPath + f);
    SetDialogs(nullptr);
    SetShell(nullptr);
    recordingShell()->startForReal = false;
    tmrDistributeMailEnabled = true;
    gAccounts.Item("A1")->AccountDefault = 1;
    gAccounts.Item("A1")->AccountEmail = "home@example.org";
    w().ArrangeMenus();
    w().resize(1200, 800);
    w().DoResize();
  }
  void TearDown() override {
    SetDialogs(nullptr);
    SetShell(nullptr);
    vt::logicHooks().help.viewer = nullptr;
    WindowTest::TearDown();
  }
  QAction* Item(const char* name) {
    QAction* a = w().MenuItem(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  QMenu* Menu(const char* name) { return w().findChild<QMenu*>(name); }
  ScriptedDialogs& D() { return *scriptedDialogs(); }
  int Starts() {
    int n = 0;
    for (const auto& r : recordingShell()->requests) n += r.verb == "start";
    return n;
  }
};

TEST_F(FrameCommands, SplittersStopAtTheirLimitsAndZoneFiveNeedsTheAttachmentList) {
  const ui::LayoutResult& o = w().lastLayout();
  const int32_t midY = o.lstInbox.top + 500;
  // Splitter 1 dragged to the far left and right.
  const int32_t gap1 = o.fmeFolders.right() + 50;
  EXPECT_EQ(w().SplitterZone(gap1, midY), 1);
  w().SplitterMouseDown(Qt::LeftButton, gap1, midY);
  EXPECT_EQ(w().mSplitterDrag, 1);
  w().SplitterMouseMove(0, midY);
  EXPECT_EQ(w().SizeLeft, 1500);
  w().SplitterMouseMove(100000, midY);
  EXPECT_EQ(w().SizeLeft, 3000);
  w().SplitterMouseUp();
  w().SplitterMouseMove(0, midY);
  EXPECT_EQ(w().SizeLeft, 3000) << "no size changes after the release";

  // Splitter 2 (the right-hand column) and 4 (the preview) through real mouse events.
  const int32_t gap2 = w().lastLayout().fmeInbox.right() + 50;
  auto at = [](int32_t x, int32_t y) { return QPoint(twips(x), twips(y)); };
  QTest::mousePress(w().client(), Qt::LeftButton, Qt::NoModifier, at(gap2, midY));
  QTest::mouseMove(w().client(), at(100000, midY));
  QMouseEvent move(QEvent::MouseMove, QPointF(at(100000, midY)), QPointF(w().client()->mapToGlobal(at(100000, midY))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w().client(), &move);
  EXPECT_EQ(w().SizeRight, 1500);
  QTest::mouseRelease(w().client(), Qt::LeftButton, Qt::NoModifier, at(100000, midY));
  EXPECT_EQ(w().mSplitterDrag, 0);
  const ui::LayoutResult& p = w().lastLayout();
  const int32_t gap4 = p.lstInbox.bottom() + 30, midX = p.fmeInbox.left + 500;
  EXPECT_EQ(w().SplitterZone(midX, gap4), 4);
  w().SplitterMouseDown(Qt::RightButton, midX, gap4);
  EXPECT_EQ(w().mSplitterDrag, 0) << "a right press starts no drag";
  w().SplitterMouseMove(midX, gap4);
  EXPECT_EQ(w().client()->cursor().shape(), Qt::SizeVerCursor);
  w().SplitterMouseDown(Qt::LeftButton, midX, gap4);
  w().SplitterMouseMove(midX, 0);
  const int32_t B = pixelsToTwips(w().client()->height());
  EXPECT_EQ(w().SizePreview, ui::RoundTwips(0.75 * (B - 330 - 75 - (100 + 375)))) << "three quarters of the room";
  w().SplitterMouseMove(midX, 100000);
  EXPECT_EQ(w().SizePreview, 1200);
  w().SplitterMouseUp();

  // Zone 5 only while the attachment list shows.
  w().previewFiles()->show();
  w().DoResize();
  const ui::LayoutResult& f = w().lastLayout();
  const int32_t gap5 = f.WebBrowser1.right() + 50, y5 = f.lstFiles.top + 100;
  EXPECT_EQ(w().SplitterZone(gap5, y5), 5);
  w().previewFiles()->hide();
  w().DoResize();
  EXPECT_NE(w().SplitterZone(gap5, y5), 5);
  w().SplitterMouseDown(Qt::LeftButton, gap5, y5);
  EXPECT_NE(w().mSplitterDrag, 5);
  w().SplitterMouseUp();
  // Moving onto a list turns the pointer back into the arrow.
  w().SplitterMouseMove(w().lastLayout().fmeFolders.right() + 50, midY);
  EXPECT_EQ(w().client()->cursor().shape(), Qt::SizeHorCursor);
  QTest::mouseMove(w().messagePane()->list()->viewport(), QPoint(5, 5));
  QMouseEvent over(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w().messagePane()->list()->viewport(), &over);
  EXPECT_FALSE(w().client()->testAttribute(Qt::WA_SetCursor));
}

TEST_F(FrameCommands, ButtonRowsSpanTheMinimumWidthWithTheirCaptionsAndTips) {
  w().resize(w().minimumSize());
  w().DoResize();
  const int width = w().client()->width();
  EXPECT_EQ(width, twips(11750));
  const V upper = {"JBNew", "JBReply", "JBReplyAll", "JBForward", "JBContact", "JBFlag", "JBFind", "JBDelete"};
  const V lower = {"JBRead", "JBODeleteReceipts", "JBOSMTP", "JBOOrganize", "JBOServer", "cmdEmptyTrash"};
  for (const V* row : {&upper, &lower}) {
    auto* first = w().Button(row->front().c_str());
    auto* last = w().Button(row->back().c_str());
    EXPECT_EQ(first->x(), twips(100));
    EXPECT_EQ(last->x() + last->width(), width - twips(100));
    for (const std::string& name : *row) EXPECT_EQ(w().Button(name.c_str())->width(), first->width()) << name;
  }
  const std::pair<const char*, const char*> texts[] = {{"JBContact", "+ Contact"},
                                                       {"JBFlag", "Priority"},
                                                       {"JBOSMTP", "Organize"},
                                                       {"JBOOrganize", "Security"},
                                                       {"JBOServer", "Quarantine"}};
  for (const auto& [name, caption] : texts) EXPECT_EQ(w().Button(name)->text().toStdString(), caption);
  EXPECT_EQ(w().Button("JBReplyAll")->toolTip().toStdString(),
            "Create a reply addressed to the sender and recipients of the selected letter");
  EXPECT_EQ(w().Button("cmdEmptyTrash")->toolTip().toStdString(), "Empty the trash for the account");
  for (const V* row : {&upper, &lower})
    for (const std::string& name : *row) EXPECT_FALSE(w().Button(name.c_str())->toolTip().isEmpty()) << name;
}

TEST_F(FrameCommands, MenuBarHoldsItsItemsInOrderAndFollowsTheCountedWindows) {
  QMenu* file = Menu("mnuFile");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Captions(file), (V{"Open Mail File...", "-", "Import", "-", "Open Backup...", "Save Backup As...",
                               "Automatic Backup", "-", "Advanced", "-", "E&xit"}));
  EXPECT_FALSE(Item("mnuFileDefault")->isVisible());
  EXPECT_FALSE(Item("mnuFilePlandeck")->isVisible());
  EXPECT_EQ(Captions(Menu("mnuFileAdvanced")),
            (V{"Rebuild Index", "Clean Up Database", "-", "Create MessageIDs Log", "Delete MessageIDs Log"}));
  EXPECT_EQ(Captions(Menu("mnuFileBackups")),
            (V{"Never", "Every Hour", "Every 2 Hours", "Every 3 Hours", "Every 6 Hours", "Every 12 Hours"}));
  EXPECT_EQ(Captions(Menu("mnuView")),
            (V{"Show Received Mail", "Show Sent Letters", "-", "Show Preview Heading", "Show Contact Company"}));
  EXPECT_EQ(Item("mnuHelpWeb")->shortcut(), QKeySequence("F2"));
  EXPECT_EQ(Item("mnuHelpWebSupport")->shortcut(), QKeySequence("F3"));
  EXPECT_EQ(Item("mnuHelpEmailSupport")->shortcut(), QKeySequence("F4"));
  V bar;
  for (QAction* a : w().menuBar()->actions()) bar.push_back(a->text().remove('&').toStdString());
  EXPECT_EQ(bar.front(), "File");
  EXPECT_EQ(bar.back(), "Help");

  // A counted window open: the backup and maintenance items are off, and "Styles" too.
  for (const char* name : {"mnuFileOpen", "mnuFileSave"}) EXPECT_TRUE(Item(name)->isEnabled()) << name;
  WindowOpened();
  for (const char* name : {"mnuFileOpen", "mnuFileSave", "mnuToolsRebuild", "mnuToolsCleanup"})
    EXPECT_FALSE(Item(name)->isEnabled()) << name;
  Q_EMIT w().mnuOrganize()->aboutToShow();
  EXPECT_FALSE(Item("mnuToolsStyles")->isEnabled());
  EXPECT_FALSE(Item("mnuToolsStyles")->isVisible());
  // A real counted window (a note window) opening and closing beside the first.
  auto* note = new ui::frmNote(&w());
  note->NoteItem = std::make_shared<clsNote>();
  note->NoteItem->NoteKey = "N1";
  note->NoteItem->NoteAccount = "A1";
  note->Init();
  note->close();
  QApplication::processEvents();
  EXPECT_FALSE(Item("mnuFileSave")->isEnabled()) << "one window still open";
  WindowClosed();
  EXPECT_TRUE(Item("mnuFileSave")->isEnabled());
  note = new ui::frmNote(&w());
  note->NoteItem = std::make_shared<clsNote>();
  note->NoteItem->NoteKey = "N2";
  note->NoteItem->NoteAccount = "A1";
  note->Init();
  EXPECT_FALSE(Item("mnuFileOpen")->isEnabled()) << "a note window is counted";
  note->close();
  QApplication::processEvents();
  for (const char* name : {"mnuFileOpen", "mnuFileSave", "mnuToolsRebuild", "mnuToolsCleanup"})
    EXPECT_TRUE(Item(name)->isEnabled()) << name;

  // "Show Contact Company" survives a restart through Prefs.dat.
  Item("mnuToolsCompany")->trigger();
  EXPECT_TRUE(w().mnuToolsCompanyChecked);
  ASSERT_TRUE(PrefsSave(vt::frmMain()));
  w().mnuToolsCompanyChecked = false;
  PrefsLoad(vt::frmMain());
  EXPECT_TRUE(w().mnuToolsCompanyChecked);
}

TEST_F(FrameCommands, BackupAndRestoreFromTheFileMenuWithTheTransferProgramAround) {
  TempDir out;
  const std::string vbf = out.path() + "/saved.vbf";
  D().paths.push_back(vbf);
  Item("mnuFileSave")->trigger();
  ASSERT_TRUE(fs::exists(vbf));
  EXPECT_EQ(gBackupPath, vbf);
  EXPECT_EQ(D().requests.back().title, "Save Backup");
  EXPECT_EQ(D().requests.back().filter, kBackupFilter);
  EXPECT_EQ(gReady, 1);
  EXPECT_TRUE(tmrDistributeMailEnabled);

  // A cancelled restore deletes nothing and starts the transfer program again.
  gMails.Add(Mail("late", "A1", "A1"));
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Maillatex.xml", "late"));
  const int starts = Starts();
  Item("mnuFileOpen")->trigger();
  EXPECT_EQ(D().requests.back().title, "Open Backup");
  EXPECT_TRUE(fs::exists(gDataPath + "Maillatex.xml"));
  EXPECT_EQ(gMails.count(), 1);
  EXPECT_EQ(Starts(), starts + 1);
  EXPECT_TRUE(fs::exists(gDataPath + kServerFlag));

  // A damaged archive is refused with a box, and nothing changes.
  ASSERT_TRUE(modTools::AtomicWriteFile(out.path() + "/bad.vbf", "PK\x03\x04 not really"));
  D().paths.push_back(out.path() + "/bad.vbf");
  Item("mnuFileOpen")->trigger();
  EXPECT_EQ(D().requests.back().title, "Open Backup");
  EXPECT_NE(D().requests.back().text.find("have not been changed"), std::string::npos);
  EXPECT_TRUE(fs::exists(gDataPath + "Maillatex.xml"));

  // The saved archive restores the store as it was: two mailboxes, no late mail.
  D().paths.push_back(vbf);
  Item("mnuFileOpen")->trigger();
  EXPECT_EQ(gAccounts.count(), 2);
  EXPECT_EQ(gMails.count(), 0);
  EXPECT_FALSE(fs::exists(gDataPath + "Maillatex.xml"));
  EXPECT_EQ(Starts(), starts + 3);
  EXPECT_EQ(gReady, 1);
  EXPECT_TRUE(tmrDistributeMailEnabled);
  EXPECT_GT(w().folderTree.nodes.count(), 0) << "the panes show the restored store";
}

// An archive that makes a folder of a store is refused whole; a folder standing where a
// store goes in the data folder does not keep a good backup from being restored.
TEST_F(FrameCommands, OpenBackupRefusesAFolderInAStoresPlaceAndRestoresOverOne) {
  TempDir out;
  const std::string vbf = out.path() + "/saved.vbf";
  D().paths.push_back(vbf);
  Item("mnuFileSave")->trigger();
  ASSERT_TRUE(fs::exists(vbf));
  std::string bytes;
  ASSERT_TRUE(WriteZip({{"Accounts.dat/x", "x"}, {"Folders.dat", "folders"}}, bytes));
  ASSERT_TRUE(modTools::AtomicWriteFile(out.path() + "/folder.vbf", bytes));
  const std::string accounts = modTools::ReadFile(gDataPath + "Accounts.dat");
  D().paths.push_back(out.path() + "/folder.vbf");
  Item("mnuFileOpen")->trigger();
  EXPECT_NE(D().requests.back().text.find("was not restored"), std::string::npos) << D().requests.back().text;
  EXPECT_TRUE(fs::is_regular_file(gDataPath + "Accounts.dat"));
  EXPECT_EQ(modTools::ReadFile(gDataPath + "Accounts.dat"), accounts);

  fs::remove(gDataPath + "Accounts.dat");
  fs::create_directories(gDataPath + "Accounts.dat/x");
  const std::size_t asked = D().requests.size();
  D().paths.push_back(vbf);
  Item("mnuFileOpen")->trigger();
  for (std::size_t i = asked; i < D().requests.size(); ++i)
    EXPECT_EQ(D().requests[i].text.find("was not restored"), std::string::npos) << D().requests[i].text;
  EXPECT_TRUE(fs::is_regular_file(gDataPath + "Accounts.dat"));
  EXPECT_EQ(gAccounts.count(), 2);
}

// A restore first saves the data it replaces to a new backup file beside the chosen one and
// names it in its box: a mail received after the backup (its record only in memory, its
// bundle kept until the next save) is in that copy, and opening the copy brings it back.
TEST_F(FrameCommands, OpenBackupKeepsWhatItReplacesInACopyThatBringsItBack) {
  SetSound(nullptr);
  TempDir out;
  const std::string vbf = out.path() + "/saved.vbf";
  D().paths.push_back(vbf);
  Item("mnuFileSave")->trigger();
  ASSERT_TRUE(fs::exists(vbf));

  // A mail arrives through the intake after the backup.
  MailBundle bundle;
  bundle.AddMessage(*MailMessage::FromMime(
      "From: Late <late@example.org>\r\nTo: home@example.org\r\nSubject: Arrived after the backup\r\nMessage-ID: "
      "<late1@example.org>\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nkeep me\r\n"));
  ASSERT_EQ(bundle.WriteXmlFile(gDataPath + "incomingA1.xml"), 1);
  tmrDistributeMail_Timer(vt::frmMain());
  auto late = [] {
    for (int32_t i = 1; i <= gMails.count(); ++i)
      if (gMails.Item(i)->MailSubject == "Arrived after the backup") return gMails.Item(i);
    return std::shared_ptr<clsMail>();
  };
  ASSERT_TRUE(late());
  const std::string file = late()->MailFile;
  ASSERT_TRUE(fs::exists(gDataPath + file));
  auto copies = [&] {
    V out_;
    for (const auto& e : fs::directory_iterator(out.path()))
      if (e.path().filename().string().rfind("Before restore ", 0) == 0) out_.push_back(e.path().string());
    std::sort(out_.begin(), out_.end());
    return out_;
  };

  struct Clock {
    Clock() { SetFixedNow(MakeDate(2026, 12, 16, 2, 14, 30)); }
    ~Clock() { SetFixedNow(0); }
  } clock;
  D().requests.clear();
  D().paths.push_back(vbf);
  Item("mnuFileOpen")->trigger();
  EXPECT_FALSE(late()) << "the backup's store is restored";
  EXPECT_FALSE(fs::exists(gDataPath + file));
  const V first = copies();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], out.path() + "/Before restore 2026-12-16 0214.vbf");
  ASSERT_FALSE(D().requests.empty());
  EXPECT_EQ(D().requests.back().title, "Open Backup");
  EXPECT_NE(D().requests.back().text.find(first[0]), std::string::npos) << D().requests.back().text;
  std::vector<ZipListing> listing;
  std::string error;
  ASSERT_EQ(ListZipFile(first[0], listing, error, 1000), ZipResult::Ok) << error;
  EXPECT_TRUE(std::any_of(listing.begin(), listing.end(), [&](const ZipListing& e) { return e.name == file; }));
  std::string copyBytes;
  ASSERT_TRUE(modTools::ReadAllBytes(first[0], copyBytes));

  // Opening the copy brings the mail back, and keeps what that restore replaced in a second
  // copy: the first is never written over.
  D().paths.push_back(first[0]);
  Item("mnuFileOpen")->trigger();
  ASSERT_TRUE(late());
  EXPECT_TRUE(fs::exists(gDataPath + file));
  EXPECT_EQ(copies(), V({out.path() + "/Before restore 2026-12-16 0214 (2).vbf", first[0]}));
  std::string again;
  ASSERT_TRUE(modTools::ReadAllBytes(first[0], again));
  EXPECT_EQ(again, copyBytes);
  // It stays through the next save and a new run's load.
  SaveDocument(vt::frmMain());
  gMails.Clear();
  gMails.ReadProperties();
  EXPECT_TRUE(late());
  EXPECT_TRUE(fs::exists(gDataPath + file));
  EXPECT_EQ(gReady, 1);

  // A backup chosen in a folder that the restore empties: the copy beside it stays.
  const std::string inside = gDataPath + "Temp/inside.vbf";
  D().paths.push_back(inside);
  Item("mnuFileSave")->trigger();
  D().paths.push_back(inside);
  Item("mnuFileOpen")->trigger();
  EXPECT_NE(D().requests.back().text.find("has been restored"), std::string::npos) << D().requests.back().text;
  EXPECT_TRUE(fs::exists(gDataPath + "Temp/Before restore 2026-12-16 0214.vbf"));
}

// When the copy of the current data cannot be written beside the chosen backup (its disk is
// full, or read-only: a small tmpfs of its own, as root), nothing is restored and a box says
// why; the data and the transfer program are as before.
TEST_F(FrameCommands, OpenBackupWhoseCopyCannotBeWrittenChangesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "a full or read-only disk needs root to mount a small tmpfs";
  struct Case {
    bool readOnly;
    const char* why;
  } cases[] = {{false, "No space left on device"}, {true, "Read-only file system"}};
  for (const Case& c : cases) {
    TempDir out;
    ASSERT_EQ(::mount("tmpfs", out.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0700"), 0)
        << std::strerror(errno);
    struct Unmount {
      std::string folder;
      ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
    } unmount{out.path()};
    const std::string vbf = out.path() + "/saved.vbf";
    D().paths.push_back(vbf);
    Item("mnuFileSave")->trigger();
    ASSERT_TRUE(fs::exists(vbf));
    gMails.Add(Mail("late", "A1", "A1", "After the backup"));
    ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Maillate.xml", "late"));
    if (c.readOnly) {
      ASSERT_EQ(::mount(nullptr, out.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr),
                0)
          << std::strerror(errno);
    } else {
      std::string filler(1 << 16, 'x');
      const int fd = ::open((out.path() + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
      ASSERT_GE(fd, 0);
      while (::write(fd, filler.data(), filler.size()) > 0) {
      }
      ::close(fd);
    }
    const int starts = Starts();
    D().requests.clear();
    D().paths.push_back(vbf);
    Item("mnuFileOpen")->trigger();
    ASSERT_FALSE(D().requests.empty());
    const std::string& text = D().requests.back().text;
    EXPECT_NE(text.find("was not restored"), std::string::npos) << text;
    EXPECT_NE(text.find(c.why), std::string::npos) << text;
    EXPECT_NE(text.find("have not been changed"), std::string::npos) << text;
    ASSERT_EQ(gMails.count(), 1);
    EXPECT_EQ(gMails.Item(1)->MailSubject, "After the backup");
    EXPECT_TRUE(fs::exists(gDataPath + "Maillate.xml"));
    gMails.Clear();
    gMails.ReadProperties();
    EXPECT_EQ(gMails.count(), 1) << "the store on disk holds the late mail";
    for (const auto& e : fs::directory_iterator(out.path()))
      EXPECT_EQ(e.path().filename().string().rfind("Before restore", 0), std::string::npos) << e.path();
    for (const auto& e : fs::directory_iterator(gDataPath))
      EXPECT_EQ(e.path().filename().string().rfind(".restore-", 0), std::string::npos) << e.path();
    EXPECT_EQ(Starts(), starts + 1);
    EXPECT_EQ(gReady, 1);
    gMails.Clear();
  }
}

// Save Backup As writes the archive away from the window's thread: the progress window says
// where the backup goes, its bar moves with the work, and the window's timers run meanwhile.
// Stop ends it with no file at the path, not even a partial one, and no notice mail. (The
// save once ran on the window's thread behind an empty window that nothing repainted.)
TEST_F(FrameCommands, SaveBackupRunsAwayFromTheWindowWithAMovingBarAndStopLeavesNoFile) {
  WriteNoise(gDataPath + "Attachments/big.bin", 64u << 20);
  TempDir out;
  // A path wider than the progress window: its label shows the start and the file's name.
  const std::string folder = out.path() + "/backups of the whole family/kept on this machine/december";
  fs::create_directories(folder);
  const std::string vbf = folder + "/saved.vbf";
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "whole");
    const int mails = gMails.count();
    std::string caption, label;
    QString shown;
    bool fits = false;
    int ticks = 0, lowest = -1, highest = -1;
    QTimer tick;  // one of the window's timers
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* progress = qobject_cast<ui::frmProgress*>(QApplication::activeModalWidget());
      if (!progress || !progress->isVisible()) return;
      caption = progress->windowTitle().toStdString();
      label = progress->Label1()->text().toStdString();
      shown = progress->ShownLabel();
      fits = progress->Label1()->fontMetrics().horizontalAdvance(shown) <= progress->Label1()->contentsRect().width();
      const int value = progress->ProgressBar1()->value();
      if (value > 0 && lowest < 0) lowest = value;
      highest = std::max(highest, value);
      if (stop && lowest >= 0 && ticks > 5) {
        watch.stop();
        progress->cmdStop()->click();
      }
    });
    watch.start(5);
    fs::remove(vbf);
    D().paths.push_back(vbf);
    ticks = 0;
    Item("mnuFileSave")->trigger();
    watch.stop();
    tick.stop();
    EXPECT_EQ(caption, "Saving backup, please wait...");
    EXPECT_EQ(label, "Saving backup file to " + vbf + "...");
    EXPECT_TRUE(fits) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("Saving backup file to /")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("/saved.vbf...")) << shown.toStdString();
    EXPECT_GT(ticks, 5) << "the window's timers ran during the save";
    EXPECT_GE(lowest, 0) << "the bar moved";
    if (!stop) {
      EXPECT_GT(highest, lowest) << "the bar moved on with the work";
      std::vector<ZipListing> entries;
      std::string error;
      EXPECT_EQ(ListZipFile(vbf, entries, error), ZipResult::Ok) << error;
      EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                              [](const ZipListing& e) { return e.name == "Attachments/big.bin"; }));
    } else {
      // The stopped work ends on its own thread a moment later.
      (void)ServeUntil([] { return !fs::exists(gDataPath + kBackupWork); });
      EXPECT_FALSE(fs::exists(vbf));
      EXPECT_TRUE(fs::is_empty(folder)) << "no partial file beside it";
      EXPECT_FALSE(fs::exists(gDataPath + kBackupWork));
    }
    EXPECT_EQ(gMails.count(), mails) << "no notice mail";
    EXPECT_EQ(gReady, 1);
    EXPECT_TRUE(tmrDistributeMailEnabled);
  }
}

// Stop pressed while the backup's final flush is under way (to slow media: the flush waits
// here until the Stop was answered): once the window said stopped, nothing is renamed into
// place. No file at the path, and a backup already there stays as it was. (The copy used to
// check the stop only before its flush, and its rename landed after the user had stopped.)
TEST_F(FrameCommands, SaveBackupStoppedDuringItsFinalFlushPutsNothingInPlace) {
  TempDir out;
  const std::string vbf = out.path() + "/saved.vbf";
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "an older backup at the path" : "no file at the path");
    if (older) {
      ASSERT_TRUE(modTools::AtomicWriteFile(vbf, "the older backup"));
    }
    std::atomic<bool> flushing{false}, answered{false};
    modTools::gBeforeFinalFlush = [&](const std::string& path) {
      if (path != vbf) return;
      flushing = true;
      const auto until = std::chrono::steady_clock::now() + kHangLimit;
      while (!answered.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    bool stopped = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* progress = qobject_cast<ui::frmProgress*>(QApplication::activeModalWidget());
      if (!progress || !progress->isVisible() || !flushing.load()) return;
      watch.stop();
      stopped = true;
      progress->cmdStop()->click();
    });
    watch.start(5);
    D().paths.push_back(vbf);
    Item("mnuFileSave")->trigger();
    watch.stop();
    answered = true;  // the flush ends now, after the window was told
    EXPECT_TRUE(stopped);
    // The stopped work ends on its own thread a moment later.
    (void)ServeUntil([] { return !fs::exists(gDataPath + kBackupWork); });
    modTools::gBeforeFinalFlush = nullptr;
    EXPECT_FALSE(fs::exists(gDataPath + kBackupWork));
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(out.path())) beside.push_back(e.path().filename().string());
    if (older) {
      EXPECT_EQ(beside, std::vector<std::string>{"saved.vbf"}) << "nothing beside it";
      EXPECT_TRUE(modTools::ReadFile(vbf) == "the older backup") << "the older backup was replaced";
    } else {
      EXPECT_TRUE(beside.empty()) << beside.front();
    }
    EXPECT_EQ(gReady, 1);
  }
}

// Open Backup checks and unpacks the backup, writes the copy of the data it replaces and puts
// the backup's files in place away from the window's thread: the window serves its events all
// along (never running for more than a moment of its processor time in one go), the progress
// window says which of the two it is doing and its bar moves.
// (The copy and the checks once ran on the window's thread, behind a bar that stood still for
// seconds.)
TEST_F(FrameCommands, OpenBackupServesTheWindowWhileItsBarMoves) {
  WriteNoise(gDataPath + "Attachments/big.bin", 64u << 20);
  TempDir out;
  const std::string vbf = out.path() + "/saved.vbf";
  D().paths.push_back(vbf);
  Item("mnuFileSave")->trigger();
  ASSERT_TRUE(fs::exists(vbf));
  gMails.Add(Mail("late", "A1", "A1", "After the backup"));

  std::set<std::string> labels;
  std::set<int> values;
  Turns turns;
  QTimer tick;  // one of the window's timers
  QObject::connect(&tick, &QTimer::timeout, [&] {
    turns.Turn();
    auto* progress = w().findChild<ui::frmProgress*>("frmProgress");
    if (!progress || !progress->isVisible()) return;
    labels.insert(progress->Label1()->text().toStdString());
    values.insert(progress->Value());
  });
  tick.start(5);
  D().requests.clear();
  D().paths.push_back(vbf);
  Item("mnuFileOpen")->trigger();
  turns.Turn();
  tick.stop();
  EXPECT_LT(turns.LongestWork(), GenerousSeconds(1) / 2.0) << "processor seconds the window's thread ran in one go";
  EXPECT_EQ(labels, std::set<std::string>({"Opening backup, please wait...",
                                           "Saving your current data beside the backup, please wait..."}));
  EXPECT_GT(values.size(), 3u) << "the bar moved with the work";
  ASSERT_FALSE(D().requests.empty());
  EXPECT_NE(D().requests.back().text.find("has been restored"), std::string::npos) << D().requests.back().text;
  EXPECT_EQ(gMails.count(), 0) << "the backup's store is restored";
  bool copied = false;
  for (const auto& e : fs::directory_iterator(out.path()))
    copied = copied || e.path().filename().string().rfind("Before restore ", 0) == 0;
  EXPECT_TRUE(copied) << "the data it replaced are kept beside the backup";
  EXPECT_EQ(fs::file_size(gDataPath + "Attachments/big.bin"), 64u << 20);
  EXPECT_EQ(gReady, 1);
}

// At the end of Open Backup the stores are read again and the transfer program started: over
// a large store the window is served through that too (the records of the last load let go
// and the mails read away from the window's thread), and shows the restored mails when it
// ends. (The reload once held the window for about a second at 30,000 mails, and the
// program's start, a fork of the client, for several hundred milliseconds.)
TEST_F(FrameCommands, OpenBackupOfALargeStoreServesTheWindowWhileItReadsTheStoresAgain) {
  constexpr int kMails = 40000;
  const std::string body(300, 'x');
  for (int i = 0; i < kMails; ++i) {
    auto m = Mail(std::to_string(i), "A1", "A1", "Report " + std::to_string(i), 45000 + i / 1000.0);
    m->SetMailBody(body);
    ASSERT_TRUE(gMails.AddFilled(m));
  }
  Select("A1");
  recordingShell()->startForReal = true;
  SetServerProgramPath("/bin/true");  // a real start, which ends at once
  TempDir out;
  const std::string vbf = out.path() + "/large.vbf";
  D().paths.push_back(vbf);
  Item("mnuFileSave")->trigger();
  ASSERT_TRUE(fs::exists(vbf));
  // Read once, as at a start: the records read their bodies from the file the restore replaces.
  InitDocument(w());
  ASSERT_EQ(gMails.count(), kMails);
  gReady = 1;

  Turns turns;
  QTimer tick;  // one of the window's timers
  QObject::connect(&tick, &QTimer::timeout, [&] { turns.Turn(); });
  tick.start(5);
  D().requests.clear();
  const int starts = Starts();
  D().paths.push_back(vbf);
  Item("mnuFileOpen")->trigger();
  turns.Turn();
  tick.stop();
  SetServerProgramPath("");
  EXPECT_LT(turns.LongestWork(), GenerousSeconds(1) / 4.0) << "processor seconds the window's thread ran in one go";
  ASSERT_FALSE(D().requests.empty());
  EXPECT_NE(D().requests.back().text.find("has been restored"), std::string::npos) << D().requests.back().text;
  EXPECT_EQ(gMails.count(), kMails);
  EXPECT_EQ(w().messageList.rows.count(), kMails) << "the restored mails are listed";
  EXPECT_TRUE(w().messagePane()->list()->updatesEnabled()) << "the list paints again after its fill";
  EXPECT_EQ(Starts(), starts + 1) << "the transfer program was started again";
  EXPECT_EQ(gReady, 1);
}

TEST_F(FrameCommands, AutomaticBackupRunsAfterMoreThanItsIntervalAndNeverBesideAWindow) {
  TempDir out;
  gBackupPath = out.path() + "/auto.vbf";
  const double minute = 1.0 / 1440;
  gLastBackup = Now() - 120 * minute + 5.0 / 86400;
  w().tmrBackupTimer();
  EXPECT_FALSE(fs::exists(gBackupPath));
  gLastBackup = Now() - 122 * minute;
  WindowOpened();
  w().tmrBackupTimer();
  EXPECT_FALSE(fs::exists(gBackupPath));
  WindowClosed();
  w().tmrBackupTimer();
  EXPECT_TRUE(fs::exists(gBackupPath));
  EXPECT_LT(modTools::MinutesBetween(gLastBackup, Now()), 2);
  EXPECT_EQ(gReady, 1);
  EXPECT_TRUE(w().tmrBackup().isActive());
  // The submenu's items are exclusive.
  Item("mnuFileSave6Hours")->trigger();
  EXPECT_EQ(BackupIntervalMinutes(w()), 360);
  EXPECT_FALSE(w().mnuFileSaveChecked[2]);
}

// The periodic save writes a store only when something it holds changed since its file was
// last written or read: an idle client leaves every file alone, an edit made through the
// window is on disk after the next tick, and a write that failed is tried again.
TEST_F(FrameCommands, PeriodicSaveWritesOnlyTheStoresThatChanged) {
  for (int i = 0; i < 3; ++i) {
    auto m = Mail("m" + std::to_string(i), "A1", "A1");
    m->MailRead = 0;
    ASSERT_TRUE(gMails.Add(m));
  }
  ASSERT_TRUE(gLetters.Add(Letter("draft", "A1", "D1", kLetterDraft)));
  SaveDocument(w());
  // A start on those files: every store read back.
  InitDocument(w());
  ASSERT_EQ(gMails.count(), 3);
  ASSERT_EQ(gLetters.count(), 1);
  gReady = 1;

  struct Held {
    ino_t inode;
    timespec modified;
  };
  auto stamps = [] {
    std::map<std::string, Held> out;
    for (const auto& e : fs::directory_iterator(gDataPath)) {
      struct stat st {};
      if (e.is_regular_file() && ::stat(e.path().c_str(), &st) == 0)
        out[e.path().filename().string()] = {st.st_ino, st.st_mtim};
    }
    return out;
  };
  auto unchanged = [&](const std::map<std::string, Held>& before, const std::string& file) {
    const auto now = stamps();
    auto a = before.find(file), b = now.find(file);
    return a != before.end() && b != now.end() && a->second.inode == b->second.inode &&
           a->second.modified.tv_sec == b->second.modified.tv_sec &&
           a->second.modified.tv_nsec == b->second.modified.tv_nsec;
  };
  const auto loaded = stamps();
  ASSERT_GE(loaded.size(), 9u) << "the stores, the preferences and the message-id log";
  w().tmrSaveTimer();
  // The window's own state (its selection, its sizes) may differ from what the files held
  // until the first save; the records do not.
  for (const auto& [file, held] : loaded) {
    if (file == "Folders.dat" || file == "Prefs.dat") continue;
    EXPECT_TRUE(unchanged(loaded, file)) << file << " was written while idle";
  }

  // Read All on the mailbox: the read marks are on disk after the next tick, the letters
  // are left alone.
  Select("A1");
  Item("mnuToolsReadAll")->trigger();
  w().tmrSaveTimer();
  EXPECT_FALSE(unchanged(loaded, "Mails.dat"));
  EXPECT_TRUE(unchanged(loaded, "Letters.dat"));

  // The draft flagged with the button; its store cannot be written at the next tick (a
  // folder stands where the file is renamed to). Once the file is back, the same one as
  // before, the next tick writes the flag.
  Select("D1");
  controls::ListItem* row = w().messageList.rows.FindKey("Letterdraft.xml");
  ASSERT_NE(row, nullptr);
  row->Selected = true;
  w().findChild<widgets::PictureButton*>("JBFlag")->click();
  ASSERT_EQ(gLetters.mItems.Item("Letterdraft.xml")->LetterPriority, 1);
  const std::string letters = gDataPath + "Letters.dat", aside = gDataPath + "Temp/Letters.held";
  fs::create_hard_link(letters, aside);
  fs::remove(letters);
  fs::create_directories(letters + "/in-the-way");
  auto unsaved = [&] {
    std::vector<std::string> texts;
    for (const auto& r : D().requests)
      if (r.title == "Data not saved") texts.push_back(r.text);
    return texts;
  };
  w().tmrSaveTimer();
  EXPECT_TRUE(fs::is_directory(letters));
  // The user hears of it once, however many saves fail.
  w().tmrSaveTimer();
  ASSERT_EQ(unsaved().size(), 1u);
  EXPECT_NE(unsaved()[0].find("Letters.dat"), std::string::npos);
  EXPECT_EQ(unsaved()[0].find("Mails.dat"), std::string::npos);
  fs::remove_all(letters);
  fs::create_hard_link(aside, letters);
  fs::remove(aside);
  ASSERT_TRUE(unchanged(loaded, "Letters.dat")) << "the file the last read left";
  w().tmrSaveTimer();
  EXPECT_FALSE(unchanged(loaded, "Letters.dat"));
  EXPECT_EQ(unsaved().size(), 1u) << "a save that succeeds tells nothing";

  // Idle again: nothing is written.
  const auto saved = stamps();
  w().tmrSaveTimer();
  for (const auto& [file, held] : saved) EXPECT_TRUE(unchanged(saved, file)) << file << " was written while idle";

  // What the files hold (read into records of their own, which counts as edits: last).
  clsMails mails;
  ReadStore(mails, gDataPath + "Mails.dat");
  ASSERT_EQ(mails.count(), 3);
  for (int32_t i = 1; i <= mails.count(); ++i) EXPECT_EQ(mails.Item(i)->MailRead, 1) << i;
  clsLetters back;
  ReadStore(back, letters);
  ASSERT_EQ(back.count(), 1);
  EXPECT_EQ(back.Item(1)->LetterPriority, 1);
}

TEST_F(FrameCommands, MaintenanceItemsAskFirstAndReport) {
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Mail9x.xml", "<unindexed/>"));
  D().answers.push_back(static_cast<int32_t>(MsgResult::No));
  Item("mnuToolsCleanup")->trigger();
  EXPECT_EQ(D().requests.back().title, "Clean Up Database");
  EXPECT_EQ(D().requests.back().preselected, MsgDefault::Second);
  EXPECT_TRUE(fs::exists(gDataPath + "Mail9x.xml"));
  D().answers.push_back(static_cast<int32_t>(MsgResult::Yes));
  Item("mnuToolsCleanup")->trigger();
  EXPECT_FALSE(fs::exists(gDataPath + "Mail9x.xml"));
  EXPECT_EQ(gReady, 1);

  D().answers.push_back(static_cast<int32_t>(MsgResult::Yes));
  Item("mnuToolsRebuild")->trigger();
  EXPECT_EQ(D().requests.back().title, "Reindexing Complete");
  EXPECT_EQ(D().requests.back().text, "0 items recovered");
  EXPECT_EQ(gReady, 1);
}

// Rebuild Index over a thousand and more message files without their records: behind the
// question, "Rebuilding index..." over a bar whose maximum is the number of files, which grows
// as they are read, without Stop; the window's thread serves its events all along (never
// running for more than 100 ms of its processor time in one go). Once ran whole behind a window nothing served.
TEST_F(FrameCommands, RebuildIndexShowsItsBarWhileTheWindowIsServed) {
  constexpr int kFiles = 1500;
  auto message = MailMessage::FromMime(
      "From: Ann <ann@example.org>\r\nTo: someone@example.org\r\nSubject: Found again\r\n"
      "Date: Mon, 14 Dec 2026 10:00:00 +0000\r\n\r\nHello\r\n");
  ASSERT_TRUE(message);
  const std::string xml = message->ToXml();
  for (int i = 0; i < kFiles; ++i) std::ofstream(gDataPath + "Mail" + std::to_string(100000 + i) + "r.xml") << xml;
  const int mails = gMails.count();
  D().answers.push_back(static_cast<int32_t>(MsgResult::Yes));
  ProgressSeen seen;
  Item("mnuToolsRebuild")->trigger();
  seen.Stop();
  EXPECT_EQ(seen.caption(), "Working...");
  EXPECT_EQ(seen.label(), "Rebuilding index...");
  EXPECT_EQ(seen.maximum(), kFiles);
  EXPECT_GE(seen.values().size(), 2u) << "the bar grows as the files are read";
  EXPECT_FALSE(seen.stop()) << "no Stop";
  EXPECT_LE(seen.turns().LongestWork(), 0.1 * kSlowdown) << "processor seconds the window's thread ran in one go";
  EXPECT_EQ(D().requests.back().title, "Reindexing Complete");
  EXPECT_EQ(D().requests.back().text, std::to_string(kFiles) + " items recovered");
  EXPECT_EQ(gMails.count(), mails + kFiles);
  EXPECT_EQ(gReady, 1);
}

// Organize Mailbox and Clean Up Database over thousands of mails: each behind its progress
// window, without Stop (Organize's bar growing with the mails filed, Clean Up's standing at
// half way), while the window's thread serves its events (never running for more than 100 ms
// of its processor time in one go); the mails land where the filing puts them, and only the message files no
// record names go. Both once ran whole behind a window nothing served.
TEST_F(FrameCommands, OrganizeAndCleanUpShowTheirBarWhileTheWindowIsServed) {
  constexpr int kMails = 6000, kUnindexed = 3000;
  // Mails with HTML, which a body filter reads from their message files.
  auto message = MailMessage::FromMime(
      "From: Ann <ann@example.org>\r\nTo: home@example.org\r\nSubject: Plans\r\n"
      "Content-Type: text/html\r\n\r\n<html><body><p>See the <b>attached</b> plan.</p></body></html>\r\n");
  ASSERT_TRUE(message);
  const std::string xml = message->ToXml();
  gFolders.Item("W1")->FolderFilterSubject = "invoice";
  gFolders.Item("P1")->FolderFilterBody = "zebra";
  auto ann = std::make_shared<clsContact>();
  ann->SetContactKey("C1");
  ann->ContactAccountKey = "A1";
  ann->SetContactEmail("ann@example.org");
  ann->ContactFolder = "R1";
  gContacts.Add(ann);
  // A third of the mails go to Work by their subject, a third to Archive by their sender, a
  // third stay; the other mailbox's mails are left alone.
  for (int i = 0; i < kMails; ++i) {
    auto m = Mail("m" + std::to_string(i), "A1", i % 2 ? "A1" : "T1", i % 3 == 0 ? "Invoice " : "Hello");
    if (i % 3 == 1) m->MailFromEmail = "ann@example.org";
    m->MailHasHTML = 1;
    ASSERT_TRUE(gMails.Add(m));
    std::ofstream(gDataPath + m->MailFile) << xml;
  }
  ASSERT_TRUE(gMails.Add(Mail("other", "A2", "A2", "Invoice")));
  ASSERT_TRUE(gLetters.Add(Letter("sent", "A1", "S1", kLetterSent)));
  for (const char* f : {"Mailother.xml", "Lettersent.xml", "Mailbox.txt", "Notes.xml"})
    std::ofstream(gDataPath + f) << xml;
  for (int i = 0; i < kUnindexed; ++i) std::ofstream(gDataPath + "Mailgone" + std::to_string(i) + ".xml") << "gone";
  for (const char* f : {"LETTERgone.XML", "Cleanup/left.xml"}) std::ofstream(gDataPath + f) << "gone";
  Select("A1");

  const struct {
    const char* command;
    std::string caption, label;
    int maximum;
    bool grows;
  } cases[] = {
      {"mnuToolsOrganize", "Reorganizing...", "Please wait while the items are reorganized...", kMails, true},
      {"mnuToolsCleanup", "Cleaning Up Database...", "Cleaning up database, please wait...", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    D().answers.push_back(static_cast<int32_t>(MsgResult::Yes));
    ProgressSeen seen;
    Turns turns;  // up to the command's end
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { turns.Turn(); });
    tick.start(5);
    Item(c.command)->trigger();
    turns.Turn();
    tick.stop();
    seen.Stop();
    EXPECT_TRUE(seen.shown());
    EXPECT_EQ(seen.caption(), c.caption);
    EXPECT_EQ(seen.label(), c.label);
    EXPECT_EQ(seen.maximum(), c.maximum);
    EXPECT_FALSE(seen.stop()) << "no Stop";
    if (c.grows) {
      EXPECT_GE(seen.values().size(), 2u) << "the bar grows as the mails are filed";
    } else {
      EXPECT_EQ(seen.values(), std::set<int>{1});
    }
    EXPECT_LE(turns.LongestWork(), 0.1 * kSlowdown) << "processor seconds the window's thread ran in one go";
    EXPECT_EQ(gReady, 1);
    EXPECT_EQ(w().findChild<QWidget*>("frmProgress"), nullptr) << "the progress window is gone";
  }
  EXPECT_TRUE(tmrDistributeMailEnabled);

  for (int i = 0; i < kMails; ++i) {
    const char* where = i % 3 == 0 ? "W1" : i % 3 == 1 ? "R1" : i % 2 ? "A1" : "T1";
    ASSERT_EQ(gMails.mItems.Item("Mailm" + std::to_string(i) + ".xml")->MailFolder, where) << i;
  }
  EXPECT_EQ(gMails.mItems.Item("Mailother.xml")->MailFolder, "A2");
  const V rows = RowKeys();
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(kMails / 6)) << "the filed mails left the list";
  w().InboxRedraw();
  EXPECT_EQ(RowKeys(), rows) << "the rows, in the order a new list has them";

  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(gDataPath)) {
    const std::string text = e.is_regular_file() ? modTools::ReadFile(e.path().string()) : "";
    if (text == xml) left.insert(e.path().filename().string());
    EXPECT_NE(text, "gone") << e.path().filename() << " was not deleted";
  }
  EXPECT_EQ(left.size(), static_cast<std::size_t>(kMails + 4)) << "the indexed files are kept as they were";
  EXPECT_TRUE(left.count("Mailm2999.xml") && left.count("Lettersent.xml") && left.count("Notes.xml"));
  EXPECT_TRUE(fs::is_empty(gDataPath + "Cleanup"));
}

TEST_F(FrameCommands, HandOverOpensTheMessageFirstThenATopmostLetter) {
  V order;
  std::shared_ptr<clsLetter> opened;
  QWidget letterWindow;
  w().openEmlFile = [&](const std::string& path) { order.push_back("eml " + path); };
  w().openLetterWidget = [&](const std::shared_ptr<clsLetter>& l) -> QWidget* {
    order.push_back("letter");
    opened = l;
    return &letterWindow;
  };
  TempDir out;
  const std::string eml = out.path() + "/x.eml";
  ASSERT_TRUE(modTools::AtomicWriteFile(eml, "Subject: x\r\n\r\nx\r\n"));
  ASSERT_TRUE(
      modTools::AtomicWriteFile(gDataPath + "Temp/Mailto.dat", "  mailto:a@b.c?subject=Hello%20there&body=Hi  "));
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Temp/openeml.dat", "\"" + eml + "\""));
  w().tmrMailtoTimer();
  EXPECT_EQ(order, (V{"eml " + eml, "letter"}));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->LetterTo, "a@b.c");
  EXPECT_EQ(opened->LetterSubject, "Hello there");
  EXPECT_EQ(opened->LetterBodyText, "Hi");
  EXPECT_EQ(opened->LetterAccount, "A1");
  EXPECT_TRUE(letterWindow.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(fs::exists(gDataPath + "Temp/Mailto.dat"));
  EXPECT_FALSE(fs::exists(gDataPath + "Temp/openeml.dat"));
  EXPECT_TRUE(w().tmrMailto().isActive());

  // Without a default mailbox: the one box, and the file is gone.
  gAccounts.Item("A1")->AccountDefault = 0;
  ASSERT_TRUE(modTools::AtomicWriteFile(gDataPath + "Temp/Mailto.dat", "mailto:a@b.c"));
  w().tmrMailtoTimer();
  ASSERT_FALSE(D().requests.empty());
  EXPECT_EQ(D().requests.back().title, "No Default Mailbox");
  EXPECT_EQ(D().requests.back().text,
            "No default mailbox could be found to open the email. Please select a default mailbox and try again.");
  EXPECT_FALSE(fs::exists(gDataPath + "Temp/Mailto.dat"));
  EXPECT_EQ(order.size(), 2u);
}

TEST_F(FrameCommands, HelpFollowsTheFocusedPaneAndSupportLetterIsAddressed) {
  std::vector<std::string> topics;
  vt::logicHooks().help.viewer = [&](const std::string& topic) { topics.push_back(topic); };
  w().show();
  w().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w(), vt::test::kHangLimitMs));
  w().folderPane()->tree()->setFocus();
  QApplication::processEvents();
  w().DoHelp();
  w().messagePane()->list()->setFocus();
  QApplication::processEvents();
  w().DoHelp();
  w().findChild<QWidget*>("lstFavorites")->setFocus();
  QApplication::processEvents();
  w().DoHelp();
  EXPECT_EQ(topics, (V{"folders.htm", "introduction.htm", "contacts.htm"}));

  std::shared_ptr<clsLetter> letter;
  w().openLetterWindow = [&](const std::shared_ptr<clsLetter>& l) {
    letter = l;
    return true;
  };
  Select("W1");
  Item("mnuHelpEmailSupport")->trigger();
  ASSERT_TRUE(letter);
  EXPECT_EQ(letter->LetterTo, kSupportAddress);
  EXPECT_EQ(letter->LetterAccount, "A1");
  EXPECT_EQ(letter->LetterSubject, "Veltrane Question (version " + std::to_string(kVersionMajor) + "." +
                                       std::to_string(kVersionMinor) + "." + std::to_string(kVersionRevision) + ")");
  // No node selected: the "Error" box and no letter.
  letter.reset();
  w().folderTree.nodes.Select(-1);
  Item("mnuHelpEmailSupport")->trigger();
  EXPECT_FALSE(letter);
  EXPECT_EQ(D().requests.back().title, "Error");
  Item("mnuHelpWeb")->trigger();
  EXPECT_EQ(recordingShell()->requests.back().verb, "url");
}

}  // namespace
}  // namespace vt::test
