#include "app/line_decorations.h"

#include <string.h>

#include "app/app_state.h"
#include "app/line_measurement.h"
#include "console/global_config.h"
#include "foundation/easing.h"
#include "foundation/time.h"
#include "render/quads.h"
#include "render/text.h"

enum
{
    BannerLabelSize = 32,
    MarkBannerGap = 2  // pixels between a banner and the mark bar under it
};

static const f32 LabelFadeStart = 0.8f;
static const f32 LabelFadeLength = 0.2f;

// [SECTION] Banner

// "<duration> Passed". A negative count (a format error) counts as 0; a duration that
// fills the buffer leaves no room for the suffix and stands alone, cut.
static void FormatBannerLabel(u64 gap, char *label)
{
    memset(label, 0, BannerLabelSize);
    i32 n = FormatDuration(gap, label, BannerLabelSize);
    if (n < 0)
        n = 0;
    static const char suffix[] = " Passed";
    if (n < BannerLabelSize - 1)
    {
        size_t room = (size_t)(BannerLabelSize - 1 - n);
        memcpy(label + n, suffix, room < sizeof(suffix) - 1 ? room : sizeof(suffix) - 1);
    }
}

// Draws the banner under the line and returns its height, 0 when there is none.
static f32 DrawBanner(Renderer *renderer, const Line *line, Vec2 pen)
{
    const GlobalConfiguration *config = GlobalConfig;
    const AppState *state = GlobalAppState;
    const Rect T = state->view.textArea;
    const f32 D = state->font.descent;
    const f32 progress = line->bannerAnimation;
    u64 gap = 0;
    if (!config->ElapsedBannerEnabled || !GetLineGap(line, &gap) || !(progress > 0.0f))
        return 0.0f;

    if (progress < 0.5f)
    {
        // First phase: a thin bar grows outwards from the middle of the text area.
        f32 w = EaseCubicOut(progress / 0.5f) * T.width;
        DrawRectangle(renderer, MakeRect(T.x + T.width / 2.0f - w / 2.0f, pen.y + D, w,
                                         (f32)BannerMinimumHeight),
                      config->BannerColor1);
        return (f32)BannerMinimumHeight;
    }

    const f32 b = GetBannerHeight(progress);
    const Rect banner = MakeRect(T.x, pen.y + D + (f32)(config->LineSpacing / 2), T.width, b);
    DrawGradient(renderer, banner, config->BannerColor1, config->BannerColor2,
                 GradientDirectionDown);
    if (progress > LabelFadeStart)
    {
        char label[BannerLabelSize];
        FormatBannerLabel(gap, label);
        Vec2 size = MeasureCString(&state->font, label);
        u32 alpha = (u32)((progress - LabelFadeStart) / LabelFadeLength * 255.0f);
        Color color = (config->Foreground & 0x00FFFFFFu) | (alpha << 24);
        Vec2 at = MakeVec2(banner.x + banner.width / 2.0f - size.x / 2.0f,
                           banner.y + banner.height / 2.0f - size.y / 2.0f + state->font.ascent);
        DrawCString(renderer, label, at, color, 1.0f);
    }
    return b;
}

// [SECTION] Mark bar

static void DrawMarkBar(Renderer *renderer, const AppInput *input, const Line *line, Vec2 pen,
                        i32 index, f32 bannerHeight)
{
    const GlobalConfiguration *config = GlobalConfig;
    const View *view = &GlobalAppState->view;
    const Rect G = view->gutter;
    const Rect T = view->textArea;
    const b32 marked = (line->flags & LineFlagMarked) != 0;
    const b32 slot = view->markSlot != -1 && view->markSlot == index;
    // While the button that was pressed in the gutter is held, the line that a click
    // would mark shows its bar already.
    const b32 preview = !marked && input->buttons[InputMouseLeft].endedDown &&
                        IsInsideRect(input->pressPosition[0], G, 1) && slot;
    if (!marked && !preview)
        return;

    if (bannerHeight > 0.0f)
        bannerHeight += (f32)MarkBannerGap;
    Rect bar = MakeRect(G.x, pen.y + GlobalAppState->font.descent + bannerHeight,
                        G.width + T.width, (f32)config->MarkHeight);
    const b32 thick = marked && (line->flags & LineFlagThickMark);
    if (thick || (slot && input->buttons[InputKeyShift].endedDown))
    {
        bar.y += 1.0f;
        bar.height = (f32)config->ThickMarkHeight;
    }
    Color first = config->MarkColor1;
    Color second = config->MarkColor2;
    if (slot && IsInsideRect(input->mousePosition, G, 1))
        first = second = config->Highlight2;
    DrawGradient(renderer, bar, first, second, GradientDirectionNormal);
}

// [SECTION] Decorations

void DrawLineDecorations(const AppInput *input, const Line *line, Vec2 pen, i32 index)
{
    Renderer *renderer = &GlobalAppState->renderer;
    // Numbers start at 1 and are always white.
    if (GlobalConfig->ShowLineNumbers)
        DrawFormattedString(renderer, pen, 0xFFFFFFFFu, 1.0f, "%u", (u32)index + 1);
    f32 bannerHeight = DrawBanner(renderer, line, pen);
    DrawMarkBar(renderer, input, line, pen, index, bannerHeight);
}
