// Where an HTML page names another part of its message: by "cid:" and the part's content id
// (RFC 2392), or by the part's Content-Location (RFC 2557) standing whole as an attribute
// value. The parser uses it to tell the pictures of a page from attachments, the intake to
// point the page at the pictures it saved.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vt {

struct MailPart;

// Positions of every "cid:" + id in the page, case ignored, that is not just the beginning
// of a longer content id ("cid:image1" inside "cid:image10"). None for an empty id.
std::vector<std::size_t> ContentIdReferences(std::string_view html, std::string_view contentId);
// Positions where an attribute value of the page is exactly the address: it stands right
// after "=" or an opening quote and ends at the closing quote, a blank or ">". None for an
// empty address or one holding a double quote.
std::vector<std::size_t> ContentLocationReferences(std::string_view html, std::string_view location);
// The "cid:" references of a page found in one pass over it, for a page that names many parts:
// References(id) is ContentIdReferences(html, id) without reading the page again. The page
// must outlive the index.
class ContentIdIndex {
 public:
  explicit ContentIdIndex(std::string_view html);
  std::vector<std::size_t> References(std::string_view contentId) const;

 private:
  std::string_view html_;
  // By the content-id characters after "cid:", in small letters.
  std::unordered_map<std::string, std::vector<std::size_t>> at_;
};
// Whether the page names the part in either way.
bool HtmlNamesPart(std::string_view html, const MailPart& part);
// The same through the page's index (ids made of html).
bool HtmlNamesPart(const ContentIdIndex& ids, std::string_view html, const MailPart& part);

}  // namespace vt
