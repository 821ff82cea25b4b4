// The transport side of the mail manager: POP3 through one Pop3Session per mailbox run,
// SMTP one connection per call, S/MIME on the way in and out.
#include <cstdio>
#include <set>

#include "base/file_system.h"
#include "platform/mail/mail_internal.h"
#include "platform/mail/mailman.h"
#include "platform/mail/pop3_session.h"
#include "platform/mail/smime.h"
#include "platform/mail/smtp_client.h"
#include "platform/mail/transport_mime.h"

namespace vt {

namespace {

Pop3Settings PopSettingsOf(const MailMan2& m) {
  Pop3Settings s;
  s.host = m.PopServerHost;
  s.port = m.PopServerPort == 0 ? 110 : m.PopServerPort;
  s.login = m.PopLoginName;
  s.password = m.PopLoginPassword;
  s.useSsl = m.PopUseSsl == 1 ? 1 : 0;
  s.connectTimeoutSec = m.SessionTimeout > 0 ? m.SessionTimeout : 30;
  s.responseTimeoutSec = m.ReceiveTimeout > 0 ? m.ReceiveTimeout : 30;
  return s;
}

SmtpSettings SmtpSettingsOf(const MailMan2& m) {
  SmtpSettings s;
  s.host = m.SmtpServerHost;
  s.port = m.SmtpServerPort == 0 ? 25 : m.SmtpServerPort;
  s.login = m.SmtpLoginName;
  s.password = m.SmtpLoginPassword;
  s.useSsl = m.SmtpUseSsl == 1 ? 1 : 0;
  s.connectTimeoutSec = m.SessionTimeout > 0 ? m.SessionTimeout : 30;
  s.responseTimeoutSec = m.ReceiveTimeout > 0 ? m.ReceiveTimeout : 30;
  s.stop = m.ShouldStop;
  return s;
}

// Removes every field whose name begins with the prefix (letter case ignored).
std::string RemoveFieldsWithPrefix(const std::string& msg, const std::string& prefix) {
  mailwire::HeaderSplit hs = mailwire::SplitHeader(msg);
  std::string p = mailwire::Lower(prefix), out;
  for (auto [start, end] : mailwire::FieldSpans(msg, hs))
    if (mailwire::Lower(msg.substr(start, p.size())) != p) out.append(msg, start, end - start);
  out.append(msg, hs.headerEnd, std::string::npos);
  return out;
}

// The session for the current settings (a change of settings drops the old one).
Pop3Session& SessionFor(std::shared_ptr<Pop3Session>& pop, const MailMan2& m) {
  if (!pop) pop = std::make_shared<Pop3Session>();
  pop->Configure(PopSettingsOf(m));
  return *pop;
}

// The progress event as the session's callback: true when the handler set abort to 1.
std::function<bool(int)> Adapter(const std::function<void(int32_t, int32_t&)>& event) {
  return [&event](int percent) {
    if (!event) return false;
    int32_t abort = 0;
    event(percent, abort);
    return abort == 1;
  };
}

}  // namespace

int32_t MailMan2::ServerMessageCount() {
  SessionFor(pop_, *this);
  auto progress = Adapter(ReceiveProgress);
  long n = pop_->Stat(progress);
  lastError_ = pop_->LastError();
  return n < 0 ? -1 : static_cast<int32_t>(n);
}

int32_t MailMan2::CheckPopLogin() {
  SessionFor(pop_, *this);
  auto progress = Adapter(ReceiveProgress);
  bool ok = pop_->Noop(progress);
  lastError_ = pop_->LastError();
  return ok ? 1 : 0;
}

std::optional<MailBundle> MailMan2::FetchAllHeaders(const std::function<void(int32_t, int32_t)>& onHeader) {
  SessionFor(pop_, *this);
  auto progress = Adapter(ReceiveProgress);
  std::vector<Pop3Entry> list;
  if (!pop_->Listing(list, progress)) {
    lastError_ = pop_->LastError();
    return std::nullopt;
  }
  std::vector<long> numbers;
  for (const Pop3Entry& e : list) numbers.push_back(e.number);
  MailBundle bundle;
  bundle.Messages().resize(list.size());
  bool refused = false;
  if (!pop_->Headers(
          numbers,
          [&](size_t i, bool ok, std::string& head) {
            if (!ok) {
              refused = true;
              return;
            }
            MailMessage& m = bundle.Messages()[i];
            MailCodec::ParseHeaderBlock(head, m);
            // The server's id, replacing any such field the message itself carried.
            m.SetHeaderField("X-UIDL", list[i].uidl);
          },
          progress,
          [&](size_t i) {
            if (onHeader) onHeader(static_cast<int32_t>(i), static_cast<int32_t>(list.size()));
          })) {
    lastError_ = pop_->LastError();
    return std::nullopt;
  }
  if (refused) {
    lastError_ = "POP3: the server refused the header of a message.";
    return std::nullopt;
  }
  lastError_.clear();
  return bundle;
}

namespace {
// The receive results written into the message's own status fields (the parse dropped any
// its sender wrote), and the reply link: what every received message carries into the
// client, whichever way it came. signerAddress: the signer's address that is the sender's
// (kSignerAddressField; none when empty).
void MarkReceived(MailMessage& m, const std::string& signerAddress) {
  m.SetHeaderField("CKX-MyReceivedSigned", std::to_string(m.SignedOnReceipt()));
  m.SetHeaderField("CKX-MySignaturesValid", std::to_string(m.SignaturesValidFlag()));
  m.SetHeaderField("CKX-MySignedBy", m.SignerText());
  m.SetHeaderField(kSignerAddressField, signerAddress);
  m.SetHeaderField("CKX-MyReceivedEncrypted", std::to_string(m.EncryptedOnReceipt()));
  m.SetHeaderField("CKX-MyDecrypted", std::to_string(m.DecryptedFlag()));
  m.SetHeaderField("CKX-MyEncryptedBy", m.EncrypterText());
  if (m.HeaderValue("in-reply-to").empty()) {
    std::string refs = m.RawHeaderValue("references");
    if (!refs.empty()) m.SetHeaderField("in-reply-to", refs);
  }
}

// The message object of received bytes: S/MIME layers undone, signatures checked (a
// signer counts only when its certificate is the sender's), the results set and marked.
std::optional<MailMessage> Received(std::string& bytes, std::string& error) {
  SmimeReceiveResult r;
  std::optional<MailMessage> m;
  const std::string ct = mailwire::Lower(mailwire::HeaderValue(bytes, "Content-Type"));
  const bool smime = (ct.rfind("multipart/signed", 0) == 0 && ct.find("pkcs7-signature") != std::string::npos) ||
                     ct.rfind("application/pkcs7-mime", 0) == 0 || ct.rfind("application/x-pkcs7-mime", 0) == 0;
  if (smime) {
    std::string plain = SmimeProcessIncoming(bytes, r);
    std::string().swap(bytes);
    // The program's end ends the reads of the certificate stores: a check made meanwhile
    // may have missed the user's certificates, so its verdict is not kept.
    if (modTools::ProgramEnding()->load()) {
      error = "the program is ending, so its signatures were not checked";
      return std::nullopt;
    }
    m = MailMessage::FromMime(plain, &error);
  } else {
    // Parsed where it lies: a large message is not copied first.
    m = MailMessage::FromMime(bytes, &error);
    std::string().swap(bytes);
  }
  if (!m) return m;
  m->SetSignedOnReceipt(r.SignedOnReceipt);
  m->SetSignaturesValidFlag(r.SignaturesValidFlag);
  m->SetSignerText(r.SignerText);
  m->SetEncryptedOnReceipt(r.EncryptedOnReceipt);
  m->SetDecryptedFlag(r.DecryptedFlag);
  m->SetEncrypterText(r.EncrypterText);
  MarkReceived(*m, r.SignerAddress);
  return m;
}

std::string Trimmed(std::string s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// A fingerprint of a header block (FNV-1a, 64 bits).
uint64_t Fingerprint(const std::string& bytes) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}
}  // namespace

std::optional<MailMessage> MailMan2::ReadMessageFile(const std::string& path) {
  std::string bytes, error;
  std::optional<MailMessage> m;
  if (mailimpl::ReadWholeFile(path, MailMessage::MaxMessageBytes, bytes, error)) m = Received(bytes, error);
  if (!m) {
    lastError_ = error;
    return std::nullopt;
  }
  lastError_.clear();
  return m;
}

std::optional<MailMessage> MailMan2::FetchMessageByUidl(const std::string& uidl) {
  SessionFor(pop_, *this);
  auto progress = Adapter(ReceiveProgress);
  std::string bytes;
  if (!pop_->RetrieveByUidl(uidl, bytes, progress)) {
    lastError_ = pop_->LastError();
    return std::nullopt;
  }
  std::string error;
  std::optional<MailMessage> m = Received(bytes, error);
  if (!m) {
    lastError_ = "The message " + uidl + " cannot be read: " + error;
    return std::nullopt;
  }
  lastError_.clear();
  return m;
}

int32_t MailMan2::DeleteMessageByUidl(const std::string& uidl) {
  SessionFor(pop_, *this);
  auto progress = Adapter(ReceiveProgress);
  bool ok = pop_->DeleteByUidl(uidl, progress);
  lastError_ = pop_->LastError();
  return ok ? 1 : 0;
}

std::optional<std::vector<MailMan2::PopListEntry>> MailMan2::FetchListing() {
  SessionFor(pop_, *this);
  auto progress = Adapter(ReceiveProgress);
  const std::vector<Pop3Entry>* listing = pop_->ListingRef(progress);
  if (!listing) {
    lastError_ = pop_->LastError();
    return std::nullopt;
  }
  const std::vector<Pop3Entry>& list = *listing;
  std::vector<PopListEntry> out(list.size());
  std::vector<long> numbers;
  numbers.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    out[i].Number = static_cast<int32_t>(list[i].number);
    out[i].Uidl = list[i].uidl;
    out[i].Size = list[i].size;
    out[i].UidlUnique = list[i].uniqueUidl;
    numbers.push_back(list[i].number);
  }
  if (!pop_->Headers(
          numbers,
          [&](size_t i, bool ok, std::string& head) {
            out[i].HeaderOk = ok;
            if (!ok) {
              out[i].HeaderError = std::move(head);
              return;
            }
            out[i].MessageId = Trimmed(mailwire::HeaderValue(head, "message-id"));
            out[i].HeaderPrint = Fingerprint(head);
          },
          progress)) {
    lastError_ = pop_->LastError();
    return std::nullopt;
  }
  lastError_.clear();
  return out;
}

int32_t MailMan2::FetchMessages(const std::vector<PopListEntry>& which, const std::function<void(size_t)>& onStart,
                                const std::function<void(size_t, MailMessage*, const std::string&)>& onMessage) {
  std::vector<size_t> all(which.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  return FetchMessages(which, all, onStart, onMessage);
}

int32_t MailMan2::FetchMessages(const std::vector<PopListEntry>& listing, const std::vector<size_t>& at,
                                const std::function<void(size_t)>& onStart,
                                const std::function<void(size_t, MailMessage*, const std::string&)>& onMessage) {
  SessionFor(pop_, *this);
  auto progress = Adapter(ReceiveProgress);
  auto which = [&](size_t i) -> const PopListEntry& { return listing[at[i]]; };
  // A message whose size differs from the listing's may have ended early (at a line of a
  // lone "." that the server did not stuff), and the rest of it is then read as the next
  // answer. So such a message is handed on only once the session shows itself in step: the
  // next answer is a message that is the one its header promised, or (after the last) UIDL n
  // gives its number and id. Otherwise it stays on the server, the session is dropped
  // without QUIT, and the messages after it come in a new session that lists the same
  // messages (a few times at most; the rest then stays for the next run).
  struct Unproven {
    size_t at = 0;
    std::optional<MailMessage> message;  // none when it was refused for its size anyway
    std::string note, size;              // the size note, and "came with ... said ..."
  };
  constexpr int kSessions = 4;
  size_t next = 0, started = 0;  // the first position not dealt with; positions begun
  for (int session = 1; next < at.size(); ++session) {
    std::optional<Unproven> unproven;
    bool outOfStep = false;
    auto release = [&] {
      if (unproven->message) {
        fetchNote_ = unproven->note;
        onMessage(unproven->at, &*unproven->message, "");
        fetchNote_.clear();
      }
      unproven.reset();
    };
    auto reject = [&] {
      if (unproven->message)
        onMessage(unproven->at, nullptr,
                  unproven->size + ", and the server's next answer was out of step with it: it may have ended early");
      unproven.reset();
    };
    const size_t base = next;
    std::vector<long> numbers;
    numbers.reserve(at.size() - base);
    for (size_t i = base; i < at.size(); ++i) numbers.push_back(which(i).Number);
    bool ok = pop_->Retrieve(
        numbers,
        [&](size_t k) {
          if (base + k < started) return;  // begun in the session before
          started = base + k + 1;
          if (onStart) onStart(base + k);
        },
        [&](size_t k, bool answered, const std::string& fault, std::string& bytes) {
          const size_t i = base + k;
          const long long got = static_cast<long long>(bytes.size()), listed = which(i).Size;
          const std::string number = std::to_string(which(i).Number);
          std::string id = answered ? Trimmed(mailwire::HeaderValue(bytes, "message-id")) : std::string();
          const bool promised = answered && id == which(i).MessageId;
          if (unproven && answered) {
            if (!promised) {
              // This answer is not the message asked for: it is fetched again in a new session.
              reject();
              outOfStep = true;
              pop_->OutOfStep("the answer to RETR " + number + " is out of step");
              return;
            }
            release();
          }
          next = i + 1;
          std::string error = fault;
          if (error.empty() && !promised)
            error = "message " + number + " is not the one its header promised (Message-ID " +
                    (id.empty() ? std::string("none") : id) + " instead of " +
                    (which(i).MessageId.empty() ? std::string("none") : which(i).MessageId) + ")";
          std::optional<MailMessage> m;
          if (error.empty()) {
            std::string why;
            m = Received(bytes, why);
            if (!m) error = "message " + number + " cannot be read: " + why;
          }
          std::string().swap(bytes);  // the raw bytes go before the message is handed on
          if (answered && got != listed && got != listed + 2) {
            Unproven u;
            u.at = i;
            u.size = "message " + number + " came with " + std::to_string(got) + " octets where the listing said " +
                     std::to_string(listed);
            if (m) {
              u.note = "Message " + number + " (" + which(i).Uidl + ") came with " + std::to_string(got) +
                       " octets where the server's listing said " + std::to_string(listed) + " (" +
                       (got > listed ? "+" : "") + std::to_string(got - listed) + "); it arrived whole and was taken.";
              u.message = std::move(m);
            } else {
              onMessage(i, nullptr, error);
            }
            unproven = std::move(u);
            return;
          }
          fetchNote_.clear();
          onMessage(i, m ? &*m : nullptr, error);
        },
        progress);
    if (pop_->LastWasAbort() || (!ok && !outOfStep && !unproven)) {
      lastError_ = pop_->LastError();
      return 0;
    }
    if (unproven && ok && !outOfStep) {
      if (pop_->InStep(which(unproven->at).Number, progress)) {
        release();
        continue;
      }
      if (pop_->LastWasAbort()) {
        lastError_ = pop_->LastError();
        return 0;
      }
    }
    if (unproven) reject();  // the session broke or went out of step right after it
    if (ok && !outOfStep && pop_->IsOpen()) continue;
    if (!pop_->Reopen(progress)) {
      lastError_ = pop_->LastError();
      return 0;
    }
    if (session == kSessions)
      for (; next < at.size(); ++next)
        onMessage(next, nullptr,
                  "message " + std::to_string(which(next).Number) +
                      " was not fetched: the server's answers were out of step in " + std::to_string(kSessions) +
                      " sessions");
  }
  lastError_ = pop_->LastError();
  return 1;
}

int32_t MailMan2::DeleteMessages(const std::vector<int32_t>& numbers, std::vector<bool>& refused) {
  SessionFor(pop_, *this);
  auto progress = Adapter(ReceiveProgress);
  std::vector<long> n(numbers.begin(), numbers.end());
  bool ok = pop_->Delete(n, refused, progress);
  lastError_ = pop_->LastError();
  return ok ? 1 : 0;
}

bool MailMan2::PopAborted() const { return pop_ && pop_->LastWasAbort(); }

int64_t MailMan2::TakePopRoundTrips() {
  if (!pop_) return 0;
  int64_t n = pop_->RoundTrips();
  pop_->ResetRoundTrips();
  return n;
}

int32_t MailMan2::EndPopSession() {
  if (!pop_) return 1;
  // Only a stop of the program ends the wait for the goodbye early (the session is then
  // dropped, and the server keeps what was marked).
  bool ok = pop_->Quit([this](int) { return ShouldStop && ShouldStop(); });
  lastError_ = pop_->LastError();
  return ok ? 1 : 0;
}

void MailMan2::DropPopSession() {
  if (pop_) pop_->Drop();
}

int32_t MailMan2::CheckSmtpLogin() {
  std::string error;
  // No progress event during the check; only a stop of the whole program ends it early.
  std::function<bool(int)> stop = [this](int) { return ShouldStop && ShouldStop(); };
  bool ok = SmtpCheckLogin(SmtpSettingsOf(*this), error, stop);
  lastError_ = error;
  return ok ? 1 : 0;
}

void MailMan2::PrepareSend() { lastError_.clear(); }

int32_t MailMan2::SendMessage(const MailMessage& message) {
  std::string from = message.FromEmailAddress();
  if (from.empty()) {
    lastError_ = "The message has no sender address.";
    return 0;
  }
  std::vector<std::string> rcpts;
  std::set<std::string> seen;
  auto add = [&](const std::string& a) {
    if (!a.empty() && seen.insert(mailwire::Lower(a)).second) rcpts.push_back(a);
  };
  for (const std::string& a : message.ToAddresses()) add(a);
  for (const std::string& a : message.CcAddresses()) add(a);
  for (const std::string& a : message.BccAddresses()) add(a);
  if (rcpts.empty()) {
    lastError_ = "The message has no recipient.";
    return 0;
  }
  std::string wire = RemoveFieldsWithPrefix(message.ToMime(false), std::string(kOwnFieldPrefix));
  wire = mailwire::RemoveHeader(wire, "Bcc");
  if (message.SignOnSend() == 1 || message.EncryptOnSend() == 1) {
    std::string protectedMsg, error;
    if (!SmimeProtect(wire, message.SignOnSend() == 1, message.EncryptOnSend() == 1, from, rcpts, protectedMsg,
                      error)) {
      lastError_ = error;
      return 0;
    }
    wire = protectedMsg;
  }
  std::string error;
  bool aborted = false;
  auto progress = Adapter(SendProgress);
  std::string accepted;
  bool ok = SmtpSend(SmtpSettingsOf(*this), from, rcpts, wire, progress, error, aborted, &accepted);
  // A letter the server took is reported with the server's answer, the send's log line.
  lastError_ = ok ? "SMTP send at " + SmtpServerHost + ":" + std::to_string(SmtpServerPort) +
                        ": the server accepted the letter: " + accepted
                  : error;
  return ok ? 1 : 0;
}

}  // namespace vt
