// SMTP: libcurl opens, secures and logs into the connection (SMTPS or STARTTLS, AUTH when
// a login is set); our own code then speaks the mail transaction, so that the result of a
// letter is the server's reply to the end of its data and nothing else: a reply that
// arrives out of turn fails the letter. A login that is set but cannot be used because
// the server offers no AUTH fails too: nothing is sent unauthenticated. One connection per
// call; every wait asks progress at least every tenth of a second whether to stop.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace vt {

struct SmtpSettings {
  std::string host;
  int port = 25;
  std::string login;  // empty: no AUTH
  std::string password;
  int useSsl = 0;              // 1: TLS (implicit on 465, STARTTLS on 25 and 587, else tried in that order)
  int connectTimeoutSec = 30;  // connection, greeting and login
  int responseTimeoutSec = 30;
  // Once the end of the letter's data has gone out, only this ends the wait for the
  // server's answer early (a stop of the whole program); an abort asked for through
  // progress no longer counts, so a letter the server takes is never reported aborted.
  std::function<bool()> stop;
};

// Connects, greets and logs in, then says goodbye. True when all of it was accepted.
bool SmtpCheckLogin(const SmtpSettings& s, std::string& error, const std::function<bool(int)>& progress = nullptr);

// Sends data (an RFC 5322 message with CRLF line ends) from envelopeFrom to every
// recipient; every recipient must be accepted. progress(percent) runs on this thread while
// the data goes out; returning true stops the send (aborted is then true). When accepted
// is given, a successful send leaves there the server's reply to the end of the data.
bool SmtpSend(const SmtpSettings& s, const std::string& envelopeFrom, const std::vector<std::string>& recipients,
              const std::string& data, const std::function<bool(int)>& progress, std::string& error, bool& aborted,
              std::string* accepted = nullptr);

}  // namespace vt
