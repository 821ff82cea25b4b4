#include "pipeline/distribute.h"

#include <chrono>
#include <memory>
#include <optional>

#include "base/atomic_write.h"
#include "base/fields.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/keys.h"
#include "base/text.h"
#include "base/version.h"
#include "core/attachments.h"
#include "core/headers.h"
#include "core/html_text.h"
#include "core/mail_page.h"
#include "core/prefs.h"
#include "models/main_window.h"
#include "pipeline/autoletters.h"
#include "pipeline/filing.h"
#include "pipeline/intake.h"
#include "pipeline/receipts.h"
#include "pipeline/screening.h"
#include "platform/mail/mail_message.h"
#include "records/globals.h"
#include "records/record_text.h"

namespace vt {

DistributeProfile gDistributeProfile;

namespace {

using Clock = std::chrono::steady_clock;

// Adds the time since the mark to a stage and moves the mark.
struct StageTimer {
  Clock::time_point mark = Clock::now();
  void To(double& stage) {
    if (!gDistributeProfile.enabled) return;
    auto now = Clock::now();
    stage += std::chrono::duration<double>(now - mark).count();
    mark = now;
  }
};

bool IsContact(const std::string& address, const std::string& accountKey) {
  return gContacts.FindEmailIndexForAccount(address, accountKey) != -1;
}

std::string Marker(const char* rest) { return std::string("#") + kProductName + rest; }

// Rewrites the message file and fills the record again from it.
void Rewrite(MailMessage& message, clsMail& mail) {
  if (message.WriteXmlFile(gDataPath + mail.MailFile) == 1) mail.SetMailFields();
}

}  // namespace

PrepareSettings PrepareSettingsNow() {
  PrepareSettings s;
  s.securityLevel = gSecurityLevel;
  s.keywords = gSpamKeywordList;
  s.banned = gBannedExtensions;
  return s;
}

namespace {

// True when the subject may make the message one for a receiver other than the store.
bool MaySystemMessage(const std::string& subject) {
  for (const char* mark : {"#SENT STATUS", "#NET FOLDERS#", "#IP Request#"})
    if (ContainsNoCase(subject, mark)) return true;
  for (const char* rest : {" Chat#", " Alert#", " Message#", " Status Request#", " Status Response#"})
    if (ContainsNoCase(subject, Marker(rest))) return true;
  return modMail::IsReceipt(subject) == 1;
}

// Cuts a subject longer than 255 characters.
std::string CutSubjectOf(MailMessage& message) {
  std::string subject = message.SubjectText();
  if (CharCount(subject) > 255) {
    subject = LeftChars(subject, 252) + "...";
    message.SetSubjectText(subject);
  }
  return subject;
}

// The screening tests of the texts; outline: the message's XML text, or its outline.
ScreenFacts TestTexts(const MailMessage& message, const clsMail& mail, const PrepareSettings& settings,
                      const std::string& outline) {
  ScreenFacts f;
  if (settings.securityLevel >= 2 && settings.attachments) f.virus = SpamVirusReason(message, settings.banned);
  if (settings.securityLevel < 3) return f;
  f.tested = true;
  f.subjectCharset = modText::SpamSubjectCharsetCheckXml(outline) == 1;
  f.subjectSize = modText::SpamSubjectSizeCheckXml(outline) == 1;
  f.base64 = modText::SpamBase64CheckXml(outline) == 1;
  f.extendedBody = modText::SpamExtendedAsciiCheck(message.BodyText()) == 1;
  f.extendedHtml = modText::SpamExtendedAsciiCheck(message.HtmlBodyText()) == 1;
  f.encodedHtml = modText::SpamEncodedAsciiCheck(message.HtmlBodyText()) == 1;
  // The record holds the message's body and marked it when it was a bounce's.
  f.bounce = modMail::IsBounce(message.FromEmailAddress(), message.FromDisplayName(), "") == 1 ||
             mail.MailBodyHas(clsMail::kBodyBounce);
  if (f.bounce) f.bodyAddress = modText::GetEmailAddress(message.BodyText());
  f.textKeywords = modSpamTools::SpamKeywordsCheck(message.BodyText(), settings.keywords, f.textHits);
  // The HTML is turned into text only when there are keywords to look for in it.
  if (!settings.keywords.empty())
    f.htmlKeywords = modSpamTools::SpamKeywordsCheck(modText::HTMLToText(message.HtmlBodyText()), settings.keywords,
                                                     f.htmlHits);
  return f;
}

}  // namespace

PreparedMail::~PreparedMail() { Drop(); }

PreparedMail::PreparedMail(PreparedMail&& o) noexcept
    : mail(std::move(o.mail)),
      written(o.written),
      facts(std::move(o.facts)),
      pictures(std::move(o.pictures)),
      originalHtml(std::move(o.originalHtml)) {
  o.Keep();
}

PreparedMail& PreparedMail::operator=(PreparedMail&& o) noexcept {
  if (this != &o) {
    Drop();
    mail = std::move(o.mail);
    written = o.written;
    facts = std::move(o.facts);
    pictures = std::move(o.pictures);
    originalHtml = std::move(o.originalHtml);
    o.Keep();
  }
  return *this;
}

void PreparedMail::Drop() {
  if (written && mail) modTools::DeleteFileLiteral(gDataPath + mail->MailFile);
  std::vector<std::string> files;
  for (const auto& f : pictures.All()) files.push_back(f->filePath);
  modTools::DeleteFilesAway(std::move(files));
  Keep();
}

void PrepareMail(MailMessage& message, const PrepareSettings& settings, const std::string& fileKey, PreparedMail& out) {
  out = PreparedMail{};
  const std::string subject = CutSubjectOf(message);
  if (MaySystemMessage(subject)) return;
  auto mail = std::make_shared<clsMail>();
  if (!fileKey.empty()) mail->MailFile = "Mail" + fileKey + ".xml";
  mail->MailDateReceived = Now();
  mail->SetMailFieldsFrom(message);
  out.facts = TestTexts(message, *mail, settings, settings.securityLevel >= 3 ? message.ToXmlOutline() : "");
  out.mail = std::move(mail);
  // The file holds the message as a kept mail has it: its page showing the saved pictures.
  if (!message.HtmlBodyText().empty() && message.RelatedCount() > 0) {
    std::string original = message.HtmlBodyText();
    const std::string html = modMail::SaveInlinePictures(out.pictures, message);
    if (html != original) {
      message.ReplaceHtmlBody(html);
      out.mail->MailHasHTML = message.HtmlBodyText().empty() ? 0 : 1;
      out.originalHtml = std::move(original);
    }
  }
  if (!fileKey.empty()) out.written = message.WriteXmlFile(gDataPath + out.mail->MailFile) == 1;
}

bool AddReceivedMail(const std::shared_ptr<clsMail>& mail) {
  const std::string key = mail->MailAccount;
  if (mail->MailFolder != key && !gFolders.Item(mail->MailFolder)) mail->MailFolder = key;
  const std::string folderKey = mail->MailFolder;
  if (!gMails.AddFilled(mail)) return false;
  auto f = gFolders.Item(folderKey);
  if (folderKey.empty() || folderKey == key || !f || (f->FolderJunk != 1 && f->FolderFlashIcon == 1))
    ++gIntake.mNewMails;
  return true;
}

std::optional<std::string> MailDistributeEmail(MainWindow& window, MailMessage& message, const std::string& key,
                                               bool sendResults, PreparedMail* prepared,
                                               std::vector<std::shared_ptr<clsMail>>* held) {
  StageTimer timer;
  auto account = gAccounts.Item(key);
  if (!account) return "";
  if (prepared && !prepared->mail) prepared = nullptr;

  const std::string subject = CutSubjectOf(message);

  // ---- recognition
  if (sendResults && ContainsNoCase(subject, "#SENT STATUS")) {
    OutboxApplySendResult(window, message.BodyText());
    return "";
  }
  if (ContainsNoCase(subject, "#NET FOLDERS#") || (modMail::IsReceipt(subject) == 1 && account->AccountNoReceipts == 1))
    return "";
  const std::string from = message.FromEmailAddress();
  const bool mayMessage = IsContact(from, key) || account->AccountMessagesAll == 1;
  if (ContainsNoCase(subject, Marker(" Chat#"))) {
    if (mayMessage) {
      window.ChatReceive(message, key);
      ++gIntake.mNewMessages;
    }
    return "";
  }
  if (ContainsNoCase(subject, Marker(" Alert#")) || ContainsNoCase(subject, Marker(" Message#"))) {
    if (mayMessage) {
      window.MessageReceive(subject, message, key);
      ++gIntake.mNewMessages;
    }
    return "";
  }
  if (ContainsNoCase(subject, Marker(" Status Request#"))) {
    window.StatusSendResponse(key, from);
    return "";
  }
  if (ContainsNoCase(subject, Marker(" Status Response#"))) {
    window.StatusReceiveResponse(message, key);
    return "";
  }
  if (ContainsNoCase(subject, "#IP Request#")) return "";
  timer.To(gDistributeProfile.recognise);

  // ---- storing and filing
  // The record is filled from the message in memory (here, or before on the intake's
  // reader thread); its file is written only once the mail is kept (a quarantined one goes
  // to its Spam file instead), unless the reader thread wrote it already.
  std::shared_ptr<clsMail> mail;
  bool written = false;
  if (prepared) {
    mail = prepared->mail;
    written = prepared->written;
    if (mail->MailFile.empty()) mail->MailFile = "Mail" + modApplication::NewKey() + ".xml";
    mail->MailAccount = key;
    mail->MailFolder = key;
  } else {
    mail = std::make_shared<clsMail>();
    mail->MailFile = "Mail" + modApplication::NewKey() + ".xml";
    mail->MailDateReceived = Now();
    mail->MailAccount = key;
    mail->MailFolder = key;
    mail->SetMailFieldsFrom(message);
  }
  const bool automatic = IsAutomaticMessage(message);
  // No receipt goes out in answer to an automatic message.
  if (!mail->MailReceiptName().empty() && !automatic) mail->MailReceipt = 1;
  timer.To(gDistributeProfile.store);
  mail->MailFolder = gFolders.FindJunkFolder(key);
  const bool placed = MailFindFolder(window.folderTree, *mail, message) == 1;
  if (placed) {
    if (ContainsNoCase(message.HeaderValue("x-priority"), "2") ||
        ContainsNoCase(message.HeaderValue("x-priority"), "1") ||
        ContainsNoCase(message.HeaderValue("importance"), "High"))
      mail->MailPriority = 1;
  }
  ReceiptsAddReceived(message);
  timer.To(gDistributeProfile.filing);

  // ---- screening
  std::string reason;
  int16_t spamLevel = 1;
  bool flagged = false;
  gSpamKeywordHits.clear();
  // The message file's text, when the screening made it: a kept mail whose message did not
  // change since is written from it.
  std::string xml;
  const bool filter = account->AccountSpamFilter == 1;
  std::string virus;
  if (gSecurityLevel >= 2 && filter)
    virus = prepared && prepared->facts.virus ? *prepared->facts.virus : SpamVirusReason(message, gBannedExtensions);
  if (!virus.empty()) {
    reason += "; " + virus;
    spamLevel = 2;
    flagged = true;
  }
  if (!placed && gSecurityLevel >= 3 && filter && !flagged) {
    auto sign = [&](bool holds, const std::string& item) {
      if (holds) {
        flagged = true;
        reason += item;
      }
    };
    ScreenFacts made;
    if (!prepared || !prepared->facts.tested) {
      PrepareSettings now = PrepareSettingsNow();
      now.securityLevel = 3;
      now.attachments = false;  // they were looked at above
      // A message whose file is not written yet is written from the text made here.
      if (!written) xml = message.ToXml();
      const std::string outline = written ? message.ToXmlOutline() : std::string();
      made = TestTexts(message, *mail, now, written ? outline : xml);
    }
    const ScreenFacts& f = prepared && prepared->facts.tested ? prepared->facts : made;
    const std::string hFrom = message.HeaderValue("from");
    const std::string hReplyTo = message.HeaderValue("reply-to");
    const std::string hReturnPath = message.HeaderValue("return-path");
    const bool black = !TrimSpaces(gBlacklist).empty();
    sign(black && modTools::HasListEntry(hFrom, gBlacklist, ","), "; Blacklisted from: " + hFrom);
    sign(black && modTools::HasListEntry(hReplyTo, gBlacklist, ","), "; Blacklisted reply-to: " + hReplyTo);
    sign(black && modTools::HasListEntry(hReturnPath, gBlacklist, ","), "; Blacklisted return-path: " + hReturnPath);
    sign(!account->AccountEmail.empty() && ContainsNoCase(mail->MailFromEmail, account->AccountEmail) &&
             !ContainsNoCase(mail->MailMailerUsed(), kProductName),
         "; Spoofing from: header");
    sign(f.subjectCharset, "; Subject encoded charset");
    sign(f.subjectSize, "; Subject too large (probably embedded code)");
    const std::string hSubject = message.HeaderValue("subject");
    sign(hSubject.empty(), "; No subject");
    sign(modText::SpamExtendedAsciiCheck(subject) == 1, "; Extended ASCII characters in subject");
    sign(f.extendedBody, "; Extended ASCII characters in text body");
    sign(f.extendedHtml, "; Extended ASCII characters in HTML body");
    sign(f.encodedHtml, "; Encoded ASCII characters in HTML body");
    sign(f.bounce && !ContainsNoCase(message.HeaderValue("x-mailer"), kProductName) && !IsContact(f.bodyAddress, key),
         "; Invalid mailer-daemon message");
    sign(f.base64, "; Base64 encoded part");
    sign(modSpamTools::SpamKeywordsCheck(hSubject) > 0, "; Spam keywords in subject");
    gSpamKeywordHits += f.textHits;
    sign(f.textKeywords > 0, "; Spam keywords in text");
    gSpamKeywordHits += f.htmlHits;
    sign(f.htmlKeywords > 0, "; Spam keywords in HTML");
    if (mail->MailSigned == 1 && mail->MailSignedValid == 1) flagged = false;
  }
  if (!placed && gSecurityLevel == 4 && filter) {
    reason = "Unknown contact";
    flagged = true;
  }
  timer.To(gDistributeProfile.screening);

  // ---- quarantine
  if (flagged) {
    if (gSpamKeywordHits.size() > 2) reason += " (" + gSpamKeywordHits.substr(2) + ")";
    // The quarantine keeps the message as it came: a page pointed at pictures saved ahead is
    // given back its own, and the file written from it is not the quarantine's.
    if (prepared && prepared->originalHtml) {
      message.ReplaceHtmlBody(*prepared->originalHtml);
      written = false;
    }
    std::string spamFile = SpamLogAdd(key, message, reason, spamLevel, written ? mail->MailFile : "");
    timer.To(gDistributeProfile.quarantine);
    if (spamFile.empty()) return std::nullopt;
    if (prepared) {
      if (written)
        prepared->Keep();  // renamed
      else
        prepared->Drop();
    }
    return spamFile;
  }

  // ---- keeping
  auto folder = mail->MailFolder.empty() ? nullptr : gFolders.Item(mail->MailFolder);
  const std::string junk = gFolders.FindJunkFolder(key);
  int32_t c = gContacts.FindEmailIndexForAccount(mail->MailFromEmail, mail->MailAccount);
  auto contact = c == -1 ? nullptr : gContacts.Item(c);
  if ((folder && folder->FolderAlert == 1) || (contact && contact->ContactWarning == 1) ||
      (mail->MailPriority == 1 && mail->MailFolder != junk && account->AccountPriorityAlerts == 1))
    gIntake.mNewAlerts = true;
  if (contact) {
    if (ContainsNoCase(mail->MailMailerUsed(), kProductName)) contact->ContactZovazod = 1;
    contact->SetContactMailer(mail->MailMailerUsed());
  }
  if (prepared && !prepared->pictures.All().empty()) {
    // Saved ahead, and the page points at them already.
    for (const auto& f : prepared->pictures.All()) mail->MailPictures.Add(f);
    prepared->pictures = clsFiles{};
  } else if (!message.HtmlBodyText().empty()) {
    std::string html = modMail::SaveInlinePictures(mail->MailPictures, message);
    const MailMessage::Body before = message.HtmlBody();
    message.ReplaceHtmlBody(html);
    if (!(message.HtmlBody() == before)) {
      xml.clear();
      written = false;  // the file written before holds the message as it came
      mail->MailHasHTML = message.HtmlBodyText().empty() ? 0 : 1;
    }
  }
  if (!written && (!xml.empty() ? !modTools::AtomicWriteFile(gDataPath + mail->MailFile, xml)
                                : message.WriteXmlFile(gDataPath + mail->MailFile) != 1)) {
    mail->DeletePictures();
    return std::nullopt;
  }
  if (prepared) prepared->Keep();
  // The picture files a letter made from the mail may carry, looked at (one file each) only
  // when such a letter is made.
  std::optional<std::vector<std::string>> pictureFiles;
  auto pictures = [&]() -> const std::vector<std::string>& {
    if (!pictureFiles) pictureFiles = modApplication::MailPictureFiles(*mail);
    return *pictureFiles;
  };
  if (account->AccountForwardUse == 1 && !account->AccountForwardEmail.empty())
    OutboxAutoForward(message, account->AccountForwardEmail, key, account->AccountForwardNoAttachments,
                      account->AccountForwardHeaders, pictures());
  if (folder && folder->FolderForwardSend == 1 && !folder->FolderForward.empty())
    OutboxAutoForward(message, folder->FolderForward, key, folder->FolderForwardNoAttachments,
                      folder->FolderForwardHeaders, pictures());
  if (folder && folder->FolderMessageUse == 1 && !folder->FolderMessageText.empty() &&
      message.HeaderValue("list-post").empty() && message.HeaderValue("list-unsubscribe").empty() &&
      message.HeaderValue("mailing-list").empty() && message.HeaderValue("list-help").empty())
    OutboxMessage(message, key, folder->FolderMessageText, pictures());
  if (account->AccountResponseUse == 1) OutboxResponse(message, key);
  if (account->AccountUnzip == 1) {
    // Unpacked on a copy: a zip past the budget leaves the message as it came.
    MailMessage copy = message.CopyMessage();
    if (MailUnzipAttachments(copy) != UnzipResult::OverBudget) {
      message = std::move(copy);
      Rewrite(message, *mail);
    }
  }
  if (message.AttachedMessageCount() > 0) {
    modMail::SaveAttachedMessages(message);
    Rewrite(message, *mail);
  }
  // The record was filled from this message (and again from its file where it was
  // rewritten): the file is not read once more.
  if (held)
    held->push_back(mail);
  else if (!AddReceivedMail(mail))
    return "";
  timer.To(gDistributeProfile.keep);
  return mail->MailFile;
}

}  // namespace vt
