// Date-time values: encoding, decoding, differences, Unix time, formatting and reading.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>

#include "platform/Strings.h"

namespace {

// Restores the process-wide formats after a test that changes them.
struct FormatGuard {
  // Copied when the guard is built, so declare the guard before the first change. The destructor
  // puts the copy back on an early return or an exception too; otherwise later tests in the
  // process would run with changed formats.
  TFormatSettings saved = FormatSettings;
  ~FormatGuard() { FormatSettings = saved; }
};

// Plain addition is right only from day 0 on. Before that the fraction still counts forward from
// midnight: -1 + 0.25 gives -0.75, which reads as day 0 at 18:00 and not as day -1 at 06:00.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

TEST(EncodeDate, CountsDaysFrom1899_12_30) {
  struct Case {
    // Day 0 is 1899-12-30, so 1899-12-31 is day 1 and 1900-01-01 is day 2. Whole days are exact in
    // a double, which is why plain equality is enough here.
    int y, m, d;
    double want;
  } cases[] = {
      {1899, 12, 30, 0}, {1900, 1, 1, 2},     {1970, 1, 1, 25569}, {2000, 1, 1, 36526},
      {1899, 12, 29, -1}, {2024, 2, 29, 45351}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.want) << c.y << "-" << c.m << "-" << c.d;
}

TEST(EncodeDate, RejectsInvalidDates) {
  struct Case {
    // 1900 is no leap year, being divisible by 100 but not by 400, while 2000 is one and is
    // accepted further down. Years run from 1 to 9999.
    int y, m, d;
  } bad[] = {{2023, 2, 29}, {2024, 2, 30}, {1900, 2, 29}, {2024, 4, 31}, {2024, 13, 1},
             {2024, 0, 1},  {2024, 1, 0},  {0, 1, 1},     {10000, 1, 1}, {2024, -1, 5}};
  for (const auto& c : bad) {
    // An arbitrary start value, there to show that a failed call leaves the output as it was.
    TDateTime out = 123;
    EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, out)) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(out, 123);
    EXPECT_THROW(EncodeDate(c.y, c.m, c.d), EConvertError);
  }
  TDateTime t;
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29, t));
  // Each field is checked against its own limit and nothing carries over: 60 seconds is an error,
  // not the next minute.
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, t));
  EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, t));
  EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0, t));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, t));
  EXPECT_FALSE(TryEncodeTime(-1, 0, 0, 0, t));
  EXPECT_THROW(EncodeTime(25, 0, 0, 0), EConvertError);
}

TEST(DecodeDate, RoundTripsEveryFewDays) {
  // A step of 97 days gives about 37,650 dates over the whole range and keeps shifting the day and
  // month that are hit. The assertions are fatal, so a broken calendar stops at the first bad day.
  for (int day = -693593; day <= 2958465; day += 97) {  // 0001-01-01 .. 9999-12-31
    int y, m, d;
    DecodeDate(day, y, m, d);
    TDateTime back;
    ASSERT_TRUE(TryEncodeDate(y, m, d, back)) << day;
    ASSERT_EQ(back, day);
  }
}

TEST(DecodeTime, KeepsMillisecondsExactly) {
  const struct {
    int h, m, s, ms;
  } cases[] = {{0, 0, 0, 0}, {23, 59, 59, 999}, {12, 0, 0, 1}, {9, 8, 7, 6}, {0, 0, 0, 999}};
  for (const auto& c : cases) {
    // The date uses up precision: near day 2958465 neighbouring doubles lie about 0.04 ms apart,
    // so the time read back is slightly off and has to be rounded to the nearest millisecond.
    // Cutting it off could turn 999 into 998.
    for (const TDateTime date : {0.0, 45351.0, 2958465.0}) {
      int y, mo, d, h, m, s, ms;
      const TDateTime dt = date + EncodeTime(c.h, c.m, c.s, c.ms);
      DecodeTime(dt, h, m, s, ms);
      DecodeDate(dt, y, mo, d);
      // Compared as one count of milliseconds, at most 86,399,999 for 23:59:59.999, which fits an
      // int.
      EXPECT_EQ(h * 3600000 + m * 60000 + s * 1000 + ms, c.h * 3600000 + c.m * 60000 + c.s * 1000 + c.ms) << date;
      // Rounding the time must not push 23:59:59.999 into the next day.
      EXPECT_EQ(EncodeDate(y, mo, d), date);
    }
  }
}

TEST(DecodeDate, ReadsNegativeValuesAsDayAndAbsoluteTime) {
  // -1.25 is 1899-12-29 06:00: the fraction is the time of day also before the epoch.
  int y, m, d, h, mi, s, ms;
  DecodeDate(-1.25, y, m, d);
  DecodeTime(-1.25, h, mi, s, ms);
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
  EXPECT_EQ(h, 6);
  EXPECT_EQ(mi, 0);
}

TEST(DayOfWeek, StartsOnSunday) {
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);  // Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 1)), 2);    // Monday
  EXPECT_EQ(DayOfWeek(At(2024, 3, 3, 23, 59)), 1);    // Sunday evening
  // This is day -6. The C++ remainder of a negative number is not positive, so the weekday needs
  // an adjustment before the epoch.
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 24)), 1);  // Sunday before the epoch
  EXPECT_EQ(IncDay(EncodeDate(2024, 2, 28), 2), EncodeDate(2024, 3, 1));
  EXPECT_EQ(IncDay(EncodeDate(2024, 3, 1), -1), EncodeDate(2024, 2, 29));
}

TEST(Between, CountsWholeUnitsEitherWay) {
  const TDateTime a = At(2024, 3, 1, 10, 0, 0);
  struct Case {
    TDateTime b;
    // Unfinished units are dropped: 23:59:59.999 apart is 0 days, 1439 minutes and 86399 seconds.
    // The 366 days from March 2023 to March 2024 include February 29.
    int64_t days, minutes, seconds;
  } cases[] = {
      {At(2024, 2, 1, 10, 0, 0), 29, 29 * 1440, 29 * 86400},
      {At(2024, 3, 1, 9, 0, 0), 0, 60, 3600},  // 10:00 - 09:00 is 60 minutes, not 59.999
      {At(2024, 3, 2, 9, 59, 59, 999), 0, 1439, 86399},
      {At(2024, 3, 1, 10, 0, 0, 999), 0, 0, 0},
      {At(2023, 3, 1, 10, 0, 0), 366, 366 * 1440, 366 * 86400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DaysBetween(a, c.b), c.days);
    // Swapping the arguments gives the same count, as the result is a distance without a sign.
    EXPECT_EQ(DaysBetween(c.b, a), c.days);
    EXPECT_EQ(MinutesBetween(a, c.b), c.minutes);
    EXPECT_EQ(MinutesBetween(c.b, a), c.minutes);
    EXPECT_EQ(SecondsBetween(a, c.b), c.seconds);
  }
}

TEST(Unix, ConvertsBothWays) {
  EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 1)), 0);
  EXPECT_EQ(DateTimeToUnix(At(2001, 9, 9, 1, 46, 40)), 1000000000);
  // 25569 days of 86400 seconds lie between the two epochs, which makes 2,209,161,600.
  EXPECT_EQ(DateTimeToUnix(EncodeDate(1899, 12, 30)), -2209161600LL);
  EXPECT_EQ(UnixToDateTime(0), 25569);
  EXPECT_EQ(UnixToDateTime(-86400), EncodeDate(1969, 12, 31));
  // One day before the epoch plus six hours is -1 with a fraction of 0.25, hence -1.25; a straight
  // division by 86400 would give -0.75.
  EXPECT_EQ(UnixToDateTime(-2209161600LL - 86400 + 21600), -1.25);  // 1899-12-29 06:00
  // The last value is 1899-12-29 23:00, so the round trip also covers a negative day with a time
  // of day.
  for (int64_t t : {0LL, 1LL, 1700000000LL, -1LL, 4102444800LL, -2209161600LL - 3600})
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(t)), t) << t;
}

TEST(Now, IsLocalTimeOfToday) {
  const TDateTime n = Now();
  const TDateTime d = Date();
  EXPECT_GE(n, d);
  EXPECT_LT(n - d, 1.0 + 1e-6);
  EXPECT_EQ(d, std::floor(d));
  const TDateTime t = Time();
  EXPECT_GE(t, 0);
  EXPECT_LT(t, 1);
  // Within a minute of the system's local clock.
  time_t now = time(nullptr);
  tm lt{};
  localtime_r(&now, &lt);
  // tm counts years from 1900 and months from 0. tm_sec may be 60 in a leap second, which
  // EncodeTime would reject with an exception, so it is capped at 59.
  const TDateTime sys = At(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, std::min(lt.tm_sec, 59));
  EXPECT_LT(std::fabs(Now() - sys), 60.0 / 86400);
}

TEST(FormatDateTime, Specifiers) {
  // Tuesday 2024-03-05 14:07:09.045
  const TDateTime dt = At(2024, 3, 5, 14, 7, 9, 45);
  struct Case {
    // The meaning of m depends on the specifier before it: in "mm/dd hh:mm" the first is the month
    // 03, the second the minutes 07. An am/pm mark switches the hour to twelve-hour form although
    // it comes later in the text, so 14 becomes 2. The '/' is written as the date separator, by
    // default '-'.
    const char *format, *want;
  } cases[] = {
      {"yyyy-mm-dd hh:nn:ss", "2024-03-05 14:07:09"},
      {"yy/m/d", "24-3-5"},
      {"hh:mm", "14:07"},  // m after h is minutes
      {"h:m:s", "14:7:9"},
      {"hh mm", "14 07"},
      {"mm", "03"},
      {"m", "3"},
      {"mm/dd hh:mm", "03-05 14:07"},
      {"hh:mm:ss mm", "14:07:09 03"},  // after s, m is the month again
      {"dd mmm yyyy", "05 Mar 2024"},
      {"dddd, mmmm d", "Tuesday, March 5"},
      {"ddd", "Tue"},
      {"zzz", "045"},
      {"z", "45"},
      {"hh:nn 'at' dd", "14:07 at 05"},
      {"\"mm\" mm", "mm 03"},
      {"'yyyy'yyyy", "yyyy2024"},
      {"h:nn am/pm", "2:07 pm"},
      {"h:nn AM/PM", "2:07 PM"},
      {"h a/p", "2 p"},
      {"hh ampm", "02 PM"},
      {"c", "2024-03-05 14:07:09"},
      {"ddddd", "2024-03-05"},
      {"tt", "14:07:09"},
      {"t", "14:07"},
      {"YYYY-MM-DD", "2024-03-05"},
      {"[yyyy]", "[2024]"},
      {"", "2024-03-05 14:07:09"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, dt), c.want) << c.format;
  // Hours 0 and 12 are both written as 12; only the mark tells them apart.
  EXPECT_EQ(FormatDateTime("h am/pm", At(2024, 1, 1, 0, 30)), "12 am");
  EXPECT_EQ(FormatDateTime("h am/pm", At(2024, 1, 1, 12, 0)), "12 pm");
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5)), "2024-03-05");  // no time at midnight
  EXPECT_EQ(FormatDateTime("yyyy", EncodeDate(5, 1, 1)), "0005");
}

TEST(FormatDateTime, UsesTheProcessSeparatorsAndFormats) {
  FormatGuard guard;
  FormatSettings.DateSeparator = '/';
  FormatSettings.TimeSeparator = '.';
  FormatSettings.ShortDateFormat = "dd/mm/yyyy";
  FormatSettings.LongTimeFormat = "hh:nn:ss";
  const TDateTime dt = At(2024, 3, 5, 14, 7, 9);
  // '/' and ':' in a format are placeholders for the process separators, so the colon comes out as
  // a dot.
  EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", dt), "2024/03/05 14.07");
  EXPECT_EQ(DateToStr(dt), "05/03/2024");
  EXPECT_EQ(DateTimeToStr(dt), "05/03/2024 14.07.09");
  EXPECT_EQ(TimeToStr(dt), "14.07.09");
  // Reading follows the same formats.
  EXPECT_EQ(StrToDate("05/03/2024"), EncodeDate(2024, 3, 5));
  EXPECT_EQ(StrToDateTime("05/03/2024 14.07.09"), dt);
  TDateTime other;
  // With '/' as the separator, a text with dashes is no date any more.
  EXPECT_FALSE(TryStrToDate("2024-03-05", other));
}

TEST(FormatDateTime, SelfReferringFormatsEnd) {
  FormatGuard guard;
  // "ddddd" stands for the short date format and so refers to itself, as "c" does through the long
  // time format. The expansion has to stop by itself; the resulting text is left unchecked.
  FormatSettings.ShortDateFormat = "ddddd";
  FormatSettings.LongTimeFormat = "c";
  EXPECT_NO_THROW(FormatDateTime("c", 45351.5));
}

TEST(DateToStr, DefaultFormats) {
  const TDateTime dt = At(2024, 3, 5, 14, 7, 9);
  EXPECT_EQ(DateToStr(dt), "2024-03-05");
  EXPECT_EQ(DateTimeToStr(dt), "2024-03-05 14:07:09");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "2024-03-05");
  EXPECT_EQ(TimeToStr(dt), "14:07:09");
}

TEST(StrToDateTime, ReadsWhatDateTimeToStrWrites) {
  // Whole seconds only: the default formats write no milliseconds, so a finer value would not come
  // back equal.
  for (const TDateTime dt : {At(2024, 3, 5, 14, 7, 9), EncodeDate(2024, 3, 5), At(1999, 12, 31, 23, 59, 59), At(2000, 2, 29, 0, 0, 1)}) {
    EXPECT_EQ(StrToDateTime(DateTimeToStr(dt)), dt) << DateTimeToStr(dt);
    EXPECT_EQ(StrToDate(DateToStr(dt)), std::floor(dt));
  }
  struct Case {
    const char* s;
    // A time alone falls on day 0, so "12:00 AM" is exactly 0. The ".5" after the seconds is a
    // fraction and means 500 ms, not 5.
    TDateTime want;
  } cases[] = {
      {"2024-03-05 14:07", At(2024, 3, 5, 14, 7)},
      {"  2024-03-05   14:07:09  ", At(2024, 3, 5, 14, 7, 9)},
      {"2024-3-5", EncodeDate(2024, 3, 5)},
      {"14:07", EncodeTime(14, 7, 0, 0)},
      {"14:07:09.5", EncodeTime(14, 7, 9, 500)},
      {"2:07 pm", EncodeTime(14, 7, 0, 0)},
      {"12:00 AM", 0},
      {"24-03-05", EncodeDate(2024, 3, 5)},  // two-digit years fall within 50 years of now
      {"99-01-01", EncodeDate(1999, 1, 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToDateTime(c.s), c.want) << c.s;
  int y, m, d;
  DecodeDate(Date(), y, m, d);
  EXPECT_EQ(StrToDate("03-05"), EncodeDate(y, 3, 5));  // no year: this year
  EXPECT_EQ(StrToTime("10:00 pm"), EncodeTime(22, 0, 0, 0));
}

TEST(StrToDateTime, RejectsInvalidTexts) {
  // A lone "14" is neither date nor time, "13:00 pm" mixes both hour forms, and "2024-03-0514:00"
  // lacks the blank between the parts.
  const char* bad[] = {"", "abc", "2024-02-30", "2024-13-01", "2024-03-05 25:00", "2024-03-05 x",
                       "2024-03-05 14:07 extra", "14", "14:60", "13:00 pm", "2024--05", "2024-03-05-01",
                       "99999999999-01-01", "2024-03-0514:00"};
  for (const char* s : bad) {
    TDateTime out = 42;
    EXPECT_FALSE(TryStrToDateTime(s, out)) << s;
    EXPECT_EQ(out, 42);
    EXPECT_EQ(StrToDateTimeDef(s, 7), 7);
    // Caught by hand rather than with EXPECT_THROW, because the message is checked too; it quotes
    // the input unchanged.
    try {
      StrToDateTime(s);
      ADD_FAILURE() << "no exception for " << s;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "'" + std::string(s) + "' is not a valid date and time");
    }
  }
  // The narrower readers refuse the other part even when it is valid, instead of ignoring it.
  EXPECT_THROW(StrToDate("2024-03-05 10:00"), EConvertError);
  EXPECT_THROW(StrToDate("10:00"), EConvertError);
  EXPECT_THROW(StrToTime("2024-03-05"), EConvertError);
  TDateTime t;
  EXPECT_FALSE(TryStrToTime("10:00:00 xm", t));
}

}  // namespace
