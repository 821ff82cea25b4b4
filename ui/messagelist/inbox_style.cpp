/*
 * Derives the weight, colour and icons of a mail row from the mail record. InboxStyleRow runs the
 * bounce test once and uses the answer for both the colour and StatusIcon; InboxGetStatusIcon runs
 * it itself for a caller that wants just the icon. The row holds plain copies of the results, so
 * it has to be styled again after its mail changes.
 */
#include "ui/messagelist/inbox_style.h"

#include "base/text.h"
#include "core/headers.h"
#include "core/prefs.h"
#include "records/contact.h"
#include "records/globals.h"
#include "records/mail.h"

namespace vt::ui {

namespace {
// SubItemIcons[i] belongs to sub-item i + 1: the subject cell is entry 2, the address 3.
constexpr std::size_t kSubjectCell = 2, kAddressCell = 3;
constexpr int32_t kBlack = 0;
}  // namespace

namespace {
bool IsBounce(const clsMail& mail) {
  return modMail::IsBounce(mail.MailFromEmail, mail.MailFromName, {}) == 1 || mail.MailBodyHas(clsMail::kBodyBounce);
}

std::string StatusIcon(const clsMail& mail, bool bounce) {
  // Receipts return first, so neither the bounce test nor the spam level changes their icon.
  if (modMail::IsReceipt(mail.MailSubject) == 1) {
    bool failed = ContainsNoCase(mail.MailSubject, "Not read:") || mail.MailBodyHas(clsMail::kBodyDeleted) ||
                  ContainsNoCase(mail.MailSubject, "deleted");
    return failed ? "error" : "information";
  }
  if (bounce || mail.MailBodyHas(clsMail::kBodyPingFailure)) return "error";
  if (mail.MailBodyHas(clsMail::kBodyPingSuccess)) return "information";
  std::string icon;
  // A reply or forward hides the signed and encrypted states, and signed is tested before
  // encrypted.
  if (mail.MailResponseType == 1) {
    icon = "reply";
  } else if (mail.MailResponseType != 0) {
    icon = "forward";
  } else if (mail.MailSigned == 1) {
    icon = mail.MailSignedValid == 1 ? "signed" : "mail-error";
  } else if (mail.MailEncrypted == 1) {
    icon = mail.MailEncryptedOK == 1 ? "encrypted" : "mail-error";
  } else {
    icon = "mail";
  }
  // Spam levels 1 and 2 replace whatever icon was chosen above, but not that of receipts, bounces
  // and pings, which have returned already.
  if (mail.MailSpamLevel == 1) icon = "spam";
  if (mail.MailSpamLevel == 2) icon = "securityhigh";
  return icon;
}
}  // namespace

std::string InboxGetStatusIcon(const clsMail& mail) { return StatusIcon(mail, IsBounce(mail)); }

std::string InboxContactIcon(const std::string& address, const std::string& accountKey) {
  return gContacts.FindEmailIndexForAccount(address, accountKey) != -1 ? "known" : "disabled";
}

void InboxStyleRow(controls::ListItem& row, const clsMail& mail) {
  row.Bold = mail.MailRead == 0;
  int32_t color = kBlack;
  if (StartsWithNoCase(mail.MailSubject, "Read:")) {
    color = gColorNavy;
  } else if (StartsWithNoCase(mail.MailSubject, "Deleted:")) {
    color = gColorDarkRed;
  }
  const bool bounce = IsBounce(mail);
  // Comes after the subject tests so that a bounce overrides the navy of "Read:".
  if (bounce) color = gColorDarkRed;
  row.ForeColor = color;
  // Grows a short list to four entries and leaves a longer one alone, so both indexes below exist.
  if (row.SubItemIcons.size() <= kAddressCell) row.SubItemIcons.resize(kAddressCell + 1);
  row.SubItemIcons[kAddressCell] = InboxContactIcon(mail.MailFromEmail, mail.MailAccount);
  row.SubItemIcons[kSubjectCell] = StatusIcon(mail, bounce);
}

}  // namespace vt::ui
