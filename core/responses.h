// New letters made from a received mail or a stored own letter: Reply, Reply All, Forward
// and Resend To. One builder serves the main window's commands, the letter window's Forward
// and the message window's responses; the windows only find their source, open the letter
// and report failures. Nothing here shows anything or opens a window.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/atomic_write.h"

namespace vt {

class clsLetter;
class clsMail;
class MailMessage;

enum class Response { Reply, ReplyAll, Forward, ResendTo };

// Where the command was given: the defaults of signing and the receipt request differ.
// MainWindow: Reply and Forward sign as the recipient's contact asks and ask for a receipt
// as the mailbox does; MessageWindow: neither; LetterWindow (Forward): the mailbox's receipt.
enum class ResponseOrigin { MainWindow, MessageWindow, LetterWindow };

// The failure numbers the windows show in their "Error (n) ..." boxes.
constexpr int32_t kResponseFileNotFound = 53;
constexpr int32_t kResponseFileAccess = 75;

// What a response is made from.
struct ResponseSource {
  std::string accountKey;  // MailAccount or LetterAccount
  std::string folderKey;   // MailFolder or LetterFolder
  // The source's message, loaded from its message file. A Forward of a letter changes its
  // sender (in memory) to the mailbox, so it is not const.
  MailMessage* message = nullptr;
  // A stored own letter (null for a received mail).
  const clsLetter* letter = nullptr;
  // The files this program wrote into Attachments/ for the source (a received mail's
  // pictures): the only local pictures its quoted page keeps.
  std::vector<std::string> ownFiles;
  // The copies of the message's attachments already made (path, the name it came under),
  // for Forward and Resend To: taken as they are instead of copied again. Null: copied here.
  const std::vector<std::pair<std::string, std::string>>* copied = nullptr;
};

struct BuiltResponse {
  std::shared_ptr<clsLetter> letter;  // null when nothing was built
  int32_t errorNumber = 0;            // 0: nothing failed (a null letter then means "do nothing")
  std::string error;
};

// Builds the new letter (not yet shown): a fresh record with its own LetterFile and
// Message-ID. Reply All needs the mailbox; without it nothing is built and nothing fails.
// Forward leaves LetterTo empty (the windows write an address into the To box); Resend To
// addresses the copy to address. Attachment copies are in the Attachments folder when it
// returns; on a failure every copy made so far is deleted again.
BuiltResponse BuildResponse(Response kind, ResponseOrigin origin, const ResponseSource& source,
                            const std::string& address = "");

// Reply All lists. To: the sender, then each To address that does not contain the mailbox's
// address (any case; an empty own address is contained in every address); CC: each CC
// address that does not contain it. Joined with "; ". Repeated addresses stay.
std::string ReplyAllTo(const MailMessage& message, const std::string& ownEmail);
std::string ReplyAllCc(const MailMessage& message, const std::string& ownEmail);

// Gives the message the mailbox as its sender, in memory only (a letter's message file
// carries none). Nothing when the key names no mailbox.
void GiveMailboxAsSender(MailMessage& message, const std::string& accountKey);
// Gives the message the stored letter's date, in memory only (a letter's message file
// carries none): when it was sent, or no date at all for a letter that never was.
void GiveLetterDate(MailMessage& message, const clsLetter& letter);

// Copies every attachment of the message into the Attachments folder under a free name
// (the bare file name, else "name(n).ext"), through the Temp folder, and appends each copy
// to the letter. False on a failure, with every copy made by this call deleted again.
[[nodiscard]] bool CopyAttachments(const MailMessage& message, clsLetter& letter, std::string& error);
// The same copies, each as its path and the name it came under; touches no record, so it may
// run on any thread. A stop of the gate set meanwhile ends it as a failure (error ""): the
// copies are written beside their places first and put in place only once the gate granted
// the commit, so once a stop was answered nothing is placed.
[[nodiscard]] bool CopyAttachmentFiles(const MailMessage& message,
                                       std::vector<std::pair<std::string, std::string>>& made, std::string& error,
                                       modTools::StopGate* gate = nullptr);

// The response mark on the original: 1 replied (Reply, Reply All), 2 forwarded, with the
// time now. Resend To marks nothing.
void MarkResponse(clsMail& mail, Response kind);

// The main window's source: a message-list row (Tag "Mail" or "Letter", its Key).
struct RowResponse {
  enum Outcome { Nothing, MissingFile, Failed, Built } outcome = Nothing;
  std::shared_ptr<clsLetter> letter;
  std::shared_ptr<clsMail> mail;  // the answered mail (a "Mail" row), to be marked once shown
  int32_t errorNumber = 0;
  std::string error;
};
// Finds the row's record and its message file and builds the response. Nothing: no record,
// no mailbox key, Reply All without its mailbox, Resend To of a row that is no letter.
// MissingFile: the message file is gone (the caller shows the Part's box).
RowResponse BuildRowResponse(Response kind, const std::string& tag, const std::string& key,
                             const std::string& address = "");

// BuildRowResponse in its three steps, so that the middle one (the message file read, and
// for Forward and Resend To its attachments copied: the heavy part) can run away from the
// window's thread. The first and the last read and change the records.
struct RowSource {
  RowResponse::Outcome outcome = RowResponse::Nothing;  // Built: go on with LoadRowSource
  ResponseSource source;                                // without its message
  std::shared_ptr<clsMail> mail;
  std::string file;  // the message file's path
};
RowSource FindRowSource(Response kind, const std::string& tag, const std::string& key);
struct LoadedRowSource {
  std::shared_ptr<MailMessage> message;  // null when the file could not be read
  std::vector<std::pair<std::string, std::string>> copies;
  bool copiesFailed = false;
  int32_t errorNumber = 0;
  std::string error;
};
// Touches no record: may run on any thread.
LoadedRowSource LoadRowSource(Response kind, const std::string& file, modTools::StopGate* gate = nullptr);
// Deletes the attachment copies of a load that is not used (it was stopped).
void DropCopies(LoadedRowSource& loaded);
// Deletes the copies again when nothing was built.
RowResponse FinishRowResponse(Response kind, RowSource& row, LoadedRowSource& loaded, const std::string& address);

// The letter window's Forward: the letter's message file (already written) as the source.
// With `loaded` (LoadRowSource of that file, run away from the window's thread) the file
// is not read again and its attachment copies are taken; they are deleted when nothing was
// built.
BuiltResponse BuildLetterForward(const clsLetter& source, LoadedRowSource* loaded = nullptr);

// The contacts and favorites panes' Send Email: the new letter to one selected contact or
// group row (Tag "Contact" or "Group", its Key). Null when the record is not found or has
// no mailbox: such a row opens nothing.
std::shared_ptr<clsLetter> BuildContactLetter(const std::string& tag, const std::string& key);

}  // namespace vt
