// The store's date type: days since 30 December 1899, the fraction being the time of day.
// 0 means "no date". Local time throughout.
#pragma once
#include <cstdint>
#include <ctime>

namespace vt {

using OleDate = double;

struct DateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0;
  int weekday = 6;  // 0 Sunday .. 6 Saturday
};

// Serial day number of a calendar date (1899-12-30 is 0); works for years 100..9999.
int64_t DaySerial(int year, int month, int day);
// A valid calendar date and time gives true and the date value.
bool MakeDate(int year, int month, int day, int hour, int minute, int second, OleDate& out);
OleDate MakeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// Splits a date value into its parts (rounded to the nearest second). False for values
// outside the years 100..9999 or not finite.
bool DecodeDate(OleDate d, DateParts& out);
// The parts of a date as the C library's calendar takes them: strftime reads them all,
// mktime the date and time in the local zone, whose rules say whether summer time holds
// (tm_isdst -1).
std::tm TmOf(const DateParts& p);
// The seconds from 1899-12-30 00:00 to the date's time (rounded to the nearest second as
// DecodeDate rounds): they order as the dates do. False where DecodeDate is false.
bool DateSeconds(OleDate d, int64_t& seconds);
// The whole days of the date part (negative dates keep their day, the fraction is the time).
int64_t DayNumber(OleDate d);
// Adds a number of seconds, keeping the OLE encoding right across zero.
OleDate AddSeconds(OleDate d, int64_t seconds);

// Local present moment and today's date (midnight).
OleDate Now();
OleDate Today();
// Converts between the platform's clock and local date values.
OleDate FromTimeT(std::time_t t);
std::time_t ToTimeT(OleDate d);

// Test hook: when set, Now() returns this value instead of the clock (0 restores the clock).
void SetFixedNow(OleDate d);

}  // namespace vt
