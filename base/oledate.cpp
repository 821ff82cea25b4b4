/*
 * Converts between calendar parts, OLE date values and time_t, with whole seconds since 1899-12-30
 * as the common form. OLE values below zero do not run linearly (-1.25 is 06:00 on 1899-12-29), so
 * sums and splits go through ToLinearSeconds and floor division by 86400. MakeDate and DecodeDate
 * check the calendar range, while Now takes the fixed value if one is set and the clock otherwise.
 */
#include "base/oledate.h"

#include <cmath>

namespace vt {

namespace {
OleDate gFixedNow = 0;

// Howard Hinnant's days-from-civil, shifted so that 1899-12-30 is day 0.
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count with the year before, which puts the leap day at the end of the
  // counted year.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Day 0 of this result is 1970-01-01; DaySerial makes 1899-12-30 day 0 by subtracting kEpoch,
  // which is -25569.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
// A constant expression, so that dates made during static initialisation are right.
constexpr int64_t kEpoch = DaysFromCivil(1899, 12, 30);

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The last term keeps the final day of a 400-year era in year 399: (146096 - 100 + 4 - 1) / 365
  // is 399, where 146000 / 365 would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Months count from March as 0, so 10 and 11 are January and February, which belong to the next
  // calendar year.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

bool ValidDate(int y, int m, int d) {
  if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int maxd = kDays[m - 1];
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) maxd = 29;
  return d <= maxd;
}

// OLE dates encode negative values as "day part negative, fraction positive time".
// Linear seconds since the epoch make arithmetic simple.
int64_t ToLinearSeconds(OleDate d) {
  double whole = std::trunc(d);
  double frac = std::fabs(d - whole);
  // Rounding may give a full 86400, which simply carries into the next day. For -1.25 the sum is
  // -86400 + 21600 = -64800.
  auto secs = static_cast<int64_t>(std::llround(frac * 86400.0));
  return static_cast<int64_t>(whole) * 86400 + secs;
}

OleDate FromLinearSeconds(int64_t s) {
  // Rounds the day down, so the remainder is never negative: -64800 gives day -1 and 21600
  // seconds, written back as -1.25. Plain division would give day 0 and a negative time.
  int64_t day = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
  int64_t rem = s - day * 86400;
  if (day >= 0) return static_cast<double>(day) + static_cast<double>(rem) / 86400.0;
  // Negative: the day part carries the sign, the fraction is still the time of day.
  return static_cast<double>(day) - static_cast<double>(rem) / 86400.0;
}
}  // namespace

int64_t DaySerial(int year, int month, int day) {
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpoch;
}

bool MakeDate(int year, int month, int day, int hour, int minute, int second, OleDate& out) {
  if (!ValidDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return false;
  out = FromLinearSeconds(DaySerial(year, month, day) * 86400 + hour * 3600 + minute * 60 + second);
  return true;
}

OleDate MakeDate(int year, int month, int day, int hour, int minute, int second) {
  OleDate d = 0;
  // A refused date leaves d at 0, the "no date" value.
  MakeDate(year, month, day, hour, minute, second, d);
  return d;
}

namespace {
// The values DecodeDate reads: the years 100 to 9999.
bool Decodable(OleDate d) { return std::isfinite(d) && d >= -657434.0 && d < 2958466.0; }
}  // namespace

bool DateSeconds(OleDate d, int64_t& seconds) {
  // The range check comes first because converting a non-finite or huge double to an integer has
  // no defined result.
  if (!Decodable(d)) return false;
  seconds = ToLinearSeconds(d);
  return true;
}

bool DecodeDate(OleDate d, DateParts& out) {
  if (!Decodable(d)) return false;
  int64_t s = ToLinearSeconds(d);
  int64_t day = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
  int64_t rem = s - day * 86400;
  CivilFromDays(day + kEpoch, out.year, out.month, out.day);
  out.hour = static_cast<int>(rem / 3600);
  out.minute = static_cast<int>((rem / 60) % 60);
  out.second = static_cast<int>(rem % 60);
  // 1899-12-30 was a Saturday.
  out.weekday = static_cast<int>(((day % 7) + 7 + 6) % 7);
  // A value just under the upper limit can round up into year 10000; it is refused here, after out
  // has been filled.
  return ValidDate(out.year, out.month, out.day);
}

int64_t DayNumber(OleDate d) {
  int64_t s = ToLinearSeconds(d);
  return s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
}

OleDate AddSeconds(OleDate d, int64_t seconds) { return FromLinearSeconds(ToLinearSeconds(d) + seconds); }

OleDate FromTimeT(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  // A leap second, reported as 60, is held at 59, since MakeDate would refuse it and return 0.
  return MakeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec);
}

std::tm TmOf(const DateParts& p) {
  std::tm tm{};
  tm.tm_year = p.year - 1900;
  tm.tm_mon = p.month - 1;
  tm.tm_mday = p.day;
  tm.tm_hour = p.hour;
  tm.tm_min = p.minute;
  tm.tm_sec = p.second;
  tm.tm_wday = p.weekday;
  // Counts from 0 as the C library does: 1 March 2023 gives 59.
  tm.tm_yday = static_cast<int>(DaySerial(p.year, p.month, p.day) - DaySerial(p.year, 1, 1));
  tm.tm_isdst = -1;
  return tm;
}

std::time_t ToTimeT(OleDate d) {
  DateParts p;
  if (!DecodeDate(d, p)) return 0;
  std::tm tm = TmOf(p);
  return std::mktime(&tm);
}

OleDate Now() {
  if (gFixedNow != 0) return gFixedNow;
  return FromTimeT(std::time(nullptr));
}

OleDate Today() { return static_cast<double>(DayNumber(Now())); }

void SetFixedNow(OleDate d) { gFixedNow = d; }

}  // namespace vt
