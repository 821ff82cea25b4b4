// One POP3 session over libcurl: one easy handle run through a multi handle, so that a
// transfer can be cancelled at once; UIDL first; deletions marked with DELE take effect
// only when Quit() ends the session; a dropped connection (abort, time-out, error, or a
// silent reconnect by libcurl) loses every deletion of the session, never a message.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vt {

struct Pop3Settings {
  std::string host;
  int port = 110;
  std::string login;
  std::string password;
  int useSsl = 0;              // 1: TLS (implicit on 995, STLS on 110, else tried in that order)
  int connectTimeoutSec = 30;  // connection, greeting and login
  int responseTimeoutSec = 30; // each reply, and a stalled transfer
  bool operator==(const Pop3Settings&) const = default;
};

struct Pop3Entry {
  long number = 0;     // message number in this session
  std::string uidl;
  long long size = 0;  // octets as LIST reports them
};

class Pop3Session {
 public:
  // Called on the caller's thread during transfers with the percent of the running
  // operation; returning true stops it (the session is then dropped).
  using Progress = std::function<bool(int percent)>;

  Pop3Session();
  ~Pop3Session();  // drops the connection without QUIT: marked deletions are not done
  Pop3Session(const Pop3Session&) = delete;
  Pop3Session& operator=(const Pop3Session&) = delete;

  // Settings for the next session; a change drops the open one (without QUIT).
  void Configure(const Pop3Settings& s);
  const Pop3Settings& Settings() const { return settings_; }

  // STAT: the message count, -1 on failure.
  long Stat(const Progress& p);
  // NOOP on the session (opening it when needed): true when the server accepted the login.
  bool Noop(const Progress& p);
  // UIDL and LIST of the session (loaded once per session).
  bool Listing(std::vector<Pop3Entry>& out, const Progress& p);
  // TOP n 0 of the message with that UIDL: its header block.
  bool Top(const std::string& uidl, std::string& out, const Progress& p);
  // The header block of the message with that UIDL, with as few round trips as possible:
  // a header seen in an earlier session of the same mailbox comes from memory (a UIDL
  // names one message for good); a small message is fetched whole with RETR (one round
  // trip instead of TOP now and RETR later) and kept for Retrieve in this session; a
  // large one is asked for with TOP n 0.
  bool Header(const std::string& uidl, std::string& out, const Progress& p);
  // RETR: the whole message.
  bool Retrieve(const std::string& uidl, std::string& out, const Progress& p);
  // DELE: marks the message; done only by Quit().
  bool Delete(const std::string& uidl, const Progress& p);
  // QUIT: ends the session; true when the server confirmed it on the same connection that
  // marked the deletions (then they are done). Without an open session: true.
  bool Quit();
  // Ends the session without QUIT: the server keeps every message.
  void Drop();

  bool IsOpen() const { return connected_; }
  int PendingDeletes() const { return pendingDeletes_; }
  // The last failure as text for the user: what went wrong and the server's replies;
  // never the password or a login exchange. "" after a success.
  const std::string& LastError() const { return lastError_; }
  bool LastWasAbort() const { return lastAbort_; }

 private:
  struct Impl;
  enum class Kind { Plain, Implicit, StartTls };
  bool Perform(const std::string& what, const std::string& path, const char* custom, bool nobody,
               long long expectSize, const Progress& p, std::string* body,
               std::vector<std::string>* replies);
  bool PerformOnce(Kind kind, const std::string& path, const char* custom, bool nobody,
                   long long expectSize, const Progress& p, int& curlCode);
  // Loads UIDL and LIST once per session (Listing without the copy).
  bool LoadListing(const Progress& p);
  bool Number(const std::string& uidl, long& number, const Progress& p);
  void Fail(const std::string& what, const std::string& text);
  void Lose();  // drops the session after a failure, remembering lost deletions

  std::unique_ptr<Impl> impl_;
  Pop3Settings settings_;
  bool connected_ = false;
  bool haveListing_ = false;
  bool haveKind_ = false;
  Kind kind_ = Kind::Plain;
  int pendingDeletes_ = 0;
  bool deletesLost_ = false;
  bool lastAbort_ = false;
  std::vector<Pop3Entry> listing_;
  // Whole small messages fetched by Header, for Retrieve in this session (bounded).
  std::map<std::string, std::string> fetched_;
  size_t fetchedBytes_ = 0;
  // Header blocks by mailbox (host, port, login) and UIDL, pruned to the last listing.
  std::map<std::string, std::map<std::string, std::string>> headers_;
  std::map<std::string, size_t> byUidl_;
  std::string lastError_;
};

}  // namespace vt
