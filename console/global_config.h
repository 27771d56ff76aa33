// global_config.h: every tunable of the console, read from GlobalConfig.json.
//
// The record lives in the AppState; readers reach it through GlobalConfig. Nothing but the
// two functions below writes it.
//
//     LoadGlobalConfiguration(platform, &state->configuration, &state->arena);
//     ...                                        // Ctrl+R:
//     FreeGlobalConfiguration(&state->configuration);
//     LoadGlobalConfiguration(platform, &state->configuration, &state->arena);
//
// A load starts from the built-in defaults and overrides them key by key from
// "Resources/Configuration/GlobalConfig.json". Every key read goes to the debug output;
// every faulty or missing key is one Failure status message and keeps its default. The
// seven expression names are the only texts the record owns, copied into `arena`; a name
// the file does not give (or that found no room in the arena) stays null.
#pragma once

#include "console/host_records.h"
#include "foundation/arena.h"
#include "foundation/color.h"
#include "foundation/types.h"

struct GlobalConfiguration
{
    MemoryArena *arena;  // holds the seven names

    i32 FontSize;
    i32 LineSpacing;
    i32 TabWidth;
    bool ElapsedBannerEnabled;
    i32 ElapsedBannerTime;
    i32 ElapsedBannerHeight;
    i32 MarkHeight;
    i32 ThickMarkHeight;
    i32 StatusMessageTime;
    i32 MouseClickTolerance;
    i32 MenuBorderThickness;
    i32 ScrollbarWidth;
    i32 ScrollbarPadding;
    i32 MinScrollbarHeight;
    i32 MinGutterWidth;
    i32 ScrollMultiplier;
    i32 ViewSpeedDivider;
    bool ShowTextCursor;
    bool ShowComNameInStatusBar;
    bool ShowLineNumbers;
    bool ShowHoverCursor;
    bool HighlightHoverLine;
    i32 RxTxLedDelay;
    char *GenericCountRegexName;
    char *MarkLineRegexName;
    char *Highlight1RegexName;
    char *Highlight2RegexName;
    char *Highlight3RegexName;
    char *Highlight4RegexName;
    char *Highlight5RegexName;

    Color Background;
    Color Foreground;
    Color Selection1;
    Color Selection2;
    Color UiGray1;
    Color UiGray2;
    Color UiGray3;
    Color UiGray4;
    Color UiLightGray1;
    Color ReceiveLed;
    Color TransmitLed;
    Color WindowTitleBar;
    Color WindowBackground;
    Color WindowBorder;
    Color HoverLine;
    Color MarkColor1;
    Color MarkColor2;
    Color BannerColor1;
    Color BannerColor2;
    Color Highlight1;
    Color Highlight2;
    Color Highlight3;
    Color Highlight4;
    Color Highlight5;
    Color Button;
    Color ButtonText;
    Color ButtonBorder;
    Color ButtonHover;
    Color ButtonHoverText;
    Color ButtonHoverBorder;
    Color ButtonPress;
    Color ButtonPressText;
    Color ButtonPressBorder;
    Color ButtonSelected;
    Color ButtonSelectedText;
    Color ButtonSelectedBorder;
    Color ButtonReady;
    Color ButtonReadyText;
    Color ButtonReadyBorder;
};

static_assert(sizeof(bool) == 1, "switches are one byte");

extern GlobalConfiguration *GlobalConfig;

// The file, as handed to the host's whole-file read.
#define GlobalConfigPath "Resources/Configuration/GlobalConfig.json"

// Rebuilds the whole record: defaults first, then every key the file gives. Reads and
// frees the file through `platform`; debug lines go through GlobalPlatform.
void LoadGlobalConfiguration(PlatformServices *platform, GlobalConfiguration *config,
                             MemoryArena *arena);

// Gives the seven names back to the record's arena, then zeroes the whole record.
void FreeGlobalConfiguration(GlobalConfiguration *config);
