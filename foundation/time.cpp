/*
 * Converts between RealTime fields and u64 seconds since 1970 by counting in four-year blocks of
 * 1461 days, and turns months, weekdays, day ordinals and units into names by bounded table
 * lookup. GetTimestamp and RealTimeAt step through the same block offsets and month lengths in
 * opposite directions; the weekday and difference functions are built on GetTimestamp.
 * FormatDuration splits seconds into units and writes them into a caller's buffer.
 */
#include "foundation/time.h"

#include <stdio.h>

// [SECTION] Calendar

static const u64 SecondsPerDay = 86400;
// Each block starts on 1 January of 1970 plus a multiple of four years, so whole blocks convert
// with one multiplication.
static const u64 SecondsPerBlock = 126230400;  // four years, 1461 days
static const u32 DaysPerWeek = 7;

static const u8 MonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

static u64 MonthLength(u32 month, b32 leapYear)
{
    return month == 1 && leapYear ? 29 : MonthLengths[month];
}

u64 GetTimestamp(RealTime time)
{
    if (time.year < 1970)
        return 0;
    u64 years = (u64)time.year - 1970;
    u64 placeInBlock = years % 4;  // 2 is the leap year (1972, 1976, ...)
    // These are the days before 1 January of the year's place in its block: 0, 365, 730, then 1096
    // once the leap year at place 2 has passed.
    u64 days = placeInBlock * 365;
    if (placeInBlock == 3)
        days += 1;
    // Bounded by the table, so a month field out of range cannot read past it.
    for (u32 month = 0; month < time.month && month < 12; month++)
        days += MonthLength(month, placeInBlock == 2);
    days += time.day;
    // For 1972-03-01 (month 2, day 0): years 2, 730 days, plus 31 and 29 for January and the leap
    // February, gives 790 days, or 68256000 seconds.
    return (years / 4) * SecondsPerBlock + days * SecondsPerDay + (u64)time.hour * 3600 +
           (u64)time.minute * 60 + (u64)time.second;
}

RealTime RealTimeAt(u64 timestamp)
{
    RealTime result = {};
    u64 blocks = timestamp / SecondsPerBlock;
    u64 rest = timestamp - blocks * SecondsPerBlock;
    u64 year = 1970 + 4 * blocks;
    u64 day = rest / SecondsPerDay;
    u64 secondOfDay = rest % SecondsPerDay;

    b32 leapYear = 0;
    // These branches undo the offsets GetTimestamp adds: days 0-364 fall in the first year,
    // 365-729 in the second, 730-1095 in the leap third (366 days), and 1096 onward in the fourth.
    if (day < 365)
    {
    }
    else if (day < 730)
    {
        year += 1;
        day -= 365;
    }
    else if (day < 1096)
    {
        year += 2;
        day -= 730;
        leapYear = 1;
    }
    else
    {
        year += 3;
        day -= 1096;
    }

    u32 month = 0;
    // Whole months are peeled off the day of the year; the month < 11 bound lets December take
    // whatever is left.
    while (month < 11 && day >= MonthLength(month, leapYear))
    {
        day -= MonthLength(month, leapYear);
        month++;
    }

    result.year = (u16)year;
    result.month = (u16)month;
    result.day = (u16)day;
    result.hour = (u16)(secondOfDay / 3600);
    result.minute = (u16)(secondOfDay % 3600 / 60);
    result.second = (u16)(secondOfDay % 60);
    result.millisecond = 0;
    return result;
}

u32 GetDayOfWeekFromTimestamp(u64 timestamp)
{
    // 1970-01-01 was a Thursday, four days after a Sunday.
    const u64 week = DaysPerWeek * SecondsPerDay;
    // At 259200 (4 January 1970), (3 + 4) mod 7 = 0, Sunday.
    return (u32)(((timestamp + 4 * SecondsPerDay) % week) / SecondsPerDay);
}

u32 GetDayOfWeek(RealTime time)
{
    return GetDayOfWeekFromTimestamp(GetTimestamp(time));
}

i64 SubtractTimes(RealTime a, RealTime b, u32 unit)
{
    // The unsigned difference read as signed is negative when b is later than a, and the divisions
    // below truncate toward zero, so -90 seconds gives -1 minute.
    i64 difference = (i64)(GetTimestamp(a) - GetTimestamp(b));
    switch (unit)
    {
    case TimeUnitSeconds: return difference;
    case TimeUnitMinutes: return difference / 60;
    case TimeUnitHours: return difference / 3600;
    case TimeUnitDays: return difference / 86400;
    default: return 0;
    }
}

// [SECTION] Names

static const char *const MonthNames[12] = {"January", "February", "March", "April",
                                           "May", "June", "July", "August",
                                           "September", "October", "November", "December"};
static const char *const MonthNamesShort[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
static const char *const WeekdayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
static const char *const WeekdayNamesShort[7] = {"Sun", "Mon", "Tue", "Wed",
                                                 "Thu", "Fri", "Sat"};
static const char *const DayOrdinals[31] = {
    "1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "9th", "10th", "11th",
    "12th", "13th", "14th", "15th", "16th", "17th", "18th", "19th", "20th", "21st", "22nd",
    "23rd", "24th", "25th", "26th", "27th", "28th", "29th", "30th", "31st"};
static const char *const TimeUnitNames[7] = {"milliseconds", "seconds", "minutes", "hours",
                                             "days", "months", "years"};
static const char *const TimeUnitNamesShort[7] = {"ms", "sec", "min", "hrs",
                                                  "dys", "mts", "yrs"};

const char *GetMonthStr(u32 month)
{
    // Each name lookup checks the index against its own table's length before reading and returns
    // the fallback text otherwise.
    return month < ArrayCount(MonthNames) ? MonthNames[month] : "Unknown";
}

const char *GetMonthStrShort(u32 month)
{
    return month < ArrayCount(MonthNamesShort) ? MonthNamesShort[month] : "Unk";
}

const char *GetDayOfWeekStr(u32 weekday)
{
    return weekday < ArrayCount(WeekdayNames) ? WeekdayNames[weekday] : "Unknown";
}

const char *GetDayOfWeekStrShort(u32 weekday)
{
    return weekday < ArrayCount(WeekdayNamesShort) ? WeekdayNamesShort[weekday] : "Unk";
}

const char *GetDayOfMonthStr(u16 day)
{
    return day < ArrayCount(DayOrdinals) ? DayOrdinals[day] : "Unk";
}

const char *GetTimeUnitStr(u32 unit)
{
    return unit < ArrayCount(TimeUnitNames) ? TimeUnitNames[unit] : "unknown";
}

const char *GetTimeUnitStrShort(u32 unit)
{
    return unit < ArrayCount(TimeUnitNamesShort) ? TimeUnitNamesShort[unit] : "unk";
}

u16 GetHour12(u16 hour)
{
    if (hour == 0)
        return 12;
    if (hour <= 12)
        return hour;
    // 13 to 23 map to 1 to 11, so 15 gives 3.
    if (hour <= 23)
        return (u16)(hour - 12);
    return 0;
}

b32 IsPm(u16 hour)
{
    // 12 through 23 count as afternoon, and so does any value above 23.
    return hour > 11;
}

// [SECTION] Durations

i32 FormatDuration(u64 seconds, char *buffer, u32 size)
{
    u32 days = (u32)(seconds / 86400);
    // Each unit is what is left after the larger ones are taken out: 3725 seconds gives days 0,
    // hours 1, minutes 62 - 60 = 2 and rest 3725 - 3600 - 120 = 5.
    u32 hours = (u32)(seconds / 3600 - 24 * (u64)days);
    u32 minutes = (u32)(seconds / 60 - 1440 * (u64)days - 60 * (u64)hours);
    u32 rest = (u32)(seconds - 86400 * (u64)days - 3600 * (u64)hours - 60 * (u64)minutes);

    // One byte less than the buffer holds, as the callers expect. A buffer of one byte
    // still gets its zero byte, and an empty one is never touched.
    size_t bound = size ? size - 1 : 0;
    if (size == 1)
        buffer[0] = 0;
    // With a bound of 0, a null target goes to snprintf, which accepts it for a count of 0 and
    // only measures the text, so the length is still returned.
    char *target = bound ? buffer : 0;
    // The first nonzero unit picks the format: 0 seconds gives "0s" and 86400 gives "1d 0h 0m 0s".
    if (days > 0)
        return snprintf(target, bound, "%ud %uh %um %us", days, hours, minutes, rest);
    if (hours > 0)
        return snprintf(target, bound, "%uh %um %us", hours, minutes, rest);
    if (minutes > 0)
        return snprintf(target, bound, "%um %us", minutes, rest);
    return snprintf(target, bound, "%us", rest);
}
