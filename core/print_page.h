// The print copy of a letter or message: the header block (sender, date, recipients,
// subject, attachment names) and its place after the opening BODY tag of the HTML.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/oledate.h"

namespace modApplication {

struct PrintHeaderValues {
  bool fromShown = true;  // false: no From row
  std::string fromName, fromEmail;
  vt::OleDate sent = 0;
  std::string sentText;  // when not empty, the Sent row's value instead of the date
  std::string to, cc, bcc, subject;
  std::vector<std::string> attachments;  // names in the message's order
};

// "&", "<" and ">" as character references: a value placed into a page as text.
std::string HtmlText(std::string_view text);
// The general date form: short date, a space and the long time ("MM/DD/YY hh:mm:ss AM");
// the date alone at midnight.
std::string GeneralDate(vt::OleDate date);
// The header block: From (name and [address], or the address alone), Sent, To, CC and BCC
// when not empty, Subject, then one row per attachment (its last path part) and a rule.
// Every value is inserted as text.
std::string PrintHeaderHTML(const PrintHeaderValues& values);
// The HTML with the header right after its opening BODY tag; without a BODY tag the result
// is "<BODY>", header, html, "</BODY>"; with an incomplete BODY element the html unchanged.
std::string InsertPrintHeader(std::string_view html, std::string_view header);

}  // namespace modApplication
