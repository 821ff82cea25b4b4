// Two installations, Alice's (A, in this process: its main window, timers and transfer
// program) and Bob's (B), each the other's contact, on the loopback Postfix and Dovecot.
// Status checks run against the real Veltrane program as B. Messages and chat run against
// this test program started again as B (PresencePeer.Bob): it is the same client with its
// own transfer program, and it answers in its own windows and writes what they showed
// into a marks file that A's test reads.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/paths.h"
#include "core/contacts_panes.h"
#include "core/document.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "pipeline/handoff.h"
#include "pipeline/intake.h"
#include "platform/certs/cert_store.h"
#include "platform/mail/mail_message.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/picture_button.h"
#include "presence/presence.h"
#include "presence/system_letters.h"
#include "records/globals.h"
#include "records/store_file.h"
#include "tests/support/mail_servers.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certs.h"
#include "tests/support/time_limits.h"
#include "tests/support/window_waits.h"
#include "ui/contacts/contacts_pane.h"
#include "ui/frame/frm_main.h"
#include "ui/presence/frm_chat.h"
#include "ui/presence/frm_message.h"
#include "ui/presence/popups.h"
#include "ui/presence/presence_windows.h"
#include "ui/tray/frm_tray.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

QApplication& App() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "test_e2e_presence";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

template <class W>
std::vector<W*> Open() {
  std::vector<W*> out;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (auto* w = qobject_cast<W*>(t); w && w->isVisible()) out.push_back(w);
  return out;
}

std::string Text(const QString& s) { return s.toStdString(); }
// Without the line break a mail body may end with.
std::string Trimmed(const QString& s) { return s.trimmed().toStdString(); }

// A mailbox of one of the servers' users, polled every 5 seconds.
std::shared_ptr<clsAccount> Mailbox(const MailServers& s, const std::string& key, const std::string& user) {
  auto a = std::make_shared<clsAccount>();
  a->AccountKey = key;
  a->AccountName = "Box " + user;
  a->AccountEmail = user + "@" + s.domain;
  a->AccountFrom = user;
  a->AccountFrom[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(user[0])));  // "Alice"
  a->AccountDefault = 1;
  a->AccountPoll = 1;
  a->MailHost = "127.0.0.1";
  a->PopUsername = s.Login(user);
  a->PopPassword = "secret";
  a->PopPort = s.pop3;
  a->SmtpHost = "127.0.0.1";
  a->SmtpUsername = s.Login(user);
  a->SmtpPassword = "secret";
  a->SmtpPort = s.smtp;
  return a;
}

std::shared_ptr<clsContact> Contact(const std::string& key, const std::string& account, const std::string& name,
                                    const std::string& email) {
  auto c = std::make_shared<clsContact>();
  c->SetContactKey(key);
  c->ContactAccountKey = account;
  c->SetContactName(name);
  c->SetContactEmail(email);
  c->ContactZovazod = 1;
  c->ContactPingInterval = 15;
  return c;
}

// Writes a data folder's stores: one mailbox, its contacts and groups.
void WriteStores(const std::string& dataFolder, const std::shared_ptr<clsAccount>& box,
                 const std::vector<std::shared_ptr<clsContact>>& contacts,
                 const std::vector<std::shared_ptr<clsGroup>>& groups = {}) {
  ResetGlobals();
  gDataPath = dataFolder;
  fs::create_directories(dataFolder + "Temp");
  StoreWriter w;
  w.Integer(28);
  w.Long(1);
  ASSERT_TRUE(box->WriteProperties(w));
  w.Long(5000);
  w.Date(OleDate{});
  w.Integer(0);
  ASSERT_TRUE(w.Commit(dataFolder + "Accounts.dat"));
  for (const auto& c : contacts) gContacts.Add(c);
  for (const auto& g : groups) gGroups.Add(g);
  ASSERT_TRUE(gContacts.WriteProperties());
  ASSERT_TRUE(gGroups.WriteProperties());
  ResetGlobals();
}

// One installation's client in this process: the main window, its presence windows and
// timers, started on $VELTRANE_DATA with its transfer program.
class Client {
 public:
  bool Start() {
    ResetGlobals();
    ResetPrefsGlobals();
    ResetShutdown();
    SetDialogs(nullptr);
    gDataPath = DefaultDataFolder();
    if (!CreateDataFolders()) return false;
    if (StartupBegin(lock_) != StartResult::Run) return false;
    SetServerProgramPath(VELTRANE_SERVER_PROGRAM);
    window_ = std::make_unique<ui::frmMain>();
    SetMainWindow(window_.get());
    presence_ = std::make_unique<ui::PresenceWindows>(*window_);
    QObject::connect(&tmrDistributeMail_, &QTimer::timeout, [] { tmrDistributeMail_Timer(vt::frmMain()); });
    QObject::connect(&tmrSend_, &QTimer::timeout, [] { tmrSendTimer(); });
    tmrDistributeMail_.start(1000);
    tmrSend_.start(2000);
    InitDocument(vt::frmMain());
    window_->RestoreWindow();
    StartupFinish();
    if (gReady != 1) return false;
    window_->RestoreMain();
    const int32_t node = window_->folderTree.nodes.FindKey(gAccounts.Item(1)->AccountKey);
    window_->folderTree.nodes.Select(node);
    window_->DoRedraw();
    return true;
  }
  // Asks the transfer program for a poll whenever none is waiting, so that no test waits
  // for the interval.
  void Ask() const {
    if (!fs::exists(gDataPath + "Temp/poll.dat"))
      (void)modTools::AtomicWriteFile(gDataPath + "Temp/poll.dat", std::string(4, '\0'));
  }
  void Stop() {
    if (!window_) return;
    for (QWidget* t : QApplication::topLevelWidgets())
      if (qobject_cast<ui::frmMessage*>(t) || qobject_cast<ui::frmChat*>(t) || qobject_cast<ui::PopupWindow*>(t))
        t->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tmrDistributeMail_.stop();
    tmrSend_.stop();
    window_->Exit();
    presence_.reset();
    SetMainWindow(nullptr);
    window_.reset();
  }
  ~Client() { Stop(); }
  ui::frmMain& w() { return *window_; }

 private:
  InstanceLock lock_;
  std::unique_ptr<ui::frmMain> window_;
  std::unique_ptr<ui::PresenceWindows> presence_;
  QTimer tmrDistributeMail_, tmrSend_;
};

std::string SelfExe() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

class PresenceEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    servers_ = MailServers::Load();
    ASSERT_TRUE(servers_.ok) << "mail servers not started (VT_MAILTEST_ENV)";
    for (const char* u : {"alice", "bob", "carol"}) servers_.Clear(u);
    // Both installations share one config folder (the key of the stored passwords and the
    // certificate store), the folder of B's home.
    setenv("XDG_CONFIG_HOME", (homeB_.path() + "/config").c_str(), 1);
    setenv("VELTRANE_DATA", (homeA_.path() + "/data").c_str(), 1);
    unsetenv("VELTRANE_DIALOG_LOG");
    fs::create_directories(homeA_.path() + "/data");
    fs::create_directories(homeB_.path() + "/data");
  }
  void TearDown() override {
    a_.Stop();
    for (const std::string& data : {homeA_.path() + "/data/", homeB_.path() + "/data/"}) {
      if (IsLocked(data + kServerLock)) {
        const pid_t pid = static_cast<pid_t>(std::atol(modTools::ReadFile(data + kServerLock).c_str()));
        if (pid > 1) ::kill(pid, SIGKILL);
      }
    }
    ResetShutdown();
    ResetGlobals();
    unsetenv("VELTRANE_DATA");
    unsetenv("XDG_CONFIG_HOME");
  }
  std::string Addr(const std::string& user) const { return user + "@" + servers_.domain; }
  std::string DataA() const { return homeA_.path() + "/data/"; }
  std::string DataB() const { return homeB_.path() + "/data/"; }
  // Polls now in both installations (B's poll request is a file in its data folder).
  void AskBoth() {
    a_.Ask();
    if (!fs::exists(DataB() + "Temp/poll.dat") && fs::exists(DataB() + "Temp"))
      (void)modTools::AtomicWriteFile(DataB() + "Temp/poll.dat", std::string(4, '\0'));
  }
  static std::vector<std::string> LetterFiles(const std::string& data) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data, ec)) {
      const std::string n = e.path().filename().string();
      if (n.rfind("Letter", 0) == 0 && n.size() > 4 && n.substr(n.size() - 4) == ".xml") out.push_back(n);
    }
    return out;
  }
  // A system mail from Bob's installation (or anyone) put straight into Alice's mailbox.
  void PutForAlice(const std::string& from, const std::string& subject, const std::string& body) {
    static int n = 0;
    servers_.Put("alice", "From: " + from + "\r\nTo: " + Addr("alice") + "\r\nSubject: " + subject +
                              "\r\nX-Mailer: Veltrane 2.1.0\r\nMessage-ID: <presence" + std::to_string(++n) +
                              "@test>\r\nDate: Mon, 14 Dec 2026 09:00:00 +0000\r\n\r\n" + body + "\r\n");
  }

  MailServers servers_;
  TempDir homeA_, homeB_;
  Client a_;
};

TEST_F(PresenceEndToEnd, StatusChecksAreAnsweredAndAStoppedInstallationGoesOffline) {
  auto boxB = Mailbox(servers_, "20001x", "bob");
  auto alice = Contact("20002x", "20001x", "Alice", Addr("alice"));
  alice->ContactPingOption = 1;
  WriteStores(DataB(), boxB, {alice});
  auto boxA = Mailbox(servers_, "10001x", "alice");
  auto bob = Contact("10002x", "10001x", "Bob", Addr("bob"));
  bob->ContactPingOption = 1;
  bob->ContactPingInterval = 1;
  bob->ContactPingWarning = 1;
  WriteStores(DataA(), boxA, {bob});

  Program b(VELTRANE_CLIENT_PROGRAM, homeB_.path());
  ASSERT_TRUE(WaitFor([&] { return IsLocked(DataB() + kServerLock); }, kHangLimit));
  ASSERT_TRUE(a_.Start());
  auto contact = [] { return gContacts.Item("10002x"); };
  ASSERT_NE(contact(), nullptr);

  // A asks, B answers: available, address withheld; Bob's row shows "verified". Until the
  // offline part below, the test holds A's clock for Bob: an answer that a loaded machine
  // delays past the one-minute interval must not make Bob offline, nor send a second request.
  auto holdClock = [&] {
    contact()->ContactPingLastDate = Now();
    AskBoth();
  };
  ASSERT_TRUE(ServeUntil([&] { return contact()->ContactPingWasVerified == 1; }, kHangLimit, holdClock))
      << "state " << contact()->ContactPingLastStatus;
  EXPECT_EQ(contact()->ContactPingLastStatus, 0);
  EXPECT_EQ(contact()->ContactPingUserStatus, "Available");
  EXPECT_EQ(contact()->ContactIPAddress(), "Blocked");
  EXPECT_EQ(ContactStatusIcon("10002x"), ContactImage::kVerified);
  a_.w().contactsPane()->tmrContactsTimer();
  ASSERT_EQ(a_.w().contactList.rows.count(), 1);
  EXPECT_EQ(a_.w().contactList.rows.Item(1)->SmallIcon, ContactIconText(ContactImage::kVerified));
  // The system letters leave both data folders once the transfer programs took them.
  EXPECT_TRUE(
      ServeUntil([&] { return LetterFiles(DataA()).empty() && LetterFiles(DataB()).empty(); }, kHangLimit, holdClock))
      << LetterFiles(DataA()).size() << " " << LetterFiles(DataB()).size();
  EXPECT_EQ(gMails.count(), 0) << "no status mail is stored" << [] {
    std::string r;
    for (int32_t i = 1; i <= gMails.count(); ++i)
      r += " [" + gMails.Item(i)->MailSubject + "|" + gMails.Item(i)->MailFromEmail + "]";
    return r;
  }();

  // B stops. One interval later A asks again, and one more interval without an answer
  // makes Bob offline (the test moves the last check back instead of waiting a minute).
  b.Signal(SIGTERM);
  ASSERT_EQ(b.Wait(kHangLimit), 0);
  ASSERT_TRUE(WaitFor([&] { return !IsLocked(DataB() + kServerLock); }, kHangLimit));
  contact()->ContactPingLastDate = AddSeconds(Now(), -61);
  ASSERT_TRUE(ServeUntil([&] { return contact()->ContactPingLastStatus == 1; }, vt::test::kHangLimit));
  ASSERT_TRUE(ServeUntil([&] { return LetterFiles(DataA()).empty(); }, kHangLimit, [&] { a_.Ask(); }));
  contact()->ContactPingLastDate = AddSeconds(Now(), -61);
  ASSERT_TRUE(ServeUntil([&] { return contact()->ContactPingLastStatus == 2; }, vt::test::kHangLimit));
  EXPECT_EQ(ContactStatusIcon("10002x"), ContactImage::kError);
  auto notices = Open<ui::frmUnavailable>();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(Text(notices[0]->windowTitle()), "Contact Status");
  EXPECT_EQ(Text(notices[0]->Label1()->text()).rfind("Bob went offline at ", 0), 0u);
  ASSERT_EQ(gMails.count(), 1);
  EXPECT_EQ(gMails.Item(1)->MailSubject, "Bob is offline");
  EXPECT_EQ(gMails.Item(1)->MailFromName, "Veltrane-Status");
}

// The marks B's windows wrote: "message|caption|text" and "chat|caption|text|colour".
std::vector<std::string> Marks(const std::string& dir) {
  std::vector<std::string> out;
  std::ifstream in(dir + "/marks");
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}
bool HasMark(const std::string& dir, const std::string& mark) {
  for (const std::string& m : Marks(dir))
    if (m == mark) return true;
  return false;
}

TEST_F(PresenceEndToEnd, MessagesGroupMessagesChatAndAlertsBetweenTwoInstallations) {
  // Certificates of both people in the shared store: chat to Bob is encrypted.
  TempDir work;
  TestCerts certs(work.path());
  ASSERT_TRUE(certs.ok());
  ASSERT_TRUE(certs.Make("alice", Addr("alice")));
  ASSERT_TRUE(certs.Make("bob", Addr("bob")));
  {
    CertStore user(CertStoreKind::CurrentUser);
    ASSERT_EQ(user.ImportPfx(certs.Path("alice.pfx"), "pfxpass"), 1);
    ASSERT_EQ(user.ImportPfx(certs.Path("bob.pfx"), "pfxpass"), 1);
  }
  WriteStores(DataB(), Mailbox(servers_, "20001x", "bob"), {Contact("20002x", "20001x", "Alice", Addr("alice"))});
  auto bob = Contact("10002x", "10001x", "Bob", Addr("bob"));
  bob->ContactEncryption = 1;
  auto carol = Contact("10003x", "10001x", "Carol", Addr("carol"));
  auto friends = std::make_shared<clsGroup>();
  friends->GroupKey = "10004x";
  friends->GroupAccountKey = "10001x";
  friends->GroupName = "Friends";
  friends->GroupFolder = "10001x";
  for (const char* k : {"10002x", "10003x"}) {
    auto item = std::make_shared<clsGroupItem>();
    item->ContactKey = k;
    friends->GroupItems.Add(item);
  }
  WriteStores(DataA(), Mailbox(servers_, "10001x", "alice"), {bob, carol}, {friends});

  TempDir peerDir;
  Program peer(SelfExe(), homeB_.path(), {"--gtest_filter=PresencePeer.Bob"}, {"VT_PRESENCE_PEER=" + peerDir.path()});
  ASSERT_TRUE(a_.Start());
  ASSERT_TRUE(WaitFor([&] { return HasMark(peerDir.path(), "started"); }, kHangLimit)) << "B did not start";
  auto ask = [&] { a_.Ask(); };
  ui::frmMain& w = a_.w();

  // "Send Message..." on Bob's row: the message reaches B, whose Reply comes back to A.
  auto selectOnly = [&](const std::string& key) {
    for (int32_t i = 1; i <= w.contactList.rows.count(); ++i)
      w.contactList.rows.Item(i)->Selected = w.contactList.rows.Item(i)->Key == key;
  };
  selectOnly("10002x");
  w.contactsPane()->Command("mnuContactsMessage");
  auto compose = Open<ui::frmMessage>();
  ASSERT_EQ(compose.size(), 1u);
  EXPECT_EQ(Text(compose[0]->windowTitle()), "Message to Bob");
  QTest::keyClicks(compose[0]->txtMessage(), "Hello Bob");
  QTest::mouseClick(compose[0]->JBSend(), Qt::LeftButton);
  ASSERT_TRUE(
      ServeUntil([&] { return HasMark(peerDir.path(), "message|Message from Alice|Hello Bob"); }, kHangLimit, ask))
      << ::testing::PrintToString(Marks(peerDir.path()));
  ASSERT_TRUE(ServeUntil([&] { return !Open<ui::frmMessage>().empty(); }, kHangLimit, ask));
  ui::frmMessage* reply = Open<ui::frmMessage>()[0];
  EXPECT_EQ(Text(reply->windowTitle()), "Message from Bob");
  EXPECT_EQ(Trimmed(reply->txtMessage()->toPlainText()), "Reply from Bob\n\nHello Bob");
  reply->close();

  // A group message: one mail to every member who uses the program.
  selectOnly("10004x");
  w.contactsPane()->Command("mnuContactsMessage");
  compose = Open<ui::frmMessage>();
  ASSERT_EQ(compose.size(), 1u);
  EXPECT_EQ(Text(compose[0]->windowTitle()), "Message to Friends");
  QTest::keyClicks(compose[0]->txtMessage(), "Hi all");
  QTest::keyClick(compose[0]->txtMessage(), Qt::Key_Return);
  ASSERT_TRUE(ServeUntil([&] { return servers_.Count("carol") == 1; }, kHangLimit, ask));
  const std::string toCarol = MailServers::Read(servers_.Files("carol")[0]);
  EXPECT_NE(toCarol.find(Addr("bob")), std::string::npos);
  EXPECT_NE(toCarol.find(Addr("carol")), std::string::npos);
  EXPECT_NE(toCarol.find("#Veltrane Message#"), std::string::npos);
  EXPECT_TRUE(
      ServeUntil([&] { return HasMark(peerDir.path(), "message|Message from Alice|Hi all"); }, kHangLimit, ask));

  // A chat line from Bob opens A's chat window; A's answer opens one at B, in blue and
  // marked as sent encrypted.
  PutForAlice("Bob <" + Addr("bob") + ">", "#Veltrane Chat#", "Are you there?");
  ASSERT_TRUE(ServeUntil([&] { return !Open<ui::frmChat>().empty(); }, kHangLimit, ask));
  ui::frmChat* chat = Open<ui::frmChat>()[0];
  EXPECT_EQ(Text(chat->windowTitle()), "Chat with Bob");
  ASSERT_TRUE(ServeUntil([&] { return !chat->RichTextBox1()->toPlainText().isEmpty(); }, vt::test::kHangLimit));
  EXPECT_EQ(Text(chat->RichTextBox1()->toPlainText()), "Are you there?");
  QTest::keyClicks(chat->txtSend(), "Yes, here");
  QTest::keyClick(chat->txtSend(), Qt::Key_Return);
  EXPECT_EQ(Text(chat->RichTextBox1()->toPlainText()), "Are you there?\n\nYes, here");
  EXPECT_TRUE(ServeUntil([&] { return HasMark(peerDir.path(), "chat|Chat with Alice|(e) Yes, here|#0000ff"); },
                         kHangLimit, ask))
      << ::testing::PrintToString(Marks(peerDir.path()));

  // An alert from Bob opens its popup.
  PutForAlice("Bob <" + Addr("bob") + ">", "#Veltrane Alert#", "The server room is too warm");
  ASSERT_TRUE(ServeUntil([&] { return !Open<ui::frmBroadcast>().empty(); }, kHangLimit, ask));
  ui::frmBroadcast* alert = Open<ui::frmBroadcast>()[0];
  EXPECT_EQ(Text(alert->windowTitle()).rfind("Alert from Bob sent at ", 0), 0u) << Text(alert->windowTitle());
  EXPECT_EQ(Trimmed(alert->lblMessage()->text()), "The server room is too warm");

  // A stranger: chat is dropped; a message shows only while the mailbox allows it.
  auto settled = [&] {
    return servers_.Count("alice") == 0 && !fs::exists(DataA() + "incoming10001x.xml") &&
           !fs::exists(DataA() + "incoming10001x.xml.intake");
  };
  const std::size_t chats = Open<ui::frmChat>().size();
  PutForAlice("Bob <eve@elsewhere.test>", "#Veltrane Chat#", "let me in");
  PutForAlice("Bob <eve@elsewhere.test>", "#Veltrane Message#", "first try");
  ASSERT_TRUE(ServeUntil(settled, kHangLimit, ask));
  ASSERT_TRUE(ServeUntil([] { return gMessageQueue.empty(); }, vt::test::kHangLimit));
  EXPECT_EQ(Open<ui::frmChat>().size(), chats);
  EXPECT_TRUE(Open<ui::frmMessage>().empty());
  gAccounts.Item("10001x")->AccountMessagesAll = 1;
  PutForAlice("Bob <eve@elsewhere.test>", "#Veltrane Message#", "second try");
  ASSERT_TRUE(ServeUntil([&] { return !Open<ui::frmMessage>().empty(); }, kHangLimit, ask));
  EXPECT_EQ(Text(Open<ui::frmMessage>()[0]->windowTitle()), "Message from eve@elsewhere.test");
  Open<ui::frmMessage>()[0]->close();

  // While the main window is hidden, messages wait and the tray tells how many.
  w.close();
  ASSERT_EQ(gMainVisible, 0);
  for (const char* text : {"one", "two", "three"}) PutForAlice("Bob <" + Addr("bob") + ">", "#Veltrane Message#", text);
  ASSERT_TRUE(ServeUntil([] { return gMessagesPending == 3; }, kHangLimit, ask));
  w.systemForm()->tmrIconTimer();
  EXPECT_EQ(w.systemForm()->Tip(), "3 new messages");
  EXPECT_TRUE(Open<ui::frmMessage>().empty());
  w.RestoreMain();
  ASSERT_TRUE(ServeUntil([] { return Open<ui::frmMessage>().size() == 3; }, vt::test::kHangLimit));
  EXPECT_EQ(gMessagesPending, 0);

  (void)modTools::AtomicWriteFile(peerDir.path() + "/stop", "stop");
  EXPECT_EQ(peer.Wait(kHangLimit), 0);
}

// Bob's installation, started by the test above: answers "Hello Bob" from its message
// window and writes what its message and chat windows show.
TEST(PresencePeer, Bob) {
  const char* dir = std::getenv("VT_PRESENCE_PEER");
  if (!dir) GTEST_SKIP() << "runs as the other installation of the end-to-end test";
  App();
  const std::string marks = std::string(dir) + "/marks";
  auto mark = [&](const std::string& line) { std::ofstream(marks, std::ios::app) << line << "\n"; };
  Client b;
  ASSERT_TRUE(b.Start());
  mark("started");
  std::map<std::string, std::string> chatShown;  // caption -> transcript last marked
  const bool stopped = ServeUntil([&] { return fs::exists(std::string(dir) + "/stop"); }, 600s,
                                  [&] {
                                    b.Ask();
                                    for (ui::frmMessage* m : Open<ui::frmMessage>()) {
                                      if (m->ComposeMode() || m->property("marked").toBool()) continue;
                                      m->setProperty("marked", true);
                                      const std::string text = Trimmed(m->txtMessage()->toPlainText());
                                      mark("message|" + Text(m->windowTitle()) + "|" + text);
                                      if (text == "Hello Bob") {
                                        QTest::mouseClick(m->JBReply(), Qt::LeftButton);
                                        QTest::keyClicks(m->txtMessage(), "Reply from Bob");
                                        QTest::keyClick(m->txtMessage(), Qt::Key_Return);
                                      } else {
                                        m->close();
                                      }
                                    }
                                    for (ui::frmChat* c : Open<ui::frmChat>()) {
                                      const std::string text = Text(c->RichTextBox1()->toPlainText());
                                      const std::string caption = Text(c->windowTitle());
                                      if (text.empty() || chatShown[caption] == text) continue;
                                      chatShown[caption] = text;
                                      QTextBlock last = c->RichTextBox1()->document()->lastBlock();
                                      const QColor colour = last.begin().fragment().charFormat().foreground().color();
                                      mark("chat|" + Text(c->windowTitle()) + "|" + Text(last.text()) + "|" +
                                           Text(colour.name()));
                                    }
                                  });
  EXPECT_TRUE(stopped);
  b.Stop();
}

}  // namespace
}  // namespace vt::test
