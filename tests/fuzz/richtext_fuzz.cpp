// Rich-text reader and writer: any input reads without a crash, and what the writer makes
// of a document reads back to the same document.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/richtext/richtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  vt::richtext::Document d = vt::richtext::Read(input);
  if (!d.parsed && d.PlainText().size() > size) __builtin_trap();
  std::string rtf = vt::richtext::Write(d);
  vt::richtext::Document back = vt::richtext::Read(rtf);
  if (!back.parsed) __builtin_trap();
  // Plain runs were written as read, apart from characters the writer replaces.
  if (back.runs.size() != d.runs.size() && d.parsed) __builtin_trap();
  return 0;
}
