/*
 * Turns receipt mails into waiting records in gReceipts and later copies each into the row of the
 * sent letter it answers. Arrival only appends; the matching pass pairs a record with a letter by
 * message ID, then with a row by address. A record that finds no row stays in gReceipts for a
 * later pass.
 */
#include "pipeline/receipts.h"

#include <memory>

#include "base/text.h"
#include "core/headers.h"
#include "core/startup.h"
#include "platform/mail/mail_message.h"
#include "records/globals.h"

namespace vt {

bool tmrReceiptsEnabled = true;

namespace {
// The exit applies one more waiting receipt before the stores are saved.
struct RegisterShutdownStep {
  RegisterShutdownStep() { OnShutdown(&ReceiptsMatch); }
} gRegisterShutdownStep;
}  // namespace

void ReceiptsAddReceived(const MailMessage& message) {
  std::string subject = message.SubjectText();
  std::string inReplyTo = message.HeaderValue("in-reply-to");
  if (inReplyTo.empty() || modMail::IsReceipt(subject) != 1) return;
  auto r = std::make_shared<clsReceipt>();
  r->ReceiptDate = Now();
  r->ReceiptEmail = ToLowerAscii(message.FromEmailAddress());
  r->ReceiptID = inReplyTo;
  r->ReceiptText = message.BodyText();
  r->ReceiptMailer = message.HeaderValue("x-mailer");
  // -2 stays for a receipt with neither prefix below, such as "Not Read:".
  r->ReceiptStatus = -2;
  if (StartsWithNoCase(subject, "read:")) r->ReceiptStatus = 1;
  if (StartsWithNoCase(subject, "deleted:")) r->ReceiptStatus = -1;
  gReceipts.Add(r);
}

void ReceiptsMatch() {
  if (!tmrReceiptsEnabled) return;
  // Set back to true on both ways out below; otherwise no later call would do anything.
  tmrReceiptsEnabled = false;
  const int32_t letters = gLetters.count();
  for (int32_t i = 1; i <= letters && gReceipts.count() > 0; ++i) {
    auto letter = gLetters.Item(i);
    if (!letter || letter->LetterReceipt != 1) continue;
    const int32_t waiting = gReceipts.count();
    for (int32_t j = 1; j <= waiting; ++j) {
      auto r = gReceipts.Item(j);
      if (!r || r->ReceiptID != letter->LetterMessageID) continue;
      const int32_t rows = letter->LetterReceipts.count();
      for (int32_t k = 1; k <= rows; ++k) {
        auto row = letter->LetterReceipts.Item(k);
        // The rows keep the address as typed; the waiting receipt's is in lower case.
        if (!row || ToLowerAscii(TrimSpaces(row->ReceiptEmail)) != r->ReceiptEmail) continue;
        // Works on a copy of the row, so the fields not set here, such as the address as typed,
        // carry over.
        auto answered = std::make_shared<clsReceipt>(*row);
        answered->ReceiptStatus = r->ReceiptStatus;
        answered->ReceiptDate = r->ReceiptDate;
        answered->ReceiptText = r->ReceiptText;
        answered->ReceiptMailer = r->ReceiptMailer;
        letter->LetterReceipts.Replace(k, answered);
        // Computed after the replacement, so that it counts the new answer.
        letter->LetterReceiptsStatus = letter->GetReceiptsStatus();
        // The removal makes the count in waiting stale, so the loops end here instead of going on.
        gReceipts.Remove(j);
        tmrReceiptsEnabled = true;
        return;
      }
    }
  }
  tmrReceiptsEnabled = true;
}

}  // namespace vt
