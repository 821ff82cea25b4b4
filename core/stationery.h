// The defaults of every new letter: the starting HTML body (the mailbox's stationery when
// the mailbox writes HTML letters), the stationery itself, and whether a letter to an
// address is signed. They keep no state and show nothing.
#pragma once
#include <cstdint>
#include <string>

namespace vt {

// The mailbox's stationery when its AccountHTMLUse is 1; "" otherwise or without a mailbox.
std::string SetHTMLBody(const std::string& accountKey);
// The mailbox's empty HTML document in its background, font and colours; "" without a
// mailbox.
std::string MakeHTMLBody(const std::string& accountKey);
// The ContactSigned of the mailbox's contact with that address (trimmed, any case); 0 when
// there is none or the address is empty.
int16_t ContactSetSigned(const std::string& accountKey, const std::string& address);

}  // namespace vt
