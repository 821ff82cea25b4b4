/*
 * Builds new letters from a received mail, a stored letter, a contact or a group. For a
 * message-list row, control runs from FindRowSource, which reads the records, through
 * LoadRowSource, which reads the file and copies attachments, to FinishRowResponse, which hands
 * both results to BuildResponse. The letter window enters through BuildLetterForward and shares
 * the last two stages. Attachment copies are files on disk with one owner at a time: the load
 * until a letter is built, then that letter. Each path that ends without a letter therefore has to
 * delete them.
 */
#include "core/responses.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/atomic_write.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/keys.h"
#include "base/oledate.h"
#include "base/text.h"
#include "core/attachments.h"
#include "core/headers.h"
#include "core/mail_page.h"
#include "core/reply_text.h"
#include "core/stationery.h"
#include "platform/mail/mailman.h"
#include "records/globals.h"

namespace vt {

namespace {

namespace fs = std::filesystem;

// Gives null both for an empty key and for a key that names no mailbox, so callers need a single
// test.
std::shared_ptr<clsAccount> MailboxOf(const std::string& key) {
  if (key.empty()) return nullptr;
  const int32_t i = gAccounts.FindIndex(key);
  return i == -1 ? nullptr : gAccounts.Item(i);
}

// The mailbox's address is compared without regard to case and counts as contained
// anywhere inside an address; an empty one is contained in every address.
bool HoldsOwn(const std::string& address, const std::string& ownLower) {
  // Only the address is lowered here; the caller must pass its own address already in lower case.
  return ToLowerAscii(address).find(ownLower) != std::string::npos;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    // The separator depends on what has been gathered so far, so empty leading parts leave no
    // stray "; ": "", "a", "b" gives "a; b".
    if (!out.empty()) out += "; ";
    out += p;
  }
  return out;
}

// Starts a record with its own file name, mailbox and folder. Nothing here enters it in gLetters
// or writes the file.
std::shared_ptr<clsLetter> NewLetter(const std::string& account, const std::string& folder) {
  auto letter = std::make_shared<clsLetter>();
  letter->LetterFile = "Letter" + modApplication::NewKey() + ".xml";
  letter->LetterAccount = account;
  letter->LetterFolder = folder;
  return letter;
}

// Fills just one of the two bodies: HTML when the message has any, plain text otherwise. The
// ownFiles list matters only to the HTML form.
void SetReplyBody(clsLetter& l, const MailMessage& m, const std::string& account,
                  const std::vector<std::string>& ownFiles) {
  if (!m.HtmlBodyText().empty()) {
    l.LetterBodyHTML = modApplication::MakeReplyHTML(m, account, ownFiles);
  } else {
    l.LetterBodyText = modApplication::MakeReplyText(m);
  }
}

void SetForwardBody(clsLetter& l, const MailMessage& m, const std::string& account,
                    const std::vector<std::string>& ownFiles) {
  if (!m.HtmlBodyText().empty()) {
    // The empty string is the typed text, so the typing paragraph starts with nothing written in
    // it.
    l.LetterBodyHTML = modApplication::MakeForwardHTML(m, account, "", ownFiles);
  } else {
    l.LetterBodyText = modApplication::MakeForwardText(m);
  }
}

int16_t ReceiptOf(const std::string& account) {
  auto a = MailboxOf(account);
  // Without a mailbox no receipt is requested.
  return a ? a->AccountRequestReceipts : 0;
}

}  // namespace

std::string ReplyAllTo(const MailMessage& message, const std::string& ownEmail) {
  const std::string own = ToLowerAscii(ownEmail);
  std::vector<std::string> parts;
  // The sender stays even when it is the mailbox's own address. A stored letter's file has
  // no sender: the list then starts with the first kept recipient.
  const std::string from = message.FromEmailAddress();
  if (!from.empty()) parts.push_back(from);
  for (const std::string& a : message.ToAddresses()) {
    // With an empty own address this test drops every To address, and only the sender remains.
    if (!HoldsOwn(a, own)) parts.push_back(a);
  }
  return Join(parts);
}

// Filters like ReplyAllTo but adds no sender. Each list is built alone, so an address found in
// both To and CC stays in both.
std::string ReplyAllCc(const MailMessage& message, const std::string& ownEmail) {
  const std::string own = ToLowerAscii(ownEmail);
  std::vector<std::string> parts;
  for (const std::string& a : message.CcAddresses()) {
    if (!HoldsOwn(a, own)) parts.push_back(a);
  }
  return Join(parts);
}

void GiveMailboxAsSender(MailMessage& message, const std::string& accountKey) {
  auto a = MailboxOf(accountKey);
  if (!a) return;
  // Address, display name and the complete From line are set together, so that the three do not
  // name different senders.
  message.SetFromEmailAddress(a->AccountEmail);
  message.SetFromDisplayName(a->AccountFrom);
  message.SetFromLine(a->AccountFrom + " <" + a->AccountEmail + ">");
}

void GiveLetterDate(MailMessage& message, const clsLetter& letter) {
  // A LetterResult of 1 counts as sent. LetterDateSent is preferred, LetterDate stands in when
  // that is 0, and 0 as the outcome means there is no date to give.
  const OleDate sent = letter.LetterResult == 1
                           ? (letter.LetterDateSent != 0 ? letter.LetterDateSent.get() : letter.LetterDate.get())
                           : OleDate{0};
  if (sent != 0)
    message.SetMessageDate(sent);
  else
    message.SetHeaderField("Date", "");
}

// Works in stages: check the total size, write every copy, ask the gate for the commit, then place
// the files. On failure made is empty. An empty error means a stop or a refused commit, not a
// fault to report. The list is cleared on entry, so files it named before must already have
// another owner.
bool CopyAttachmentFiles(const MailMessage& message, std::vector<std::pair<std::string, std::string>>& made,
                         std::string& error, modTools::StopGate* gate) {
  std::error_code ec;
  // The error_code form does not throw, and a folder that already exists is no error.
  fs::create_directories(gDataPath + "Attachments", ec);
  made.clear();
  // Only the placing loop fills made, so a failure before it finds nothing to delete here. Copies
  // not yet placed are still held by their writers in written.
  auto fail = [&](const std::string& why) {
    for (const auto& m : made) modTools::DeleteFileLiteral(m.first);
    made.clear();
    error = why;
    return false;
  };
  // The attachments carried over keep to what a letter can carry, as those the user adds do.
  std::uint64_t total = 0;
  // The sum is taken before any file is written, so a refusal leaves nothing on disk. A total
  // exactly at the limit passes.
  for (const auto& part : message.Attachments()) total += part.Bytes().size();
  if (total > modApplication::kMaxLetterAttachmentBytes) {
    // The shift by 20 gives whole megabytes, rounded down: 26738688 bytes, which is 25.5 MB, is
    // shown as 25.
    error = "The attachments take " + modTools::FormatThousands(static_cast<int64_t>(total >> 20)) +
            " MB; a letter can carry at most " + std::to_string(modApplication::kMaxLetterAttachmentBytes >> 20) +
            " MB, so that it stays within the largest message of " +
            std::to_string(MailMessage::MaxMessageBytes >> 20) + " MB";
    return false;
  }
  // Without a gate this is always false, and the copying runs to its end.
  auto stopped = [gate] { return gate && gate->stop.load(); };
  // Every copy is written and flushed beside its place first (the slow part, which a stop
  // ends); only then, once the gate granted the commit, are they all put in place, each
  // under a name free at that moment, never replacing a file.
  std::vector<std::pair<std::unique_ptr<modTools::AtomicFileWriter>, std::string>> written;
  const auto& parts = message.Attachments();
  // The index is needed because the name is looked up by the attachment's position, which must
  // match the part whose bytes are written.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (stopped()) return fail("");
    // A bare file name, used literally (never as a pattern).
    const std::string name = modTools::SafeFileName(message.AttachmentNameAt(static_cast<int32_t>(i)));
    auto out = std::make_unique<modTools::AtomicFileWriter>(gDataPath + "Attachments/" + name);
    // A megabyte at a time, so that a stop ends a large one too.
    const std::string_view bytes = parts[i].Bytes();
    // substr shortens the last piece by itself: 2.5 MB is written as 1, 1 and 0.5 MB. An empty
    // attachment skips the loop but still reaches Finish.
    for (std::size_t at = 0; at < bytes.size(); at += 1u << 20) {
      if (stopped()) return fail("");
      if (!out->Write(bytes.substr(at, 1u << 20))) return fail("The attachment " + name + " could not be saved");
    }
    if (!out->Finish()) return fail("The attachment " + name + " could not be saved");
    written.emplace_back(std::move(out), name);
  }
  // This is the last point where a stop counts; the placing loop below no longer looks at the
  // gate. Without a gate no commit is asked for.
  if (stopped() || (gate && !gate->Commit())) return fail("");
  for (auto& [out, name] : written) {
    // Failing here also deletes the copies placed in earlier rounds, so the message's attachments
    // arrive all together or not at all.
    const std::string placed = modApplication::PlaceInStore(*out, name);
    if (placed.empty()) return fail("No free name for the attachment " + name);
    made.emplace_back(placed, name);  // the name it came under, whatever its copy is called
  }
  return true;
}

namespace {

// Passes the files on to the letter: from here its attachment records name them, and deleting the
// files would leave those records pointing at nothing.
void AddCopies(clsLetter& letter, const std::vector<std::pair<std::string, std::string>>& made) {
  for (const auto& [path, name] : made) {
    auto f = std::make_shared<clsFile>();
    f->filePath = path;
    f->filename = name;
    letter.LetterAttachments.Add(f);
  }
}

}  // namespace

// The form for callers that wait: it has no gate, so it cannot be stopped. The letter is touched
// only after every copy has succeeded.
bool CopyAttachments(const MailMessage& message, clsLetter& letter, std::string& error) {
  std::vector<std::pair<std::string, std::string>> made;
  if (!CopyAttachmentFiles(message, made, error)) return false;
  AddCopies(letter, made);
  return true;
}

// The functions that build letters never call this, so a failed build leaves the mail unmarked. A
// later response overwrites the earlier mark, so a reply after a forward changes 2 to 1.
void MarkResponse(clsMail& mail, Response kind) {
  if (kind == Response::ResendTo) return;
  mail.MailResponseType = kind == Response::Forward ? 2 : 1;
  mail.MailResponseDate = Now();
}

// Checks its preconditions before making a record, fills the fields by kind, and leaves
// attachments to the end because that step can fail. A null letter with errorNumber 0 means there
// was nothing to do. The message may be changed on the way, although source itself is const.
BuiltResponse BuildResponse(Response kind, ResponseOrigin origin, const ResponseSource& source,
                            const std::string& address) {
  BuiltResponse out;
  if (!source.message) return out;
  MailMessage& m = *source.message;
  const std::string& account = source.accountKey;
  auto mailbox = MailboxOf(account);
  // The Reply All branch uses the mailbox without testing it again, and the Resend To branch does
  // the same with the letter, so both tests must stay ahead of the switch.
  if (kind == Response::ReplyAll && !mailbox) return out;
  if (kind == Response::ResendTo && !source.letter) return out;

  std::shared_ptr<clsLetter> l = NewLetter(account, source.folderKey);
  const bool main = origin == ResponseOrigin::MainWindow;
  switch (kind) {
    case Response::Reply:
    case Response::ReplyAll:
      if (kind == Response::Reply) {
        // Replying to a stored letter addresses its recipients again, since its message names no
        // sender to answer.
        l->LetterTo = source.letter ? source.letter->LetterTo.str() : modMail::GetReplyAddress(m);
        if (main) {
          // LetterTo has to be set first, because the signing default is looked up by that
          // address.
          l->LetterSigned = ContactSetSigned(account, l->LetterTo);
          l->LetterReceipt = ReceiptOf(account);
        }
      } else {
        l->LetterTo = ReplyAllTo(m, mailbox->AccountEmail);
        l->LetterCC = ReplyAllCc(m, mailbox->AccountEmail);
      }
      l->LetterSubject = modApplication::MakeReplySubject(m.SubjectText());
      SetReplyBody(*l, m, account, source.ownFiles);
      // Ties the answer to the original through its Message-ID, which lets mail programs show both
      // in one thread.
      l->LetterInReplyTo = m.HeaderValue("Message-ID");
      break;
    case Response::Forward:
      // A stored letter is forwarded as sent by its mailbox (its file names no sender).
      if (source.letter) {
        // Sender and date must be in the message before the body is made, because the forward's
        // header block is built from this same message.
        GiveMailboxAsSender(m, account);
        GiveLetterDate(m, *source.letter);
      }
      // Applies only to the main window. The copy gets neither the "Fw: " prefix nor a header
      // block, and the plain body is used only when there is no HTML.
      if (main && source.letter && source.letter->LetterStatus == kLetterDraft) {
        // A draft or template is copied as it is.
        l->LetterSubject = m.SubjectText();
        if (!m.HtmlBodyText().empty()) {
          l->LetterBodyHTML = m.HtmlBodyText();
        } else {
          l->LetterBodyText = m.BodyText();
        }
      } else {
        l->LetterSubject = modApplication::MakeForwardSubject(m.SubjectText());
        SetForwardBody(*l, m, account, source.ownFiles);
      }
      // The address serves only to find the signing default here; LetterTo is not filled from it.
      if (main) l->LetterSigned = ContactSetSigned(account, address);
      if (main || origin == ResponseOrigin::LetterWindow) l->LetterReceipt = ReceiptOf(account);
      break;
    case Response::ResendTo:
      // Subject and bodies come from the stored record, without a prefix or quoting. The message
      // is used only for its attachments.
      l->LetterSubject = source.letter->LetterSubject;
      l->LetterBodyText = source.letter->LetterBodyText;
      l->LetterBodyHTML = source.letter->LetterBodyHTML;
      l->LetterTo = address;
      break;
  }
  // Applies to every kind, so an encrypted source does not make its response encrypted.
  l->LetterEncrypted = 0;
  if (kind == Response::Forward || kind == Response::ResendTo) {
    std::string why;
    // Copies made beforehand are taken over without touching the disk. This function does not
    // delete them if it builds nothing; that stays with the caller who supplied them.
    if (source.copied) {
      AddCopies(*l, *source.copied);
    } else if (!CopyAttachments(m, *l, why)) {
      out.errorNumber = kResponseFileAccess;
      out.error = why;
      // The half-filled record is dropped by returning before out.letter is set, and
      // CopyAttachments has already removed its own files.
      return out;
    }
  }
  out.letter = std::move(l);
  return out;
}

// The outcome starts as Nothing, and each early return leaves it so until the file check. Resend
// To on a "Mail" row finds no record, because neither branch looks one up.
RowSource FindRowSource(Response kind, const std::string& tag, const std::string& key) {
  RowSource row;
  std::shared_ptr<clsLetter> letter;
  if (tag == "Mail" && kind != Response::ResendTo) {
    row.mail = gMails.mItems.Item(key);
  } else if (tag == "Letter") {
    letter = gLetters.mItems.Item(key);
  }
  if (!row.mail && !letter) return row;
  ResponseSource& source = row.source;
  source.accountKey = row.mail ? row.mail->MailAccount.str() : letter->LetterAccount.str();
  source.folderKey = row.mail ? row.mail->MailFolder.str() : letter->LetterFolder.str();
  source.letter = letter.get();  // the record stays in gLetters while the window waits
  if (row.mail) source.ownFiles = modApplication::MailPictureFiles(*row.mail);
  if (source.accountKey.empty()) return row;
  // BuildResponse tests this too, but testing here saves reading the file for nothing. The later
  // test still matters, as the mailbox may disappear between the steps.
  if (kind == Response::ReplyAll && gAccounts.FindIndex(source.accountKey) == -1) return row;
  row.file = gDataPath + (row.mail ? row.mail->MailFile.str() : letter->LetterFile.str());
  // A record with an empty file name yields the data folder itself, which is not a regular file
  // and so counts as missing.
  if (!fs::is_regular_file(row.file)) {
    row.outcome = RowResponse::MissingFile;
    return row;
  }
  row.outcome = RowResponse::Built;
  return row;
}

void DropCopies(LoadedRowSource& loaded) {
  for (const auto& c : loaded.copies) modTools::DeleteFileLiteral(c.first);
  // Emptying the list makes a second call harmless.
  loaded.copies.clear();
}

LoadedRowSource LoadRowSource(Response kind, const std::string& file, modTools::StopGate* gate) {
  LoadedRowSource out;
  MailMan2 mailman;
  std::optional<MailBundle> bundle = mailman.LoadBundleFile(file);
  // A file that loads but holds no message is treated like one that cannot be read.
  if (!bundle || bundle->ItemCount() < 1) {
    out.errorNumber = kResponseFileNotFound;
    out.error = mailman.LastErrorReport().empty() ? "The message file could not be read" : mailman.LastErrorReport();
    return out;
  }
  out.message = std::make_shared<MailMessage>(bundle->MessageAt(0));
  // The message is held on its own by now, so the bundle can be released before the slow copying
  // starts.
  bundle.reset();
  if (kind == Response::Forward || kind == Response::ResendTo) {
    if (!CopyAttachmentFiles(*out.message, out.copies, out.error, gate)) {
      // The message stays set after a failed copy, so callers must test copiesFailed as well as
      // the pointer.
      out.copiesFailed = true;
      out.errorNumber = kResponseFileAccess;
    }
  }
  return out;
}

// Runs BuildResponse on the loaded message and settles who owns the copies: they are deleted on
// every path without a letter.
RowResponse FinishRowResponse(Response kind, RowSource& row, LoadedRowSource& loaded, const std::string& address) {
  RowResponse out;
  auto dropCopies = [&loaded] {
    for (const auto& c : loaded.copies) modTools::DeleteFileLiteral(c.first);
    loaded.copies.clear();
  };
  if (!loaded.message || loaded.copiesFailed) {
    dropCopies();
    out.outcome = RowResponse::Failed;
    out.errorNumber = loaded.errorNumber;
    out.error = loaded.error;
    return out;
  }
  row.source.message = loaded.message.get();
  if (kind == Response::Forward || kind == Response::ResendTo) row.source.copied = &loaded.copies;
  BuiltResponse built = BuildResponse(kind, ResponseOrigin::MainWindow, row.source, address);
  // These pointers lead into loaded, which belongs to the caller and may end before row does, so
  // they are set only for the one call.
  row.source.message = nullptr;
  row.source.copied = nullptr;
  if (!built.letter) {
    dropCopies();
    // A null letter without an error number is no failure: the mailbox of a Reply All may be gone
    // since the row was found.
    out.outcome = built.errorNumber ? RowResponse::Failed : RowResponse::Nothing;
    out.errorNumber = built.errorNumber;
    out.error = built.error;
    return out;
  }
  out.outcome = RowResponse::Built;
  // From here the letter owns the attachment files, yet loaded.copies still lists them. Calling
  // DropCopies after a success would delete the new letter's attachments.
  out.letter = std::move(built.letter);
  // Empties row.mail. For a "Letter" row it was null already, so there is no mail to mark.
  out.mail = std::move(row.mail);
  return out;
}

// Runs the three steps in a row on the calling thread, without a gate, so the load cannot be
// stopped.
RowResponse BuildRowResponse(Response kind, const std::string& tag, const std::string& key,
                             const std::string& address) {
  RowSource row = FindRowSource(kind, tag, key);
  if (row.outcome != RowResponse::Built) {
    RowResponse out;
    out.outcome = row.outcome;
    return out;
  }
  LoadedRowSource loaded = LoadRowSource(kind, row.file);
  return FinishRowResponse(kind, row, loaded, address);
}

BuiltResponse BuildLetterForward(const clsLetter& source, LoadedRowSource* loaded) {
  BuiltResponse out;
  LoadedRowSource here;
  if (!loaded) {
    // The local load lives until the function returns, so the rest can use loaded without caring
    // where it came from.
    here = LoadRowSource(Response::Forward, gDataPath + source.LetterFile);
    loaded = &here;
  }
  auto dropCopies = [loaded] {
    for (const auto& c : loaded->copies) modTools::DeleteFileLiteral(c.first);
    loaded->copies.clear();
  };
  // No copies need deleting here, since LoadRowSource returns before copying when it has no
  // message.
  if (!loaded->message) {
    out.errorNumber = kResponseFileNotFound;
    out.error = loaded->error.empty() ? "The letter's file could not be read" : loaded->error;
    return out;
  }
  if (loaded->copiesFailed) {
    dropCopies();
    out.errorNumber = loaded->errorNumber;
    out.error = loaded->error;
    return out;
  }
  ResponseSource s;
  s.accountKey = source.LetterAccount;
  s.folderKey = source.LetterFolder;
  s.message = loaded->message.get();
  // Passing the letter makes BuildResponse name the mailbox as sender and use the letter's own
  // date. Because the origin is LetterWindow, even a draft is forwarded with prefix and header
  // block.
  s.letter = &source;
  s.copied = &loaded->copies;
  out = BuildResponse(Response::Forward, ResponseOrigin::LetterWindow, s);
  if (!out.letter) dropCopies();
  return out;
}

std::shared_ptr<clsLetter> BuildContactLetter(const std::string& tag, const std::string& key) {
  if (tag == "Contact") {
    auto c = gContacts.Item(key);
    // A contact without a mailbox key is treated like one that does not exist, as is a group
    // below.
    if (!c || c->ContactAccountKey.empty()) return nullptr;
    auto l = NewLetter(c->ContactAccountKey, c->ContactFolder);
    l->LetterTo = c->ContactEmail();
    l->LetterEncrypted = c->ContactEncryption == 1 ? 1 : 0;
    l->LetterSigned = ContactSetSigned(c->ContactAccountKey, c->ContactEmail());
    // A ContactHTML of 1 leaves the HTML body empty; any other value starts it with what
    // SetHTMLBody returns for the mailbox.
    if (c->ContactHTML != 1) l->LetterBodyHTML = SetHTMLBody(c->ContactAccountKey);
    l->LetterReceipt = ReceiptOf(c->ContactAccountKey);
    return l;
  }
  if (tag == "Group") {
    auto g = gGroups.Item(key);
    if (!g || g->GroupAccountKey.empty()) return nullptr;
    auto l = NewLetter(g->GroupAccountKey, g->GroupFolder);
    // One letter goes to all the addresses the group returns. Signing and encryption are left as
    // NewLetter gave them, since no single contact decides them.
    l->LetterTo = g->GetAddresses();
    l->LetterBodyHTML = SetHTMLBody(g->GroupAccountKey);
    l->LetterReceipt = ReceiptOf(g->GroupAccountKey);
    return l;
  }
  return nullptr;
}

}  // namespace vt
