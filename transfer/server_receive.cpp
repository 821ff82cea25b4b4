// The receive step of one mailbox. Nothing is lost: the new messages are downloaded
// first, incoming<key>.xml and messageids.txt are written (each to a temporary name, then
// renamed), and only then does the session end with QUIT, which is when the server
// carries out the deletions marked during the run. After any failure the session is
// dropped without QUIT, so the server keeps every message.
#include <algorithm>
#include <set>
#include <unordered_set>
#include <vector>

#include "core/base/files.h"
#include "core/base/globals.h"
#include "core/base/text.h"
#include "transfer/server.h"
#include "transfer/status_files.h"

namespace vt {

namespace {

namespace tf = transfer_files;

// The ids received before: messageids.txt as one text searched for substrings, letter
// case ignored, plus the ids of this run (newest last). The text is one id per line, and
// an id in angle brackets without other brackets (nearly every id) can occur inside such
// a line only by being the whole line: those are found in a hash set, and only the other
// lines are searched as text.
class KnownIds {
 public:
  explicit KnownIds(std::string text) : text_(std::move(text)), lower_(ToLowerAscii(text_)) {
    std::size_t pos = 0;
    while (pos < lower_.size()) {
      std::size_t end = lower_.find_first_of("\r\n", pos);
      if (end == std::string::npos) end = lower_.size();
      if (end > pos) Index(lower_.substr(pos, end - pos));
      pos = end + 1;
    }
  }
  bool Contains(const std::string& id) const {
    std::string l = ToLowerAscii(id);
    if (!Simple(l)) {
      if (lower_.find(l) != std::string::npos) return true;
      for (const std::string& n : addedLower_)
        if (n.find(l) != std::string::npos) return true;
      return false;
    }
    if (simple_.count(l)) return true;
    for (const std::string& n : other_)
      if (n.find(l) != std::string::npos) return true;
    return false;
  }
  void Add(const std::string& id) {
    added_.push_back(id);
    addedLower_.push_back(ToLowerAscii(id));
    Index(addedLower_.back());
  }
  // The newest entry first, each followed by CR LF, then the old text; at most max bytes.
  std::string Text(std::size_t max) const {
    std::string out;
    for (auto it = added_.rbegin(); it != added_.rend() && out.size() < max; ++it) out += *it + "\r\n";
    if (out.size() < max) out += text_.substr(0, max - out.size());
    if (out.size() > max) out.resize(max);
    return out;
  }

 private:
  // "<...>" with no other angle bracket and no line break.
  static bool Simple(const std::string& s) {
    return s.size() >= 2 && s.front() == '<' && s.back() == '>' &&
           s.find_first_of("<>\r\n", 1) == s.size() - 1;
  }
  void Index(const std::string& line) {
    if (Simple(line))
      simple_.insert(line);
    else
      other_.push_back(line);
  }
  std::string text_, lower_;
  std::vector<std::string> added_, addedLower_;
  std::unordered_set<std::string> simple_;
  std::vector<std::string> other_;  // lines of any other form, searched as text
};

std::set<std::string> ReadLines(const std::string& path) {
  std::set<std::string> out;
  std::string text = modTools::ReadFile(path), line;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      if (!line.empty()) out.insert(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) out.insert(line);
  return out;
}

bool WriteLines(const std::set<std::string>& lines, const std::string& path) {
  if (lines.empty()) return modTools::DeleteFileLiteral(path);
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return modTools::WriteFile(text, path);
}

// The receive results and the reply link that every message of incoming<key>.xml carries.
void MarkReceived(MailMessage& m) {
  m.SetHeaderField("CKX-MyReceivedSigned", std::to_string(m.SignedOnReceipt()));
  m.SetHeaderField("CKX-MySignaturesValid", std::to_string(m.SignaturesValidFlag()));
  m.SetHeaderField("CKX-MySignedBy", m.SignerText());
  m.SetHeaderField("CKX-MyReceivedEncrypted", std::to_string(m.EncryptedOnReceipt()));
  m.SetHeaderField("CKX-MyDecrypted", std::to_string(m.DecryptedFlag()));
  m.SetHeaderField("CKX-MyEncryptedBy", m.EncrypterText());
  if (m.HeaderValue("in-reply-to").empty()) {
    std::string refs = m.RawHeaderValue("references");
    if (!refs.empty()) m.SetHeaderField("in-reply-to", refs);
  }
}

}  // namespace

void frmServer::OnReceiveProgress(int32_t percent, int32_t& abort) {
  if (mHeaderPhase != 1) SetPercent(percent);
  const std::string request = gDataPath + tf::kAbortReceive;
  if (modTools::FileExists(request) == 1) {
    modTools::DeleteFileLiteral(request);
    abort = 1;
  }
}

void frmServer::ReceiveAccount(int32_t index) {
  auto a = gServerAccounts.Item(index);
  if (!a) return;
  Label1 = "Receiving mail for " + a->AccountName + "...";
  mailman.SessionTimeout = 30;
  mailman.ReceiveTimeout = 30;
  mailman.PopServerHost = a->MailHost;
  mailman.PopLoginName = a->PopUsername;
  mailman.PopLoginPassword = a->PopPassword;
  mailman.PopServerPort = a->PopPort == 0 ? 110 : a->PopPort;
  mailman.PopUseSsl = a->PopSecure == 1 ? 1 : 0;
  GetMail(a->AccountKey);
  SetStatusLine("");
  ClearPercent();
}

void frmServer::GetMail(const std::string& key) {
  int16_t status = 1;
  modTools::DeleteFileLiteral(gDataPath + tf::kAbortReceive);
  // The run; false when it failed after connecting (the session is then dropped).
  auto run = [&]() -> bool {
    if (modTools::FileExists(gDataPath + tf::Incoming(key)) == 1) return true;
    int32_t index = gServerAccounts.FindIndex(key);
    if (index == -1) return true;
    auto account = gServerAccounts.Item(index);
    const bool keepCopies = account->AccountPollCopy == 1;
    const std::string& name = account->AccountName;
    status = 0;
    int32_t count = mailman.ServerMessageCount();
    if (count < 1) {
      // An empty mailbox on a reachable server, or a server that cannot be reached.
      if (mailman.CheckPopLogin() != 1) return false;
      mailman.EndPopSession();
      status = 1;
      return true;
    }

    KnownIds known(modTools::ReadFile(gDataPath + tf::kMessageIds));
    const std::string uidlPath = gDataPath + tf::KnownUidls(key);
    const std::set<std::string> knownUidls = ReadLines(uidlPath);

    mHeaderPhase = 1;
    std::optional<MailBundle> headers = mailman.FetchAllHeaders(0);
    mHeaderPhase = 0;
    if (!headers) return false;

    struct Entry {
      std::string id, uidl;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(headers->ItemCount()));
    for (const MailMessage& h : headers->Messages())
      entries.push_back({TrimWhite(h.HeaderValue("message-id")), h.HeaderValue("x-uidl")});
    headers.reset();

    int32_t n = 0;
    for (const Entry& e : entries)
      if (!e.id.empty() && !known.Contains(e.id)) ++n;

    MailBundle received;
    received.Messages().reserve(entries.size());
    std::set<std::string> uidlsWithoutId;  // on the server, no Message-ID, handed over
    std::set<std::string> deleted;         // marked for deletion in this session
    int32_t j = 0;
    for (const Entry& e : entries) {
      bool isKnown = e.id.empty() ? knownUidls.count(e.uidl) != 0 : known.Contains(e.id);
      if (isKnown) {
        if (e.id.empty()) uidlsWithoutId.insert(e.uidl);
        if (!keepCopies) {
          SetStatusLine("Removing duplicate messages from server for " + name + "...");
          if (mailman.DeleteMessageByUidl(e.uidl) != 1) return false;
          deleted.insert(e.uidl);
        }
      } else {
        ++j;
        SetStatusLine("Getting message " + std::to_string(j) + " of " + std::to_string(n) + " for " +
                                       name + "...");
        std::optional<MailMessage> m = mailman.FetchMessageByUidl(e.uidl);
        if (!m) return false;
        MarkReceived(*m);
        received.AddMessage(std::move(*m));
        if (e.id.empty())
          uidlsWithoutId.insert(e.uidl);
        else
          known.Add(e.id);
        if (!keepCopies) {
          if (mailman.DeleteMessageByUidl(e.uidl) != 1) return false;
          deleted.insert(e.uidl);
        }
      }
      ClearPercent();
    }

    // Everything is on disk before the server is allowed to delete anything.
    if (received.ItemCount() > 0) {
      std::string xml = received.ToXml();
      received = MailBundle();
      if (!modTools::AtomicWriteFile(gDataPath + tf::Incoming(key), xml, true)) {
        mailman.SetLastErrorReport("The received messages could not be written to " + tf::Incoming(key) + ".");
        return false;
      }
    }
    if (uidlsWithoutId != knownUidls && !WriteLines(uidlsWithoutId, uidlPath)) {
      mailman.SetLastErrorReport("The list of received messages could not be written.");
      return false;
    }
    if (!modTools::WriteFile(known.Text(250000), gDataPath + tf::kMessageIds)) {
      mailman.SetLastErrorReport("The list of received messages could not be written.");
      return false;
    }
    SetStatusLine("");
    ClearPercent();
    if (mailman.EndPopSession() != 1) return false;
    // The deletions are done: those messages need no remembering any more.
    if (!deleted.empty()) {
      std::set<std::string> left;
      for (const std::string& u : uidlsWithoutId)
        if (!deleted.count(u)) left.insert(u);
      if (left != uidlsWithoutId) WriteLines(left, uidlPath);
    }
    status = 1;
    return true;
  };

  bool ok = false;
  try {
    ok = run();
  } catch (...) {
    // Out of memory on a huge message, for one: the session must not end with QUIT.
    mailman.SetLastErrorReport("The receive run failed; every message stays on the server.");
  }
  if (!ok) {
    mailman.DropPopSession();
    status = 0;
  }
  mHeaderPhase = 0;
  const std::string log = mailman.LastErrorReport();
  modTools::WriteCountedText(log, gDataPath + tf::LogReceive(key));
  modTools::WriteCountedText(status == 1 ? "OK" : "Error", gDataPath + tf::StatusReceive(key));
}

}  // namespace vt
