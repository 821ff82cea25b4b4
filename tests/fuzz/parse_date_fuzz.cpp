// Feeds arbitrary header texts to the date parser: the result is the default date or a
// valid date, under local zones of whole, half and quarter hours, with and without summer
// time.
#include <stdlib.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/dates.h"
#include "base/oledate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kZones[] = {"UTC0",
                                       "IST-5:30",
                                       "NST3:30NDT,M3.2.0,M11.1.0",
                                       "CET-1CEST,M3.5.0,M10.5.0/3",
                                       "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
                                       "<-10>10",
                                       "<+14>-14"};
  const char* was = getenv("TZ");
  const bool had = was != nullptr;
  const std::string saved = had ? was : "";
  setenv("TZ", kZones[data[0] % (sizeof kZones / sizeof kZones[0])], 1);
  tzset();
  std::string header(reinterpret_cast<const char*>(data) + 1, size - 1);
  const vt::OleDate def = 12345.5;
  vt::OleDate got = modApplication::ParseDate(header, def);
  vt::DateParts parts;
  if (got != def && !vt::DecodeDate(got, parts)) __builtin_trap();
  modApplication::GetTimeText(got, static_cast<int32_t>(size));
  modApplication::GetSortDate(got, 1, 1);
  // Other targets replayed in this process keep the zone they found.
  if (had)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  return 0;
}
