// The letter window's rules that need no window: recipient checks, receipts of a send,
// the rows of the receipts list, the sent-letter band, the caption, the encryption
// follow-up of a picked recipient and the state a letter leaves the window in.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/oledate.h"

namespace vt {
class clsLetter;
class clsReceipts;
}  // namespace vt

namespace vt::ui {

// An address text may hold neither line breaks nor "<" or ">" (they would end or bend
// the header they are written into). The empty text is allowed.
bool AddressTextAllowed(std::string_view text);
// The message that refuses the text of one recipient box ("To", "CC", "BCC").
std::string BadAddressMessage(const std::string& box);

// The receipts of a send: one per address of To, CC and BCC in that order (an address
// written twice gets two), named by the mailbox's contact with that address, else by the
// address itself; status 0.
clsReceipts BuildReceipts(const std::string& to, const std::string& cc, const std::string& bcc,
                          const std::string& accountKey);

// One row of the receipts list.
struct ReceiptRow {
  std::string status, icon, name, email, mailer, received;
};
// The rows in the list's order (by name, ascending).
std::vector<ReceiptRow> ReceiptRows(const clsLetter& letter);
// The picture of the "Receipts" button for clsLetter::GetReceiptsStatus.
std::string ReceiptsPicture(int16_t receiptsStatus);

// The band of a sent letter: the picture key ("verified", "error", "caution") and its text.
struct SendBand {
  std::string picture;
  std::string text;
};
SendBand SendBandOf(const clsLetter& letter);

// The window caption: "Sent letter", "Template letter" or "Draft letter", then " from "
// and the mailbox's name when the mailbox exists.
std::string LetterCaption(int16_t letterStatus, bool templateChecked, const std::string& accountKey);

// The encryption follow-up after the To box got picked addresses: 1 check, 0 clear,
// -1 leave as it is (the text is not the address of one contact of the mailbox).
int16_t EncryptionFollowUp(const std::string& toText, const std::string& accountKey);

// The window icon: "signed", else "encrypted", else "mail".
std::string LetterIconKey(bool sign, bool encrypt);

// LetterDate (now while the letter is unsent or queued) and LetterTimeString ("A" for a
// template, "Z" for a draft, else the date stamp).
void StampLetter(clsLetter& letter, OleDate now);

// The files a letter's HTML names as pictures: the quoted values of its src= and
// background= attributes (either quote), in order.
std::vector<std::string> LetterPicturePaths(std::string_view html);

}  // namespace vt::ui
