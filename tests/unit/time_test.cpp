/*
 * Checks the calendar helpers against fixed tables, the C library's gmtime_r and day-by-day round
 * trips: conversions between RealTime fields and seconds since 1970, the day-of-week, difference,
 * name and ordinal helpers, and the duration formatter. MakeTime builds the cases and Show prints
 * them. Show prints all seven fields, so comparing two Show strings compares every field,
 * millisecond included, and also labels each failure. The forward test and the inverse test share
 * the stamp table, so each row checks both directions.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <time.h>

#include <string>

#include "foundation/time.h"

namespace {

// Fields go in declaration order with millisecond 0. Month and day count from 0, so MakeTime(1972,
// 1, 28) is the 29th of February.
RealTime MakeTime(u16 year, u16 month, u16 day, u16 hour = 0, u16 minute = 0, u16 second = 0)
{
    RealTime time = {year, month, day, hour, minute, second, 0};
    return time;
}

std::string Show(RealTime t)
{
    // 64 bytes hold the widest output: seven u16 fields of at most five digits, six separators and
    // the zero byte come to 42.
    char text[64];
    snprintf(text, sizeof(text), "%u-%u-%u %u:%u:%u.%u", t.year, t.month, t.day, t.hour,
             t.minute, t.second, t.millisecond);
    return text;
}

// A worked row, 29 Feb 1972: 1970 and 1971 give 730 days, January and 28 days of February give 59
// more, and 789 × 86400 = 68169600.
struct StampCase
{
    RealTime time;
    u64 stamp;
};

// Month and day count from 0. Around the leap days of the four-year blocks, and far out
// where there is no century rule.
const StampCase StampCases[] = {
    {MakeTime(1970, 0, 0), 0},
    {MakeTime(1970, 11, 30, 23, 59, 59), 31535999},
    {MakeTime(1971, 0, 0), 31536000},
    {MakeTime(1972, 1, 28), 68169600},   // 29 Feb 1972
    {MakeTime(1972, 2, 0), 68256000},
    {MakeTime(1973, 0, 0), 94694400},    // the leap year had 366 days
    {MakeTime(1974, 0, 0), 126230400},   // one whole block
    {MakeTime(2000, 0, 0), 946684800},
    {MakeTime(2000, 1, 28), 951782400},
    {MakeTime(2016, 0, 0), 1451606400},
    {MakeTime(2016, 2, 0), 1456790400},
    {MakeTime(2024, 11, 30, 23, 59, 59), 1735689599},
    {MakeTime(2042, 0, 0), 2272147200},
    {MakeTime(2100, 1, 28), 4107542400},  // 29 Feb 2100 exists here
    {MakeTime(2100, 2, 0), 4107628800},
    {MakeTime(2101, 0, 0), 4134067200},   // 2100 counted 366 days
};

TEST(Time, GetTimestamp)
{
    for (const StampCase &c : StampCases)
        EXPECT_EQ(GetTimestamp(c.time), c.stamp) << Show(c.time);
    // A moment before 1970 has no unsigned stamp and comes out as 0. Year 0 does too.
    EXPECT_EQ(GetTimestamp(MakeTime(1969, 11, 30, 23, 59, 59)), 0u);
    EXPECT_EQ(GetTimestamp(MakeTime(0, 5, 5, 5, 5, 5)), 0u);

    RealTime withMilliseconds = MakeTime(2016, 0, 0);
    withMilliseconds.millisecond = 999;
    // Stamps count whole seconds, so the 999 milliseconds are dropped, not rounded up.
    EXPECT_EQ(GetTimestamp(withMilliseconds), 1451606400u);
}

TEST(Time, RealTimeAt)
{
    for (const StampCase &c : StampCases)
    {
        // Show includes milliseconds, so the inverse must also leave millisecond at 0.
        RealTime back = RealTimeAt(c.stamp);
        EXPECT_EQ(Show(back), Show(c.time)) << c.stamp;
    }
}

// From 1970 to 2099 the calendar agrees with the usual one; check a stride of moments
// against the C library's UTC conversion.
TEST(Time, AgreesWithTheUsualCalendarUntil2099)
{
    // The stride is 102948 seconds, one day and 16548 seconds, so successive samples drift through
    // the clock instead of landing at one time of day.
    const u64 end = 4102444800;  // 2100-01-01
    for (u64 stamp = 0; stamp < end; stamp += 7919 * 13 + 1)
    {
        time_t value = (time_t)stamp;
        struct tm expected;
        // gmtime_r counts years from 1900 and days of the month from 1, hence the +1900 and −1
        // below. Months and weekdays start at 0 on both sides already.
        ASSERT_NE(gmtime_r(&value, &expected), nullptr);
        RealTime t = RealTimeAt(stamp);
        ASSERT_EQ(Show(t), Show(MakeTime((u16)(expected.tm_year + 1900), (u16)expected.tm_mon,
                                         (u16)(expected.tm_mday - 1), (u16)expected.tm_hour,
                                         (u16)expected.tm_min, (u16)expected.tm_sec)))
            << stamp;
        // Feeding the fields back must return the stamp they came from.
        ASSERT_EQ(GetTimestamp(t), stamp);
        ASSERT_EQ(GetDayOfWeekFromTimestamp(stamp), (u32)expected.tm_wday) << stamp;
    }
}

// Every day up to the year 3000 converts to fields in range and back to itself.
TEST(Time, RoundTripsEveryDayToFarDates)
{
    RealTime previous = RealTimeAt(0);
    // The first stamp is the second day at 12:34:56 (45296 = 12·3600 + 34·60 + 56). Each step adds
    // a whole day, so the clock fields stay fixed and only the date moves.
    for (u64 stamp = 86400 + 45296; stamp < 32503680000ull; stamp += 86400)
    {
        RealTime t = RealTimeAt(stamp);
        ASSERT_LT(t.month, 12) << stamp;
        ASSERT_LT(t.day, 31) << stamp;
        ASSERT_EQ(t.hour, 12);
        ASSERT_EQ(t.minute, 34);
        ASSERT_EQ(t.second, 56);
        ASSERT_EQ(GetTimestamp(t), stamp) << Show(t);
        // The day either advances by one or restarts at 0 in a new month, so a skipped or repeated
        // date fails. previous starts at day 0 from stamp 0.
        ASSERT_TRUE(t.day == previous.day + 1 || t.day == 0) << Show(t);
        previous = t;
    }
}

TEST(Time, DayOfWeek)
{
    EXPECT_EQ(GetDayOfWeekFromTimestamp(0), 4u);           // Thursday
    EXPECT_EQ(GetDayOfWeekFromTimestamp(946684800), 6u);   // Saturday
    // 345599 is one second short of four days, so it is still the third day after Thursday, a
    // Sunday.
    EXPECT_EQ(GetDayOfWeekFromTimestamp(345599), 0u);      // Sunday's last second
    EXPECT_EQ(GetDayOfWeekFromTimestamp(345600), 1u);
    EXPECT_EQ(GetDayOfWeek(MakeTime(2024, 11, 30, 23, 59, 59)), 2u);  // Tuesday
    // This calendar keeps 29 Feb 2100. It is a Monday, and 1 March follows as Tuesday.
    EXPECT_EQ(GetDayOfWeek(MakeTime(2100, 1, 28)), 1u);  // the extra leap day
    EXPECT_EQ(GetDayOfWeek(MakeTime(2100, 2, 0)), 2u);
}

TEST(Time, SubtractTimes)
{
    RealTime earlier = MakeTime(2024, 5, 10, 8, 0, 0);
    RealTime later90 = MakeTime(2024, 5, 10, 8, 1, 30);
    RealTime laterDays = MakeTime(2024, 5, 13, 7, 59, 59);  // 3 days less a second
    // Each row is a − b in the given unit, cut toward zero. laterDays − earlier is 259199 seconds,
    // 71.99 hours and 2.99 days, giving 71 and 2. Milliseconds, months, years and unknown units
    // give 0, and the last row shows a pre-1970 time counting as stamp 0.
    const struct { RealTime a, b; u32 unit; i64 expected; } cases[] = {
        {later90, earlier, TimeUnitSeconds, 90},
        {earlier, later90, TimeUnitSeconds, -90},
        {later90, earlier, TimeUnitMinutes, 1},
        {earlier, later90, TimeUnitMinutes, -1},  // truncated toward zero
        {laterDays, earlier, TimeUnitHours, 71},
        {earlier, laterDays, TimeUnitHours, -71},
        {laterDays, earlier, TimeUnitDays, 2},
        {earlier, laterDays, TimeUnitDays, -2},
        {later90, earlier, TimeUnitMilliseconds, 0},
        {later90, earlier, TimeUnitMonths, 0},
        {later90, earlier, TimeUnitYears, 0},
        {later90, earlier, 99, 0},
        {MakeTime(1969, 0, 0), later90, TimeUnitSeconds, -(i64)GetTimestamp(later90)},
    };
    for (auto c : cases)
        EXPECT_EQ(SubtractTimes(c.a, c.b, c.unit), c.expected) << Show(c.a) << " unit " << c.unit;
}

TEST(Time, Names)
{
    const char *months[] = {"January", "February", "March", "April", "May", "June", "July",
                            "August", "September", "October", "November", "December"};
    // Each short name is the first three letters of the long one.
    for (u32 i = 0; i < 12; i++)
    {
        EXPECT_STREQ(GetMonthStr(i), months[i]);
        EXPECT_EQ(std::string(GetMonthStrShort(i)), std::string(months[i], 3));
    }
    const char *days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                          "Saturday"};
    for (u32 i = 0; i < 7; i++)
    {
        EXPECT_STREQ(GetDayOfWeekStr(i), days[i]);
        EXPECT_EQ(std::string(GetDayOfWeekStrShort(i)), std::string(days[i], 3));
    }
    const char *units[] = {"milliseconds", "seconds", "minutes", "hours", "days", "months", "years"};
    const char *shortUnits[] = {"ms", "sec", "min", "hrs", "dys", "mts", "yrs"};
    for (u32 i = 0; i < 7; i++)
    {
        EXPECT_STREQ(GetTimeUnitStr(i), units[i]);
        EXPECT_STREQ(GetTimeUnitStrShort(i), shortUnits[i]);
    }
    // 7 is a valid month, so only 12 and above test the month fallbacks. 7 and above lie outside
    // both the seven weekdays and the seven units. The month and weekday fallbacks are capitalised
    // and the unit fallbacks are not.
    for (u32 outside : {12u, 7u, 0xFFFFFFFFu})
    {
        if (outside >= 12)
        {
            EXPECT_STREQ(GetMonthStr(outside), "Unknown");
            EXPECT_STREQ(GetMonthStrShort(outside), "Unk");
        }
        EXPECT_STREQ(GetDayOfWeekStr(outside), "Unknown");
        EXPECT_STREQ(GetDayOfWeekStrShort(outside), "Unk");
        EXPECT_STREQ(GetTimeUnitStr(outside), "unknown");
        EXPECT_STREQ(GetTimeUnitStrShort(outside), "unk");
    }
}

TEST(Time, DayOfMonth)
{
    // day counts from 0, so 10, 11 and 12 are the 11th to 13th, which take th. 31 and beyond have
    // no ordinal.
    const struct { u16 day; const char *text; } cases[] = {
        {0, "1st"}, {1, "2nd"}, {2, "3rd"}, {3, "4th"}, {10, "11th"}, {11, "12th"},
        {12, "13th"}, {19, "20th"}, {20, "21st"}, {21, "22nd"}, {22, "23rd"}, {23, "24th"},
        {29, "30th"}, {30, "31st"}, {31, "Unk"}, {0xFFFF, "Unk"},
    };
    for (auto c : cases)
        EXPECT_STREQ(GetDayOfMonthStr(c.day), c.text) << c.day;
}

TEST(Time, TwelveHourClock)
{
    // Midnight reads 12 AM and noon 12 PM. Hour 24, outside a day, gives 0 and counts as PM.
    const struct { u16 hour; u16 hour12; b32 pm; } cases[] = {
        {0, 12, 0}, {1, 1, 0}, {11, 11, 0}, {12, 12, 1}, {13, 1, 1}, {23, 11, 1}, {24, 0, 1},
    };
    for (auto c : cases)
    {
        EXPECT_EQ(GetHour12(c.hour), c.hour12) << c.hour;
        EXPECT_EQ(IsPm(c.hour), c.pm) << c.hour;
    }
}

TEST(Time, FormatDurationAtEachUnitBoundary)
{
    // Units above the largest non-zero one are left out, and every unit below it is printed even
    // when 0. The last row needs a 64-bit input: 4294967295 whole days.
    const struct { u64 seconds; const char *text; } cases[] = {
        {0, "0s"},
        {59, "59s"},
        {60, "1m 0s"},
        {3599, "59m 59s"},
        {3600, "1h 0m 0s"},
        {86399, "23h 59m 59s"},
        {86400, "1d 0h 0m 0s"},
        {90061, "1d 1h 1m 1s"},
        {3725, "1h 2m 5s"},
        {86400ull * 4294967295ull + 86399, "4294967295d 23h 59m 59s"},
    };
    for (auto c : cases)
    {
        char buffer[256];
        // Filling with x first shows that the zero byte is written, not found there by chance.
        memset(buffer, 'x', sizeof(buffer));
        i32 length = FormatDuration(c.seconds, buffer, sizeof(buffer));
        EXPECT_STREQ(buffer, c.text) << c.seconds;
        // The return value is the text's length without the zero byte.
        EXPECT_EQ(length, (i32)strlen(c.text));
    }
}

TEST(Time, FormatDurationCutsOneByteShortOfTheBuffer)
{
    // With size n, at most n − 1 bytes are written, zero byte included, so the buffer's final byte
    // stays x. Size 4 puts two characters and the zero byte in bytes 0 to 2. The full length 8
    // comes back however much was cut.
    const struct { u32 size; const char *text; } cases[] = {
        {4, "1h"},        // two characters and the zero byte
        {2, ""},
        {1, ""},          // still terminated
        {10, "1h 0m 0s"}, // nine bytes used: text and zero, nothing cut
        {9, "1h 0m 0"},
    };
    for (auto c : cases)
    {
        char buffer[16];
        memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(FormatDuration(3600, buffer, c.size), 8) << c.size;
        EXPECT_STREQ(buffer, c.text) << c.size;
        EXPECT_EQ(buffer[c.size], 'x') << "nothing written at or after the bound";
        // With size 1 the only byte written is the zero byte at index 0, and buffer[1] is checked
        // above already.
        if (c.size >= 2)
        {
            EXPECT_EQ(buffer[c.size - 1], 'x') << "the last byte of the buffer is left alone";
        }
    }
    char untouched = 'x';
    // Size 0 writes nothing, not even a zero byte, yet still reports the length.
    EXPECT_EQ(FormatDuration(3600, &untouched, 0), 8);
    EXPECT_EQ(untouched, 'x');
}

}  // namespace
