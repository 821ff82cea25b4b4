// SMTP over libcurl: AUTH when a login is set, SMTPS or STARTTLS, envelope sender and
// recipients given by the caller; one connection per call, run through a multi handle so
// that a progress tick can stop it at once.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace vt {

struct SmtpSettings {
  std::string host;
  int port = 25;
  std::string login;     // empty: no AUTH
  std::string password;
  int useSsl = 0;              // 1: TLS (implicit on 465, STARTTLS on 25 and 587, else tried in that order)
  int connectTimeoutSec = 30;  // connection, greeting and login
  int responseTimeoutSec = 30;
};

// Connects, greets and logs in, then says goodbye. True when all of it was accepted.
bool SmtpCheckLogin(const SmtpSettings& s, std::string& error);

// Sends data (an RFC 5322 message with CRLF line ends) from envelopeFrom to every
// recipient; every recipient must be accepted. progress(percent) runs on this thread while
// the data goes out; returning true stops the send (aborted is then true).
bool SmtpSend(const SmtpSettings& s, const std::string& envelopeFrom, const std::vector<std::string>& recipients,
              const std::string& data, const std::function<bool(int)>& progress, std::string& error,
              bool& aborted);

}  // namespace vt
