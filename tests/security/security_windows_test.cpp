// The certificates window, the security options and the safe attachments editor, offscreen,
// answered through the scripted dialogs; the certificates are made by openssl in the test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string_view>

#include "base/globals.h"
#include "core/attachments.h"
#include "core/cert_lookup.h"
#include "core/prefs.h"
#include "core/safe_extensions.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "platform/certs/cert_store.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/screenshot.h"
#include "records/contact.h"
#include "records/globals.h"
#include "tests/support/modal.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certs.h"
#include "tests/support/window_waits.h"
#include "ui/dialogs/frm_certificates.h"
#include "ui/dialogs/frm_progress.h"
#include "ui/dialogs/frm_safe_attachments.h"
#include "ui/dialogs/frm_security_options.h"
#include "ui/security/security_commands.h"

namespace vt::test {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int Mode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

class SecurityWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1);
    ResetGlobals();
    ResetPrefsGlobals();
    window_ = std::make_unique<MainWindow>();
    SetMainWindow(window_.get());
    SetDialogs(nullptr);
    gDataPath = dir_.path() + "/data/";
    std::filesystem::create_directories(gDataPath);
    setenv("VELTRANE_DATA", gDataPath.c_str(), 1);
    gReady = 1;
    ASSERT_TRUE(certs_.ok());
  }
  void TearDown() override {
    SetDialogs(nullptr);
    SetMainWindow(nullptr);
    ResetGlobals();
    ResetPrefsGlobals();
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("VELTRANE_DATA");
  }
  static ScriptedDialogs& boxes() { return *scriptedDialogs(); }
  // The row whose "Name" column reads name; 0 when none.
  static int RowOf(ui::frmCertificates& w, const std::string& name) {
    for (int i = 1; i <= w.rows().count(); ++i)
      if (w.rows().Item(i)->ColumnText(2) == name) return i;
    return 0;
  }
  TempDir dir_, work_;
  TestCerts certs_{work_.path()};
  std::unique_ptr<MainWindow> window_;
};

TEST_F(SecurityWindows, CertificatesWindowImportsViewsExportsAndRemoves) {
  ASSERT_TRUE(certs_.Make("alice", "alice@example.test"));
  ASSERT_TRUE(certs_.Make("bob", "bob@example.test"));
  TestCerts::Options expired;
  expired.days = -1;
  ASSERT_TRUE(certs_.MakeWith("old", "old@example.test", expired));
  std::filesystem::copy_file(certs_.Path("bob.der"), certs_.Path("bob.cer"));
  std::filesystem::copy_file(certs_.Path("alice.pfx"), certs_.Path("ALICE.PFX"));
  std::filesystem::copy_file(certs_.Path("bob.pfx"), certs_.Path("BOB.P12"));
  std::filesystem::copy_file(certs_.Path("old.pem"), certs_.Path("old.crt"));
  { std::ofstream(certs_.Path("junk.cer")) << "this is no certificate\n"; }
  // A .pfx that carries the key but no certificate.
  ASSERT_EQ(RunShell("openssl pkcs12 -export -nocerts -inkey '" + certs_.Path("alice.key") +
                     "' -passout pass:pfxpass -out '" + certs_.Path("keyonly.pfx") + "'"),
            0);
  auto contact = std::make_shared<clsContact>();
  contact->SetContactKey("c1");
  contact->SetContactEmail("  BOB@example.test ");
  gContacts.Add(contact);

  QAction menuItem("Certificates...");
  auto* w = new ui::frmCertificates(nullptr, &menuItem);
  QPointer<ui::frmCertificates> alive(w);
  w->show();
  EXPECT_FALSE(menuItem.isEnabled()) << "the menu item is disabled while the window is open";
  EXPECT_EQ(w->windowTitle(), "Certificates");
  EXPECT_EQ(w->SelectedTabKey(), "User");
  EXPECT_EQ(w->rows().count(), 0);

  // A .cer file: one row, its contact known ("valid" even in another case with blanks).
  boxes().paths.push_back(certs_.Path("bob.cer"));
  w->cmdImportOther()->click();
  ASSERT_EQ(boxes().requests.back().title, "Import Certificate");
  ASSERT_EQ(w->rows().count(), 1);
  const controls::ListItem* bob = w->rows().Item(1);
  EXPECT_EQ(bob->Text, " ");
  EXPECT_EQ(bob->SmallIcon, "");
  EXPECT_EQ(bob->ColumnText(2), "bob Example");
  EXPECT_EQ(bob->ColumnText(3), "bob@example.test");
  EXPECT_EQ(bob->ColumnText(4), "Mail Test CA");
  EXPECT_EQ(bob->SubItemIcons, (vt::controls::CellIcons{"", "valid", "valid"}));

  // Bad input: no certificate, a wrong password, a key without certificate. Each says why
  // and stores nothing.
  struct Bad {
    const char* file;
    std::optional<std::string> password;
    const char* title;
  };
  const Bad bad[] = {{"junk.cer", std::nullopt, "Error Loading Certificate"},
                     {"alice.pfx", "wrong", "Import Error"},
                     {"keyonly.pfx", "pfxpass", "Import Error"}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.file);
    boxes().requests.clear();
    boxes().paths.push_back(certs_.Path(b.file));
    if (b.password) boxes().inputs.push_back(*b.password);
    w->cmdImportOther()->click();
    ASSERT_FALSE(boxes().requests.empty());
    const DialogRequest& box = boxes().requests.back();
    EXPECT_EQ(box.title, b.title);
    EXPECT_EQ(box.icon, MsgIcon::Critical);
    EXPECT_FALSE(box.text.empty());
    EXPECT_EQ(box.text.find("pfxpass"), std::string::npos) << "no password in a message";
    EXPECT_EQ(w->rows().count(), 1);
    EXPECT_EQ(CertStore(CertStoreKind::CurrentUser).CertCount(), 1);
  }
  EXPECT_FALSE(std::filesystem::exists(CertStore::FolderPath() + "keys") &&
               !std::filesystem::is_empty(CertStore::FolderPath() + "keys"))
      << "no key was kept from the failed imports";

  // Cancel in the password box imports nothing and still refreshes.
  boxes().requests.clear();
  boxes().paths.push_back(certs_.Path("alice.pfx"));
  w->cmdImportOther()->click();
  EXPECT_EQ(w->rows().count(), 1);

  // The .pfx with its password (its extension in capitals): the key icon, the key file 0600
  // in the config folder.
  boxes().requests.clear();
  boxes().paths.push_back(certs_.Path("ALICE.PFX"));
  boxes().inputs.push_back(std::string("pfxpass"));
  boxes().answers.push_back(static_cast<int32_t>(MsgResult::No));
  w->cmdImportOther()->click();
  ASSERT_GE(boxes().requests.size(), 3u);
  const DialogRequest& prompt = boxes().requests[1];
  EXPECT_EQ(prompt.kind, DialogRequest::Input);
  EXPECT_EQ(prompt.title, "Certificate Password");
  EXPECT_EQ(prompt.text, "Enter the password to open the certificate:");
  EXPECT_TRUE(prompt.masked);
  EXPECT_EQ(boxes().requests[2].title, "Confirmation");
  ASSERT_EQ(w->rows().count(), 2);
  EXPECT_EQ(w->rows().Item(1)->ColumnText(2), "alice Example") << "sorted by name";
  EXPECT_EQ(w->rows().Item(1)->SmallIcon, "key");
  EXPECT_EQ(w->rows().Item(1)->SubItemIcons[1], "error") << "no contact has alice's address";
  const CertStore user(CertStoreKind::CurrentUser);
  CertificateInfo alice = user.CertAt(user.IndexOf(w->rows().Item(1)->Tag));
  EXPECT_EQ(Mode(CertStore::FolderPath() + "keys/" + alice.Thumbprint + ".pem"), 0600);
  EXPECT_EQ(RunShell("grep -rlE 'PRIVATE KEY|CERTIFICATE' '" + gDataPath + "'"), 1)
      << "nothing of the stores lies in the data folder, so no backup carries it";

  // An expired certificate is stored and marked "error" in "Issued By".
  boxes().paths.push_back(certs_.Path("old.crt"));
  w->cmdImportOther()->click();
  ASSERT_EQ(w->rows().count(), 3);
  EXPECT_EQ(w->rows().Item(RowOf(*w, "old Example"))->SubItemIcons[2], "error");

  // View: the description in an information box; with no row selected an "Error" box.
  w->rows().ClearSelection();
  boxes().requests.clear();
  w->cmdView()->click();
  EXPECT_EQ(boxes().requests.back().title, "Error");
  EXPECT_EQ(boxes().requests.back().icon, MsgIcon::Critical);
  w->rows().SelectOnly(RowOf(*w, "alice Example"));
  w->cmdView()->click();
  EXPECT_EQ(boxes().requests.back().title, "Certificate");
  EXPECT_EQ(boxes().requests.back().icon, MsgIcon::Information);
  EXPECT_EQ(boxes().requests.back().text, CertGetText(alice));

  // Export: three lines, each ended by CR LF, that openssl reads as alice's certificate.
  const std::string out = work_.path() + "/exported.cer";
  boxes().paths.push_back(out);
  w->cmdExport()->click();
  EXPECT_EQ(boxes().requests.back().title, "Save Certificate");
  EXPECT_EQ(boxes().requests.back().initial, "alice Example");
  std::string pem = Slurp(out);
  EXPECT_EQ(pem, "-----BEGIN CERTIFICATE-----\r\n" + alice.EncodedBase64 + "\r\n-----END CERTIFICATE-----\r\n");
  EXPECT_EQ(RunShell("openssl x509 -in '" + out + "' -noout -fingerprint -sha1 | tr -d : | grep -q " +
                     alice.Thumbprint),
            0);
  EXPECT_EQ(pem.find("PRIVATE"), std::string::npos);
  // A write that fails says so.
  boxes().paths.push_back(work_.path() + "/gone/exported.cer");
  w->cmdExport()->click();
  EXPECT_EQ(boxes().requests.back().title, "Save Certificate");
  EXPECT_EQ(boxes().requests.back().kind, DialogRequest::MessageBox);
  EXPECT_EQ(boxes().requests.back().text,
            "The certificate could not be saved to " + work_.path() + "/gone/exported.cer.");

  // Remove: No keeps it, Yes removes it.
  w->rows().SelectOnly(RowOf(*w, "bob Example"));
  boxes().answers.push_back(static_cast<int32_t>(MsgResult::No));
  w->cmdRemove()->click();
  EXPECT_EQ(boxes().requests.back().title, "Remove Certificate");
  EXPECT_EQ(boxes().requests.back().text, "Are you sure you want to delete the certificate for bob@example.test?");
  EXPECT_EQ(w->rows().count(), 3);
  w->rows().SelectOnly(RowOf(*w, "bob Example"));
  boxes().answers.push_back(static_cast<int32_t>(MsgResult::Yes));
  w->cmdRemove()->click();
  EXPECT_EQ(w->rows().count(), 2);
  EXPECT_EQ(RowOf(*w, "bob Example"), 0);
  EXPECT_EQ(CertStore(CertStoreKind::CurrentUser).CertCount(), 2);

  // The machine-wide store on the other tab: empty, then a .pfx lands there.
  w->TabStrip1()->setCurrentIndex(1);
  EXPECT_EQ(w->SelectedTabKey(), "System");
  EXPECT_EQ(w->rows().count(), 0);
  boxes().paths.push_back(certs_.Path("BOB.P12"));
  boxes().inputs.push_back(std::string("pfxpass"));
  w->cmdImportOther()->click();
  EXPECT_EQ(w->rows().count(), 1);
  EXPECT_EQ(CertStore(CertStoreKind::LocalMachine).CertAt(0).PrivateKeyFlag, 1);
  w->TabStrip1()->setCurrentIndex(0);
  EXPECT_EQ(w->rows().count(), 2);

  // Never smaller than its minimum unless maximised.
  w->resize(100, 100);
  EXPECT_GE(w->width(), w->minimumWidth());
  EXPECT_GT(w->minimumWidth(), 400);

  w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  EXPECT_TRUE(menuItem.isEnabled()) << "enabled again once the window closed";
}

// Two certificates windows at once (Security > Certificates and File > Import >
// Certificate), and the store changed by another holder behind both: every command acts on
// the store as it is now, on the certificate its row names.
TEST_F(SecurityWindows, TwoCertificatesWindowsNeverUndoEachOthersChanges) {
  ASSERT_TRUE(certs_.Make("alice", "alice@example.test"));
  ASSERT_TRUE(certs_.Make("bob", "bob@example.test"));
  std::filesystem::copy_file(certs_.Path("bob.der"), certs_.Path("bob.cer"));
  QMainWindow main;
  main.menuBar()->addMenu("&File")->addAction("E&xit");
  ui::SecurityCommands commands(&main);
  commands.mnuToolsCertificate()->trigger();
  commands.mnuFileCertificate()->trigger();
  const auto windows = main.findChildren<ui::frmCertificates*>();
  ASSERT_EQ(windows.size(), 2);
  ui::frmCertificates &first = *windows[0], &second = *windows[1];
  auto names = [](const CertStore& store) {
    std::vector<std::string> out;
    for (int i = 0; i < store.CertCount(); ++i) out.push_back(store.CertAt(i).SubjectCommonName);
    return out;
  };
  auto importAlice = [&] {
    boxes().paths.push_back(certs_.Path("alice.pfx"));
    boxes().inputs.push_back(std::string("pfxpass"));
    boxes().answers.push_back(static_cast<int32_t>(MsgResult::No));
    first.cmdImportOther()->click();
  };

  // A .pfx in the first, a .cer in the second: the store keeps both, both windows list both.
  importAlice();
  boxes().paths.push_back(certs_.Path("bob.cer"));
  second.cmdImportOther()->click();
  EXPECT_EQ(names(CertStore(CertStoreKind::CurrentUser)), (std::vector<std::string>{"alice Example", "bob Example"}));
  EXPECT_EQ(first.rows().count(), 2);
  EXPECT_EQ(second.rows().count(), 2);

  // Removing in the first keeps the second's import, and the second shows the removal.
  first.rows().SelectOnly(RowOf(first, "alice Example"));
  boxes().answers.push_back(static_cast<int32_t>(MsgResult::Yes));
  first.cmdRemove()->click();
  EXPECT_EQ(names(CertStore(CertStoreKind::CurrentUser)), std::vector<std::string>{"bob Example"});
  EXPECT_EQ(RowOf(second, "alice Example"), 0);
  EXPECT_EQ(second.rows().count(), 1);

  // Another holder of the store removes bob behind both windows (the store is now alice
  // alone, at another position than the second window read). Bob's row says it is gone;
  // removing alice's row removes alice and brings nothing back.
  importAlice();
  ASSERT_EQ(second.rows().count(), 2);
  ASSERT_EQ(CertStore(CertStoreKind::CurrentUser).RemoveCert(0), 1);
  boxes().requests.clear();
  second.rows().SelectOnly(RowOf(second, "bob Example"));
  second.cmdView()->click();
  ASSERT_EQ(boxes().requests.size(), 1u);
  EXPECT_EQ(boxes().requests[0].title, "Error");
  EXPECT_EQ(boxes().requests[0].text, "The certificate is no longer in the store.");
  second.rows().SelectOnly(RowOf(second, "alice Example"));
  boxes().answers.push_back(static_cast<int32_t>(MsgResult::Yes));
  second.cmdRemove()->click();
  EXPECT_EQ(names(CertStore(CertStoreKind::CurrentUser)), std::vector<std::string>{});
  EXPECT_EQ(first.rows().count(), 0);
  EXPECT_EQ(second.rows().count(), 0);

  for (auto* w : windows) w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(SecurityWindows, SecurityLevelIsSavedOnlyBySaveAndSurvivesARestart) {
  gSecurityLevel = 3;
  {
    ui::frmSpamText w;
    EXPECT_EQ(w.windowTitle(), "Security Options");
    EXPECT_TRUE(w.Option(3)->isChecked());
    EXPECT_EQ(w.Option(4)->text(), "High Security");
    w.Option(1)->setChecked(true);
    w.JeweledButton2_Click();
    EXPECT_EQ(w.TheMode, 0);
  }
  EXPECT_EQ(gSecurityLevel, 3) << "Cancel keeps the level";
  {
    ui::frmSpamText w;
    w.JeweledButton1_Click();
    EXPECT_EQ(w.TheMode, 1);
  }
  EXPECT_EQ(gSecurityLevel, 3) << "Save without a change keeps it";

  // Through the menu command, the window's Save button and a restart.
  WhenModal<ui::frmSpamText>([](ui::frmSpamText* w) {
    EXPECT_EQ(gReady, 0) << "gReady is held at 0 while the window is open";
    w->Option(4)->setChecked(true);
    w->JeweledButton1()->click();
  });
  ui::DoSecurityOptions(nullptr);
  EXPECT_EQ(gReady, 1);
  EXPECT_EQ(gSecurityLevel, 4);
  ASSERT_TRUE(PrefsSave(vt::frmMain()));
  ResetPrefsGlobals();
  EXPECT_EQ(gSecurityLevel, 3);
  PrefsLoad(vt::frmMain());
  EXPECT_EQ(gSecurityLevel, 4);

  // With gReady 0 the command does nothing.
  gReady = 0;
  ui::DoSecurityOptions(nullptr);
  ui::DoExtensions(nullptr);
  EXPECT_EQ(gReady, 0);

  // The client begins to exit while the window is open: it stays not ready after it.
  gReady = 1;
  WhenModal<ui::frmSpamText>([](ui::frmSpamText* w) {
    Shutdown(vt::frmMain());
    w->JeweledButton2()->click();
  });
  ui::DoSecurityOptions(nullptr);
  EXPECT_EQ(gReady, 0);
  ResetShutdown();

  // A level out of range selects no option.
  gSecurityLevel = 9;
  ui::frmSpamText none;
  for (int level = 1; level <= 4; ++level) EXPECT_FALSE(none.Option(level)->isChecked());
  none.JeweledButton1_Click();
  EXPECT_EQ(gSecurityLevel, 9);
}

// The types that are banned whatever the banned list holds (they run programs here) are named
// where the user reads about the levels: the security options window and its help page.
TEST_F(SecurityWindows, TheTypesAlwaysBannedAreNamedInTheOptionsAndTheirHelp) {
  ui::frmSpamText w;
  auto* always = w.findChild<QLabel*>("lblRunnable");
  ASSERT_NE(always, nullptr);
  std::ifstream in(VELTRANE_SOURCE_DIR "/help/security.htm");
  const std::string help{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(help.empty());
  const std::string shown = always->text().toStdString();
  for (std::string_view type : kRunnableExtensions) {
    const std::regex word("\\b" + std::string(type) + "\\b");
    EXPECT_TRUE(std::regex_search(shown, word)) << type;
    EXPECT_TRUE(std::regex_search(help, word)) << type;
  }
  EXPECT_NE(shown.find("run programs on this system"), std::string::npos) << shown;
  // It fits in the window, above the buttons.
  EXPECT_LE(always->geometry().bottom(), w.JeweledButton1()->geometry().top());
  EXPECT_GE(always->height(), always->heightForWidth(always->width()));
}

TEST_F(SecurityWindows, SafeAttachmentsListParsing) {
  struct Case {
    const char* typed;
    std::vector<std::string> stored;
    const char* cleaned;
  };
  const Case cases[] = {
      {".TXT, pdf,jpg", {"TXT", "pdf", "jpg"}, "TXT, pdf,jpg"},  // dots go, case stays, order kept
      {"zip,,doc,", {"zip", "doc"}, "zip,,doc,"},                // empty entries are skipped
      {" , ,", {}, ", ,"},
      {"", {}, ""},
      {"gif\r\npng, bmp", {"gifpng", "bmp"}, "gifpng, bmp"},  // a line break joins the names
      {"doc, doc", {"doc", "doc"}, "doc, doc"},               // duplicates kept
      {"  rtf  \n", {"rtf"}, "rtf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string cleaned = CleanSafeExtensionsText(c.typed);
    EXPECT_EQ(cleaned, c.cleaned);
    EXPECT_EQ(ParseSafeExtensions(cleaned), c.stored);
  }
  EXPECT_EQ(SafeExtensionsText({"zip", "doc", "Bmp"}), "Bmp, doc, zip");
  EXPECT_EQ(SafeExtensionsText({}), "");
}

TEST_F(SecurityWindows, SafeAttachmentsWindowShowsSortedAndSavesTyped) {
  gSafeExtensions = {"zip", "doc", "bmp"};
  {
    ui::frmExtensions2 w;
    EXPECT_EQ(w.windowTitle(), "Safe Attachments");
    EXPECT_EQ(w.Text1()->toPlainText(), "bmp, doc, zip");
    EXPECT_EQ(gSafeExtensions, (std::vector<std::string>{"zip", "doc", "bmp"})) << "the list keeps its order";
    EXPECT_TRUE(w.lblNotes()->text().startsWith("Specify below the attachment types you consider safe to open. If"));
    w.Text1()->setPlainText("pdf");
    w.JeweledButton2_Click();
  }
  EXPECT_EQ(gSafeExtensions, (std::vector<std::string>{"zip", "doc", "bmp"})) << "Cancel changes nothing";

  WhenModal<ui::frmExtensions2>([](ui::frmExtensions2* w) {
    w->Text1()->setPlainText(".PDF, txt,,jpg,");
    w->JeweledButton1()->click();
  });
  ui::DoExtensions(nullptr);
  EXPECT_EQ(gSafeExtensions, (std::vector<std::string>{"PDF", "txt", "jpg"}));
  ASSERT_TRUE(PrefsSave(vt::frmMain()));
  ResetPrefsGlobals();
  PrefsLoad(vt::frmMain());
  EXPECT_EQ(gSafeExtensions, (std::vector<std::string>{"PDF", "txt", "jpg"}));
}

TEST_F(SecurityWindows, SecurityMenuItems) {
  QMainWindow main;
  QMenu* file = main.menuBar()->addMenu("&File");
  file->addAction("E&xit");
  ui::SecurityCommands commands(&main);
  EXPECT_EQ(commands.mnuToolsCertificate()->text(), "Certificates...");
  EXPECT_EQ(commands.mnuToolsExtensions()->text(), "Safe Attachments...");
  EXPECT_EQ(commands.mnuToolsSpam()->text(), "Security Options...");
  EXPECT_EQ(commands.mnuToolsSpam()->shortcut(), QKeySequence("Ctrl+S"));
  EXPECT_EQ(commands.mnuFileCertificate()->text(), "Certificate...");
  ASSERT_EQ(file->actions().size(), 2);
  EXPECT_EQ(file->actions()[0]->menu()->actions().value(0), commands.mnuFileCertificate()) << "Import above Exit";

  commands.mnuToolsCertificate()->trigger();
  auto* first = main.findChild<ui::frmCertificates*>();
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(commands.mnuToolsCertificate()->isEnabled());
  commands.mnuFileCertificate()->trigger();
  EXPECT_EQ(main.findChildren<ui::frmCertificates*>().size(), 2) << "File > Import opens another one";
  for (auto* w : main.findChildren<ui::frmCertificates*>()) w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(commands.mnuToolsCertificate()->isEnabled());

  WhenModal<ui::frmSpamText>([](ui::frmSpamText* w) { w->JeweledButton2()->click(); });
  commands.mnuToolsSpam()->trigger();
  WhenModal<ui::frmExtensions2>([](ui::frmExtensions2* w) { w->JeweledButton2()->click(); });
  commands.mnuToolsExtensions()->trigger();
  EXPECT_EQ(gReady, 1);
}

// The unsafe-attachment question answers 0, 1 or 2 by the button pressed, whatever the
// captions; a window closed without a button is Cancel.
TEST_F(SecurityWindows, UnsafeAttachmentQuestionResults) {
  const std::pair<int32_t, int16_t> cases[] = {{0, 1}, {1, 2}, {2, 0}, {-1, 0}};
  for (auto [pressed, result] : cases) {
    SCOPED_TRACE(pressed);
    frmVirus w;
    w.cmdOK = "Approve and save";
    w.cmdMaybe = "Save anyway";
    boxes().answers = {pressed};
    EXPECT_EQ(w.ShowModal(), result);
    EXPECT_EQ(w.Result, result);
    EXPECT_EQ(boxes().requests.back().title, "Unsafe Attachment");
  }
}

// The windows as a person sees them: a full certificates window (a key, a known contact,
// an expired certificate), the security options and the safe attachments. Pictures are
// saved only when one is requested (scripts/screenshot.sh).
TEST_F(SecurityWindows, ScreenshotOfTheWindows) {
  ASSERT_TRUE(certs_.Make("alice", "alice@example.test"));
  ASSERT_TRUE(certs_.Make("bob", "bob@example.test"));
  TestCerts::Options expired;
  expired.days = -1;
  ASSERT_TRUE(certs_.MakeWith("old", "old@example.test", expired));
  CertStore user(CertStoreKind::CurrentUser);
  ASSERT_EQ(user.ImportPfx(certs_.Path("alice.pfx"), "pfxpass"), 1);
  ASSERT_EQ(user.ImportFile(certs_.Path("bob.der")), 1);
  ASSERT_EQ(user.ImportFile(certs_.Path("old.pem")), 1);
  auto contact = std::make_shared<clsContact>();
  contact->SetContactKey("c1");
  contact->SetContactEmail("bob@example.test");
  gContacts.Add(contact);
  gSafeExtensions = {"zip", "doc", "bmp", "pdf"};

  ui::frmCertificates w;
  w.show();
  ASSERT_TRUE(vt::test::WaitUntilExposed(w));
  w.rows().SelectOnly(1);
  ASSERT_EQ(w.rows().count(), 3);
  EXPECT_GE(w.width(), w.minimumWidth());
  const QString path = widgets::ScreenshotRequest();
  if (path.isEmpty()) return;
  QTest::qWait(300);
  ASSERT_TRUE(widgets::SaveScreenshot(&w, path));
  QString stem = path;
  stem.chop(4);
  ui::frmSpamText options;
  options.show();
  ASSERT_TRUE(vt::test::WaitUntilExposed(options));
  QTest::qWait(200);
  ASSERT_TRUE(widgets::SaveScreenshot(&options, stem + "-options.png"));
  ui::frmExtensions2 safe;
  safe.show();
  ASSERT_TRUE(vt::test::WaitUntilExposed(safe));
  QTest::qWait(200);
  ASSERT_TRUE(widgets::SaveScreenshot(&safe, stem + "-safe.png"));
  // The progress window of a long import, with its Stop button.
  ui::frmProgress progress;
  progress.SetCaption("Importing...");
  progress.SetLabel("Importing the certificates of /home/someone/Documents/certificates of the office/many.pem...");
  progress.SetMax(100);
  progress.SetValue(40);
  progress.ShowStop();
  progress.show();
  ASSERT_TRUE(vt::test::WaitUntilExposed(progress));
  QTest::qWait(200);
  ASSERT_TRUE(widgets::SaveScreenshot(&progress, stem + "-progress.png"));
}

}  // namespace
}  // namespace vt::test
