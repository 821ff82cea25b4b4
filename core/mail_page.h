// What a view of a received mail may show: whether its web links are blocked, which local
// picture files its page may load, and who signed it when that is not the sender it shows.
// Shared by the preview pane and the message window.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vt {
class clsMail;
class MailMessage;
}  // namespace vt

namespace modApplication {

// 1 when the mail's web links are to be blocked: its sender is no contact of its mailbox
// and its folder does not allow links (a mail filed in a mailbox root has no such folder);
// else 0.
int16_t MailLinksBlocked(const vt::clsMail& mail);
// The mail's extracted pictures that lie in the data folder's Attachments folder (read there
// when they were recorded in a data folder at another path), as regular files, not links:
// the only local files its page may load.
std::vector<std::string> MailPictureFiles(const vt::clsMail& mail);
// The cleaner's test of a picture's source as the page writes it (a path or its "file://"
// address): true for one of those files; every other picture shows as its alt text.
std::function<bool(std::string_view src)> PicturesShown(std::vector<std::string> files);

// The signer's address of a mail signed on behalf of the sender it shows: its signatures are
// valid through the Sender's address while its From names several mailboxes, the first of
// them shown as its sender. The address is the one the receive check found (the message's
// kSignerAddressField, which no sender can write). "" for every other mail, among them one
// signed by the address it shows.
std::string SignedOnBehalfBy(const vt::clsMail& mail, const vt::MailMessage& message);
// "Signed by " & signer & " on behalf of " & sender.
std::string SignedOnBehalfText(const std::string& signer, const std::string& sender);

}  // namespace modApplication
