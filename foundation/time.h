// time.h: calendar time as the host reports it, time stamps, and names for people.
//
// RealTime crosses the host boundary inside PlatformServices, so its layout is fixed:
// seven consecutive u16 fields, month and day counted from 0. Moments are stored as u64
// seconds since 1970-01-01 00:00:00 on the host's clock (no time zone); 0 also means
// "no time". The calendar has a leap year every fourth year from 1972 and no century
// rule, so 2100 is a leap year here.
//
//     u64 stamp = GetTimestamp(platform->CurrentTime);
//     char text[32];
//     FormatDuration(stamp - earlier, text, sizeof(text));   // "1h 2m 5s"
//
// Every function is pure; the name functions give a fallback text for values outside
// their tables ("Unknown", "Unk", "unknown", "unk").
#pragma once

#include "foundation/types.h"

struct RealTime
{
    u16 year;        // 1970 and later
    u16 month;       // 0 is January
    u16 day;         // 0 is the 1st
    u16 hour;
    u16 minute;
    u16 second;
    u16 millisecond; // never read by the conversions
};

static_assert(sizeof(RealTime) == 14, "RealTime is seven u16 fields");
static_assert(offsetof(RealTime, month) == 2 && offsetof(RealTime, day) == 4, "RealTime layout");
static_assert(offsetof(RealTime, hour) == 6 && offsetof(RealTime, minute) == 8, "RealTime layout");
static_assert(offsetof(RealTime, second) == 10 && offsetof(RealTime, millisecond) == 12, "RealTime layout");

// The unit of a difference and of the unit names; other values name nothing.
enum TimeUnit : u32
{
    TimeUnitMilliseconds = 0,
    TimeUnitSeconds = 1,
    TimeUnitMinutes = 2,
    TimeUnitHours = 3,
    TimeUnitDays = 4,
    TimeUnitMonths = 5,
    TimeUnitYears = 6
};

// [SECTION] Conversions

u64 GetTimestamp(RealTime time);  // 0 for a year before 1970
RealTime RealTimeAt(u64 timestamp);  // millisecond 0
u32 GetDayOfWeekFromTimestamp(u64 timestamp);  // 0 is Sunday
u32 GetDayOfWeek(RealTime time);

// a - b in the unit, truncated toward zero; 0 for milliseconds, months, years and others.
i64 SubtractTimes(RealTime a, RealTime b, u32 unit);

// [SECTION] Names

const char *GetMonthStr(u32 month);
const char *GetMonthStrShort(u32 month);
const char *GetDayOfWeekStr(u32 weekday);
const char *GetDayOfWeekStrShort(u32 weekday);
const char *GetDayOfMonthStr(u16 day);  // the 0-based day field: 0 is "1st"
const char *GetTimeUnitStr(u32 unit);
const char *GetTimeUnitStrShort(u32 unit);

u16 GetHour12(u16 hour);  // 0 and 12 give 12; outside 0 to 23 gives 0
b32 IsPm(u16 hour);

// [SECTION] Durations

// Writes "%ud %uh %um %us", or the shorter form that starts at the first unit above
// zero, bounded by size - 1 bytes (at most size - 2 characters and a zero byte). Returns
// the length of the whole text as formatted, even when it was cut; -1 on a format error.
i32 FormatDuration(u64 seconds, char *buffer, u32 size);
