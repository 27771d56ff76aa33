// global_config.h: the configuration record the layout, drawing and text routines read.
#pragma once

#include "foundation/types.h"

struct GlobalConfiguration
{
    u32 Foreground;  // 0xAARRGGBB colour of new lines
};

extern GlobalConfiguration *GlobalConfig;
