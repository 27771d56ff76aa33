// global_config.cpp: the configuration's defaults, its loading and its release.

#include "console/global_config.h"

#include <stddef.h>
#include <string.h>

#include "console/json.h"
#include "console/platform.h"
#include "console/status_log.h"

// [SECTION] Keys

enum ConfigKeyType : u8
{
    // No table entry uses None; LoadKey switches to it itself to skip the lookup when the parent
    // is missing.
    ConfigKeyNone,
    ConfigKeyInt,
    ConfigKeyBool,
    ConfigKeyName,
    ConfigKeyColor
};

// One configuration key: its JSON name, how to read it, and the byte offset of its field in
// GlobalConfiguration, where the read value lands.
struct ConfigKey
{
    const char *name;
    ConfigKeyType type;
    size_t offset;
};

// Stringifies the field's own name as the JSON key, so renaming a field renames the key the file
// must use.
#define ConfigField(name, type) {#name, type, offsetof(GlobalConfiguration, name)}

// Read in this order with token 0 as the parent; the messages follow it.
static const ConfigKey TopLevelKeys[] = {
    ConfigField(FontSize, ConfigKeyInt),
    ConfigField(LineSpacing, ConfigKeyInt),
    ConfigField(TabWidth, ConfigKeyInt),
    ConfigField(ElapsedBannerEnabled, ConfigKeyBool),
    ConfigField(ElapsedBannerTime, ConfigKeyInt),
    ConfigField(ElapsedBannerHeight, ConfigKeyInt),
    ConfigField(MarkHeight, ConfigKeyInt),
    ConfigField(ThickMarkHeight, ConfigKeyInt),
    ConfigField(StatusMessageTime, ConfigKeyInt),
    ConfigField(MouseClickTolerance, ConfigKeyInt),
    ConfigField(MenuBorderThickness, ConfigKeyInt),
    ConfigField(ScrollbarWidth, ConfigKeyInt),
    ConfigField(ScrollbarPadding, ConfigKeyInt),
    ConfigField(MinScrollbarHeight, ConfigKeyInt),
    ConfigField(MinGutterWidth, ConfigKeyInt),
    ConfigField(ScrollMultiplier, ConfigKeyInt),
    ConfigField(ViewSpeedDivider, ConfigKeyInt),
    ConfigField(ShowTextCursor, ConfigKeyBool),
    ConfigField(ShowComNameInStatusBar, ConfigKeyBool),
    ConfigField(ShowLineNumbers, ConfigKeyBool),
    ConfigField(ShowHoverCursor, ConfigKeyBool),
    ConfigField(HighlightHoverLine, ConfigKeyBool),
    ConfigField(RxTxLedDelay, ConfigKeyInt),
    ConfigField(GenericCountRegexName, ConfigKeyName),
    ConfigField(MarkLineRegexName, ConfigKeyName),
    ConfigField(Highlight1RegexName, ConfigKeyName),
    ConfigField(Highlight2RegexName, ConfigKeyName),
    ConfigField(Highlight3RegexName, ConfigKeyName),
    ConfigField(Highlight4RegexName, ConfigKeyName),
    ConfigField(Highlight5RegexName, ConfigKeyName),
};

// Read in this order among the members of the "Colors" object.
static const ConfigKey ColorKeys[] = {
    ConfigField(Background, ConfigKeyColor),
    ConfigField(Foreground, ConfigKeyColor),
    ConfigField(Selection1, ConfigKeyColor),
    ConfigField(Selection2, ConfigKeyColor),
    ConfigField(UiGray1, ConfigKeyColor),
    ConfigField(UiGray2, ConfigKeyColor),
    ConfigField(UiGray3, ConfigKeyColor),
    ConfigField(UiGray4, ConfigKeyColor),
    ConfigField(UiLightGray1, ConfigKeyColor),
    ConfigField(ReceiveLed, ConfigKeyColor),
    ConfigField(TransmitLed, ConfigKeyColor),
    ConfigField(WindowTitleBar, ConfigKeyColor),
    ConfigField(WindowBackground, ConfigKeyColor),
    ConfigField(WindowBorder, ConfigKeyColor),
    ConfigField(HoverLine, ConfigKeyColor),
    ConfigField(MarkColor1, ConfigKeyColor),
    ConfigField(MarkColor2, ConfigKeyColor),
    ConfigField(BannerColor1, ConfigKeyColor),
    ConfigField(BannerColor2, ConfigKeyColor),
    ConfigField(Highlight1, ConfigKeyColor),
    ConfigField(Highlight2, ConfigKeyColor),
    ConfigField(Highlight3, ConfigKeyColor),
    ConfigField(Highlight4, ConfigKeyColor),
    ConfigField(Highlight5, ConfigKeyColor),
    ConfigField(Button, ConfigKeyColor),
    ConfigField(ButtonText, ConfigKeyColor),
    ConfigField(ButtonBorder, ConfigKeyColor),
    ConfigField(ButtonHover, ConfigKeyColor),
    ConfigField(ButtonHoverText, ConfigKeyColor),
    ConfigField(ButtonHoverBorder, ConfigKeyColor),
    ConfigField(ButtonPress, ConfigKeyColor),
    ConfigField(ButtonPressText, ConfigKeyColor),
    ConfigField(ButtonPressBorder, ConfigKeyColor),
    ConfigField(ButtonSelected, ConfigKeyColor),
    ConfigField(ButtonSelectedText, ConfigKeyColor),
    ConfigField(ButtonSelectedBorder, ConfigKeyColor),
    ConfigField(ButtonReady, ConfigKeyColor),
    ConfigField(ButtonReadyText, ConfigKeyColor),
    ConfigField(ButtonReadyBorder, ConfigKeyColor),
};

#undef ConfigField

// Adding or dropping a table entry fails the build until the count here changes with it.
static_assert(ArrayCount(TopLevelKeys) == 30, "30 top-level keys");
static_assert(ArrayCount(ColorKeys) == 39, "39 colours");

// [SECTION] Defaults

static void StoreDefaults(GlobalConfiguration *config)
{
    // Called on a zeroed record, so every field this leaves alone is zero; the values set here are
    // what a missing or faulty key falls back to.
    config->FontSize = 16;
    config->LineSpacing = 2;
    config->TabWidth = 4;
    config->ElapsedBannerEnabled = true;
    config->ElapsedBannerTime = 15;
    config->ElapsedBannerHeight = 25;
    config->MarkHeight = 0;
    config->ThickMarkHeight = 0;
    config->StatusMessageTime = 3;
    config->MouseClickTolerance = 10;
    config->MenuBorderThickness = 1;
    config->ScrollbarWidth = 12;
    config->ScrollbarPadding = 3;
    config->MinScrollbarHeight = 32;
    config->MinGutterWidth = 40;
    config->ScrollMultiplier = 40;
    config->ViewSpeedDivider = 4;
    config->ShowTextCursor = false;
    config->ShowComNameInStatusBar = true;
    config->ShowLineNumbers = true;
    config->ShowHoverCursor = true;
    config->HighlightHoverLine = true;
    config->RxTxLedDelay = 4;
    // The seven names stay null until the file gives them.

    config->Background = MakeColor(0xFF212121u);
    config->Foreground = MakeColor(0xFFF8F8F2u);
    config->Selection1 = MakeColor(0xFFFFFFFFu);
    config->Selection2 = MakeColor(0xFFFFFFFFu);
    config->UiGray1 = MakeColor(0xFF494949u);
    config->UiGray2 = MakeColor(0xFF404040u);
    config->UiGray3 = MakeColor(0xFF303030u);
    config->UiGray4 = MakeColor(0xFF101010u);
    config->UiLightGray1 = MakeColor(0xFFB4B4B4u);
    config->ReceiveLed = MakeColor(0xFFF92665u);
    config->TransmitLed = MakeColor(0xFFAE81FFu);
    // Copies of the greys' defaults, taken before the file can change the greys.
    config->WindowTitleBar = config->UiGray3;
    config->WindowBackground = config->UiGray1;
    config->WindowBorder = config->UiLightGray1;
    config->HoverLine = config->UiGray3;
    config->MarkColor1 = MakeColor(0x80FFFFFFu);
    config->MarkColor2 = MakeColor(0x00FFFFFFu);
    config->BannerColor1 = config->UiGray1;
    config->BannerColor2 = config->UiGray3;
    config->Highlight1 = MakeColor(0xFF75715Eu);
    config->Highlight2 = MakeColor(0xFFA6E22Eu);
    config->Highlight3 = MakeColor(0xFFF92665u);
    config->Highlight4 = MakeColor(0xFFAE81FFu);
    config->Highlight5 = MakeColor(0xFF66D9EFu);
    config->Button = MakeColor(0xFFFFFFFFu);
    config->ButtonText = MakeColor(0xFF000000u);
    config->ButtonBorder = MakeColor(0xFF000000u);
    // Another copy of a grey's default, like the block above: a file value for UiLightGray1 does
    // not reach ButtonHover.
    config->ButtonHover = config->UiLightGray1;
    config->ButtonHoverText = MakeColor(0xFF000000u);
    config->ButtonHoverBorder = MakeColor(0xFF000000u);
    config->ButtonPress = MakeColor(0xFFF92665u);
    config->ButtonPressText = MakeColor(0xFFFFFFFFu);
    config->ButtonPressBorder = MakeColor(0xFFFFFFFFu);
    config->ButtonSelected = MakeColor(0xFFAE81FFu);
    config->ButtonSelectedText = MakeColor(0xFFFFFFFFu);
    config->ButtonSelectedBorder = MakeColor(0xFFFFFFFFu);
    config->ButtonReady = MakeColor(0xFFA6E22Eu);
    config->ButtonReadyText = MakeColor(0xFFFFFFFFu);
    config->ButtonReadyBorder = MakeColor(0xFFFFFFFFu);
}

// [SECTION] Loading

static const char *ConfigTag = "LoadGlobalConfiguration";

// Reads one key into its field (written only on Ok) and reports the outcome. Returns
// whether the key was read.
static bool LoadKey(JsonDocument doc, i32 parent, const ConfigKey *key,
                    GlobalConfiguration *config, MemoryArena *arena)
{
    // The key's field as raw bytes; each case below casts it back to the type its kind stores:
    // i32, bool (one byte, as the header asserts), char * or Color.
    u8 *field = (u8 *)config + key->offset;
    // A parent of -1 (a "Colors" key without a value) has no members: looking keys up
    // under it would search the top-level values instead.
    ConfigValueResult result = ConfigValueResult::TokenNotFound;
    // With a negative parent the switch takes the None case, so result stays TokenNotFound and the
    // key is reported as a failure like a missing one.
    switch (parent < 0 ? ConfigKeyNone : key->type)
    {
    case ConfigKeyNone:
        break;
    case ConfigKeyInt:
        result = JsonGetInt(doc, parent, key->name, (i32 *)field);
        break;
    case ConfigKeyBool:
        result = JsonGetBool(doc, parent, key->name, (bool *)field);
        break;
    case ConfigKeyName:
        // The name is copied into arena, so it outlives the file text that is freed once loading
        // ends.
        result = JsonGetString(doc, parent, key->name, (char **)field, arena);
        break;
    case ConfigKeyColor:
        result = JsonGetColor(doc, parent, key->name, (Color *)field);
        break;
    }

    if (result == ConfigValueResult::Ok)
    {
        PlatformDebugPrintf("Parsed \"%s\" correctly!", key->name);
        return true;
    }
    PostStatusMessage(ConfigTag, StatusMessageKindFailure, "Error parsing \"%s\": %s",
                      key->name, ConfigValueResultText(result));
    // The caller folds this false into its overall success, so one bad key holds back the final
    // Success message.
    return false;
}

void LoadGlobalConfiguration(PlatformServices *platform, GlobalConfiguration *config,
                             MemoryArena *arena)
{
    // Zeroing first nulls the seven name pointers and everything StoreDefaults skips; old names
    // are not given back here, so on a reload FreeGlobalConfiguration must run first.
    memset(config, 0, sizeof(*config));
    config->arena = arena;
    StoreDefaults(config);

    // Contents are never null and are followed by a zero byte, so the steps below run on an empty
    // read too.
    FileResult file = platform->ReadEntireFile(GlobalConfigPath);
    char *text = (char *)file.contents;
    // Given only the text and its size and returning nothing, it works on the file's writable
    // bytes in place before tokenizing.
    StripLineComments(text, file.size);

    JsonToken tokens[JsonMaxTokens];
    // Tokens live on the stack, at most JsonMaxTokens; a negative count is an error code, shown as
    // is in the message below.
    i32 count = JsonTokenize(text, file.size, tokens, JsonMaxTokens);

    bool success = false;
    if (count < 0)
    {
        PostStatusMessage(ConfigTag, StatusMessageKindFailure,
                          "JSON Parsing Error %d in GlobalConfig.json", count);
    }
    else if (count == 0)
    {
        PostStatusMessage(ConfigTag, StatusMessageKindFailure,
                          "No JSON Objects Found in GlobalConfig.json");
    }
    else if (tokens[0].type != JsonObject)
    {
        PostStatusMessage(ConfigTag, StatusMessageKindFailure,
                          "Top Item Was Not Object in GlobalConfig.json");
    }
    else
    {
        // The document bundles text, tokens and count for the lookups; success starts true and any
        // failed key clears it.
        JsonDocument doc = {text, tokens, count};
        success = true;
        // Every key is tried even after one fails, so one run reports each bad key rather than
        // only the first.
        for (u32 i = 0; i < ArrayCount(TopLevelKeys); i++)
        {
            if (!LoadKey(doc, 0, &TopLevelKeys[i], config, arena))
                success = false;
        }

        // A missing "Colors" object only goes to the debug output and leaves success as the
        // top-level keys set it, with every colour at its default.
        i32 colorsKey = JsonFindKey(doc, 0, "Colors");
        if (colorsKey < 0)
        {
            PlatformDebugPrint("Couldn't find \"Colors\" object in GlobalConfig.json");
        }
        else
        {
            // The value token the colour keys are looked up under; when "Colors" has no value it
            // is negative and all 39 colours report failure.
            i32 colors = JsonFirstChild(doc, colorsKey);
            for (u32 i = 0; i < ArrayCount(ColorKeys); i++)
            {
                if (!LoadKey(doc, colors, &ColorKeys[i], config, arena))
                    success = false;
            }
        }
    }

    // Freed only after every key is read, since the document reads from this text; the names
    // already live in the arena.
    platform->FreeFileMemory(&file);

    // Success shows only when every top-level key loaded and, if "Colors" exists, every colour
    // too.
    if (success)
    {
        PostStatusMessage(ConfigTag, StatusMessageKindSuccess,
                          "Global Configuration Loaded Successfully!");
    }
}

// [SECTION] Release

void FreeGlobalConfiguration(GlobalConfiguration *config)
{
    // The pointers are copied out before the memset below wipes them.
    char *names[] = {config->GenericCountRegexName, config->MarkLineRegexName,
                     config->Highlight1RegexName,   config->Highlight2RegexName,
                     config->Highlight3RegexName,   config->Highlight4RegexName,
                     config->Highlight5RegexName};
    // A null arena, as after an earlier call zeroed the record, skips the frees, so calling this
    // twice gives each name back at most once.
    if (config->arena)
    {
        for (u32 i = 0; i < ArrayCount(names); i++)
            ArenaFree(config->arena, names[i]);
    }
    memset(config, 0, sizeof(*config));
}
