/*
 * Turns the letter window's texts and a letter's record into decisions and display values, without
 * touching a control. Contacts are looked up by address within one mailbox, so the same address
 * can carry another name in another mailbox. BuildReceipts makes the receipts with status 0, and
 * ReceiptRows later shows them with whatever status they have by then. StampLetter is the one
 * function here that changes the letter it is given.
 */
#include "ui/composer/letter_rules.h"

#include <algorithm>

#include "base/dates.h"
#include "base/fields.h"
#include "base/text.h"
#include "records/globals.h"
#include "records/letter.h"

namespace vt::ui {

bool AddressTextAllowed(std::string_view text) { return text.find_first_of("\r\n<>") == std::string_view::npos; }

std::string BadAddressMessage(const std::string& box) {
  return "The " + box +
         " box holds a line break or one of the characters < and >. Write only the addresses, "
         "separated by ; or , (for example anna@example.org; ben@example.org).";
}

clsReceipts BuildReceipts(const std::string& to, const std::string& cc, const std::string& bcc,
                          const std::string& accountKey) {
  clsReceipts receipts;
  // Empty boxes leave commas side by side. To "a;b", no CC and BCC "c" give "a;b,,c", then
  // "a,b,,c", and after the pass below "a,b,c".
  std::string text = to + "," + cc + "," + bcc;
  std::replace(text.begin(), text.end(), ';', ',');
  // Every ",," becomes "," in one pass from the left.
  std::string once;
  once.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ',' && i + 1 < text.size() && text[i + 1] == ',') {
      once.push_back(',');
      // Skips the second comma of the pair, so a run of three still leaves two: the pass does not
      // look again at what it wrote.
      ++i;
      continue;
    }
    once.push_back(text[i]);
  }
  text = TrimSpaces(once);
  // With CC and BCC empty the text ends in one comma here, which would otherwise add an empty last
  // field.
  if (!text.empty() && text.back() == ',') text.pop_back();
  const int32_t n = modTools::FieldCount(text, ",");
  for (int32_t i = 1; i <= n; ++i) {
    std::string item = TrimSpaces(modTools::GetField(text, i, ","));
    // Catches the empty fields that remain, from longer comma runs or blanks between commas.
    if (item.empty()) continue;
    auto r = std::make_shared<clsReceipt>();
    r->ReceiptEmail = item;
    int32_t c = gContacts.FindEmailIndexForAccount(item, accountKey);
    r->ReceiptName = c != -1 && gContacts.Item(c) ? gContacts.Item(c)->ContactLabel() : item;
    r->ReceiptStatus = 0;
    receipts.Add(r);
  }
  return receipts;
}

std::vector<ReceiptRow> ReceiptRows(const clsLetter& letter) {
  std::vector<ReceiptRow> rows;
  for (const auto& r : letter.LetterReceipts.All()) {
    if (!r) continue;
    ReceiptRow row;
    if (r->ReceiptStatus == -1) {
      row.status = "Deleted";
      row.icon = "deleted";
    } else if (r->ReceiptStatus == 1) {
      row.status = "Read";
      row.icon = "read";
    } else {
      row.status = "Unknown";
      row.icon = "unknown";
    }
    int32_t c = gContacts.FindEmailIndexForAccount(r->ReceiptEmail, letter.LetterAccount);
    // The name is looked up afresh, so a contact renamed since the send shows its present name;
    // the stored ReceiptName is not used.
    row.name = c != -1 && gContacts.Item(c) ? gContacts.Item(c)->ContactLabel() : r->ReceiptEmail;
    row.email = r->ReceiptEmail;
    row.mailer = r->ReceiptMailer;
    // Only these two statuses show a date; a row still "Unknown" gets a blank.
    if (r->ReceiptStatus == -1 || r->ReceiptStatus == 1) {
      row.received = modApplication::GetDateText(r->ReceiptDate) + " at " +
                     modApplication::GetTimeText(r->ReceiptDate, 0);
    } else {
      row.received = " ";
    }
    rows.push_back(std::move(row));
  }
  // Ordered by name as the list sorts its rows: letter case does not count.
  std::stable_sort(rows.begin(), rows.end(), [](const ReceiptRow& a, const ReceiptRow& b) {
    // Rows with equal names keep the order of the letter's receipts, as the sort is stable. Only
    // ASCII letters are folded.
    return ToLowerAscii(a.name) < ToLowerAscii(b.name);
  });
  return rows;
}

std::string ReceiptsPicture(int16_t receiptsStatus) {
  if (receiptsStatus == -1) return "error";
  if (receiptsStatus == 1) return "verified";
  return "unknown";
}

SendBand SendBandOf(const clsLetter& letter) {
  if (letter.LetterResult == 1) {
    return {"verified", "Letter sent successfully " + ToLowerAscii(modApplication::GetDateText(letter.LetterDateSent)) +
                            " at " + modApplication::ClockTime(letter.LetterDateSent)};
  }
  if (letter.LetterResult == -1) return {"error", "Error - the letter could not be sent"};
  return {"caution", "Unknown status - no sent results were received for this letter"};
}

std::string LetterCaption(int16_t letterStatus, bool templateChecked, const std::string& accountKey) {
  // templateChecked counts only for a draft; any other status is captioned "Sent letter".
  std::string label = letterStatus != kLetterDraft ? "Sent letter"
                      : templateChecked            ? "Template letter"
                                                   : "Draft letter";
  if (auto a = gAccounts.Item(accountKey)) label += " from " + a->AccountName;
  return label;
}

int16_t EncryptionFollowUp(const std::string& toText, const std::string& accountKey) {
  // The whole text is looked up as one address, so a list of several leaves the check box alone.
  int32_t c = gContacts.FindEmailIndexForAccount(toText, accountKey);
  if (c == -1 || !gContacts.Item(c)) return -1;
  return gContacts.Item(c)->ContactEncryption == 1 ? 1 : 0;
}

std::string LetterIconKey(bool sign, bool encrypt) {
  if (sign) return "signed";
  if (encrypt) return "encrypted";
  return "mail";
}

void StampLetter(clsLetter& letter, OleDate now) {
  // The date must be set first, as the time string is made from it. A letter already past the
  // queue keeps its date.
  if (letter.LetterStatus == kLetterDraft || letter.LetterStatus == kLetterQueued) letter.LetterDate = now;
  letter.LetterTimeString = modApplication::GetDateStamp(letter.LetterDate);
  // Replaces the stamp for drafts only; a queued letter keeps the one just made.
  if (letter.LetterStatus == kLetterDraft) letter.LetterTimeString = letter.LetterTemplate == 1 ? "A" : "Z";
}

std::vector<std::string> LetterPicturePaths(std::string_view html) {
  std::vector<std::string> out;
  // One pass per attribute, so all src values come before the background values, wherever they
  // stand in the HTML.
  for (const char* attribute : {"src=", "background="}) {
    const std::size_t len = std::char_traits<char>::length(attribute);
    std::size_t at = 0;
    while ((at = FindNoCase(html, attribute, at)) != std::string_view::npos) {
      at += len;
      // An unquoted value is passed over and the search goes on right behind the equals sign.
      if (at >= html.size() || (html[at] != '"' && html[at] != '\'')) continue;
      const char quote = html[at];
      const std::size_t end = html.find(quote, at + 1);
      // A quote that is not closed ends this attribute's pass only; the other attribute is still
      // searched.
      if (end == std::string_view::npos) break;
      out.emplace_back(html.substr(at + 1, end - at - 1));
      // Going on behind the closing quote keeps an attribute name inside a value from being taken
      // for another picture.
      at = end + 1;
    }
  }
  return out;
}

}  // namespace vt::ui
