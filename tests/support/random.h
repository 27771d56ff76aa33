// random.h: the seeded generator of the generated tests and tools (a 64-bit LCG step,
// the high bits taken), so that a seed gives the same cases on every machine.
#pragma once

#include <stddef.h>

#include "foundation/types.h"

struct Random
{
    u64 state;

    u32 Next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (u32)(state >> 33);
    }
    u32 Below(u32 n) { return Next() % n; }
    bool Chance(u32 percent) { return Below(100) < percent; }
    template <typename T, size_t N> const T &Pick(const T (&items)[N]) { return items[Below(N)]; }
};
