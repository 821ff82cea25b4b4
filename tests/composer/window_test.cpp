// The letter window offscreen over a temporary data folder: opening, the close that saves
// or discards, Send, Delete, the sent-letter band and the attachments.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "base/atomic_write.h"
#include "base/dates.h"
#include "base/file_system.h"
#include "base/keys.h"
#include "core/prefs.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/screenshot.h"
#include "platform/widgets/twips.h"
#include "records/globals.h"
#include "tests/mainwin/window_fixture.h"
#include "tests/support/progress_watch.h"
#include "tests/support/time_limits.h"
#include "tests/support/window_waits.h"
#include "ui/composer/frm_letter.h"
#include "ui/dialogs/frm_info.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;
using ui::frmLetter;

class LetterWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    fs::create_directories(gDataPath + "Temp");
    SetDialogs(nullptr);
    SetShell(nullptr);
    recordingShell()->startForReal = false;
    ui::windowHooks().composer = {};
    w().mnuToolsSentChecked = true;  // letters are listed in their folders
    Select("A1");
  }
  void TearDown() override {
    ui::CloseAllLetterWindows();
    Flush();
    ui::windowHooks().composer = {};
    WindowTest::TearDown();
  }
  static void Flush() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // A new letter of mailbox A1 in a window (as the New command makes it).
  frmLetter* NewLetter() {
    auto l = std::make_shared<clsLetter>();
    l->LetterFile = "Letter" + modApplication::NewKey() + ".xml";
    l->LetterAccount = "A1";
    return ui::OpenLetterWindow(l);
  }
  void Close(frmLetter* win) {
    win->close();
    Flush();
  }
  std::vector<std::string> Files(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(gDataPath + folder)) {
      const std::string n = e.path().filename().string();
      if (n.rfind(prefix, 0) == 0) out.push_back(n);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string MakeFile(const std::string& name, std::size_t size) {
    fs::create_directories(src_.path() + "/in");
    const std::string p = src_.path() + "/in/" + name;
    std::ofstream(p, std::ios::binary) << std::string(size, 'x');
    return p;
  }
  std::vector<DialogRequest>& Requests() { return scriptedDialogs()->requests; }
  TempDir src_;
};

// Title bar, frame and close box all lie on the screen, and a window without a place of
// its own does not stick to a corner.
void ExpectWhollyOnScreen(QWidget* w, const char* what) {
  ASSERT_TRUE(w->isVisible()) << what;
  const QRect area = w->screen()->availableGeometry();
  EXPECT_TRUE(area.contains(w->frameGeometry()))
      << what << ": frame " << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
      << w->frameGeometry().width() << "x" << w->frameGeometry().height();
}

TEST_F(LetterWindowTest, EveryWindowOpensWhollyOnTheScreen) {
  const QRect area = w().screen()->availableGeometry();
  // The main window at a remembered place that the screen no longer holds.
  gMainWindowState = 0;
  gMainWindowLeft = pixelsToTwips(area.width() - 50);
  gMainWindowTop = pixelsToTwips(area.height() - 50);
  gMainWindowWidth = pixelsToTwips(area.width() + 300);
  gMainWindowHeight = pixelsToTwips(area.height() + 300);
  w().RestoreWindow();
  w().RestoreMain();
  ExpectWhollyOnScreen(&w(), "main window");
  // The help pane over the right third of a main window as large as the screen.
  ui::frmHelp* help = ui::ShowHelpWindow(&w(), nullptr, "introduction.htm");
  ExpectWhollyOnScreen(help, "help window");
  // For a person to look at: the whole screen with both windows.
  if (const QString out = widgets::ScreenshotRequest(); !out.isEmpty()) {
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    w().screen()->grabWindow(0).save(out, "PNG");
  }
  help->close();
  // A letter window as large as the last one closed on a larger screen, placed by nobody.
  gItemWindowState = 0;
  gItemWindowWidth = pixelsToTwips(area.width() + 200);
  gItemWindowHeight = pixelsToTwips(area.height() + 200);
  frmLetter* letter = NewLetter();
  ASSERT_NE(letter, nullptr);
  ExpectWhollyOnScreen(letter, "letter window");
  Close(letter);
  gItemWindowWidth = 10310;
  gItemWindowHeight = 7200;
  letter = NewLetter();
  ASSERT_NE(letter, nullptr);
  ExpectWhollyOnScreen(letter, "letter window");
  EXPECT_LE((letter->frameGeometry().center() - area.center()).manhattanLength(), 2)
      << "a window placed by nobody opens centred";
  Close(letter);
}

TEST_F(LetterWindowTest, UntouchedNewLetterLeavesNothingBehind) {
  QPointer<frmLetter> win = NewLetter();
  ASSERT_TRUE(win);
  EXPECT_EQ(gNumWindows, 1);
  EXPECT_EQ(Files("Temp", "Compose").size(), 1u);
  EXPECT_EQ(win->windowTitle().toStdString(), "Draft letter from Home");
  // An empty To box takes the focus; Send is off.
  EXPECT_FALSE(win->button("JBSend")->isEnabled());
  EXPECT_FALSE(win->mnuFileSend()->isEnabled());
  Close(win);
  EXPECT_TRUE(win.isNull());
  EXPECT_EQ(gNumWindows, 0);
  EXPECT_TRUE(Files("", "Letter").empty());
  EXPECT_TRUE(Files("Temp", "Compose").empty());
  EXPECT_EQ(gLetters.count(), 0);
}

TEST_F(LetterWindowTest, SubjectOnlyIsADraftAndSendChecksItsFields) {
  frmLetter* win = NewLetter();
  // Send with nothing filled: both messages, and the window stays.
  win->SendLetter();
  ASSERT_EQ(Requests().size(), 2u);
  EXPECT_EQ(Requests()[0].text, "You must specify someone to send this letter to");
  EXPECT_EQ(Requests()[1].text, "You must specify a subject");
  EXPECT_EQ(Requests()[0].title, "Error");
  EXPECT_EQ(Requests()[0].icon, MsgIcon::Exclamation);
  EXPECT_FALSE(win->Unloaded());
  // Send stays off with CC only; the subject box's Enter without a To saves a draft.
  win->txtCC()->setPlainText("cc@example.org");
  win->txtSubject()->setText("Only a subject");
  EXPECT_FALSE(win->button("JBSend")->isEnabled());
  win->txtCC()->clear();
  const std::string file = win->LetterItem->LetterFile;
  win->txtSubjectEnter();
  Flush();
  auto l = gLetters.mItems.Item(file);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->LetterStatus, kLetterDraft);
  EXPECT_EQ(l->LetterTemplate, 0);
  EXPECT_EQ(l->LetterTimeString, "Z");
  EXPECT_EQ(l->LetterFolder, "A1");
  EXPECT_TRUE(fs::exists(gDataPath + file));
  EXPECT_EQ(w().messageList.rows.FirstSelected(), w().messageList.rows.IndexOf(file));
  EXPECT_EQ(gNumWindows, 0);
}

// Notes whether the letter's file was there when the letter joined gLetters (and so
// when the message list heard of it).
class ProbeWindow : public MainWindow, public CollectionListener<clsLetter> {
 public:
  ProbeWindow() { gLetters.events.Subscribe(this); }
  ~ProbeWindow() override { gLetters.events.Unsubscribe(this); }
  bool Added(const clsLetter& letter) override {
    fileThere.push_back(modTools::FileExists(gDataPath + letter.LetterFile) == 1);
    return true;
  }
  std::vector<bool> fileThere;
};

TEST_F(LetterWindowTest, SendQueuesWithTheFileWrittenFirst) {
  auto anna = std::make_shared<clsContact>();
  anna->SetContactKey("C1");
  anna->ContactAccountKey = "A1";
  anna->SetContactEmail("anna@example.org");
  anna->ContactFolder = "W1";
  gContacts.Add(anna);
  ProbeWindow probe;
  SetMainWindow(&probe);
  frmLetter* win = NewLetter();
  win->LetterItem->LetterTemplate = 1;  // a template that is sent is no template any more
  win->txtTo()->setPlainText("anna@example.org");
  win->txtCC()->setPlainText("ben@example.org,");
  win->txtBCC()->setPlainText("carl@example.org");
  win->txtSubject()->setText("Queued");
  win->txtBody()->setPlainText("Body text");
  win->ToggleOption(frmLetter::Receipt, true);
  EXPECT_TRUE(win->button("JBSend")->isEnabled());
  const std::string id = win->LetterItem->LetterMessageID;
  const std::string file = win->LetterItem->LetterFile;
  win->button("JBSend")->click();
  Flush();
  auto l = gLetters.mItems.Item(file);
  ASSERT_TRUE(l);
  EXPECT_EQ(probe.fileThere, std::vector<bool>{true});
  EXPECT_EQ(l->LetterStatus, kLetterQueued);
  EXPECT_EQ(l->LetterFolder, "W1");  // the folder of the contact of the To address
  EXPECT_EQ(l->LetterTemplate, 0);
  EXPECT_NE(l->LetterMessageID, id);
  EXPECT_EQ(l->LetterBodyText, "Body text");
  EXPECT_EQ(l->LetterBodyHTML, "");
  EXPECT_EQ(l->LetterReceipt, 1);
  ASSERT_EQ(l->LetterReceipts.count(), 3);
  EXPECT_EQ(l->LetterReceipts.Item(3)->ReceiptEmail, "carl@example.org");
  EXPECT_EQ(l->LetterTimeString.size(), 14u);
  SetMainWindow(&w());
}

TEST_F(LetterWindowTest, AddressesWithBracketsOrLineBreaksAreRefused) {
  frmLetter* win = NewLetter();
  win->txtSubject()->setText("Hello");
  win->txtTo()->setPlainText("Anna <anna@example.org>");
  win->SendLetter();
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_NE(Requests()[0].text.find("The To box holds a line break or one of the characters < and >"),
            std::string::npos);
  EXPECT_FALSE(win->Unloaded());
  EXPECT_EQ(win->LetterItem->LetterStatus, kLetterDraft);
  win->txtTo()->setPlainText("anna@example.org");
  win->txtCC()->setPlainText("ben@example.org\nBcc: evil@example.org");
  win->SendLetter();
  ASSERT_EQ(Requests().size(), 2u);
  EXPECT_NE(Requests()[1].text.find("The CC box"), std::string::npos);
  EXPECT_FALSE(win->Unloaded());
}

TEST_F(LetterWindowTest, DeleteFilesIntoTrashOrDiscards) {
  // A new letter with a subject goes into the Trash folder as a draft.
  frmLetter* win = NewLetter();
  win->txtSubject()->setText("To the trash");
  const std::string file = win->LetterItem->LetterFile;
  win->button("JBDelete")->click();
  Flush();
  auto l = gLetters.mItems.Item(file);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->LetterFolder, "T1");
  EXPECT_EQ(l->LetterStatus, kLetterDraft);
  // Opened again from the Trash folder (the file stays while the window holds it) and
  // deleted: gone, with its attachment copies.
  Select("T1");
  w().openLetterWindow = [](const std::shared_ptr<clsLetter>& letter) {
    return ui::OpenLetterWindow(letter) != nullptr;
  };
  w().messageList.rows.SelectOnly(w().messageList.rows.IndexOf(file));
  w().InboxOpenLetter();
  ASSERT_EQ(ui::LetterWindows().size(), 1u);
  frmLetter* again = ui::LetterWindows()[0];
  EXPECT_EQ(gLetters.FindIndex(file), -1);
  EXPECT_TRUE(fs::exists(gDataPath + file));
  scriptedDialogs()->paths.push_back(MakeFile("note.txt", 10));
  again->AddAttachment();
  ASSERT_TRUE(fs::exists(gDataPath + "Attachments/note.txt"));
  again->DeleteLetter();
  Flush();
  EXPECT_EQ(gLetters.FindIndex(file), -1);
  EXPECT_FALSE(fs::exists(gDataPath + file));
  EXPECT_FALSE(fs::exists(gDataPath + "Attachments/note.txt"));
  EXPECT_EQ(gNumWindows, 0);
}

TEST_F(LetterWindowTest, StoredLetterKeepsItsFileWhileOpenAndComesBack) {
  auto l = Letter("k1", "A1", "A1", 0, 0, std::string(300, 's'));
  l->LetterBCC = "hidden@example.org";
  l->LetterPriority = 1;
  ASSERT_TRUE(l->SaveFileXML());
  ASSERT_TRUE(gLetters.Add(l));
  Select("A1");
  w().openLetterWindow = [](const std::shared_ptr<clsLetter>& letter) {
    return ui::OpenLetterWindow(letter) != nullptr;
  };
  w().messageList.rows.SelectOnly(w().messageList.rows.IndexOf("Letterk1.xml"));
  w().InboxOpenLetter();
  ASSERT_EQ(ui::LetterWindows().size(), 1u);
  frmLetter* win = ui::LetterWindows()[0];
  EXPECT_EQ(gLetters.FindIndex("Letterk1.xml"), -1);
  EXPECT_EQ(w().messageList.rows.IndexOf("Letterk1.xml"), -1);
  EXPECT_TRUE(fs::exists(gDataPath + "Letterk1.xml"));
  EXPECT_EQ(win->txtSubject()->text().toStdString(), std::string(252, 's') + "...");
  EXPECT_TRUE(win->txtBCC()->isVisibleTo(win));
  EXPECT_TRUE(win->action("mnuInsertBCC")->isChecked());
  EXPECT_TRUE(win->OptionChecked(frmLetter::Priority));
  EXPECT_EQ(win->button("JBPriority")->FaceColor(), widgets::PictureButton::kFaceOn);
  // Hiding the BCC row keeps its addresses; Save As Template.
  win->mnuInsertBCCClick();
  EXPECT_FALSE(win->txtBCC()->isVisibleTo(win));
  win->mnuFileSaveTemplateClick();
  Flush();
  auto back = gLetters.mItems.Item("Letterk1.xml");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->LetterTemplate, 1);
  EXPECT_EQ(back->LetterTimeString, "A");
  EXPECT_EQ(back->LetterBCC, "hidden@example.org");
  EXPECT_EQ(back->LetterSubject, std::string(252, 's') + "...");
  EXPECT_TRUE(fs::exists(gDataPath + "Letterk1.xml"));
}

TEST_F(LetterWindowTest, SentLetterShowsItsBandReceiptsAndLog) {
  auto l = Letter("s1", "A1", "A1", 2);
  l->LetterResult = 1;
  l->LetterDateSent = Now();
  l->LetterLog = "250 OK queued";
  auto r = std::make_shared<clsReceipt>();
  r->ReceiptEmail = "to@example.org";
  r->ReceiptStatus = -2;
  r->ReceiptText = "Out of office";
  l->LetterReceipts.Add(r);
  frmLetter* win = ui::OpenLetterWindow(l);
  EXPECT_TRUE(win->shpLog()->isVisibleTo(win));
  EXPECT_EQ(win->lblLog()->text().toStdString(),
            "Letter sent successfully today at " + modApplication::ClockTime(l->LetterDateSent));
  EXPECT_EQ(win->imgLogKey(), "verified");
  EXPECT_EQ(win->windowTitle().toStdString(), "Sent letter from Home");
  EXPECT_TRUE(win->cmdReceipts()->isVisibleTo(win));
  EXPECT_EQ(win->cmdReceipts()->Picture(), "error");
  ASSERT_EQ(win->lstReceipts.count(), 1);
  EXPECT_EQ(win->lstReceipts.Item(1)->Text, "Unknown");
  EXPECT_EQ(win->txtLog()->toPlainText().toStdString(), "250 OK queued");
  EXPECT_EQ(win->lastLayout().header.top, 1045);
  // The toggles switch the pane; pressing the pressed one brings the editor back.
  win->cmdReceiptsClick();
  EXPECT_TRUE(win->lstReceiptsView()->isVisibleTo(win));
  EXPECT_FALSE(win->txtBody()->isVisibleTo(win));
  win->cmdLogClick();
  EXPECT_TRUE(win->txtLog()->isVisibleTo(win));
  EXPECT_FALSE(win->lstReceiptsView()->isVisibleTo(win));
  EXPECT_EQ(win->cmdReceipts()->FaceColor(), widgets::PictureButton::kFaceDefault);
  win->cmdLogClick();
  EXPECT_TRUE(win->txtBody()->isVisibleTo(win));
  // Double-click on the row: the receipt's text with the information icon.
  win->lstReceipts.SelectOnly(1);
  win->lstReceiptsDblClick();
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].title, "Receipt");
  EXPECT_EQ(Requests()[0].text, "Out of office");
  EXPECT_EQ(Requests()[0].icon, MsgIcon::Information);
  // A draft never shows the band; Save As Draft on a sent letter keeps it sent.
  win->mnuFileSaveClick();
  Flush();
  ASSERT_TRUE(gLetters.mItems.Item("Letters1.xml"));
  EXPECT_EQ(gLetters.mItems.Item("Letters1.xml")->LetterStatus, kLetterSent);
}

TEST_F(LetterWindowTest, AttachmentsAreCopiesWithFreeNames) {
  frmLetter* win = NewLetter();
  const std::string report = MakeFile("report.pdf", 1234567);
  scriptedDialogs()->paths = {report, report, MakeFile("empty.txt", 0)};
  win->AddAttachment();
  win->AddAttachment();
  win->AddAttachment();
  ASSERT_EQ(win->lstFiles.count(), 3);
  EXPECT_EQ(Requests()[0].title, "Insert Attachment...");
  EXPECT_EQ(win->lstFiles.Item(1)->Text, "report.pdf");
  EXPECT_EQ(win->lstFiles.Item(2)->Text, "report(1).pdf");
  EXPECT_EQ(win->lstFiles.Item(1)->ToolTip, "1,234,567 bytes");
  EXPECT_EQ(win->lstFiles.Item(3)->ToolTip, "0 bytes");
  EXPECT_EQ(win->lstFiles.Item(1)->SmallIcon, "caution");
  EXPECT_TRUE(win->lastLayout().filesShown);
  EXPECT_TRUE(win->lstFilesView()->isVisibleTo(win));
  win->tmrUpdateTimer();
  EXPECT_TRUE(win->button("JBZip")->isEnabled());
  // Removing the first row deletes only its copy.
  win->lstFiles.SelectOnly(1);
  win->RemoveAttachments();
  EXPECT_FALSE(fs::exists(gDataPath + "Attachments/report.pdf"));
  EXPECT_TRUE(fs::exists(gDataPath + "Attachments/report(1).pdf"));
  ASSERT_EQ(win->LetterItem->LetterAttachments.count(), 2);
  EXPECT_EQ(win->LetterItem->LetterAttachments.Item(1)->filePath, gDataPath + "Attachments/report(1).pdf");
  // A file that cannot be read is reported; nothing is added and the letter stays open.
  scriptedDialogs()->paths = {src_.path() + "/in/missing.doc"};
  const std::size_t before = Requests().size();
  win->AddAttachment();
  ASSERT_EQ(Requests().size(), before + 2);
  EXPECT_EQ(Requests().back().title, "Error");
  EXPECT_EQ(Requests().back().icon, MsgIcon::Critical);
  EXPECT_EQ(Requests().back().text.rfind("Error (", 0), 0u) << Requests().back().text;
  EXPECT_EQ(win->lstFiles.count(), 2);
  // Removing the rest hides the list; the Zip button goes off at the next tick.
  win->lstFiles.Item(1)->Selected = true;
  win->lstFiles.Item(2)->Selected = true;
  win->RemoveAttachments();
  EXPECT_EQ(win->lstFiles.count(), 0);
  EXPECT_FALSE(win->lstFilesView()->isVisibleTo(win));
  win->tmrUpdateTimer();
  EXPECT_FALSE(win->button("JBZip")->isEnabled());
  EXPECT_TRUE(Files("Attachments", "").empty());
}

// A letter carries at most what a message can (kMaxLetterAttachmentBytes, within the
// largest message once encoded): a file that would take its attachments past that is
// refused by its size before a byte of it is read, by itself or beside what the letter
// already carries; nothing is copied. A letter from before the limit that carries more is
// not sent (it would have left without its attachments) but kept as a draft. The files are
// sparse: only their sizes are large.
TEST_F(LetterWindowTest, AttachmentsBeyondWhatALetterCarriesAreRefusedUnread) {
  const std::string in = src_.path() + "/in/";
  fs::create_directories(in);
  auto sparse = [&](const std::string& name, std::uintmax_t bytes) {
    std::ofstream(in + name, std::ios::binary).close();
    fs::resize_file(in + name, bytes);
    return in + name;
  };
  const std::uintmax_t limit = 180ull << 20;  // what a letter carries at most
  frmLetter* win = NewLetter();
  scriptedDialogs()->paths = {sparse("huge.iso", limit + 1), MakeFile("notes.txt", 2 << 20),
                              sparse("almost.iso", limit - (1 << 20))};
  win->AddAttachment();  // alone over the limit
  win->AddAttachment();  // 2 MB: taken
  win->AddAttachment();  // within the limit alone, over it beside the 2 MB
  ASSERT_EQ(win->lstFiles.count(), 1);
  EXPECT_EQ(win->lstFiles.Item(1)->Text, "notes.txt");
  EXPECT_EQ(Files("Attachments", ""), std::vector<std::string>{"notes.txt"});
  std::vector<std::string> errors;
  for (const DialogRequest& r : Requests())
    if (r.title == "Error") errors.push_back(r.text);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0],
            "Error (27) 'huge.iso' (181 MB) cannot be attached: the attachments of a letter can add up to "
            "180 MB, so that the letter stays within the largest message of 256 MB.");
  EXPECT_NE(errors[1].find("'almost.iso' (179 MB) cannot be attached: the letter's attachments already take 2 MB"),
            std::string::npos)
      << errors[1];

  // A stored letter whose attachment grew past the limit is kept as a draft at Send.
  const std::string grown = sparse("grown.bin", 300 << 20);
  auto f = std::make_shared<clsFile>();
  f->filePath = grown;
  f->filename = "grown.bin";
  win->LetterItem->LetterAttachments.Add(f);
  win->txtTo()->setPlainText("bob@example.test");
  win->txtSubject()->setText("Big");
  const std::string file = win->LetterItem->LetterFile;
  win->SendLetter();
  Flush();
  auto stored = gLetters.mItems.Item(file);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->LetterStatus, kLetterDraft);
  EXPECT_NE(Requests().back().text.find("The letter's attachments take 302 MB; a letter can carry at most 180 MB. "
                                        "The letter was not sent; it is kept as a draft."),
            std::string::npos)
      << Requests().back().text;
}

TEST_F(LetterWindowTest, MessageFilesOpenInTheMessageWindowNeverThroughTheShell) {
  frmLetter* win = NewLetter();
  gSafeExtensions = {"eml", "txt"};
  scriptedDialogs()->paths = {MakeFile("Forwarded.EML", 20), MakeFile("notes.txt", 5)};
  win->AddAttachment();
  win->AddAttachment();
  std::vector<std::string> opened;
  ui::windowHooks().composer.openMessageFile = [&](const std::string& p) { opened.push_back(p); };
  win->lstFiles.Item(1)->Selected = true;
  win->lstFiles.Item(2)->Selected = true;
  win->OpenAttachments();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], gDataPath + "Attachments/Forwarded.EML");
  ASSERT_EQ(recordingShell()->requests.size(), 1u);
  EXPECT_EQ(recordingShell()->requests[0].target, gDataPath + "Attachments/notes.txt");
  // Without a message window the message file is not handed to the desktop either.
  ui::windowHooks().composer.openMessageFile = nullptr;
  win->lstFiles.Item(2)->Selected = false;
  win->OpenAttachments();
  EXPECT_EQ(recordingShell()->requests.size(), 1u);
  gSafeExtensions.clear();
}

// Two attaches of one name, the first stopped while its copy is still on its way (held in
// its final flush, as on slow media): the second takes the name, and the first, ending late,
// neither puts its copy there nor removes anything, so the letter keeps the second file whole.
TEST_F(LetterWindowTest, AStoppedCopyEndingLateLeavesTheNextAttachOfTheSameNameAlone) {
  frmLetter* win = NewLetter();
  fs::create_directories(src_.path() + "/first");
  const std::string first = src_.path() + "/first/report.pdf";
  std::ofstream(first, std::ios::binary) << "the first file";
  const std::string second = MakeFile("report.pdf", 11);
  struct Hold {
    std::mutex mu;
    std::condition_variable cv;
    int flushes = 0;
    bool released = false;
  };
  auto hold = std::make_shared<Hold>();
  modTools::gBeforeFinalFlush = [hold](const std::string& path) {
    if (path.find("/Attachments/") == std::string::npos) return;
    std::unique_lock<std::mutex> lock(hold->mu);
    if (hold->flushes++ == 0) hold->cv.wait(lock, [&] { return hold->released; });
  };
  auto release = [hold] {
    std::lock_guard<std::mutex> lock(hold->mu);
    hold->released = true;
    hold->cv.notify_all();
  };
  scriptedDialogs()->paths = {first, second};
  ProgressWatch watch("Copying 'report.pdf' into the letter...", true);
  win->AddAttachment();
  watch.Stop();
  EXPECT_TRUE(watch.shown());
  EXPECT_EQ(win->lstFiles.count(), 0) << "the stopped attach added nothing";
  win->AddAttachment();
  release();
  // The stopped copy ends on its own now: its temporary file goes.
  (void)ServeUntil([&] { return Files("Attachments", ".").empty(); });
  modTools::gBeforeFinalFlush = nullptr;
  EXPECT_TRUE(Files("Attachments", ".").empty()) << "the stopped copy left no temporary file";
  EXPECT_EQ(Files("Attachments", ""), std::vector<std::string>{"report.pdf"});
  ASSERT_EQ(win->lstFiles.count(), 1);
  const std::string placed = win->LetterItem->LetterAttachments.Item(1)->filePath;
  EXPECT_EQ(placed, gDataPath + "Attachments/report.pdf");
  std::string bytes;
  EXPECT_TRUE(modTools::ReadAllBytes(placed, bytes));
  EXPECT_EQ(bytes, std::string(11, 'x')) << "the second file, whole";
}

TEST_F(LetterWindowTest, OptionsPickerBccRowAndModes) {
  auto c = std::make_shared<clsContact>();
  c->SetContactKey("C1");
  c->ContactAccountKey = "A1";
  c->SetContactEmail("anna@example.org");
  c->SetContactName("Anna");
  c->ContactEncryption = 1;
  gContacts.Add(c);
  frmLetter* win = NewLetter();
  // The picker answers through the hook; an empty answer keeps the box.
  std::string answer = "anna@example.org";
  ui::windowHooks().composer.pickAddresses = [&](QWidget*, const std::string&, const std::string& account) {
    EXPECT_EQ(account, "A1");
    return answer;
  };
  win->JBToClick();
  EXPECT_EQ(win->txtTo()->toPlainText().toStdString(), "anna@example.org");
  EXPECT_TRUE(win->OptionChecked(frmLetter::Encrypt));
  EXPECT_EQ(win->button("JBEncrypt")->FaceColor(), widgets::PictureButton::kFaceOn);
  answer = "";
  win->JBToClick();
  EXPECT_EQ(win->txtTo()->toPlainText().toStdString(), "anna@example.org");
  answer = "anna@example.org; ben@example.org";
  win->JBCCClick();
  EXPECT_TRUE(win->OptionChecked(frmLetter::Encrypt));
  // Not ready: the picker is not opened.
  gReady = 0;
  answer = "x@example.org";
  win->JBToClick();
  EXPECT_EQ(win->txtTo()->toPlainText().toStdString(), "anna@example.org");
  gReady = 1;
  // The status timer shows the options; the icon follows Sign, then Encrypt.
  win->tmrStatusTimer();
  EXPECT_EQ(win->WindowIconKey(), "encrypted");
  EXPECT_TRUE(win->sbStatus.Item("encrypt")->Visible);
  EXPECT_FALSE(win->sbStatus.Item("html")->Visible);
  win->action("mnuOptionsSign")->trigger();
  EXPECT_TRUE(win->OptionChecked(frmLetter::Sign));
  win->tmrStatusTimer();
  EXPECT_EQ(win->WindowIconKey(), "signed");
  // Insert > BCC shows the row and moves the subject box.
  const double subject = win->lastLayout().txtSubject.top;
  win->action("mnuInsertBCC")->trigger();
  EXPECT_TRUE(win->txtBCC()->isVisibleTo(win));
  EXPECT_DOUBLE_EQ(win->lastLayout().txtSubject.top, subject + 335);
  // HTML mode: the editor shows the stationery, the tool row appears, the panel shows.
  win->JBHTMLClick();
  EXPECT_TRUE(win->HtmlMode());
  EXPECT_TRUE(win->action("mnuFormatHTML")->isChecked());
  EXPECT_FALSE(win->action("mnuFormatText")->isChecked());
  EXPECT_TRUE(win->WebBrowser1()->isVisibleTo(win));
  EXPECT_FALSE(win->txtBody()->isVisibleTo(win));
  EXPECT_TRUE(win->button("jbHTMLBold")->isVisibleTo(win));
  win->tmrStatusTimer();
  EXPECT_TRUE(win->sbStatus.Item("html")->Visible);
  // The menu item of the mode in force changes nothing.
  win->action("mnuFormatHTML")->trigger();
  EXPECT_TRUE(win->HtmlMode());
  win->action("mnuFormatText")->trigger();
  EXPECT_FALSE(win->HtmlMode());
  EXPECT_TRUE(win->action("mnuFormatText")->isChecked());
}

TEST_F(LetterWindowTest, HtmlLetterSavesTheEditorsMarkup) {
  gAccounts.Item("A1")->AccountHTMLUse = 1;
  gAccounts.Item("A1")->AccountHTMLFont = "Arial";
  gAccounts.Item("A1")->AccountHTMLSize = 3;
  gAccounts.Item("A1")->AccountHTMLBackground = 0xFFFFFF;
  w().openLetterWindow = [](const std::shared_ptr<clsLetter>& letter) {
    return ui::OpenLetterWindow(letter) != nullptr;
  };
  w().OutboxNew();
  ASSERT_EQ(ui::LetterWindows().size(), 1u);
  frmLetter* win = ui::LetterWindows()[0];
  EXPECT_TRUE(win->HtmlMode());
  EXPECT_DOUBLE_EQ(win->lastLayout().editorTop, win->lastLayout().toolTop + 450);
  // Only the stationery: an untouched HTML letter is discarded too.
  const std::string file = win->LetterItem->LetterFile;
  Close(win);
  EXPECT_EQ(gLetters.FindIndex(file), -1);
  EXPECT_FALSE(fs::exists(gDataPath + file));

  w().OutboxNew();
  win = ui::LetterWindows()[0];
  win->WebBrowser1()->setFocus();
  win->WebBrowser1()->insertPlainText("Typed in HTML");
  win->txtBody()->setPlainText("plain text that is not saved");
  const std::string file2 = win->LetterItem->LetterFile;
  Close(win);
  auto l = gLetters.mItems.Item(file2);
  ASSERT_TRUE(l);
  EXPECT_NE(l->LetterBodyHTML.find("Typed in HTML"), std::string::npos) << l->LetterBodyHTML;
  // Typed on the stationery: in the mailbox's font.
  EXPECT_NE(l->LetterBodyHTML.find("Arial"), std::string::npos) << l->LetterBodyHTML;
  EXPECT_EQ(l->LetterBodyText, "");
  EXPECT_TRUE(Files("Temp", "Compose").empty());
}

TEST_F(LetterWindowTest, PlacementOfTheLastWindowAndTheSplitter) {
  gItemWindowState = 0;
  gItemWindowWidth = 9000;
  gItemWindowHeight = 7000;
  frmLetter* win = NewLetter();
  EXPECT_EQ(gItemWindowWidth, 10310);
  EXPECT_EQ(gItemWindowHeight, 7200);
  EXPECT_EQ(win->width(), twips(10310));
  scriptedDialogs()->paths = {MakeFile("a.txt", 3)};
  win->AddAttachment();
  const ui::LetterLayout& l = win->lastLayout();
  ASSERT_TRUE(l.filesShown);
  // A right-button press starts no drag; a left one in the strip does.
  win->SurfaceMouseDown(2, l.lstFiles.left - 10, l.lstFiles.top + 10);
  EXPECT_EQ(win->mSplitting, 0);
  win->SurfaceMouseDown(1, l.lstFiles.left - 10, l.lstFiles.top + 10);
  EXPECT_EQ(win->mSplitting, 1);
  win->SurfaceMouseMove(0, l.lstFiles.top + 10);
  EXPECT_EQ(win->mSizeFiles, 3000);
  win->SurfaceMouseUp();
  EXPECT_EQ(win->mSplitting, 0);
  win->txtSubject()->setText("keep");
  Close(win);
  EXPECT_EQ(gItemWindowState, 0);
  // A window closed while minimised opens the next one maximised.
  gItemWindowState = 1;
  frmLetter* next = NewLetter();
  EXPECT_EQ(gItemWindowState, 2);
  EXPECT_TRUE(next->windowState() & Qt::WindowMaximized);
}

TEST_F(LetterWindowTest, NewButtonMenuAndPopupOpenTheWindow) {
  w().openLetterWindow = [](const std::shared_ptr<clsLetter>& letter) {
    return ui::OpenLetterWindow(letter) != nullptr;
  };
  auto* jbNew = w().findChild<QPushButton*>("JBNew");
  ASSERT_NE(jbNew, nullptr);
  jbNew->click();
  w().findChild<QAction*>("mnuMessagesNew")->trigger();
  w().findChild<QAction*>("mnuInboxNew")->trigger();
  ASSERT_EQ(ui::LetterWindows().size(), 3u);
  EXPECT_EQ(gNumWindows, 3);
  for (frmLetter* win : ui::LetterWindows()) EXPECT_EQ(win->LetterItem->LetterAccount, "A1");
  // Two windows use two compose files; closing one leaves the other's alone.
  const std::string other = gDataPath + ui::LetterWindows()[1]->ComposeFile();
  EXPECT_NE(ui::LetterWindows()[0]->ComposeFile(), ui::LetterWindows()[1]->ComposeFile());
  EXPECT_NE(ui::LetterWindows()[0]->PrintFile(), ui::LetterWindows()[1]->PrintFile());
  Close(ui::LetterWindows()[0]);
  EXPECT_TRUE(fs::exists(other));
  EXPECT_EQ(gNumWindows, 2);
}

TEST_F(LetterWindowTest, LongRecipientTextGrowsItsBox) {
  frmLetter* win = NewLetter();
  const ui::LetterLayout before = win->lastLayout();
  std::string many;
  for (int i = 0; i < 40; ++i) many += "someone" + std::to_string(i) + "@example.org; ";
  win->txtCC()->setPlainText(QString::fromStdString(many));
  const ui::LetterLayout grown = win->lastLayout();
  EXPECT_DOUBLE_EQ(grown.txtCC.height, 2.5 * 285);
  EXPECT_DOUBLE_EQ(grown.txtSubject.top, before.txtSubject.top + 1.5 * 285);
  EXPECT_GT(grown.editorTop, before.editorTop);
  win->txtCC()->clear();
  EXPECT_DOUBLE_EQ(win->lastLayout().txtSubject.top, before.txtSubject.top);
}

TEST_F(LetterWindowTest, ApprovingATypeTurnsTheIconsOfEveryLetterWindow) {
  gSafeExtensions.clear();
  frmLetter* first = NewLetter();
  frmLetter* second = NewLetter();
  scriptedDialogs()->paths = {MakeFile("a.txt", 1), MakeFile("b.txt", 2), MakeFile("c.dat", 3)};
  first->AddAttachment();
  second->AddAttachment();
  second->AddAttachment();
  EXPECT_EQ(first->lstFiles.Item(1)->SmallIcon, "caution");
  // Cancel on the first prompt still asks for the second; "Approve and open" opens it.
  second->lstFiles.Item(1)->Selected = true;
  second->lstFiles.Item(2)->Selected = true;
  scriptedDialogs()->answers = {2, 0};  // Cancel for b.txt, approve c.dat
  second->OpenAttachments();
  ASSERT_EQ(recordingShell()->requests.size(), 1u);
  EXPECT_EQ(recordingShell()->requests[0].target, gDataPath + "Attachments/c.dat");
  EXPECT_EQ(second->lstFiles.Item(2)->SmallIcon, "verified");
  scriptedDialogs()->answers = {0};  // approve txt in the first window
  first->lstFiles.Item(1)->Selected = true;
  first->OpenAttachments();
  first->tmrFilesTimer();
  second->tmrFilesTimer();
  EXPECT_EQ(first->lstFiles.Item(1)->SmallIcon, "verified");
  EXPECT_EQ(second->lstFiles.Item(1)->SmallIcon, "verified");
  EXPECT_EQ(recordingShell()->requests.size(), 2u);
  gSafeExtensions.clear();
}

TEST_F(LetterWindowTest, ExitClosesEveryLetterWindowSavingItsLetter) {
  frmLetter* first = NewLetter();
  frmLetter* second = NewLetter();
  NewLetter();  // untouched: discarded
  first->txtSubject()->setText("First");
  second->txtTo()->setPlainText("ben@example.org");
  const std::string a = first->LetterItem->LetterFile, b = second->LetterItem->LetterFile;
  ui::CloseAllLetterWindows();
  Flush();
  EXPECT_TRUE(ui::LetterWindows().empty());
  EXPECT_EQ(gNumWindows, 0);
  EXPECT_EQ(gLetters.count(), 2);
  EXPECT_TRUE(gLetters.mItems.Item(a) && gLetters.mItems.Item(b));
  EXPECT_TRUE(fs::exists(gDataPath + a));
  EXPECT_TRUE(fs::exists(gDataPath + b));
}

TEST_F(LetterWindowTest, ALetterWhoseFileCannotBeWrittenIsKeptAsADraftNotQueued) {
  // A file name the store refuses to write stands for a failing disk.
  auto l = std::make_shared<clsLetter>();
  l->LetterFile = "sub/Letterbad.xml";
  l->LetterAccount = "A1";
  frmLetter* win = ui::OpenLetterWindow(l);
  win->txtTo()->setPlainText("anna@example.org");
  win->txtSubject()->setText("Cannot be written");
  win->SendLetter();
  Flush();
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].title, "Error");
  EXPECT_NE(Requests()[0].text.find("could not be written"), std::string::npos) << Requests()[0].text;
  auto kept = gLetters.mItems.Item("sub/Letterbad.xml");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->LetterStatus, kLetterDraft);
  EXPECT_EQ(kept->LetterSubject, "Cannot be written");
}

TEST_F(LetterWindowTest, ALetterWhoseAttachmentCopyIsGoneIsKeptAsADraftNotQueued) {
  frmLetter* win = NewLetter();
  scriptedDialogs()->paths = {MakeFile("first.pdf", 10), MakeFile("second.txt", 20)};
  win->AddAttachment();
  win->AddAttachment();
  ASSERT_EQ(win->lstFiles.count(), 2);
  win->txtTo()->setPlainText("anna@example.org");
  win->txtSubject()->setText("Two files");
  const std::string file = win->LetterItem->LetterFile;
  const std::string gone = gDataPath + "Attachments/first.pdf";
  ASSERT_TRUE(fs::remove(gone));
  Requests().clear();
  win->button("JBSend")->click();
  Flush();
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].title, "Error");
  EXPECT_EQ(Requests()[0].icon, MsgIcon::Critical);
  EXPECT_NE(Requests()[0].text.find(gone), std::string::npos) << Requests()[0].text;
  auto kept = gLetters.mItems.Item(file);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->LetterStatus, kLetterDraft) << "not handed to the transfer program";
  EXPECT_EQ(kept->LetterAttachments.count(), 2) << "the list stays for the user to mend";
  EXPECT_TRUE(fs::exists(gDataPath + file));
}

// The file of a big letter (its attachments and a third more) is written away from the
// window's thread behind the progress window, at Send and at Save As Draft alike: the
// window's timers go on meanwhile. Stopped from the progress window while its file is
// written, the letter is not sent but kept as a draft, the user is told so, and no partial
// file is left. (Large enough for the file to be streamed to disk; the write held behind the
// window as a hundred megabytes would hold it.)
TEST_F(LetterWindowTest, ABigLettersFileIsWrittenAwayFromTheWindowsThread) {
  constexpr std::uint32_t kBig = 9u << 20;
  const std::string big = gDataPath + "Attachments/big.bin";
  fs::create_directories(gDataPath + "Attachments");
  std::ofstream(big, std::ios::binary) << std::string(kBig, 'x');
  struct Case {
    const char* how;
    bool send, stop;
  };
  for (const Case c :
       {Case{"Send", true, false}, Case{"Save As Draft", false, false}, Case{"Send, stopped", true, true}}) {
    SCOPED_TRACE(c.how);
    frmLetter* win = NewLetter();
    auto f = std::make_shared<clsFile>();
    f->filePath = big;
    f->filename = "big.bin";
    win->LetterItem->LetterAttachments.Add(f);
    win->txtTo()->setPlainText("anna@example.org");
    win->txtSubject()->setText(c.how);
    const std::string file = win->LetterItem->LetterFile;
    FlushHold hold(file);
    ProgressWatch watch("Writing the letter's file...", c.stop, &hold);
    Requests().clear();
    if (c.send)
      win->button("JBSend")->click();
    else
      win->mnuFileSaveClick();
    Flush();
    watch.Stop();
    EXPECT_TRUE(watch.shown()) << "the progress window showed while the file was written";
    auto l = gLetters.mItems.Item(file);
    ASSERT_TRUE(l);
    if (c.stop) {
      EXPECT_FALSE(Files("", ".").empty()) << "the file, written, waits to be put in place";
      hold.Release();
      // The stopped writer ends on its own now; it leaves no partial file.
      (void)ServeUntil([&] { return Files("", ".").empty(); });
      EXPECT_TRUE(Files("", ".").empty()) << "no partial file";
      EXPECT_FALSE(fs::exists(gDataPath + file));
      EXPECT_EQ(l->LetterStatus, kLetterDraft);
      ASSERT_EQ(Requests().size(), 1u);
      EXPECT_EQ(Requests()[0].text,
                "The letter's file " + file + " was not written. The letter was not sent; it is kept as a draft.");
    } else {
      EXPECT_GT(watch.ticks(), 1) << "the window's timers ran during the write";
      EXPECT_TRUE(Requests().empty());
      EXPECT_EQ(l->LetterStatus, c.send ? kLetterQueued : kLetterDraft);
      EXPECT_GT(fs::file_size(gDataPath + file), kBig / 3 * 4) << "the attachment, encoded";
    }
    l->LetterAttachments = clsFiles();  // the next case uses the same file
  }
}

}  // namespace
}  // namespace vt::test
