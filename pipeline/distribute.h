// Distribution of one received message: send results and the messages between
// installations go to their receivers; everything else is stored, filed, screened and
// either quarantined or kept (alerted, forwarded, answered, unzipped).
//
// The work over a message's whole text that needs no store can be done before, on the
// intake's reader thread (PrepareMail): filling the record from the message, the screening
// tests over the texts, saving the pictures its page shows, writing and flushing the
// message file. MailDistributeEmail, on the window's thread, then only decides and changes
// the stores (see pipeline/intake.cpp).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/store_file.h"

namespace vt {

class MailMessage;
class MainWindow;
class clsMail;

// The settings the preparation reads, taken on the window's thread when a bundle starts.
struct PrepareSettings {
  int16_t securityLevel = 0;
  std::vector<std::string> keywords;  // gSpamKeywordList
  std::string banned;                 // gBannedExtensions
  bool attachments = true;            // the attachments' types are tested (from level 2)
};
PrepareSettings PrepareSettingsNow();

// The screening tests over the message's texts and parts (none reads a store).
struct ScreenFacts {
  // The quarantine reason of a banned attachment (also inside a zip), "" for none
  // (SpamVirusReason); set from security level 2.
  std::optional<std::string> virus;
  bool tested = false;  // the rest is set (security level 3 and up)
  bool subjectCharset = false, subjectSize = false, base64 = false;
  bool extendedBody = false, extendedHtml = false, encodedHtml = false;
  bool bounce = false;      // the sender or the body says it is a bounce
  std::string bodyAddress;  // then: the first address in the body
  int32_t textKeywords = 0, htmlKeywords = 0;
  std::string textHits, htmlHits;  // ", keyword" for each found
};

// A message made ready off the window's thread. While it holds a written file that no
// record took (Keep() not called), dropping it deletes the file.
class PreparedMail {
 public:
  PreparedMail() = default;
  ~PreparedMail();
  PreparedMail(PreparedMail&& o) noexcept;
  PreparedMail& operator=(PreparedMail&& o) noexcept;
  PreparedMail(const PreparedMail&) = delete;
  PreparedMail& operator=(const PreparedMail&) = delete;

  // The record filled from the message (MailFile, MailDateReceived and the message's own
  // fields); null when the message was not prepared.
  std::shared_ptr<clsMail> mail;
  // mail->MailFile is on disk and flushed, holding the message as it is now.
  bool written = false;
  ScreenFacts facts;
  // The pictures of the page, saved (SaveInlinePictures): the message's page points at
  // them, and originalHtml is its page as it came (for a quarantined copy). They go with
  // the prepared mail unless a kept record takes them.
  clsFiles pictures;
  std::optional<std::string> originalHtml;
  // The written file and the pictures now belong to a record (or were renamed): they stay.
  void Keep() {
    written = false;
    pictures = clsFiles{};
    originalHtml.reset();
  }
  // The written file and the pictures go now.
  void Drop();
};

// Any thread; reads no store and no setting but those given. The message's subject is cut
// as the distribution cuts it, and its page is pointed at the pictures saved for it.
// fileKey: a key for the message file drawn on the window's thread ("": no file is
// written). A message that may be a system message (by its subject) is left as it is. The
// files are left to the calling thread's SyncBatch when it has one.
void PrepareMail(MailMessage& message, const PrepareSettings& settings, const std::string& fileKey, PreparedMail& out);

// sendResults: the message came from the transfer program's send-result file. Returns the
// name of the file stored for the message (Mail<key>.xml kept, Spam<key>.xml quarantined),
// "" when it leaves none, nothing when its file could not be written (the caller keeps the
// message to try again). prepared: what PrepareMail made of the message, if anything.
// window: the main window whose tree files the mail and whose receivers take the messages
// between installations. held: when given, the record of a kept mail is not added but put
// there, for AddReceivedMail once its files are on disk.
std::optional<std::string> MailDistributeEmail(MainWindow& window, MailMessage& message, const std::string& accountKey,
                                               bool sendResults = false, PreparedMail* prepared = nullptr,
                                               std::vector<std::shared_ptr<clsMail>>* held = nullptr);
// Adds the record of a received mail that MailDistributeEmail kept and counts it as new
// mail of its mailbox; false when it could not be added. A folder it was filed into that
// is gone meanwhile leaves it in its mailbox.
bool AddReceivedMail(const std::shared_ptr<clsMail>& mail);

// Time spent in each stage of the distribution (seconds), for the benchmark.
struct DistributeProfile {
  bool enabled = false;
  double load = 0, recognise = 0, store = 0, filing = 0, screening = 0, keep = 0, quarantine = 0;
};
extern DistributeProfile gDistributeProfile;

}  // namespace vt
