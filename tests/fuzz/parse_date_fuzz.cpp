// Feeds arbitrary header texts to the date parser: the result is the default date or a
// valid date, for every local zone offset.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/dates.h"
#include "base/globals.h"
#include "base/oledate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  gLocalZone = static_cast<int16_t>(static_cast<int8_t>(data[0]) % 15);
  std::string header(reinterpret_cast<const char*>(data) + 1, size - 1);
  const vt::OleDate def = 12345.5;
  vt::OleDate got = modApplication::ParseDate(header, def);
  vt::DateParts parts;
  if (got != def && !vt::DecodeDate(got, parts)) __builtin_trap();
  modApplication::GetTimeText(got, static_cast<int32_t>(size));
  modApplication::GetSortDate(got, 1, 1);
  return 0;
}
