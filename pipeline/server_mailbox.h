// The server mailbox window's whole conversation with a POP3 server, in one small set of
// calls: list, fetch, delete. Each call is one session (ended with QUIT, or dropped after a
// failure), so a listing is always fresh and no session is left open between commands.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/oledate.h"
#include "platform/mail/mail_message.h"
#include "platform/mail/mailman.h"

namespace vt {

class clsAccount;

struct ServerMessage {
  std::string uidl;
  std::string subject;
  std::string fromName;
  std::string fromEmail;
  OleDate date = 0;  // the receive date, else the message's own date
};

class ServerMailbox {
 public:
  // The mailbox's POP3 host, port (0: 110), login, password and secure flag.
  void Configure(const clsAccount& account);
  // The messages on the server in the server's order. onHeader(index, count), when given,
  // runs before the header of message index (0-based) of count is read. stopAsked, when
  // given, is asked as the answers come in: once it says so, the session is dropped at once
  // (Stopped). On failure out is empty and LastError says why.
  enum class Listing { Listed, LoginFailed, Failed, Stopped };
  Listing List(std::vector<ServerMessage>& out, const std::function<void(int32_t, int32_t)>& onHeader = nullptr,
               const std::function<bool()>& stopAsked = nullptr);
  // Whole messages by UIDL, each handed to take in order. The messages stay on the server.
  // false when a fetch failed (take was not called for it and the rest).
  [[nodiscard]] bool Fetch(const std::vector<std::string>& uidls, const std::function<void(MailMessage&)>& take);
  // Deletes the messages on the server: every one marked, then QUIT; true only when the
  // server confirmed the end of the session (then they are gone). On any failure the
  // session is dropped and the server keeps every one of them.
  [[nodiscard]] bool Delete(const std::vector<std::string>& uidls);
  // The text of the last failure (never a password).
  std::string LastError() const { return mailman_.LastErrorReport(); }

 private:
  MailMan2 mailman_;
  bool unreadPassword_ = false;  // the saved password could not be read: no login with it
};

}  // namespace vt
