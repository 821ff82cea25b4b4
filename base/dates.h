// Date and time texts of the client, the sort dates of list rows, the parser of the date
// at the end of a "received" header, the local zone offset and two date differences.
//
// Display forms: those of the user's locale (LC_TIME as the process has it; the client takes
// it from the environment as it starts). The short date is the locale's own (strftime %x:
// "12/17/26" in the C locale, "12/17/2026" in en_US, "17.12.2026" in de_DE). The clock time
// is the 12-hour "hh:mm" and the locale's designator for before or after noon ("05:04 PM");
// a locale without designators (de_DE, sv_SE) gets its 24-hour time to the minute instead
// ("17:04", in the separators of its own time form). A form that comes out as no UTF-8 falls
// back to the C locale's. The relative day words and weekday names stay English.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/oledate.h"

namespace modApplication {

// "Yesterday", "Today", "Tomorrow", a weekday name for 2 to 7 days ahead, else the
// short date.
std::string GetDateText(vt::OleDate date);
// Later today within the hour: "< 1 minute", "1 minute", "N minutes"; otherwise the
// clock time. With minutes >= 1, followed by "..." and the clock time minutes later.
std::string GetTimeText(vt::OleDate date, int32_t minutes);
// Year, month, day, hour, minute, second as digits ("20040305070809").
std::string GetDateStamp(vt::OleDate date);
// 14 digits, each inverted (9 - c), so that an ascending sort puts the newest first;
// the date or time part is zeros (nines after inverting) unless its flag is exactly 1.
std::string GetSortDate(vt::OleDate date, int16_t dateFlag, int16_t timeFlag);
// The RFC 822 date-time at the end of a header value as a local date-time: the sender's
// zone (hours and minutes) gives the instant, the platform's zone rules at that instant
// the local time; the default on any failure.
vt::OleDate ParseDate(const std::string& header, vt::OleDate defaultDate);

// The date text and the clock time joined by " at " ("Today at 05:04 PM"); "" for the zero
// date, which stands for no date.
std::string DateAtTime(vt::OleDate date);

// The two display forms, under the locale of the moment.
std::string ClockTime(vt::OleDate date);  // "05:04 PM"; "17:04" without designators
std::string ShortDate(vt::OleDate date);  // "03/05/04" in the C locale

}  // namespace modApplication

namespace vt {
// Hours east of UTC of the local zone now: the platform's offset written as a sign and
// four digits (strftime %z), divided by 100 and rounded to nearest, halves to even;
// 0 on failure.
int16_t FindLocalZone();
// The same rounding applied to a zone text such as "-0330" (-3); 0 when it is no number.
int16_t ZoneHoursRounded(const std::string& zone);
// A date field as the date readers take it: its comments (nested, with quoted pairs), the
// line breaks and tabs of folding become blanks, a run of blanks one blank, and the blanks
// beside a colon go ("Fri, 21 Nov 1997 09(c) :  55 :06 -0600" gives
// "Fri, 21 Nov 1997 09:55:06 -0600"). Quoted text is kept as it is.
std::string DateTextWithoutComments(std::string_view field);
// The English weekday name of a date ("Sunday" ..), "" for an invalid date.
std::string WeekdayName(OleDate date);
}  // namespace vt

namespace modTools {
// Calendar days from the first date to the second (times ignored); 0 when it cannot be
// computed.
int32_t DaysBetween(vt::OleDate first, vt::OleDate second);
// Minute boundaries from the first to the second (seconds dropped); -1 when it cannot be
// computed.
int32_t MinutesBetween(vt::OleDate first, vt::OleDate second);
}  // namespace modTools
