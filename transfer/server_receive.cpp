// The receive step of one mailbox. Nothing is lost: the new messages are downloaded
// first, incoming<key>.xml and messageids.txt are written (each to a temporary name, then
// renamed), and only then does the session end with QUIT, which is when the server
// carries out the deletions marked during the run. After any failure the session is
// dropped without QUIT, so the server keeps every message.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/paths.h"
#include "base/text.h"
#include "transfer/server.h"
#include "transfer/status_files.h"

namespace vt {

namespace {

namespace tf = transfer_files;

// A header's fingerprint as uidls<key>.txt keeps it.
std::string PrintText(uint64_t print) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(print));
  return buf;
}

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
    if (!Simple(l)) return lower_.find(l) != std::string::npos;
    if (simple_.count(l)) return true;
    for (const std::string& n : other_)
      if (n.find(l) != std::string::npos) return true;
    return false;
  }
  // Adds an id for the text written back. Contains does not see it: a run decides what is
  // known before it adds anything (and keeps its own list of the ids new in it).
  void Add(const std::string& id) { added_.push_back(id); }
  // The newest entry first, each followed by CR LF, then the old text; at most max bytes.
  std::string Text(std::size_t max) const {
    std::string out;
    for (auto it = added_.rbegin(); it != added_.rend() && out.size() < max; ++it) out += *it + "\r\n";
    if (out.size() < max) out += text_.substr(0, max - out.size());
    if (out.size() > max) out.resize(max);
    return out;
  }
  // The same for a mailbox that keeps its messages on the server: an id whose message is
  // still there (onServer: hashes of the lower-case ids, IdHash) is never dropped to meet
  // the cap, or that message would be downloaded again; the oldest of the others go first.
  std::string TextKeeping(std::size_t max, const std::unordered_set<uint64_t>& onServer) const {
    std::vector<std::string_view> lines;
    lines.reserve(added_.size());
    for (auto it = added_.rbegin(); it != added_.rend(); ++it) lines.push_back(*it);
    std::size_t pos = 0;
    while (pos < text_.size()) {
      std::size_t end = text_.find_first_of("\r\n", pos);
      if (end == std::string::npos) end = text_.size();
      if (end > pos) lines.push_back(std::string_view(text_).substr(pos, end - pos));
      pos = end + 1;
    }
    std::size_t total = 0;
    for (std::string_view l : lines) total += l.size() + 2;
    if (total <= max) return Text(max);
    std::vector<bool> keep(lines.size(), true);
    for (std::size_t i = lines.size(); i-- > 0 && total > max;) {
      if (onServer.count(IdHash(std::string(lines[i])))) continue;
      keep[i] = false;
      total -= lines[i].size() + 2;
    }
    std::string out;
    out.reserve(total);
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (keep[i]) (out += lines[i]) += "\r\n";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  // The hash by which an id is looked for among those on the server (letter case and
  // blanks at the ends ignored).
  static uint64_t IdHash(const std::string& id) { return std::hash<std::string>{}(ToLowerAscii(TrimWhite(id))); }

 private:
  // "<...>" with no other angle bracket and no line break.
  static bool Simple(const std::string& s) {
    return s.size() >= 2 && s.front() == '<' && s.back() == '>' && s.find_first_of("<>\r\n", 1) == s.size() - 1;
  }
  void Index(const std::string& line) {
    if (Simple(line))
      simple_.insert(line);
    else
      other_.push_back(line);
  }
  std::string text_, lower_;
  std::vector<std::string> added_;
  std::unordered_set<std::string> simple_;
  std::vector<std::string> other_;  // lines of any other form, searched as text
};

// uidls<key>.txt: one message without Message-ID a line, its UIDL, a tab and the
// fingerprint of its header as read when it was handed over ("" in files of old). A server
// may list several messages under one UIDL: each has its line.
using UidlPrints = std::set<std::pair<std::string, std::string>>;  // (UIDL, fingerprint)

UidlPrints ReadUidls(const std::string& path) {
  UidlPrints out;
  std::string text = modTools::ReadFile(path), line;
  auto take = [&] {
    if (line.empty()) return;
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos)
      out.emplace(line, "");
    else
      out.emplace(line.substr(0, tab), line.substr(tab + 1));
    line.clear();
  };
  for (char c : text) {
    if (c == '\r' || c == '\n')
      take();
    else
      line += c;
  }
  take();
  return out;
}

bool WriteUidls(const UidlPrints& uidls, const std::string& path) {
  if (uidls.empty()) return modTools::DeleteFileLiteral(path);
  std::string text;
  for (const auto& [uidl, print] : uidls) text += uidl + "\t" + print + "\r\n";
  return modTools::WriteFile(text, path);
}

}  // namespace

void frmServer::OnReceiveProgress(int32_t percent, int32_t& abort) {
  if (mHeaderPhase != 1) SetPercent(percent);
  const std::string request = gDataPath + tf::kAbortReceive;
  if (modTools::FileExists(request) == 1) {
    modTools::DeleteFileLiteral(request);
    abort = 1;
  }
  if (StopRequested()) abort = 1;
}

void frmServer::ReceiveAccount(int32_t index) {
  auto a = gServerAccounts.Item(index);
  if (!a) return;
  Label1 = "Receiving mail for " + a->AccountName + "...";
  if (a->PopPasswordUnreadable()) {
    // An empty password is never sent in its place: the mailbox shows why until the
    // password is entered again. The status and log files only inform the client's window.
    (void)modTools::WriteCountedText(UnreadPasswordText("POP3"), gDataPath + tf::LogReceive(a->AccountKey));
    (void)modTools::WriteCountedText("Error", gDataPath + tf::StatusReceive(a->AccountKey));
    return;
  }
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

// The run: the listing with every header read now, the new messages downloaded and checked
// and streamed into the bundle, the bundle and the id lists written to disk, and only then
// the deletions and QUIT. A message the server refuses or that fails the checks stays on
// the server and is named in the log while the others go on; a broken or confused session
// is dropped without QUIT.
void frmServer::GetMail(const std::string& key) {
  int16_t status = 1;
  modTools::DeleteFileLiteral(gDataPath + tf::kAbortReceive);
  std::string faults;  // messages left on the server, and why
  auto fault = [&](const std::string& text) { faults += (faults.empty() ? "" : "\r\n") + text; };
  std::string notes;  // messages taken although something about them was odd
  auto note = [&](const std::string& text) { notes += (notes.empty() ? "" : "\r\n") + text; };
  // The run; false when it failed after connecting (the session is then dropped).
  auto run = [&]() -> bool {
    // What is not a file at the bundle's name (a pipe, a link) would keep the mail out for
    // good: it goes aside, named in the log.
    (void)MoveAsideUnlessFile(tf::Incoming(key));
    if (modTools::FileExists(gDataPath + tf::Incoming(key)) == 1) return true;
    int32_t index = gServerAccounts.FindIndex(key);
    if (index == -1) return true;
    auto account = gServerAccounts.Item(index);
    const bool keepCopies = account->AccountPollCopy == 1;
    const std::string& name = account->AccountName;
    status = 0;
    int32_t count = mailman.ServerMessageCount();
    if (count < 1) {
      // An empty mailbox on a reachable server, or a server that cannot be reached (an
      // abort or a stop asked for ends the run here).
      if (mailman.PopAborted() || StopRequested() || mailman.CheckPopLogin() != 1) return false;
      mailman.EndPopSession();
      status = 1;
      return true;
    }

    KnownIds known(modTools::ReadFile(gDataPath + tf::kMessageIds));
    const std::string uidlPath = gDataPath + tf::KnownUidls(key);
    const UidlPrints knownUidls = ReadUidls(uidlPath);

    mHeaderPhase = 1;
    std::optional<std::vector<MailMan2::PopListEntry>> listing = mailman.FetchListing();
    mHeaderPhase = 0;
    if (!listing) return false;
    const std::vector<MailMan2::PopListEntry>& entries = *listing;

    // What becomes of each message. A message counts as received before only on what this
    // session read of it: its Message-ID in the known ids, or (without one) its UIDL and
    // header as they were when it was handed over; a UIDL alone never suffices.
    enum class Fate { Fetch, Duplicate, DuplicateOfThisRun, Skip, Refused };
    std::vector<Fate> fate(entries.size(), Fate::Fetch);
    std::vector<std::size_t> firstOf(entries.size(), 0);  // DuplicateOfThisRun: the fetched one
    // The ids new in this run: hash of the lower-case id -> its first entry (the ids
    // themselves are compared on a hit, so a collision never makes a message a duplicate).
    std::unordered_map<uint64_t, std::size_t> newIds;
    std::unordered_set<uint64_t> onServer;  // ids of the listing (kept mailboxes)
    UidlPrints uidlsWithoutId;              // on the server, no Message-ID, handed over
    int32_t n = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& e = entries[i];
      if (!e.HeaderOk) {
        fate[i] = Fate::Refused;
        if (e.HeaderError.empty())
          fault("The server refused the header of message " + std::to_string(e.Number) + " (" + e.Uidl +
                "); it stays on the server.");
        else
          fault("Message " + std::to_string(e.Number) + " (" + e.Uidl + ") stays on the server: " + e.HeaderError +
                ".");
        continue;
      }
      if (!e.MessageId.empty()) {
        std::string lower = ToLowerAscii(e.MessageId);
        if (keepCopies) onServer.insert(KnownIds::IdHash(e.MessageId));
        if (known.Contains(e.MessageId)) {
          fate[i] = Fate::Duplicate;
          continue;
        }
        ++n;
        auto [it, first] = newIds.emplace(std::hash<std::string>{}(lower), i);
        if (!first && ToLowerAscii(entries[it->second].MessageId) == lower) {
          fate[i] = Fate::DuplicateOfThisRun;
          firstOf[i] = it->second;
        }
        continue;
      }
      // Known by its UIDL and its header together, also where the server gives several
      // messages one UIDL.
      const std::string print = PrintText(e.HeaderPrint);
      if (knownUidls.count({e.Uidl, print})) {
        fate[i] = Fate::Duplicate;
        uidlsWithoutId.emplace(e.Uidl, print);
      } else if (e.UidlUnique && knownUidls.count({e.Uidl, ""})) {
        // Remembered by a program of old without its header: kept, not fetched again,
        // and deleted only once this session can tell it is the same message.
        fate[i] = Fate::Skip;
        uidlsWithoutId.emplace(e.Uidl, print);
      }
    }

    // One bundle holds at most mBundleMessages messages, and past its first at most
    // mBundleBytes of them as the listing counts them: the others stay on the server (not
    // marked for deletion) for the mailbox's next run, which comes once the client has
    // taken this bundle.
    std::vector<std::size_t> wantedIndex;
    int64_t wantedBytes = 0;
    bool more = false;
    for (std::size_t i = 0; i < entries.size() && !more; ++i) {
      if (fate[i] != Fate::Fetch) continue;
      const int64_t size = std::max<int64_t>(entries[i].Size, 0);
      if (!wantedIndex.empty() && (wantedIndex.size() >= mBundleMessages || wantedBytes + size > mBundleBytes)) {
        more = true;
        break;
      }
      wantedIndex.push_back(i);
      wantedBytes += size;
    }
    if (more) {
      mMoreOnServer.insert(key);
      n = static_cast<int32_t>(wantedIndex.size());
    } else {
      mMoreOnServer.erase(key);
    }

    // The messages stream into the bundle as they arrive.
    MailBundleWriter bundle(gDataPath + tf::Incoming(key));
    std::vector<bool> stored(entries.size(), false);
    int32_t j = 0;
    bool writeFailed = false;
    int32_t fetched = mailman.FetchMessages(
        entries, wantedIndex,
        [&](std::size_t w) {
          ++j;
          (void)w;
          SetStatusLine("Getting message " + std::to_string(j) + " of " + std::to_string(n) + " for " + name + "...");
        },
        [&](std::size_t w, MailMessage* m, const std::string& error) {
          const std::size_t i = wantedIndex[w];
          const auto& e = entries[i];
          ClearPercent();
          if (!m) {
            fault("Message " + std::to_string(e.Number) + " (" + e.Uidl + ") stays on the server: " + error);
            return;
          }
          if (!mailman.FetchNote().empty()) note(mailman.FetchNote());
          if (writeFailed || !bundle.Add(*m)) {
            writeFailed = true;
            return;
          }
          stored[i] = true;
          if (e.MessageId.empty())
            uidlsWithoutId.emplace(e.Uidl, PrintText(e.HeaderPrint));
          else
            known.Add(e.MessageId);
        });
    if (fetched != 1) return false;
    if (writeFailed) {
      mailman.SetLastErrorReport("The received messages could not be written to " + tf::Incoming(key) + ".");
      return false;
    }

    // Everything is on disk before the server is allowed to delete anything.
    if (bundle.ItemCount() > 0 && !bundle.Commit(true)) {
      mailman.SetLastErrorReport("The received messages could not be written to " + tf::Incoming(key) + ".");
      return false;
    }
    if (uidlsWithoutId != knownUidls && !WriteUidls(uidlsWithoutId, uidlPath)) {
      mailman.SetLastErrorReport("The list of received messages could not be written.");
      return false;
    }
    const std::string ids = keepCopies ? known.TextKeeping(250000, onServer) : known.Text(250000);
    if (!modTools::WriteFile(ids, gDataPath + tf::kMessageIds)) {
      mailman.SetLastErrorReport("The list of received messages could not be written.");
      return false;
    }
    SetStatusLine("");
    ClearPercent();

    std::vector<int32_t> deletions;
    UidlPrints deletedUidls;
    if (!keepCopies) {
      bool duplicates = false;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        bool del = stored[i] || fate[i] == Fate::Duplicate ||
                   (fate[i] == Fate::DuplicateOfThisRun && stored[firstOf[i]]);
        if (!del) continue;
        duplicates = duplicates || !stored[i];
        deletions.push_back(entries[i].Number);
        deletedUidls.emplace(entries[i].Uidl, PrintText(entries[i].HeaderPrint));
      }
      if (duplicates) SetStatusLine("Removing duplicate messages from server for " + name + "...");
      std::vector<bool> refused;
      if (mailman.DeleteMessages(deletions, refused) != 1) return false;
      for (std::size_t d = 0; d < deletions.size(); ++d)
        if (refused[d]) fault("The server refused to delete message " + std::to_string(deletions[d]) + ".");
      SetStatusLine("");
    }
    if (mailman.EndPopSession() != 1) return false;
    // The deletions are done: those messages need no remembering any more.
    if (!deletedUidls.empty()) {
      UidlPrints left = uidlsWithoutId;
      for (const auto& u : deletedUidls) left.erase(u);
      if (left != uidlsWithoutId) WriteUidls(left, uidlPath);
    }
    status = faults.empty() ? 1 : 0;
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
  // Files refused for their size during the run (a certificate store of 2 GB) are named.
  for (const std::string& refused : modTools::TakeRefusedReads()) note(refused);
  for (const MovedFolder& m : TakeMovedFolders())
    note(m.folder + " was not a file (a pipe, a device, a link or a folder stood there): " +
         (m.movedTo.empty() ? "it could not be moved aside." : "moved aside to " + m.movedTo + "."));
  std::string log = mailman.LastErrorReport();
  if (!notes.empty()) log = notes + (log.empty() ? "" : "\r\n" + log);
  if (!faults.empty()) log = faults + (log.empty() ? "" : "\r\n" + log);
  // The status and log files only inform the client's window; the next run writes them again.
  (void)modTools::WriteCountedText(log, gDataPath + tf::LogReceive(key));
  (void)modTools::WriteCountedText(status == 1 ? "OK" : "Error", gDataPath + tf::StatusReceive(key));
}

}  // namespace vt
