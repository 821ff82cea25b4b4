// One POP3 session, spoken by our own code over a connection that libcurl opens, secures
// and logs into (transport::Connection). CAPA after the login; with PIPELINING announced
// (RFC 2449) a batch of commands goes out without waiting and the answers are read in
// order, a bounded number in flight; otherwise one command at a time. Deletions marked
// with DELE take effect only when Quit() ends the session; any failure, time-out, abort or
// reply out of turn drops the connection without QUIT, so the server keeps every message.
// Every wait is bounded (a time-out per reply, a stall time-out, a total deadline for a
// listing) and asks the progress callback at least every tenth of a second whether to stop.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vt {

struct Pop3Settings {
  std::string host;
  int port = 110;
  std::string login;
  std::string password;
  int useSsl = 0;               // 1: TLS (implicit on 995, STLS on 110, else tried in that order)
  int connectTimeoutSec = 30;   // connection, greeting and login
  int responseTimeoutSec = 30;  // each reply, and a transfer that stalls (no byte for that long)
  bool operator==(const Pop3Settings&) const = default;
};

struct Pop3Entry {
  long number = 0;  // message number in this session
  std::string uidl;
  long long size = 0;      // octets as LIST reports them
  bool uniqueUidl = true;  // false when another message of the listing has the same UIDL
};

class Pop3Session {
 public:
  // Called on the caller's thread during every wait, at least every quarter second and
  // whenever the percent of the running reply changes; returning true stops it (the
  // session is then dropped).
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
  // The same without a copy: nullptr on failure; valid until the session changes.
  const std::vector<Pop3Entry>* ListingRef(const Progress& p);

  // TOP n 0 of each message number (pipelined when the server allows it). onStart(index)
  // (may be empty) runs before that answer is read; onReply gets the index into numbers and
  // the header block, or ok false and why not in header ("" when the server refused it). A
  // header longer than kHeaderMax is read to its end and dropped, so the session stays in
  // step. False when the session broke (it is then dropped).
  using HeaderReply = std::function<void(size_t index, bool ok, std::string& header)>;
  bool Headers(const std::vector<long>& numbers, const HeaderReply& onReply, const Progress& p,
               const std::function<void(size_t)>& onStart = nullptr);

  // RETR of each message number (pipelined when the server allows it). onStart(index) runs
  // before the message's answer is read; onReply gets whether the server answered +OK, the
  // whole message, dot-stuffing undone, or the reason it is not whole (the server refused
  // it, or its size is far from LIST's, see SizeAgrees): then error is not empty and the
  // message stays on the server. A message is whole only when its terminating "." line
  // arrived. False when the session broke.
  using MessageReply = std::function<void(size_t index, bool answered, const std::string& error, std::string& message)>;
  bool Retrieve(const std::vector<long>& numbers, const std::function<void(size_t)>& onStart,
                const MessageReply& onReply, const Progress& p);

  // Whether a message that arrived whole with got octets is the one LIST gave as listed
  // octets. Servers count a little differently from what RETR sends (bare line ends counted
  // as one octet, a header added on retrieval, a line end added to the last line): within
  // a tenth of the listed size or kSizeSlack octets, whichever is more, it is the same
  // message; further off, the two sides are out of step.
  static bool SizeAgrees(long long listed, long long got);
  static constexpr long long kSizeSlack = 1024;

  // Whether the session is still in step after the answers read so far: UIDL n must be
  // answered with the number and the unique id the listing gave message n. When it is not
  // (or the answer broke), the session is dropped as with OutOfStep.
  bool InStep(long number, const Progress& p);
  // The caller found an answer out of step (a message not the one its header promised):
  // the exchange in progress ends after that answer, or the open session at once, and the
  // session is dropped without QUIT (LastError gives why).
  void OutOfStep(const std::string& why);
  // After a dropped session: a new one whose listing must be the dropped one's (the same
  // numbers, unique ids and sizes), so that its numbers name the same messages. False when
  // it could not be opened or lists anything else (then it is dropped).
  bool Reopen(const Progress& p);

  // DELE of each message number (pipelined when allowed); refused[i] tells which the
  // server refused. Done only by Quit(). False when the session broke.
  [[nodiscard]] bool Delete(const std::vector<long>& numbers, std::vector<bool>& refused, const Progress& p);

  // By UIDL, for callers that name messages so (the first of equal UIDLs counts).
  [[nodiscard]] bool HeaderByUidl(const std::string& uidl, std::string& out, const Progress& p);
  [[nodiscard]] bool RetrieveByUidl(const std::string& uidl, std::string& out, const Progress& p);
  [[nodiscard]] bool DeleteByUidl(const std::string& uidl, const Progress& p);

  // QUIT: ends the session; true when the server confirmed it on the connection that
  // marked the deletions (then they are done). Without an open session: true unless
  // deletions were lost.
  bool Quit(const Progress& p = nullptr);
  // Ends the session without QUIT: the server keeps every message.
  void Drop();

  bool IsOpen() const { return open_; }
  bool Pipelining() const { return pipelining_; }
  int PendingDeletes() const { return pendingDeletes_; }
  // Times a batch of commands went out and the session then waited for the server.
  long RoundTrips() const { return roundTrips_; }
  void ResetRoundTrips() { roundTrips_ = 0; }
  // The last failure as text for the user: what went wrong and the server's replies;
  // never the password or a login exchange. "" after a success.
  const std::string& LastError() const { return lastError_; }
  bool LastWasAbort() const { return lastAbort_; }

  // Commands in flight at most when pipelining (and no more than a few megabytes of listed
  // message octets, so that large messages come one after the other). Over a slow link the
  // answers then flow without a pause: a window of short answers (TOP, DELE) or of messages
  // is asked for before the first of them arrives.
  static constexpr size_t kWindow = 256;
  // Octets of one TOP n 0 answer kept at most.
  static constexpr long long kHeaderMax = 8LL << 20;

 private:
  struct Impl;
  struct Command {
    std::string text;        // without CRLF
    bool multiLine = false;  // a +OK answer carries lines ending in "."
    long long expect = 0;    // octets expected (percent and time allowance)
    long long limit = 0;     // most octets accepted in the lines
    bool listing = false;    // the listing's total deadline applies
    long long skipTo = 0;    // past limit, the rest is read and dropped up to this many octets
  };
  // The answer to one command: ok (+OK), the status line, the lines (dot-stuffing undone,
  // CRLF line ends), and whether the lines' octets agree with what was expected.
  using Answer = std::function<void(size_t index, bool ok, const std::string& status, std::string& lines)>;
  bool Exchange(const std::string& what, size_t count, const std::function<Command(size_t)>& cmdAt,
                const std::function<void(size_t)>& onStart, const Answer& onAnswer, const Progress& p);
  bool Exchange(const std::string& what, const std::vector<Command>& cmds, const std::function<void(size_t)>& onStart,
                const Answer& onAnswer, const Progress& p);
  bool EnsureOpen(const Progress& p);
  bool OpenAs(int kind, const Progress& p, int& curlCode);
  bool LoadListing(const Progress& p);
  bool Number(const std::string& uidl, long& number, const Progress& p);
  void Fail(const std::string& what, const std::string& text);
  void Lose(const std::string& what, const std::string& text);  // fails and drops the session

  std::unique_ptr<Impl> impl_;
  Pop3Settings settings_;
  bool open_ = false;
  bool pipelining_ = false;
  bool haveKind_ = false;
  int kind_ = 0;  // 0 plain, 1 implicit TLS, 2 STLS
  bool haveListing_ = false;
  int pendingDeletes_ = 0;
  bool deletesLost_ = false;
  bool lastAbort_ = false;
  long roundTrips_ = 0;
  std::vector<Pop3Entry> listing_;
  std::vector<Pop3Entry> droppedListing_;  // the listing of the session dropped last (Reopen)
  std::string outOfStep_;                  // why the exchange in progress is out of step
  std::unordered_map<std::string, size_t> byUidl_;
  std::unordered_map<long, size_t> byNumber_;
  std::string lastError_;
};

}  // namespace vt
