// Text to HTML and HTML cleaning on arbitrary input: plain text never yields a tag that is
// not one of the conversion's own, and cleaned HTML never keeps a script element.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "core/html_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  std::string page = modText::TextToHTML(in);
  for (std::size_t i = page.find('<'); i != std::string::npos; i = page.find('<', i + 1)) {
    std::string_view rest(page.data() + i, page.size() - i);
    bool ours = rest.rfind("<a href=\"mailto:", 0) == 0 || vt::StartsWithNoCase(rest, "<a href=\"http") ||
                rest.rfind("</a>", 0) == 0 || rest.rfind("<br>", 0) == 0 || rest.rfind("<BODY>", 0) == 0 ||
                rest.rfind("</BODY>", 0) == 0 || rest.rfind("<font ", 0) == 0 || rest.rfind("</font>", 0) == 0;
    if (!ours) std::abort();
  }
  std::string safe = modApplication::MakeSafeHTML(in, 1);
  // A script element: "<script" ending its tag's name ("<scriptx>" is another element).
  for (std::size_t at = vt::FindNoCase(safe, "<script"); at != std::string::npos;
       at = vt::FindNoCase(safe, "<script", at + 1)) {
    const std::size_t next = at + 7;
    if (next >= safe.size() || std::string_view(" \t\n\r\f/>").find(safe[next]) != std::string_view::npos) std::abort();
  }
  if (vt::FindNoCase(safe, " onerror=") != std::string::npos && vt::FindNoCase(in, " onerror=") == std::string::npos)
    std::abort();
  modText::HTMLToText(in);
  return 0;
}
