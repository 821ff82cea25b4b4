#include "base/dates.h"

#include <langinfo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "base/fields.h"
#include "base/globals.h"
#include "base/text.h"

namespace {

using vt::DateParts;
using vt::OleDate;

const char* const kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                               "july",    "august",   "september", "october", "november", "december"};

std::string TwoDigits(int v) {
  if (v >= 0 && v <= 99) return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

int SecondsOfDay(const DateParts& p) { return p.hour * 3600 + p.minute * 60 + p.second; }

// Whole seconds from the day-count origin; false for values that are no date.
bool LinearSeconds(OleDate d, int64_t& out) {
  DateParts p;
  if (!vt::DecodeDate(d, p)) return false;
  out = vt::DaySerial(p.year, p.month, p.day) * 86400 + SecondsOfDay(p);
  return true;
}

// A text of decimal digits only (optionally signed) as a number; false otherwise.
bool ToInteger(const std::string& s, bool allowSign, int64_t& out) {
  std::size_t i = 0;
  bool neg = false;
  if (allowSign && !s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    i = 1;
  }
  if (i >= s.size() || s.size() - i > 9) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = neg ? -v : v;
  return true;
}

// Month as an English name, its three-letter abbreviation or a number 1..12; 0 if none.
int MonthNumber(const std::string& text) {
  std::string t = vt::ToLowerAscii(text);
  if (t.ends_with('.')) t.pop_back();
  for (int m = 0; m < 12; ++m) {
    std::string name = kMonths[m];
    if (t == name || (t.size() == 3 && name.compare(0, 3, t) == 0) || (t == "sept" && m == 8)) return m + 1;
  }
  int64_t n = 0;
  if (ToInteger(t, false, n) && n >= 1 && n <= 12) return static_cast<int>(n);
  return 0;
}

// The date of "month day, year"; two-digit years 00..29 are 2000..2029, 30..99 are 1930..1999.
bool MonthDayYear(const std::string& month, const std::string& day, const std::string& year, OleDate& out) {
  int m = MonthNumber(month);
  int64_t d = 0, y = 0;
  std::string dayText = day;
  if (dayText.ends_with(',')) dayText.pop_back();
  if (m == 0 || !ToInteger(dayText, false, d) || !ToInteger(year, false, y)) return false;
  if (year.size() <= 2) y += y < 30 ? 2000 : 1900;
  if (y > 9999 || d > 31) return false;
  return vt::MakeDate(static_cast<int>(y), m, static_cast<int>(d), 0, 0, 0, out);
}

// A date written with a strftime format under LC_TIME; "" when nothing came out or the
// result is no UTF-8 (a locale of another character set), so that the caller writes its
// C-locale form instead.
std::string Formatted(const char* format, const DateParts& p) {
  if (!format || !*format) return "";
  const std::tm tm = vt::TmOf(p);
  char buf[256];
  const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  std::string out(buf, n);
  return vt::IsValidUtf8(out) ? out : std::string();
}

// The locale's time of day without its seconds, for a locale that has no designators for
// the times before and after noon: its time format (T_FMT) with the seconds and what stands
// between them and the minutes left out ("%H.%M.%S" gives "%H.%M"); "%H:%M" when the format
// does not have the hours and minutes of a 24-hour clock.
std::string TwentyFourHourFormat() {
  std::string f = nl_langinfo(T_FMT);
  for (std::size_t at = f.find("%T"); at != std::string::npos; at = f.find("%T", at)) f.replace(at, 2, "%H:%M:%S");
  const std::size_t seconds = f.find("%S");
  const std::size_t minutes = f.rfind("%M", seconds);
  if (seconds != std::string::npos && minutes != std::string::npos) f.erase(minutes + 2, seconds + 2 - (minutes + 2));
  while (!f.empty() && f.back() == ' ') f.pop_back();
  const bool usable = f.find("%H") != std::string::npos && f.find("%M") != std::string::npos &&
                      f.find("%S") == std::string::npos && f.find("%p") == std::string::npos &&
                      f.find("%r") == std::string::npos && f.find("%I") == std::string::npos;
  return usable ? f : "%H:%M";
}

// Characters first..first+1 (1-based) of the text as a number.
bool Pair(const std::string& text, std::size_t first, int64_t& out) {
  if (text.size() < first + 1) return false;
  return ToInteger(text.substr(first - 1, 2), false, out);
}

}  // namespace

namespace vt {

std::string DateTextWithoutComments(std::string_view field) {
  const std::string text = WithoutComments(field);
  std::string out;
  out.reserve(text.size());
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      out += c;
      if (c == '\\' && i + 1 < text.size())
        out += text[++i];
      else if (c == '"')
        quoted = false;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!out.empty() && out.back() != ' ' && out.back() != ':') out += ' ';
    } else if (c == ':') {
      if (!out.empty() && out.back() == ' ') out.pop_back();
      out += c;
    } else {
      if (c == '"') quoted = true;
      out += c;
    }
  }
  return out;
}

std::string WeekdayName(OleDate date) {
  DateParts p;
  if (!DecodeDate(date, p)) return "";
  return kWeekdays[p.weekday];
}

int16_t ZoneHoursRounded(const std::string& zone) {
  int64_t z = 0;
  if (!ToInteger(TrimSpaces(zone), true, z)) return 0;
  // z / 100 to the nearest whole number, a half going to the even neighbour; in integers
  // so that no binary fraction decides the rounding.
  int64_t q = z / 100, r = z % 100;
  int64_t ar = r < 0 ? -r : r;
  int64_t away = z < 0 ? q - 1 : q + 1;
  if (ar > 50 || (ar == 50 && q % 2 != 0)) q = away;
  if (q < std::numeric_limits<int16_t>::min() || q > std::numeric_limits<int16_t>::max()) return 0;
  return static_cast<int16_t>(q);
}

int16_t FindLocalZone() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (!localtime_r(&now, &tm)) return 0;
  char buf[16];
  if (std::strftime(buf, sizeof buf, "%z", &tm) == 0) return 0;
  return ZoneHoursRounded(buf);
}

}  // namespace vt

namespace modApplication {

std::string ShortDate(OleDate date) {
  DateParts p;
  if (!vt::DecodeDate(date, p)) return "";
  std::string text = Formatted("%x", p);
  if (text.empty()) text = TwoDigits(p.month) + "/" + TwoDigits(p.day) + "/" + TwoDigits(p.year % 100);
  return text;
}

std::string ClockTime(OleDate date) {
  DateParts p;
  if (!vt::DecodeDate(date, p)) return "";
  std::string am = nl_langinfo(AM_STR), pm = nl_langinfo(PM_STR);
  if (am.empty() || pm.empty() || !vt::IsValidUtf8(am) || !vt::IsValidUtf8(pm)) {
    // No designators (or none that can be shown): the locale's 24-hour time, to the minute.
    std::string text = Formatted(TwentyFourHourFormat().c_str(), p);
    if (!text.empty()) return text;
    am = "AM";
    pm = "PM";
  }
  int h = p.hour % 12;
  if (h == 0) h = 12;
  return TwoDigits(h) + ":" + TwoDigits(p.minute) + " " + (p.hour < 12 ? am : pm);
}

std::string GetDateText(OleDate date) {
  int64_t d = vt::DayNumber(date) - vt::DayNumber(vt::Today());
  if (d < -1 || d > 7) return ShortDate(date);
  if (d == -1) return "Yesterday";
  if (d == 0) return "Today";
  if (d == 1) return "Tomorrow";
  return vt::WeekdayName(date);
}

std::string DateAtTime(OleDate date) {
  return date == 0 ? std::string() : GetDateText(date) + " at " + ClockTime(date);
}

std::string GetTimeText(OleDate date, int32_t minutes) {
  std::string text;
  DateParts p, now;
  bool valid = vt::DecodeDate(date, p);
  if (valid && vt::DecodeDate(vt::Now(), now) && p.year == now.year && p.month == now.month && p.day == now.day) {
    int s = SecondsOfDay(p) - SecondsOfDay(now);
    if (s > 0 && s <= 3600) {
      if (s < 60) {
        text = "< 1 minute";
      } else {
        int m = s / 60;
        text = m == 1 ? "1 minute" : std::to_string(m) + " minutes";
      }
    }
  }
  if (text.empty()) text = ClockTime(date);
  if (minutes >= 1 && valid) {
    // Only the time of day counts: hours beyond 23 wrap over to the next day's time.
    int64_t secs = SecondsOfDay(p) + static_cast<int64_t>(minutes) * 60;
    secs %= 86400;
    text += "..." + ClockTime(vt::MakeDate(2000, 1, 1) + static_cast<double>(secs) / 86400.0);
  }
  return text;
}

std::string GetDateStamp(OleDate date) {
  DateParts p;
  if (!vt::DecodeDate(date, p)) return "";
  return std::to_string(p.year) + TwoDigits(p.month) + TwoDigits(p.day) + TwoDigits(p.hour) + TwoDigits(p.minute) +
         TwoDigits(p.second);
}

std::string GetSortDate(OleDate date, int16_t dateFlag, int16_t timeFlag) {
  DateParts p;
  bool valid = vt::DecodeDate(date, p);
  // Fourteen digits written into one buffer (this runs once per list row).
  char buf[16];
  auto put = [&buf](int at, int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) buf[at + i] = static_cast<char>('0' + value % 10);
  };
  std::memset(buf, '0', 14);
  if (dateFlag == 1 && valid) {
    put(0, p.year, 4);
    put(4, p.month, 2);
    put(6, p.day, 2);
  }
  if (timeFlag == 1 && valid) {
    put(8, p.hour, 2);
    put(10, p.minute, 2);
    put(12, p.second, 2);
  }
  for (int i = 0; i < 14; ++i) buf[i] = static_cast<char>('9' - (buf[i] - '0'));
  return std::string(buf, 14);
}

OleDate ParseDate(const std::string& header, OleDate defaultDate) {
  const std::string value = vt::DateTextWithoutComments(header);
  int32_t count = modTools::FieldCount(value, " ");
  std::string joined;
  for (int32_t i = 1; i <= count; ++i) {
    std::string f = modTools::GetField(value, i, " ");
    if (!f.empty() && f[0] == '(') continue;  // zone comments such as (EST)
    joined += f + " ";
  }
  joined = vt::TrimSpaces(joined);
  int32_t n = modTools::FieldCount(joined, " ");
  if (n < 5) return defaultDate;
  std::string zone = modTools::GetField(joined, n, " ");
  std::string time = modTools::GetField(joined, n - 1, " ");
  std::string year = modTools::GetField(joined, n - 2, " ");
  std::string month = modTools::GetField(joined, n - 3, " ");
  std::string day = modTools::GetField(joined, n - 4, " ");

  OleDate date = 0;
  if (!MonthDayYear(month, day, year, date)) return defaultDate;
  int64_t hh = 0, mm = 0, ss = 0, z = 0;
  if (!Pair(time, 1, hh) || !Pair(time, 4, mm) || !Pair(time, 7, ss)) return defaultDate;
  if (hh > 23 || mm > 59 || ss > 60) return defaultDate;
  if (!ToInteger(zone, true, z)) return defaultDate;
  // The sender's zone in hours and minutes ("+0545", "-0930") gives the instant in UTC;
  // the platform's zone rules at that instant (daylight-saving time included) give the
  // local time.
  const int64_t zoneAbs = z < 0 ? -z : z;
  const int64_t zoneSeconds = (zoneAbs / 100 * 3600 + zoneAbs % 100 * 60) * (z < 0 ? -1 : 1);
  const int64_t sinceEpoch = (vt::DayNumber(date) - vt::DaySerial(1970, 1, 1)) * 86400;
  const int64_t utc = sinceEpoch + hh * 3600 + mm * 60 + ss - zoneSeconds;
  const auto instant = static_cast<std::time_t>(utc);
  std::tm local{};
  if (!localtime_r(&instant, &local)) return defaultDate;
  OleDate result = 0;
  if (!vt::MakeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                    local.tm_sec > 59 ? 59 : local.tm_sec, result))
    return defaultDate;
  return result;
}

}  // namespace modApplication

namespace modTools {

int32_t DaysBetween(vt::OleDate first, vt::OleDate second) {
  DateParts a, b;
  if (!vt::DecodeDate(first, a) || !vt::DecodeDate(second, b)) return 0;
  int64_t d = vt::DaySerial(b.year, b.month, b.day) - vt::DaySerial(a.year, a.month, a.day);
  if (d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(d);
}

int32_t MinutesBetween(vt::OleDate first, vt::OleDate second) {
  int64_t a = 0, b = 0;
  if (!LinearSeconds(first, a) || !LinearSeconds(second, b)) return -1;
  // Whole minutes of each from the origin (seconds dropped), rounded toward minus infinity.
  auto minutes = [](int64_t s) { return s >= 0 ? s / 60 : -((-s + 59) / 60); };
  int64_t m = minutes(b) - minutes(a);
  if (m < std::numeric_limits<int32_t>::min() || m > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(m);
}

}  // namespace modTools
