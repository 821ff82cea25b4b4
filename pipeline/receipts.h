// Receipts that come back by mail: kept as waiting receipts, then copied into the row of
// the letter and recipient they answer, one per call.
#pragma once

namespace vt {

class MailMessage;

// Takes a received receipt ("Read:", "Deleted:", "Not Read:" with an In-Reply-To) into gReceipts.
void ReceiptsAddReceived(const MailMessage& message);
// Applies at most one waiting receipt to its letter's row (the receipts timer's tick).
void ReceiptsMatch();
// The receipts timer's enabled state (the guard against a nested run).
extern bool tmrReceiptsEnabled;

}  // namespace vt
