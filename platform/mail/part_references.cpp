#include "platform/mail/part_references.h"

#include <cctype>

#include "base/text.h"
#include "platform/mail/mail_message.h"

namespace vt {

namespace {

bool IsContentIdChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || u >= 0x80 || std::string_view("!#$%&*+-./=?^_`{|}~@").find(c) != std::string_view::npos;
}

}  // namespace

std::vector<std::size_t> ContentIdReferences(std::string_view html, std::string_view contentId) {
  std::vector<std::size_t> found;
  if (contentId.empty()) return found;  // "cid:" alone would match every reference
  const std::string ref = "cid:" + std::string(contentId);
  for (std::size_t p = FindNoCase(html, ref); p != std::string_view::npos; p = FindNoCase(html, ref, p + 1)) {
    const std::size_t after = p + ref.size();
    if (after < html.size() && IsContentIdChar(html[after])) continue;
    found.push_back(p);
  }
  return found;
}

ContentIdIndex::ContentIdIndex(std::string_view html) : html_(html) {
  // Each reference is filed under the whole run of content-id characters after its "cid:",
  // which an id of such characters alone must equal to name it there. The runs after two
  // references share at most the "cid" of the second, so the keys add up to the page's size.
  for (std::size_t p = FindNoCase(html, "cid:"); p != std::string_view::npos; p = FindNoCase(html, "cid:", p + 1)) {
    std::size_t end = p + 4;
    while (end < html.size() && IsContentIdChar(html[end])) ++end;
    if (end > p + 4) at_[ToLowerAscii(html.substr(p + 4, end - (p + 4)))].push_back(p);
  }
}

std::vector<std::size_t> ContentIdIndex::References(std::string_view contentId) const {
  if (contentId.empty()) return {};
  for (char c : contentId)
    if (!IsContentIdChar(c)) return ContentIdReferences(html_, contentId);  // an id no run can equal
  auto found = at_.find(ToLowerAscii(contentId));
  return found == at_.end() ? std::vector<std::size_t>() : found->second;
}

std::vector<std::size_t> ContentLocationReferences(std::string_view html, std::string_view location) {
  std::vector<std::size_t> found;
  if (location.empty() || location.find('"') != std::string_view::npos) return found;
  for (std::size_t p = html.find(location); p != std::string_view::npos; p = html.find(location, p + 1)) {
    if (p == 0) continue;
    const char before = html[p - 1];
    const std::size_t after = p + location.size();
    const char next = after < html.size() ? html[after] : '\0';
    bool ok = false;
    if (before == '"' || before == '\'') {
      ok = next == before;
    } else if (before == '=') {
      ok = next == ' ' || next == '>' || next == '\t' || next == '\r' || next == '\n';
    }
    if (ok) found.push_back(p);
  }
  return found;
}

bool HtmlNamesPart(std::string_view html, const MailPart& part) {
  return !ContentIdReferences(html, part.contentId).empty() ||
         !ContentLocationReferences(html, TrimWhite(part.contentLocation)).empty();
}

bool HtmlNamesPart(const ContentIdIndex& ids, std::string_view html, const MailPart& part) {
  return !ids.References(part.contentId).empty() ||
         !ContentLocationReferences(html, TrimWhite(part.contentLocation)).empty();
}

}  // namespace vt
