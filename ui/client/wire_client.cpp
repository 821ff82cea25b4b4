#include "ui/client/wire_client.h"

#include "base/globals.h"
#include "core/hooks.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "pipeline/handoff.h"
#include "pipeline/intake.h"
#include "pipeline/receipts.h"
#include "pipeline/screening.h"
#include "pipeline/status.h"
#include "ui/composer/frm_letter.h"
#include "ui/composer/frm_styles.h"
#include "ui/composer/responses.h"
#include "ui/dialogs/frm_address_book.h"
#include "ui/dialogs/frm_folder_commands.h"
#include "ui/dialogs/frm_mailbox.h"
#include "ui/dialogs/mailbox_commands.h"
#include "ui/dialogs/tool_windows.h"
#include "ui/frame/frm_main.h"
#include "ui/hooks/window_hooks.h"
#include "ui/presence/presence_windows.h"
#include "ui/preview/attachment_list.h"
#include "ui/preview/preview_pane.h"
#include "ui/security/security_commands.h"
#include "ui/security/security_update.h"
#include "ui/viewer/frm_mail.h"
#include "ui/viewer/open_eml.h"

namespace vt::ui {

WiredClient::WiredClient(frmMain& window, Services services) : window_(window), services_(services == Services::On) {
  frmMain* w = &window;
  // The mailbox commands: the first start's welcome window and wizard, the tree menu's
  // "New Mailbox...", "Mailbox Wizard...", "Properties..." and the mailbox switches.
  InstallMailboxCommands(w->systemForm(), w->folderPane(), w);
  windowHooks().mailboxCommands.DoRedraw = [w] { w->DoRedraw(); };
  // The address book (recipient picker) of the mailbox dialog and the letter window.
  windowHooks().addressBook = &RunAddressBook;
  // The folder commands: new folder, properties, delete, Mark All as Read, Delete Receipts,
  // Empty Trash, the tree's Delete key and drag and drop onto the tree.
  InstallFolderCommands(w->folderPane(), w);
  LogicHooks::FolderCommands& folders = logicHooks().folders;
  folders.DoRedraw = [w] { w->DoRedraw(); };
  folders.RestyleRedraw = [w] { w->RestyleRedraw(); };
  folders.InboxRedraw = [w] { w->InboxRedraw(); };
  folders.InboxSetFocus = [w] { w->InboxSetFocus(); };
  folders.ContactsRedraw = [w] { w->DoRedraw(); };
  SetSpamKeywordsLoader(&SpamKeywordsLoad);
  // The security definitions update: the first check about 10 seconds after start, then
  // one every 720 minutes; "Security Update..." (Ctrl+U) in the "Security" menu.
  if (services_) securityUpdate_ = std::make_unique<SecurityUpdate>(w);
  // Certificates, safe attachment types and the security level: the Security menu's
  // "Certificates...", "Safe Attachments...", "Security Options..." and File > Import >
  // "Certificate...".
  securityCommands_ = std::make_unique<SecurityCommands>(w);
  // The letter window: New, the list's open command and the other openers; the exit closes
  // every open letter window (saving its letter) before the stores are saved.
  w->openLetterWindow = [](const std::shared_ptr<clsLetter>& letter) { return OpenLetterWindow(letter) != nullptr; };
  w->unloadLetterWindows = [] { CloseAllLetterWindows(); };
  // The message window: opened from the message list, for attached messages and for
  // message files handed in.
  w->openMailWindow = [](const std::shared_ptr<clsMail>& mail) { return OpenMailWindow(mail, 0) != nullptr; };
  windowHooks().mail.openEmlFile = [](const std::string& path) { DoOpenEML(path); };
  windowHooks().mail.openLetterWindow = [w](const std::shared_ptr<clsLetter>& letter) {
    return w->openLetterWindow && w->openLetterWindow(letter);
  };
  w->previewPane()->lstFiles()->DoOpenEML = [](const std::string& path) { DoOpenEML(path); };
  // The letter window's recipient buttons choose from the address book.
  windowHooks().composer.pickAddresses = &AddressBookPick;
  windowHooks().composer.openMessageFile = [](const std::string& path) { DoOpenEML(path); };
  w->openStylesWindow = [w] { OpenStylesWindow(w); };
  // Replies and forwards: the main window's commands and the message window's responses.
  InstallResponseHooks(*w);
  // The tool windows: quarantine, server mailbox (its View opens message windows), help,
  // tips, About and the news window.
  const ToolWindowItems toolItems = InstallToolWindows(w, w->systemForm(),
                                                       [w] { return w->folderTree.SelectedAccount(); });
  w->openServerMailbox = [w, item = toolItems.mnuToolsMailbox] {
    OpenServerMailbox(w, item, w->folderTree.SelectedAccount());
  };
  windowHooks().serverMailbox.openMessage = [](const std::shared_ptr<clsMail>& mail, QWidget*) {
    return OpenMailWindow(mail, 1) != nullptr;
  };
  // Presence and instant messages: status checks of contacts, messages, alerts and chat,
  // their windows and popups, and the new-mail alert window.
  if (services_) presenceWindows_ = std::make_unique<PresenceWindows>(*w);
  // Mailto links and message files handed over (every 500 ms, the window's own timer);
  // the letter of a link opens above every other window.
  w->openEmlFile = [](const std::string& path) { OpenEmlFile(path); };
  w->openLetterWidget = [](const std::shared_ptr<clsLetter>& letter) -> QWidget* { return OpenLetterWindow(letter); };
  // Every part has added its menu items: the menu bar in its order.
  w->ArrangeMenus();

  // While a bundle is not done, the intake goes on in slices as soon as the window's events
  // are served.
  tmrIntakeMore_.setSingleShot(true);
  QObject::connect(&tmrDistributeMail_, &QTimer::timeout, [this] { IntakeTick(); });
  QObject::connect(&tmrIntakeMore_, &QTimer::timeout, [this] {
    if (IntakeContinue(window_) && IntakePending()) IntakeMore();
  });
  // A bundle the transfer program puts into the data folder is taken in at once, not at
  // the next tick: any change of the folder's entries looks for one. While a bundle is
  // partly taken in, its slices go on as they do (the message files written meanwhile
  // change the folder too).
  QObject::connect(&dataFolder_, &QFileSystemWatcher::directoryChanged, [this] {
    if (!IntakePending() && BundleWaiting()) IntakeTick();
  });
  QObject::connect(&tmrReceipts_, &QTimer::timeout, [] { ReceiptsMatch(); });
  QObject::connect(&tmrSend_, &QTimer::timeout, [] { tmrSendTimer(); });
  QObject::connect(&tmrAccounts_, &QTimer::timeout, [] { tmrAccountsTimer(vt::frmMain().folderTree); });
  QObject::connect(&tmrServerWatch_, &QTimer::timeout, [] { ServerWatchTick(vt::frmMain()); });
}

WiredClient::~WiredClient() {
  StopTimers();
  presenceWindows_.reset();
  securityCommands_.reset();
  securityUpdate_.reset();
  windowHooks().addressBook = nullptr;
  windowHooks().mail.openEmlFile = nullptr;
  windowHooks().mail.openLetterWindow = nullptr;
  windowHooks().composer = WindowHooks::Composer{};
  windowHooks().serverMailbox.openMessage = nullptr;
  logicHooks().folders = {};
  windowHooks().mailboxCommands = WindowHooks::MailboxCommands{};
}

// The intake's tick; a bundle it could not finish goes on in slices between the window's events.
void WiredClient::IntakeTick() {
  tmrDistributeMail_Timer(window_);
  if (IntakePending()) IntakeMore();
}

// The next slice as soon as the window's events are served; while the intake only waits for
// the disk, a look every 10 ms.
void WiredClient::IntakeMore() { tmrIntakeMore_.start(IntakeWaitsForDisk() ? 10 : 0); }

void WiredClient::StartTimers() {
  if (!services_) return;
  // The intake takes a bundle in slices of at most 50 ms.
  gIntakeSliceMs = 50;
  tmrDistributeMail_.start(1000);
  dataFolder_.addPath(QString::fromStdString(gDataPath));
  tmrReceipts_.start(5000);
  tmrSend_.start(2000);
  tmrAccounts_.start(5000);
  tmrServerWatch_.start(1000);
}

void WiredClient::StopTimers() {
  tmrDistributeMail_.stop();
  tmrIntakeMore_.stop();
  if (!dataFolder_.directories().isEmpty()) dataFolder_.removePaths(dataFolder_.directories());
  tmrReceipts_.stop();
  tmrSend_.stop();
  tmrAccounts_.stop();
  tmrServerWatch_.stop();
}

}  // namespace vt::ui
