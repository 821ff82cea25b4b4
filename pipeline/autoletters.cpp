/*
 * Decides whether an incoming message may be answered by machine, and makes the letters that do
 * so: a contact's standing response, a reply with given text, a forward, and a receipt. The Outbox
 * functions return silently when a condition fails; otherwise they fill a letter from
 * NewAutoLetter and pass it to Queue, which saves it, marks its file and then adds it to gLetters.
 * The mark is the same Auto-Submitted field that IsAutomaticMessage looks for in incoming mail,
 * which keeps two automatic answerers from writing to each other without end.
 */
#include "pipeline/autoletters.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "base/atomic_write.h"
#include "base/dates.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/keys.h"
#include "base/text.h"
#include "core/attachments.h"
#include "core/headers.h"
#include "core/html_safety.h"
#include "core/html_text.h"
#include "core/reply_text.h"
#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"
#include "records/globals.h"

namespace vt {

namespace {

// The first word of a field's value (up to a blank or ";"), its comments left out.
std::string FirstWord(const std::string& value) {
  // Parameters are cut off as well: "auto-replied; x=1" gives "auto-replied". Without a separator
  // the whole value is taken.
  const std::string v = WithoutComments(value);
  return v.substr(0, v.find_first_of(" \t\r\n;"));
}

// The local part of a robot's or a list's own address; a quoted local part is read without
// its quotes.
bool MachineAddress(const std::string& address) {
  // The last "@" is the one before the domain; a quoted local part may contain others.
  const std::size_t at = address.rfind('@');
  const std::string written = TrimWhite(at == std::string::npos ? address : address.substr(0, at));
  std::string local;
  for (std::size_t i = 0; i < written.size(); ++i) {
    // A backslash makes the next character literal, so the pair is taken together and an escaped
    // quote is kept. The written form "post\master", quotes included, is compared as postmaster.
    if (written[i] == '\\' && i + 1 < written.size())
      local += written[++i];
    else if (written[i] != '"')
      local += written[i];
  }
  local = ToLowerAscii(local);
  // Without a local part nothing can be said here; MachineField deals with the empty Return-Path
  // beforehand.
  if (local.empty()) return false;
  for (const char* name : {"mailer-daemon", "postmaster", "listserv", "majordomo"})
    if (local == name) return true;
  constexpr std::string_view kRequest = "-request";
  // The prefix is tested at position 0 only, so "owner-news" matches and "news-owner-x" does not.
  // The suffix needs something before it: "news-request" matches, a bare "-request" does not.
  return local.rfind("owner-", 0) == 0 ||
         (local.size() > kRequest.size() &&
          local.compare(local.size() - kRequest.size(), kRequest.size(), kRequest) == 0);
}

// The address of a Return-Path or Sender field is a robot's or a list's. An empty
// Return-Path or "<>" is a bounce's.
bool MachineField(const std::string& value, bool returnPath) {
  const std::string v = WithoutComments(value);
  std::string bare;
  // Blanks are dropped so that "< >" is recognised like "<>". The test is for Return-Path alone,
  // since an empty Sender field does not stand for a bounce.
  for (char c : v)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') bare += c;
  if (returnPath && (bare.empty() || bare == "<>")) return true;
  return MachineAddress(modMail::GetAddress(v));
}

// X-Auto-Response-Suppress asks for no away response or automatic reply: All, OOF or
// AutoReply among its words (separated by commas).
bool SuppressesAnswers(const std::string& value) {
  const std::string v = WithoutComments(value);
  std::size_t i = 0;
  while (i < v.size()) {
    // When no separator is left, min turns npos into the end of the text, and i then passes the
    // end and stops the loop. "DR, OOF" gives the words "DR", an empty one between comma and
    // blank, and "OOF", which matches. Words are compared whole, so "DR" alone suppresses nothing
    // here.
    const std::size_t end = std::min(v.find_first_of(", \t\r\n", i), v.size());
    const std::string_view word = std::string_view(v).substr(i, end - i);
    for (const char* w : {"all", "oof", "autoreply"})
      if (EqualsNoCase(word, w)) return true;
    i = end + 1;
  }
  return false;
}

// A multipart/report: the message's own Content-Type field where it is kept, else the
// machine-readable part that every report carries (the root's type is not kept with the
// message's fields once it is parsed into its parts).
bool IsReport(const MailMessage& message) {
  if (StartsWithNoCase(TrimWhite(message.HeaderValue("content-type")), "multipart/report")) return true;
  for (int32_t i = 0; i < message.AttachmentCount(); ++i) {
    // The type is cut at its parameters, so a part with a charset or a name behind the type still
    // matches.
    const std::string type = FirstWord(message.AttachmentContentTypeAt(i));
    for (const char* report :
         {"message/delivery-status", "message/global-delivery-status", "message/disposition-notification",
          "message/global-disposition-notification", "message/feedback-report"})
      if (EqualsNoCase(type, report)) return true;
  }
  return false;
}

}  // namespace

bool IsAutomaticMessage(const MailMessage& message) {
  for (const MailMessage::Header& h : message.Headers()) {
    if (!EqualsNoCase(h.name, "auto-submitted")) continue;
    const std::string v = FirstWord(h.value);
    // By the standard for this field, a value other than "no" means that no person sent the
    // message. An empty value proves nothing, and a "no" does not end the search, as a later field
    // may say otherwise.
    if (!v.empty() && !EqualsNoCase(v, "no")) return true;
  }
  return false;
}

bool AnswersNoPerson(const MailMessage& message) {
  // The tests are alternatives: one sign is enough, and a message passes only when none is found.
  if (IsAutomaticMessage(message)) return true;
  // Every field counts, not only the first of its name.
  for (const MailMessage::Header& h : message.Headers()) {
    // The prefix covers the whole family of list fields, such as List-Id and List-Unsubscribe.
    if (StartsWithNoCase(h.name, "list-") || EqualsNoCase(h.name, "mailing-list")) return true;
    if (EqualsNoCase(h.name, "return-path") && MachineField(h.value, true)) return true;
    if (EqualsNoCase(h.name, "sender") && MachineField(h.value, false)) return true;
    if (EqualsNoCase(h.name, "x-auto-response-suppress") && SuppressesAnswers(h.value)) return true;
    if (EqualsNoCase(h.name, "precedence")) {
      const std::string precedence = FirstWord(h.value);
      for (const char* p : {"bulk", "list", "junk"})
        if (EqualsNoCase(precedence, p)) return true;
    }
  }
  if (IsReport(message)) return true;
  // Both addresses are tested, because ReplyTarget may send the answer to either.
  return MachineAddress(message.FromEmailAddress()) || MachineAddress(message.ReplyToAddress());
}

namespace {

// The letter has the queued status from the start but is in no collection until Queue adds it, so
// a caller can still drop it by returning. The time string is made from LetterDate and not from a
// second Now(), so the two agree.
std::shared_ptr<clsLetter> NewAutoLetter(const std::string& accountKey) {
  auto l = std::make_shared<clsLetter>();
  l->LetterFile = "Letter" + modApplication::NewKey() + ".xml";
  l->LetterStatus = kLetterQueued;
  l->LetterDate = Now();
  l->LetterTimeString = modApplication::GetDateStamp(l->LetterDate);
  l->LetterAccount = accountKey;
  return l;
}

// Writes the letter's file, marks it as an automatic answer and queues the letter.
void Queue(const std::shared_ptr<clsLetter>& letter) {
  // The order matters: the mark is put in by reading the saved file back and writing it again, so
  // the file must exist first, and the letter enters gLetters last, when its file is complete.
  if (!letter->SaveFileXML()) return;
  std::string path = gDataPath + letter->LetterFile;
  MailMessage m;
  // Never queued without its mark: an unmarked automatic answer could be answered in turn.
  bool marked = m.ReadXmlFile(path) == 1;
  if (marked) {
    m.SetHeaderField("Auto-Submitted", "auto-replied");
    marked = m.WriteXmlFile(path) == 1;
  }
  if (!marked) {
    // No letter will refer to this file, so it must not stay behind in the data folder.
    modTools::DeleteFileLiteral(path);
    return;
  }
  gLetters.Add(letter);
}

std::string ReplyTarget(const MailMessage& message) {
  std::string r = message.ReplyToAddress();
  return r.empty() ? message.FromEmailAddress() : r;
}

std::string ReplaceAllText(std::string s, std::string_view from, std::string_view to, bool onePass) {
  std::size_t p = 0;
  // The search goes on behind the inserted text, so the loop ends even when the replacement
  // contains the searched text. The searched text must not be empty, as it would match at each
  // position without end.
  while ((p = s.find(from, p)) != std::string::npos) {
    s.replace(p, from.size(), to);
    p += to.size();
    if (!onePass) continue;
  }
  return s;
}

}  // namespace

void OutboxResponse(const MailMessage& message, const std::string& accountKey) {
  auto account = gAccounts.Item(accountKey);
  if (!account) return;
  if (AnswersNoPerson(message)) return;
  std::string from = message.FromEmailAddress();
  int32_t c = gContacts.FindEmailIndexForAccount(from, accountKey);
  // Senders who are not contacts of this mailbox get no response; -1 means not found. For a
  // contact, ContactResponse must also be 1.
  if (c == -1) return;
  // A message from the mailbox itself would otherwise be answered into the same mailbox.
  if (from == account->AccountEmail) return;
  auto contact = gContacts.Item(c);
  if (!contact || contact->ContactResponse != 1) return;
  auto l = NewAutoLetter(accountKey);
  l->LetterSubject = "RE: " + message.SubjectText();
  l->LetterTo = ReplyTarget(message);
  l->LetterBodyText = account->AccountResponseText;
  Queue(l);
}

void OutboxMessage(const MailMessage& message, const std::string& accountKey, const std::string& replyText,
                   const std::vector<std::string>& ownFiles) {
  auto account = gAccounts.Item(accountKey);
  if (!account) return;
  if (AnswersNoPerson(message)) return;
  // No contact is looked up here, unlike in OutboxResponse: senders who pass these checks get the
  // reply.
  if (message.FromEmailAddress() == account->AccountEmail) return;
  auto l = NewAutoLetter(accountKey);
  l->LetterSubject = "RE: " + message.SubjectText();
  l->LetterTo = ReplyTarget(message);
  // The form of the answer follows the message. The account's typing style goes with the HTML
  // form; the plain form has nowhere to put it.
  if (!message.HtmlBodyText().empty()) {
    modApplication::TypingStyle style;
    style.font = account->AccountHTMLFont;
    style.size = account->AccountHTMLSize;
    style.colour = account->AccountHTMLColor;
    style.bold = account->AccountHTMLBold;
    style.italic = account->AccountHTMLItalic;
    l->LetterBodyHTML = modApplication::MakeForwardHTML(message, &style, replyText, ownFiles);
  } else {
    l->LetterBodyText = replyText + "\r" + modApplication::MakeForwardText(message);
  }
  Queue(l);
}

void OutboxAutoForward(const MailMessage& message, const std::string& addresses, const std::string& accountKey,
                       int16_t noAttachments, int16_t asForward, const std::vector<std::string>& ownFiles) {
  auto account = gAccounts.Item(accountKey);
  if (!account) return;
  // The test is narrower than for replies: a forward goes to the given addresses and not to the
  // sender, so mail from lists is still passed on, while marked mail is stopped to avoid a circle
  // of forwards.
  if (IsAutomaticMessage(message)) return;
  if (addresses == account->AccountEmail) return;
  // The address list without the mailbox's own address and stray separators.
  std::string to = addresses;
  // An empty address could be found without end while erasing nothing, so the loop is skipped for
  // it.
  if (!account->AccountEmail.empty()) {
    std::size_t p;
    while ((p = FindNoCase(to, account->AccountEmail)) != std::string::npos) to.erase(p, account->AccountEmail.size());
  }
  // Taking out the own address leaves its separators behind: "A,own,B" has become "A,,B" and is
  // made "A,B" here. At the start, "own;B" leaves ";B", which the trimming below reduces to "B".
  to = ReplaceAllText(to, ",,", ",", true);
  to = ReplaceAllText(to, ";;", ";", true);
  to = TrimSpaces(to);
  if (!to.empty() && (to.front() == ';' || to.front() == ',')) to.erase(0, 1);
  to = TrimSpaces(to);
  if (!to.empty() && (to.back() == ';' || to.back() == ',')) to.pop_back();
  to = TrimSpaces(to);

  auto l = NewAutoLetter(accountKey);
  l->LetterTo = to;
  l->LetterSubject = asForward == 1 ? "FW: " + message.SubjectText() : message.SubjectText();
  if (!message.HtmlBodyText().empty()) {
    SanitizeOptions options;
    options.policy = LoadPolicy::OwnAttachmentsOnly;
    // Only a pointer is stored, so the caller's list has to outlive options; it does, as options
    // ends with this block.
    options.ownFiles = &ownFiles;
    l->LetterBodyHTML = SanitizeHtml(message.HtmlBodyText(), options);
  } else {
    l->LetterBodyText = message.BodyText();
  }
  if (noAttachments == 0) {
    // Nor one whose attachments are more than a letter can carry.
    std::uint64_t total = 0;
    for (const auto& part : message.Attachments()) total += part.Bytes().size();
    // Checked before the first copy is written, so there is nothing to clean up on this return.
    if (total > modApplication::kMaxLetterAttachmentBytes) return;
    for (int32_t i = 0; i < message.AttachmentCount(); ++i) {
      // Put in the store as every copy is: under a name free when it is whole, never over a file.
      const std::string name = modTools::SafeFileName(message.AttachmentNameAt(i));
      modTools::AtomicFileWriter out(gDataPath + "Attachments/" + name);
      // Finish runs only after a complete write, and PlaceInStore only after both succeeded. An
      // empty target therefore covers a failure at each of the three steps.
      const bool written = out.Write(message.Attachments()[static_cast<std::size_t>(i)].Bytes()) && out.Finish();
      const std::string target = written ? modApplication::PlaceInStore(out, name) : std::string();
      if (target.empty()) {
        // A forward that would lose an attachment is not sent; its copies go.
        l->DeleteAttachments();
        return;
      }
      auto f = std::make_shared<clsFile>();
      // The path is where the store put the copy, which may differ from the attachment's name when
      // that was taken. The name shown with the letter stays the message's own.
      f->filePath = target;
      f->filename = modTools::SafeFileName(message.AttachmentNameAt(i));
      l->LetterAttachments.Add(f);
    }
  }
  // Whoever receives the forward and answers it writes to the original sender and not to this
  // mailbox.
  l->LetterReplyTo = ReplyTarget(message);
  Queue(l);
}

void OutboxSendReceipt(clsMail& mail, int16_t deleted) {
  auto account = gAccounts.Item(mail.MailAccount);
  if (!account) return;
  int32_t c = gContacts.FindEmailIndexForAccount(mail.MailFromEmail, mail.MailAccount);
  if (c == -1) return;
  auto contact = gContacts.Item(c);
  // The sender has to be a contact of the mailbox in either case; after that, the contact's
  // setting or the account's is enough. An account that allows receipts still sends none to
  // strangers.
  if (!contact || (contact->ContactReceipts != 1 && account->AccountReceipts != 1)) return;
  MailBundle bundle;
  // The count is checked because Messages()[0] below needs at least one message.
  if (bundle.LoadXmlFile(gDataPath + mail.MailFile) != 1 || bundle.ItemCount() < 1) return;
  if (mail.MailReceiptName().empty()) return;
  const MailMessage& m = bundle.Messages()[0];
  const std::string kind = deleted == 1 ? "Deleted: " : "Read: ";
  // Taken once, so that the date and the time in the text belong to the same moment, even around
  // midnight.
  OleDate now = Now();
  std::string body = "Your message\r\n\r\n     To:      " + mail.MailTo();
  if (!mail.MailCC().empty()) body += "\r\n     CC:      " + mail.MailCC();
  body += "\r\n     Subject: " + mail.MailSubject;
  body += "\r\n     Sent:    " + modApplication::ShortDate(mail.MailDateSent) + " at " +
          modApplication::ClockTime(mail.MailDateSent);
  body += "\r\n\r\n";
  body += deleted == 1 ? "was deleted on " : "was read on ";
  body += modApplication::ShortDate(now) + " at " + modApplication::ClockTime(now) + " by " +
          (account->AccountFrom.empty() ? account->AccountEmail : account->AccountFrom) + ".";
  auto l = NewAutoLetter(mail.MailAccount);
  l->LetterSubject = kind + m.SubjectText();
  std::string to = mail.MailReceiptName();
  // Double quotes in the name become single ones, so LetterTo carries none: "Ann" in double quotes
  // goes out as 'Ann'.
  for (char& ch : to)
    if (ch == '"') ch = '\'';
  l->LetterTo = to;
  l->LetterBodyText = body;
  // The original's message ID lets a mail program show the receipt with the message it belongs to.
  l->LetterInReplyTo = mail.MailMessageID();
  Queue(l);
}

}  // namespace vt
