/*
 * Lists, fetches and deletes mail on a POP3 server through one MailMan2 object, which Configure
 * must have set up first. Each operation clears the last error, ends the session normally on
 * success and drops it when a server step fails. A failure keeps the error text MailMan2 reported,
 * or gets a general one when that is empty.
 */
#include "pipeline/server_mailbox.h"

#include "base/dates.h"
#include "records/account.h"

namespace vt {

void ServerMailbox::Configure(const clsAccount& a) {
  mailman_.PopServerHost = a.MailHost;
  // 110 is the standard POP3 port.
  mailman_.PopServerPort = a.PopPort == 0 ? 110 : a.PopPort;
  mailman_.PopLoginName = a.PopUsername;
  mailman_.PopLoginPassword = a.PopPassword;
  mailman_.PopUseSsl = a.PopSecure == 1 ? 1 : 0;
  unreadPassword_ = a.PopPasswordUnreadable();
}

ServerMailbox::Listing ServerMailbox::List(std::vector<ServerMessage>& out,
                                           const std::function<void(int32_t, int32_t)>& onHeader,
                                           const std::function<bool()>& stopAsked) {
  out.clear();
  // The progress callback refers to the caller's stopAsked, so it must not outlive this call; the
  // destructor removes it on every return.
  struct Asked {
    MailMan2& mailman;
    ~Asked() { mailman.ReceiveProgress = nullptr; }
  } asked{mailman_};
  if (stopAsked) mailman_.ReceiveProgress = [&stopAsked](int32_t, int32_t& abort) { abort = stopAsked() ? 1 : 0; };
  // An aborted step looks like any other failure, so stopAsked is asked again to tell them apart.
  // A stop is no error, hence the cleared text.
  const auto stopped = [&] {
    if (!stopAsked || !stopAsked()) return false;
    mailman_.DropPopSession();
    mailman_.SetLastErrorReport("");
    return true;
  };
  mailman_.SetLastErrorReport("");
  // Returns before any contact with the server.
  if (unreadPassword_) {
    mailman_.SetLastErrorReport(
        "The saved POP3 password of this mailbox could not be read here. Enter it again in the mailbox's properties.");
    return Listing::LoginFailed;
  }
  // The login first, on the session the listing then uses: a refused login is told apart
  // from a list that broke off.
  if (mailman_.CheckPopLogin() != 1) {
    if (stopped()) return Listing::Stopped;
    mailman_.DropPopSession();
    if (mailman_.LastErrorReport().empty()) mailman_.SetLastErrorReport("The server refused the login.");
    return Listing::LoginFailed;
  }
  std::optional<MailBundle> headers = mailman_.FetchAllHeaders(onHeader);
  if (!headers) {
    if (stopped()) return Listing::Stopped;
    mailman_.DropPopSession();
    if (mailman_.LastErrorReport().empty()) mailman_.SetLastErrorReport("The server's message list could not be read.");
    return Listing::Failed;
  }
  // out is filled only once all headers have arrived, so a broken listing leaves it empty.
  for (int32_t i = 0; i < headers->ItemCount(); ++i) {
    MailMessage m = headers->MessageAt(i);
    ServerMessage s;
    s.uidl = m.HeaderValue("x-uidl");
    s.subject = m.SubjectText();
    s.fromName = m.FromDisplayName();
    s.fromEmail = m.FromEmailAddress();
    s.date = modApplication::ParseDate(m.HeaderValue("received"), m.MessageDate());
    out.push_back(std::move(s));
  }
  mailman_.EndPopSession();
  return Listing::Listed;
}

// Messages handed to take before a failure stay with the caller; false does not undo them.
bool ServerMailbox::Fetch(const std::vector<std::string>& uidls, const std::function<void(MailMessage&)>& take) {
  mailman_.SetLastErrorReport("");
  for (const std::string& uidl : uidls) {
    std::optional<MailMessage> m = mailman_.FetchMessageByUidl(uidl);
    if (!m) {
      mailman_.DropPopSession();
      if (mailman_.LastErrorReport().empty()) mailman_.SetLastErrorReport("The message is no longer on the server.");
      return false;
    }
    take(*m);
  }
  mailman_.EndPopSession();
  return true;
}

bool ServerMailbox::Delete(const std::vector<std::string>& uidls) {
  mailman_.SetLastErrorReport("");
  for (const std::string& uidl : uidls) {
    // In POP3 this only marks the message; the server removes marked messages at QUIT. Dropping
    // the session after a failure therefore discards the earlier marks too.
    if (mailman_.DeleteMessageByUidl(uidl) != 1) {
      mailman_.DropPopSession();
      if (mailman_.LastErrorReport().empty()) mailman_.SetLastErrorReport("The message could not be deleted.");
      return false;
    }
  }
  // The deletion takes effect in this step, so success is reported only when it returns 1.
  if (mailman_.EndPopSession() != 1) {
    if (mailman_.LastErrorReport().empty())
      mailman_.SetLastErrorReport("The server did not confirm the deletion; the messages are still on it.");
    return false;
  }
  return true;
}

}  // namespace vt
