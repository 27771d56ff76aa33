#include "app/line_time_tooltip.h"

#include <stdio.h>
#include <string.h>

#include "app/input.h"
#include "app/line_index.h"
#include "console/global_config.h"
#include "foundation/time.h"
#include "render/text.h"

static const f32 TooltipPadding = 5.0f;   // between the text and the window's edges
static const f32 TooltipLift = 3.0f;      // between the window's bottom edge and the mouse

// [SECTION] Texts

// "Thu 3:07:09pm (Mar 4th, 2021)".
static void FormatCalendarTime(RealTime t, char *text)
{
    snprintf(text, TooltipTextSize - 1, "%s %u:%02u:%02u%s (%s %s, %u)",
             GetDayOfWeekStrShort(GetDayOfWeek(t)), (u32)GetHour12(t.hour), (u32)t.minute,
             (u32)t.second, IsPm(t.hour) ? "pm" : "am", GetMonthStrShort(t.month),
             GetDayOfMonthStr(t.day), (u32)t.year);
}

// "1h 2m 5s Ago": the time between now and t, either way round. A duration that left no
// room (it never does: durations fit in 30 characters) stands without the suffix.
static void FormatElapsedTime(RealTime t, char *text)
{
    const u64 seconds = (u64)Abs(SubtractTimes(GlobalPlatform->CurrentTime, t, TimeUnitSeconds));
    i32 n = FormatDuration(seconds, text, TooltipTextSize);
    if (n < 0)
    {
        n = 0;
        text[0] = 0;
    }
    static const char suffix[] = " Ago";
    if (n < TooltipTextSize - 1)
    {
        const u32 room = (u32)(TooltipTextSize - 1 - n);
        const u32 count = room < sizeof(suffix) - 1 ? room : (u32)(sizeof(suffix) - 1);
        memcpy(text + n, suffix, count);
        text[n + count] = 0;
    }
}

// [SECTION] The frame's filling step

void FillLineTimeTooltip(AppState *state, const AppInput *input, Window *tooltip)
{
    if (!tooltip)
        return;
    tooltip->open = 0;
    View *view = &state->view;
    if (view->mouseOverWindow || !IsKeyHeld(input, InputKeyCtrl))
        return;
    if (!IsInsideRect(view->mouse, view->textArea, 1) && !IsInsideRect(view->mouse, view->gutter, 1))
        return;
    // Below the last line the layout names the last line.
    const i32 index = view->hoveredPosition.line;
    const Line *line = index >= 0 ? FindLine(state, index) : 0;
    if (!line || line->timestamp == 0)
        return;
    const RealTime t = RealTimeAt(line->timestamp);
    if (IsKeyHeld(input, InputKeyShift))
        FormatCalendarTime(t, view->tooltipText);
    else
        FormatElapsedTime(t, view->tooltipText);
    tooltip->open = 1;
}

// [SECTION] Window callbacks

// Sized around the text, its left edge at the mouse and its bottom edge just above it,
// every frame whether open or not. Set after the manager's clamping, so it is drawn
// unclamped: near the top it reaches past the window's edge.
void ContextMenuUpdate(PlatformServices *host, AppInput *input, WindowManager *manager,
                       Window *window)
{
    (void)host;
    (void)input;
    (void)manager;
    const AppState *state = GlobalAppState;
    const Vec2 size = MeasureCString(&state->font, state->view.tooltipText);
    window->rect.width = size.x;
    window->rect.height = size.y;
    window->rect = RectGrow(window->rect, TooltipPadding);
    window->rect.x = state->view.mouse.x;
    window->rect.y = state->view.mouse.y - TooltipLift - window->rect.height;
}

void ContextMenuRender(PlatformServices *host, AppInput *input, Renderer *renderer,
                       WindowManager *manager, Window *window)
{
    (void)host;
    (void)input;
    (void)manager;
    const AppState *state = GlobalAppState;
    const Vec2 pen = MakeVec2(window->clientRect.x + TooltipPadding,
                              window->clientRect.y + TooltipPadding + state->font.ascent);
    DrawCString(renderer, state->view.tooltipText, pen, GlobalConfig->Foreground, 1.0f);
}
