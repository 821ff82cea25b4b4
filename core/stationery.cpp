/*
 * Reads the account and contact records to make the starting HTML of a letter and to tell whether
 * it is signed. SetHTMLBody only adds the AccountHTMLUse test and leaves the markup to
 * MakeHTMLBody, which also works for an account with that option off.
 */
#include "core/stationery.h"

#include "core/reply_text.h"
#include "records/globals.h"

namespace vt {

std::string SetHTMLBody(const std::string& accountKey) {
  auto account = gAccounts.Item(accountKey);
  if (!account || account->AccountHTMLUse != 1) return "";
  return MakeHTMLBody(accountKey);
}

std::string MakeHTMLBody(const std::string& accountKey) {
  auto a = gAccounts.Item(accountKey);
  if (!a) return "";
  std::string html;
  if (!a->AccountHTMLPicture.empty()) {
    html = "<BODY background=\"" + a->AccountHTMLPicture +
           "\" bgcolor=" + modApplication::GetHTMLColor(a->AccountHTMLBackground) + ">";
  } else {
    html = "<BODY bgcolor=" + modApplication::GetHTMLColor(a->AccountHTMLBackground) + ">";
  }
  html += "<FONT face='" + a->AccountHTMLFont + "' size=" + std::to_string(a->AccountHTMLSize) + " color=#" +
          modApplication::GetHTMLColor(a->AccountHTMLColor) + ">";
  // Bold opens first and closes last, so with both flags set the italic pair sits properly nested
  // inside the bold pair.
  if (a->AccountHTMLBold == 1) html += "<b>";
  if (a->AccountHTMLItalic == 1) html += "<i>";
  if (a->AccountHTMLItalic == 1) html += "</i>";
  if (a->AccountHTMLBold == 1) html += "</b>";
  html += "</FONT></BODY></HTML>";
  return html;
}

int16_t ContactSetSigned(const std::string& accountKey, const std::string& address) {
  if (address.empty()) return 0;
  int32_t i = gContacts.FindEmailIndexForAccount(address, accountKey);
  if (i == -1) return 0;
  auto c = gContacts.Item(i);
  return c ? c->ContactSigned.get() : int16_t{0};
}

}  // namespace vt
