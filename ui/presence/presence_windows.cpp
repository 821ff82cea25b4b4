/*
 * Connects the presence layer to the windows of the client. The constructor fills global hooks and
 * main-window callbacks with lambdas, and the layer calls these to open a message, chat, status or
 * alert window. Two timers drive the background work: one ticks every second for messages, the
 * other runs only during a public-address lookup. The hooks hold a pointer to this object, so the
 * destructor must clear them.
 */
#include "ui/presence/presence_windows.h"

#include <QCheckBox>
#include <QLabel>

#include "base/text.h"
#include "core/hooks.h"
#include "core/prefs.h"
#include "presence/presence.h"
#include "presence/public_ip.h"
#include "ui/contacts/contacts_pane.h"
#include "ui/frame/frm_main.h"
#include "ui/presence/frm_chat.h"
#include "ui/presence/frm_message.h"
#include "ui/presence/popups.h"

namespace vt::ui {

PresenceWindows::PresenceWindows(frmMain& window) : w_(window) {
  InstallPresence(w_);
  LogicHooks::Presence& h = logicHooks().presence;
  // Without a status box the user counts as available; with one, its check mark decides.
  h.available = [this] { return !w_.cbStatus() || w_.cbStatus()->isChecked(); };
  h.showNotice = [this](const std::string& c, const std::string& t, int16_t online) { StatusShowNotice(c, t, online); };
  h.showMessage = [this](const clsMessage& m) { MessageShow(m); };
  h.openChat = [this](const std::string& a, const std::string& e, const std::string& n) { OpenChat(a, e, n); };
  w_.presence.AlertOpen = [this] { AlertOpen(); };
  w_.contactCommands().verifyContact = [](const std::string& key) { ContactVerify(key); };
  w_.contactCommands().sendMessageContacts = [this] { ContactsSendMessage(); };
  w_.contactCommands().sendMessageFavorites = [this] { FavoritesSendMessage(); };
  tmrMessages_.setInterval(1000);
  connect(&tmrMessages_, &QTimer::timeout, this, [] { tmrMessagesTimer(); });
  tmrMessages_.start();
  // The public-address lookup is stepped every 100 ms while one runs, and the timer rests
  // (the idle window does not wake for it) otherwise.
  tmrPublicIp_.setInterval(100);
  connect(&tmrPublicIp_, &QTimer::timeout, this, [this] {
    if (!PublicIpTick()) tmrPublicIp_.stop();
  });
  logicHooks().wake.publicIp = [this] { tmrPublicIp_.start(); };
  // A lookup begun before the wake hook was set could not start the timer through it, so a running
  // one is picked up here.
  if (PublicIpBusy()) tmrPublicIp_.start();
}

// Most of these callbacks capture this and would call into a destroyed object if they stayed
// installed. The timers need no such step, being members.
PresenceWindows::~PresenceWindows() {
  logicHooks().wake.publicIp = nullptr;
  logicHooks().presence = {};
  w_.presence = MainWindow::PresenceReceivers{};
  w_.contactCommands().verifyContact = nullptr;
  w_.contactCommands().sendMessageContacts = nullptr;
  w_.contactCommands().sendMessageFavorites = nullptr;
}

void PresenceWindows::MessageShow(const clsMessage& m) {
  const std::string who = DropDirectionMarks(m.AlertFromName.empty() ? m.AlertFromEmail : m.AlertFromName);
  // The type is matched anywhere in the text and without regard to case. An alert gets a popup
  // without a parent, which deletes itself on close; other types get a window that belongs to the
  // main window.
  if (ContainsNoCase(m.AlertType, "Alert")) {
    auto* b = new frmBroadcast;
    b->setWindowTitle(QString::fromStdString("Alert from " + who + " sent at " + MediumTime(m.AlertDate)));
    b->lblMessage()->setText(QString::fromStdString(m.AlertText));
    b->Init();
    return;
  }
  auto* f = new frmMessage(&w_);
  f->InitMessageIn(m.AlertFromEmail, m.AlertFromName, m.AlertDate, m.AlertText, m.AlertEncrypted, m.AlertAccount);
}

void PresenceWindows::StatusShowNotice(const std::string& caption, const std::string& text, int16_t online) {
  auto* u = new frmUnavailable;
  // Caption and text go in before Init, because Init shows the window and sounds at once.
  u->setWindowTitle(QString::fromStdString(caption));
  u->Label1()->setText(QString::fromStdString(text));
  u->Init(online);
}

void PresenceWindows::AlertOpen() {
  auto* a = new frmAlert;
  a->show();
  a->SetOnTop();
}

void PresenceWindows::OpenChat(const std::string& accountKey, const std::string& address, const std::string& name) {
  auto* c = new frmChat(&w_);
  c->Init(accountKey, address, name);
}

void PresenceWindows::ContactsSendMessage() {
  // The flag passed to MessageTargets is what sets this apart from the favorites command. Each
  // target gets its own compose window with an empty text; no targets, no window.
  for (const MessageTarget& t : MessageTargets(w_.contactList.rows, false))
    (new frmMessage(&w_))->InitMessageOut(t.to, t.name, "", t.accountKey);
}

void PresenceWindows::FavoritesSendMessage() {
  for (const MessageTarget& t : MessageTargets(w_.favoriteList.rows, true))
    (new frmMessage(&w_))->InitMessageOut(t.to, t.name, "", t.accountKey);
}

}  // namespace vt::ui
