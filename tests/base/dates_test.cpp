/*
 * Checks how dates are shown, stamped, sorted, parsed from mail headers and subtracted, mostly by
 * looping over tables of inputs and expected results. The fixture pins the current moment to kNow
 * before each test, so that words such as "Today" and countdowns such as "2 minutes" have one
 * right answer. Besides the clock, the tests change process-wide state: the LC_TIME locale, the
 * time zone set through LocalZone, and gLocalZone. The locale has to be put back after use,
 * because the other tables expect the forms of the C locale. The loops use EXPECT checks, so one
 * wrong row does not hide the rows after it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "base/dates.h"
#include "base/globals.h"
#include "base/oledate.h"
#include "tests/support/local_zone.h"

using vt::MakeDate;
using vt::OleDate;

namespace {
// Friday 5 March 2004, 10:00:00.
const OleDate kNow = MakeDate(2004, 3, 5, 10, 0, 0);

class Dates : public ::testing::Test {
 protected:
  void SetUp() override { vt::SetFixedNow(kNow); }
  void TearDown() override {
    vt::SetFixedNow(0);
    // ParseDate's test sets this global to 7; without the reset that value would leak into
    // whatever runs next in the same process.
    gLocalZone = 0;
  }
};
}  // namespace

// Calendar days decide, not elapsed hours: midnight on the 4th is 34 hours back and still
// "Yesterday", while one minute earlier, on the 3rd, already gives the short date. Looking ahead,
// weekday names cover two to seven days, and the eighth day (13 March) falls back to the short
// date.
TEST_F(Dates, DateText) {
  struct Case {
    OleDate date;
    const char* want;
  } cases[] = {
      {MakeDate(2004, 3, 5, 23, 59, 59), "Today"},
      {MakeDate(2004, 3, 5, 0, 0, 0), "Today"},
      {MakeDate(2004, 3, 4, 0, 0, 0), "Yesterday"},
      {MakeDate(2004, 3, 3, 23, 59, 0), "03/03/04"},
      {MakeDate(2004, 3, 6, 8, 0, 0), "Tomorrow"},
      {MakeDate(2004, 3, 7, 8, 0, 0), "Sunday"},
      {MakeDate(2004, 3, 11), "Thursday"},
      {MakeDate(2004, 3, 12, 23, 0, 0), "Friday"},  // 7 days ahead: today's weekday
      {MakeDate(2004, 3, 13), "03/13/04"},
      {MakeDate(1999, 12, 31), "12/31/99"},
  };
  for (const auto& c : cases) EXPECT_EQ(modApplication::GetDateText(c.date), c.want) << c.want;
}

// A countdown appears only from the next second up to exactly 3600 seconds ahead, with part
// minutes dropped: 150 seconds gives "2 minutes". At 3601 seconds, at the present second and for
// past times the clock time is shown instead.
TEST_F(Dates, TimeText) {
  auto later = [](int seconds) { return vt::AddSeconds(kNow, seconds); };
  struct Case {
    OleDate date;
    // A length above zero appends "..." and the end time; 0 and -5 append nothing. The end is a
    // bare clock time with no sign of a later day: 09:00 plus 1501 minutes ends at 10:01 AM. It
    // stays a clock time even when the start is a countdown: 10:01:30 plus 15 minutes gives "1
    // minute...10:16 AM".
    int32_t minutes;
    const char* want;
  } cases[] = {
      {later(30), 0, "< 1 minute"},
      {later(59), 0, "< 1 minute"},
      {later(90), 0, "1 minute"},
      {later(150), 0, "2 minutes"},
      {later(3600), 0, "60 minutes"},
      {later(3601), 0, "11:00 AM"},
      {kNow, 0, "10:00 AM"},  // the present second itself
      {later(-60), 0, "09:59 AM"},
      {later(86400 + 30), 0, "10:00 AM"},  // another day
      {MakeDate(2004, 3, 1, 17, 4, 0), 0, "05:04 PM"},
      {MakeDate(2004, 3, 1, 0, 5, 0), 0, "12:05 AM"},
      {MakeDate(2004, 3, 1, 12, 0, 0), 0, "12:00 PM"},
      {MakeDate(2004, 3, 1, 10, 0, 0), 30, "10:00 AM...10:30 AM"},
      {MakeDate(2004, 3, 1, 23, 50, 0), 20, "11:50 PM...12:10 AM"},  // wraps over midnight
      {MakeDate(2004, 3, 1, 9, 0, 0), 24 * 60 + 61, "09:00 AM...10:01 AM"},
      {later(90), 15, "1 minute...10:16 AM"},
      {MakeDate(2004, 3, 1, 10, 0, 0), -5, "10:00 AM"},
  };
  for (const auto& c : cases) EXPECT_EQ(modApplication::GetTimeText(c.date, c.minutes), c.want) << c.want;
}

// The short date and the clock time follow LC_TIME: the locale's short date, its
// designators for before and after noon, and its 24-hour time where it has none; the day
// words stay English whatever the locale.
TEST_F(Dates, DisplayFormsFollowTheLocale) {
  // Copied into a string because later setlocale calls may overwrite the text behind the returned
  // pointer.
  const std::string before = std::setlocale(LC_TIME, nullptr);
  // Day 12 and month 2 differ, so a swapped order shows up; five past midnight tells "12:05 AM"
  // from "00:05".
  const OleDate afternoon = MakeDate(2026, 2, 12, 17, 4, 9), morning = MakeDate(2026, 2, 12, 0, 5, 0);
  struct Case {
    const char* locale;
    const char *date, *afternoon, *morning, *span;
  } const cases[] = {
      {"C", "02/12/26", "05:04 PM", "12:05 AM", "10:00 AM...10:30 AM"},
      {"C.UTF-8", "02/12/26", "05:04 PM", "12:05 AM", "10:00 AM...10:30 AM"},
      {"en_US.UTF-8", "02/12/2026", "05:04 PM", "12:05 AM", "10:00 AM...10:30 AM"},
      {"de_DE.UTF-8", "12.02.2026", "17:04", "00:05", "10:00...10:30"},
      {"sv_SE.UTF-8", "2026-02-12", "17:04", "00:05", "10:00...10:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // A null result leaves the previous locale in force, so the checks below would compare against
    // the wrong forms. The failure is recorded without leaving the test, which lets the other
    // locales run and the restore at the end still happen.
    if (!std::setlocale(LC_TIME, c.locale)) {
      ADD_FAILURE() << c.locale << " is missing: run scripts/setup-deps.sh";
      continue;
    }
    EXPECT_EQ(modApplication::ShortDate(afternoon), c.date);
    EXPECT_EQ(modApplication::ClockTime(afternoon), c.afternoon);
    EXPECT_EQ(modApplication::ClockTime(morning), c.morning);
    EXPECT_EQ(modApplication::GetTimeText(MakeDate(2004, 3, 1, 10, 0, 0), 30), c.span);
    // 2026 is far outside the week after kNow, so no day word applies and the result must equal
    // the plain short date.
    EXPECT_EQ(modApplication::GetDateText(afternoon), c.date);
    const std::string span = c.span;
    // The part of span before "..." is the locale's form of 10:00, which is also kNow's time of
    // day: "10:00 AM" or "10:00".
    EXPECT_EQ(modApplication::DateAtTime(kNow), "Today at " + span.substr(0, span.find("...")));
    // Three days after Friday 5 March is Monday 8 March, expected in English under the German and
    // Swedish locales too.
    EXPECT_EQ(modApplication::GetDateText(vt::AddSeconds(kNow, 3 * 86400)), "Monday");
  }
  std::setlocale(LC_TIME, before.c_str());
}

// The stamp is year, month, day, hour, minute and second as 14 digits. The sort key replaces each
// digit by nine minus it, so 20040305070809 becomes 79959694929190 and ascending text order puts
// the newest first.
TEST_F(Dates, StampAndSortDate) {
  OleDate d = MakeDate(2004, 3, 5, 7, 8, 9);
  EXPECT_EQ(modApplication::GetDateStamp(d), "20040305070809");
  EXPECT_EQ(modApplication::GetDateStamp(MakeDate(1999, 12, 31, 23, 59, 59)), "19991231235959");
  struct Case {
    // A part whose flag is not set is filled with nines: eight for the date, six for the time.
    int16_t dateFlag, timeFlag;
    const char* want;
  } cases[] = {
      {1, 1, "79959694929190"}, {1, 0, "79959694999999"},   {0, 1, "99999999929190"},
      {0, 0, "99999999999999"}, {-1, -1, "99999999999999"},  // only exactly 1 counts as set
      {2, 1, "99999999929190"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(modApplication::GetSortDate(d, c.dateFlag, c.timeFlag), c.want) << c.dateFlag << "," << c.timeFlag;
  // Newer dates sort first; a missing date sorts after every real one.
  std::string newer = modApplication::GetSortDate(MakeDate(2004, 3, 5, 7, 8, 10), 1, 1);
  std::string older = modApplication::GetSortDate(d, 1, 1);
  // One second later turns the ending 090 into 189 against 190, so the newer key is the smaller
  // one.
  EXPECT_LT(newer, older);
  EXPECT_LT(older, modApplication::GetSortDate(0, 0, 0));
}

// The sender's zone in hours and minutes gives the instant; the local zone's rules at that
// instant (not today's offset) give the local time.
TEST_F(Dates, ParseDate) {
  // The fallback that ParseDate must hand back for a header it rejects: a named zone such as GMT,
  // a one-digit hour, missing seconds, an impossible day or an unknown month.
  const OleDate def = MakeDate(2001, 1, 1, 1, 1, 1);
  struct Case {
    // In these rules the sign counts westward, opposite to mail headers: "CET-1" is one hour ahead
    // of UTC. In the first row 08:12:31 -0500 is 13:12:31 UTC, hence 14:12:31 local time.
    const char* tz;
    const char* header;
    OleDate want;
  } cases[] = {
      {"CET-1", "from a.example by b.example; Tue, 15 Nov 1994 08:12:31 -0500 (EST)",
       MakeDate(1994, 11, 15, 14, 12, 31)},
      {"EST5", "by mx; Sat, 1 Jan 2005 03:00:00 +0000", MakeDate(2004, 12, 31, 22, 0, 0)},
      {"UTC0", "x; 15 Nov 1994 08:12:31 +0530", MakeDate(1994, 11, 15, 2, 42, 31)},
      {"UTC0", "x; 15 Nov 1994 08:12:31 -0330", MakeDate(1994, 11, 15, 11, 42, 31)},
      {"UTC0", "x; 1 Jan 2026 00:00:00 +0545", MakeDate(2025, 12, 31, 18, 15, 0)},
      {"UTC0", "x; 1 Jan 2026 00:00:00 -0930", MakeDate(2026, 1, 1, 9, 30, 0)},
      {"UTC0", "x; 1 Jan 2026 00:00:00 +1245", MakeDate(2025, 12, 31, 11, 15, 0)},
      {"UTC0", "x; 1 Jan 2026 00:00:00 +1400", MakeDate(2025, 12, 31, 10, 0, 0)},
      {"UTC0", "x; 29 Feb 2004 23:30:00 -0100", MakeDate(2004, 3, 1, 0, 30, 0)},
      {"UTC0", "x;\r\n\tMon, 3 March 2003 10:00:00 +0000", MakeDate(2003, 3, 3, 10, 0, 0)},
      {"UTC0", "x; 3 Mar 03 10:00:00 +0000", MakeDate(2003, 3, 3, 10, 0, 0)},  // two-digit year
      // Comments (nested, with quoted pairs) and extra blanks anywhere in the date.
      {"UTC0", "x; Fri, 21 Nov 1997 09(comment):   55  :  06 -0600", MakeDate(1997, 11, 21, 15, 55, 6)},
      {"UTC0", "x;  (a (nested\\) one) day)  21  Nov(ember)1997 09:55:06 -0600 (CST)",
       MakeDate(1997, 11, 21, 15, 55, 6)},
      {"UTC0", "x; 21 Nov 1997 09:55:06 -0600 (an open comment", MakeDate(1997, 11, 21, 15, 55, 6)},
      // Named zones: half and quarter hours, and daylight-saving time of the date itself.
      {"Asia/Kolkata", "x; Mon, 14 Dec 2026 20:03:19 +0000", MakeDate(2026, 12, 15, 1, 33, 19)},
      {"America/St_Johns", "x; Mon, 14 Dec 2026 20:03:19 +0000", MakeDate(2026, 12, 14, 16, 33, 19)},
      {"America/St_Johns", "x; Mon, 15 Jun 2026 12:00:00 +0000", MakeDate(2026, 6, 15, 9, 30, 0)},
      {"Europe/Berlin", "x; Mon, 15 Jun 2026 12:00:00 +0000", MakeDate(2026, 6, 15, 14, 0, 0)},
      {"Europe/Berlin", "x; Mon, 14 Dec 2026 12:00:00 +0000", MakeDate(2026, 12, 14, 13, 0, 0)},
      {"Europe/Berlin", "x; Sun, 29 Mar 2026 00:59:59 +0000", MakeDate(2026, 3, 29, 1, 59, 59)},
      {"Europe/Berlin", "x; Sun, 29 Mar 2026 01:00:00 +0000", MakeDate(2026, 3, 29, 3, 0, 0)},
      {"Pacific/Chatham", "x; Mon, 14 Dec 2026 20:03:19 +0000", MakeDate(2026, 12, 15, 9, 48, 19)},
      {"Pacific/Chatham", "x; Mon, 15 Jun 2026 12:00:00 +0000", MakeDate(2026, 6, 16, 0, 45, 0)},
      {"UTC0", "x; 15 Nov 1994 08:12:31 GMT", def},
      {"UTC0", "x; 15 Nov 1994 8:12:31 +0000", def},
      {"UTC0", "15 Nov 08:12:31 +0000", def},  // four fields
      {"UTC0", "", def},
      {"UTC0", "x; 31 Feb 2004 08:12:31 +0000", def},
      {"UTC0", "x; 15 Foo 1994 08:12:31 +0000", def},
      {"UTC0", "x; 15 Nov 1994 08:12 +0000", def},
      {"UTC0", "x; 15 Nov 1994 08:12:31 +9999999999", def},
      {"UTC0", "x; 1 Jan 100 00:00:00 +0100", def},  // before the first date of the system
  };
  vt::test::LocalZone zone("UTC0");
  for (const auto& c : cases) {
    // Must come before the parse, which converts to whatever local zone is in force at that
    // moment.
    zone.Set(c.tz);
    // The offset rounded to hours that the main window keeps plays no part.
    gLocalZone = 7;
    OleDate got = modApplication::ParseDate(c.header, def);
    // Dates are counted in days as floating point, where most times of day have no exact value, so
    // half a second of difference is allowed.
    EXPECT_NEAR(got, c.want, 0.5 / 86400) << c.tz << ": " << c.header;
  }
}

// The expected values treat the minutes as hundredths of an hour: "+0545" counts as 5.45 and gives
// 5. Ties therefore arise at 50, not at 30, and go to the even hour: "+0550" gives 6 but "+0450"
// gives 4. Text without a numeric offset gives 0.
TEST_F(Dates, LocalZoneRoundsHalfToEven) {
  struct Case {
    const char* zone;
    int16_t want;
  } cases[] = {{"-0500", -5}, {"+0530", 5},  {"-0330", -3}, {"+0000", 0},  {"+0545", 5}, {"+0550", 6},
               {"+0450", 4},  {"-0450", -4}, {"-0550", -6}, {"+1400", 14}, {"GMT", 0},   {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(vt::ZoneHoursRounded(c.zone), c.want) << c.zone;

  // The platform's own offset, from a fixed zone rule (no zone database needed).
  struct Tz {
    // The same rounding applies to the platform's offset: five and a half hours ahead gives 5,
    // where a true tie at 5.5 would go to 6.
    const char* rule;
    int16_t want;
  } zones[] = {{"NST3:30", -3}, {"UTC0", 0}, {"IST-5:30", 5}, {"EST5", -5}, {"XYZ-9", 9}};
  vt::test::LocalZone zone("UTC0");
  for (const auto& z : zones) {
    zone.Set(z.rule);
    EXPECT_EQ(vt::FindLocalZone(), z.want) << z.rule;
  }
}

// Counts the day and minute boundaries crossed, not the time elapsed: one second from 10:00:59 to
// 10:01:00 is a full minute, while 59 seconds inside one minute are 0. The result is negative when
// the second date is earlier. From 28 February to 1 March 2004 is two days, 2880 minutes, because
// of the leap day.
TEST_F(Dates, DaysAndMinutesBetween) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    OleDate a, b;
    // When either date is unusable, not a number or far out of range, the answer is 0 days but -1
    // minutes.
    int32_t days, minutes;
  } cases[] = {
      {MakeDate(2004, 3, 5, 10, 0, 59), MakeDate(2004, 3, 5, 10, 1, 0), 0, 1},
      {MakeDate(2004, 3, 5, 23, 59, 59), MakeDate(2004, 3, 6, 0, 0, 0), 1, 1},
      {MakeDate(2004, 3, 6, 0, 0, 0), MakeDate(2004, 3, 5, 23, 59, 59), -1, -1},
      {MakeDate(2004, 2, 28), MakeDate(2004, 3, 1), 2, 2880},
      {MakeDate(2004, 3, 5, 10, 0, 0), MakeDate(2004, 3, 5, 10, 0, 59), 0, 0},
      {MakeDate(1800, 1, 1), MakeDate(1800, 1, 2, 0, 1, 0), 1, 1441},  // before the origin
      {nan, kNow, 0, -1},
      {kNow, 1e10, 0, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(modTools::DaysBetween(c.a, c.b), c.days) << c.a << " " << c.b;
    EXPECT_EQ(modTools::MinutesBetween(c.a, c.b), c.minutes) << c.a << " " << c.b;
  }
}
