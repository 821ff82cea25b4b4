// Plain text to HTML and back, the word scanners that find web and mail addresses,
// and the cleaning of received HTML before it is shown.
// Positions are 1-based byte positions; -1 means none.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace modTools {

// First character of the word around the position (walking left); -1 below 1.
int32_t WordStart(std::string_view text, int32_t position);
// Last character of that word (walking right); a full stop before the delimiter is not
// part of the word; the text's last character always is. -1 beyond the text.
int32_t WordEnd(std::string_view text, int32_t position);
// As WordEnd, but comma and semicolon belong to a web address.
int32_t LinkEnd(std::string_view text, int32_t position);
// The word around the position, "" when there is none.
std::string GetWord(std::string_view text, int32_t position);

}  // namespace modTools

namespace modText {

// The HTML page shown for a plain-text message: the text HTML-escaped, runs of spaces kept,
// line breaks as <br>, web and mail addresses as links, inside the page wrapper.
std::string TextToHTML(std::string_view text);
// The plain text of HTML for filters and keyword tests: tags dropped, "</P>" as CR LF,
// other line breaks removed, spaces trimmed at both ends. Character references stay.
std::string HTMLToText(std::string_view html);
// Every "=" followed by CR LF (a quoted-printable soft line break) removed.
std::string RemoveSoftBreaks(std::string_view text);
// Number of positions where the search text begins (case ignored, overlaps counted).
int32_t CountText(std::string_view text, std::string_view search);
// The HTML without the elements of that name (opening tag through closing tag); stops at
// the first opening tag that has no later closing tag.
std::string RemoveElement(std::string_view html, std::string_view element);
// The trimmed text with "," between groups of three characters from the right.
std::string AddThousands(std::string_view text);

// Styling of a rich text box: the range (1-based start, length) and how it is styled.
struct TextStyleRun {
  int32_t start = 0;
  int32_t length = 0;
  bool bold = false;
  bool underline = false;
  int32_t colour = 0;  // 0x00BBGGRR
};
// What FormatRichText needs of a rich text box.
class RichTextTarget {
 public:
  virtual ~RichTextTarget() = default;
  // Replaces the whole text, plain and black.
  virtual void SetPlainText(const std::string& text) = 0;
  virtual void ApplyStyle(const TextStyleRun& run) = 0;
  // Puts the selection back to the start, empty.
  virtual void ResetSelection() = 0;
};
// The runs FormatRichText applies to a text, in order: web addresses ("http:" only) and
// mail addresses underlined blue, the first "From:", "Sent:", "To:", "CC:", "BCC:",
// "Subject:" and "Attachments:" bold black.
std::vector<TextStyleRun> RichTextRuns(std::string_view text);
void FormatRichText(RichTextTarget& box, const std::string& text);

}  // namespace modText

namespace modApplication {

// Received HTML (already decoded from its transfer encoding) made safe to show and to
// quote: script, frame, object and embed elements and meta, link and base tags removed;
// event attributes, script and data URLs, remote or local loads (only "cid:" and the
// program's own Attachments folder may be loaded) and CSS that loads or runs anything
// removed; comments dropped. With blockLinks exactly 1, every web address ("http:" and
// "https:", any case) that a link or a resource points to (href, src, background ...)
// becomes "blocked://"; the text of the page is never changed, so addresses stay readable.
std::string MakeSafeHTML(std::string_view html, int16_t blockLinks);
// The same; a picture whose source pictureShown does not accept is shown as its alt text
// in a small frame (see vt::SanitizeOptions).
std::string MakeSafeHTML(std::string_view html, int16_t blockLinks,
                         const std::function<bool(std::string_view src)>& pictureShown);

}  // namespace modApplication
