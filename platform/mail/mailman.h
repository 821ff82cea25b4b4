// The mail manager: loads message and bundle files, and (in the transport files of this
// folder) talks POP3 and SMTP. LastErrorReport holds the text of the last failure.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"

namespace vt {

class Pop3Session;

class MailMan2 {
 public:
  MailMan2();
  ~MailMan2();
  MailMan2(const MailMan2&) = delete;
  MailMan2& operator=(const MailMan2&) = delete;

  // A bundle file or a message file (as a bundle of one); nothing when the file is missing,
  // unreadable or not a bundle.
  [[nodiscard]] std::optional<MailBundle> LoadBundleFile(const std::string& path);
  // A MIME (.eml) file; nothing when missing or unreadable.
  [[nodiscard]] std::optional<MailMessage> LoadEmlFile(const std::string& path);
  // A MIME file from outside (one opened or handed over, an attached message) read as a
  // message is received: S/MIME layers undone and signatures checked as the transfer program
  // does, with the results as the message's status fields. Nothing when missing, unreadable
  // or over MailMessage::MaxMessageBytes.
  [[nodiscard]] std::optional<MailMessage> ReadMessageFile(const std::string& path);

  const std::string& LastErrorReport() const { return lastError_; }
  void SetLastErrorReport(std::string text) { lastError_ = std::move(text); }

  // --- transport: POP3 and SMTP (mailman_transport.cpp) ----------------------------------
  // Settings used by the next connection. Ports: 0 means 110 (POP3) or 25 (SMTP). UseSsl 1:
  // TLS, implicit on 995/465, STLS/STARTTLS on 110/25/587, on other ports implicit first and
  // STLS/STARTTLS when the server answers in plain text. The server's certificate is
  // checked against the system CAs and ConfigFolder()/trusted-servers.pem.
  std::string PopServerHost, PopLoginName, PopLoginPassword;
  int32_t PopServerPort = 110;
  int32_t PopUseSsl = 0;
  std::string SmtpServerHost, SmtpLoginName, SmtpLoginPassword;
  int32_t SmtpServerPort = 25;
  int32_t SmtpUseSsl = 0;
  // Seconds. SessionTimeout: connecting, greeting and login; ReceiveTimeout: each reply and
  // a stalled transfer.
  int32_t SessionTimeout = 30;
  int32_t ReceiveTimeout = 30;
  // Kept for the callers that set them; they change nothing.
  int32_t StartupSettingA = 0;
  int32_t StartupSettingB = 0;

  // Progress events, called on the caller's thread while a transfer runs (at least every
  // quarter second): percent 0..100 of the running message; setting abort to 1 stops the
  // transfer within a second. An aborted POP3 session is dropped without QUIT, so the
  // server keeps every message; an aborted send leaves nothing sent.
  std::function<void(int32_t percent, int32_t& abort)> ReceiveProgress;
  std::function<void(int32_t percent, int32_t& abort)> SendProgress;
  // Asked during the SMTP connection check and the POP3 goodbye (which raise no progress
  // event): true ends them at once, as when the program is asked to end.
  std::function<bool()> ShouldStop;

  // POP3. One session serves every call until EndPopSession, DropPopSession or a change of
  // the POP3 settings (which drops it). Messages are named by their UIDL.
  // Messages on the server; below 1 for none or failure.
  int32_t ServerMessageCount();
  // 1 when the server accepts connection and login.
  int32_t CheckPopLogin();
  // Header-only messages, one per server message in server order, each with "x-uidl" set
  // to its unique id on the server. onHeader(index, count), when given, runs before the
  // header of message index (0-based) of count is read. Nothing on failure or abort.
  [[nodiscard]] std::optional<MailBundle> FetchAllHeaders(
      const std::function<void(int32_t, int32_t)>& onHeader = nullptr);
  // The whole message: S/MIME layers decrypted and signatures checked (the six receive
  // results are set on it and written into its status fields). Nothing on failure or abort.
  [[nodiscard]] std::optional<MailMessage> FetchMessageByUidl(const std::string& uidl);
  // Marks the message for deletion: 1 on success. The deletion happens only when
  // EndPopSession ends the session with QUIT.
  [[nodiscard]] int32_t DeleteMessageByUidl(const std::string& uidl);

  // The run of a mailbox as the transfer program makes it: the listing with every header
  // read in this session, the new messages downloaded in one go (pipelined when the server
  // allows it) and checked, and the deletions only after the caller has stored them.
  struct PopListEntry {
    int32_t Number = 0;  // the message's number in this session
    std::string Uidl;
    int64_t Size = 0;          // octets, as LIST says
    bool UidlUnique = true;    // no other message of the listing has the same UIDL
    bool HeaderOk = false;     // the server gave its header (TOP n 0) in this session
    std::string HeaderError;   // else why not ("" when the server refused it)
    std::string MessageId;     // "message-id" of that header, trimmed; "" when none
    uint64_t HeaderPrint = 0;  // a fingerprint of that header
  };
  // UIDL, LIST and TOP n 0 of every message. Nothing on failure or abort.
  std::optional<std::vector<PopListEntry>> FetchListing();
  // Downloads the messages, in order. For each: onStart(i) before its answer is read, then
  // onMessage(i, message, error): the message (S/MIME undone, receive results set) when it
  // came whole (its terminating line arrived), with about the size LIST gave
  // (Pop3Session::SizeAgrees) and the Message-ID its header promised; else nullptr and why
  // (the message stays on the server). A message whose size differs from LIST's is handed on
  // only once the session has shown it was in step after it; when it was not, the messages
  // after it come in a new session that lists the same messages. While onMessage runs,
  // FetchNote() tells how a taken message's size differed from the listing's ("" when it
  // agreed). 1 when the session held to the end (a new one then ends the run); 0 when it
  // broke (LastErrorReport says why; drop it).
  [[nodiscard]] int32_t FetchMessages(const std::vector<PopListEntry>& which,
                                      const std::function<void(size_t)>& onStart,
                                      const std::function<void(size_t, MailMessage*, const std::string&)>& onMessage);
  // The same for the entries of listing at the positions in which (callbacks get the
  // index into which).
  [[nodiscard]] int32_t FetchMessages(const std::vector<PopListEntry>& listing, const std::vector<size_t>& which,
                                      const std::function<void(size_t)>& onStart,
                                      const std::function<void(size_t, MailMessage*, const std::string&)>& onMessage);
  // Marks the messages for deletion (done at EndPopSession); refused[i] for each the server
  // refused. 1 when the session held.
  [[nodiscard]] int32_t DeleteMessages(const std::vector<int32_t>& numbers, std::vector<bool>& refused);
  // True when the last POP3 call ended because a progress event asked to stop.
  const std::string& FetchNote() const { return fetchNote_; }
  bool PopAborted() const;
  // Round trips of the POP3 sessions since the last call (for the benchmark).
  int64_t TakePopRoundTrips();

  // Ends the session with QUIT: 1 when the server confirmed it on the connection that
  // marked the deletions (so they are done), or when no session was open and nothing was
  // lost; 0 when the session broke first (then nothing was deleted).
  int32_t EndPopSession();
  // Ends the session without QUIT: nothing marked is deleted.
  void DropPopSession();

  // SMTP. CheckSmtpLogin: 1 when the server accepts connection and login.
  int32_t CheckSmtpLogin();
  // Clears the error report of an earlier send.
  void PrepareSend();
  // Sends the message: envelope sender its From address, recipients every To, Cc and Bcc
  // address; no Bcc field and no "CKX-My" field goes on the wire. Signed and/or encrypted
  // (S/MIME) when SignOnSend / EncryptOnSend is 1, with certificates from the certificate
  // stores. 1 when the server accepted it; LastErrorReport then holds the server's answer
  // to the letter ("SMTP send at host:port: the server accepted the letter: 250 ...").
  [[nodiscard]] int32_t SendMessage(const MailMessage& message);

 private:
  std::string lastError_;
  std::string fetchNote_;
  std::shared_ptr<Pop3Session> pop_;  // the open POP3 session (mailman_transport.cpp)
};

}  // namespace vt
