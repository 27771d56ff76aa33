#include "app/line_measurement.h"

#include "app/app_state.h"
#include "console/global_config.h"
#include "console/platform.h"
#include "foundation/easing.h"
#include "foundation/time.h"
#include "render/text.h"

static const f32 BannerStep = 0.003f;       // progress added by every measurement
static const f32 BannerSecondPhase = 0.5f;  // from here the bar is full width and grows in height

b32 GetLineGap(const Line *line, u64 *gap)
{
    const Line *next = (const Line *)line->node.next;
    if (!next)
        return 0;
    u64 nextTime = next->timestamp ? next->timestamp : GetTimestamp(GlobalPlatform->CurrentTime);
    if (nextTime <= line->timestamp)
        return 0;
    *gap = nextTime - line->timestamp;
    return 1;
}

f32 GetBannerHeight(f32 progress)
{
    f32 t = (progress - BannerSecondPhase) / BannerSecondPhase;
    f32 height = (f32)GlobalConfig->ElapsedBannerHeight * EaseCubicOut(t);
    return height > (f32)BannerMinimumHeight ? height : (f32)BannerMinimumHeight;
}

// A gap longer than the setting, widened with its sign: a negative setting is larger than
// every gap.
static b32 HasBannerGap(const Line *line, const GlobalConfiguration *config, b32 *shows)
{
    u64 gap = 0;
    if (!config->ElapsedBannerEnabled || !GetLineGap(line, &gap))
        return 0;
    *shows = gap > (u64)(i64)config->ElapsedBannerTime;
    return 1;
}

b32 IsBannerOpening(const Line *line)
{
    b32 shows = 0;
    return HasBannerGap(line, GlobalConfig, &shows) && shows && line->bannerAnimation < 1.0f;
}

f32 GetLineHeight(Line *line, Vec2 pen, b32 measureOnly)
{
    AppState *state = GlobalAppState;
    const GlobalConfiguration *config = GlobalConfig;
    if (!measureOnly)
        DrawCString(&state->renderer, line->text, pen, line->color, 1.0f);

    f32 height = state->font.lineHeight;
    b32 shows = 0;
    if (HasBannerGap(line, config, &shows))
    {
        if (shows)
        {
            if (line->bannerAnimation < 1.0f)
            {
                line->bannerAnimation += BannerStep;
                if (line->bannerAnimation >= 1.0f)
                    line->bannerAnimation = 1.0f;
            }
            // Below half way the bar is drawn into the line spacing and adds nothing.
            if (line->bannerAnimation >= BannerSecondPhase)
                height += GetBannerHeight(line->bannerAnimation);
        }
        else
        {
            line->bannerAnimation = 0.0f;
        }
    }
    const u8 thick = LineFlagMarked | LineFlagThickMark;
    if ((line->flags & thick) == thick)
        height += (f32)config->ThickMarkHeight;
    line->height = height;
    return height;
}
