// time.h: calendar time as the host reports it.
//
// RealTime crosses the host boundary inside PlatformServices, so its layout is fixed:
// seven consecutive u16 fields, month and day counted from 0.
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
