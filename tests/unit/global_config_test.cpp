/*
 * Tests LoadGlobalConfiguration against generated and hand-written JSON. Two tables, TopKeys and
 * ColorKeys, hold each key's field offset, type and default. They drive both FullFile, which
 * writes a file, and the checks, which read fields back by raw offset. Load puts text into the
 * fake host's file map, clears captured debug lines and loads into the app arena. Each test then
 * compares the whole debug log in table order, the status message, file read and free counts,
 * field values, and arena usage after FreeGlobalConfiguration.
 */
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "console/global_config.h"
#include "support/fake_host.h"

namespace {

const char *ConfigFile = "Resources/Configuration/GlobalConfig.json";

enum KeyType
{
    Int,
    Bool,
    Name,
    Colour
};

// `offset` lets Field reach any member as raw bytes, whatever its type.
struct Key
{
    const char *name;
    KeyType type;
    size_t offset;
    u32 defaultValue;  // ints, switches and colours; names default to null
};

// Stringizing the field keeps each key's text identical to the struct member it tests.
#define K(field, type, value) {#field, type, offsetof(GlobalConfiguration, field), value}

// Every key in the order the loader reads and reports them, with its built-in value.
const Key TopKeys[] = {
    K(FontSize, Int, 16),
    K(LineSpacing, Int, 2),
    K(TabWidth, Int, 4),
    K(ElapsedBannerEnabled, Bool, 1),
    K(ElapsedBannerTime, Int, 15),
    K(ElapsedBannerHeight, Int, 25),
    K(MarkHeight, Int, 0),
    K(ThickMarkHeight, Int, 0),
    K(StatusMessageTime, Int, 3),
    K(MouseClickTolerance, Int, 10),
    K(MenuBorderThickness, Int, 1),
    K(ScrollbarWidth, Int, 12),
    K(ScrollbarPadding, Int, 3),
    K(MinScrollbarHeight, Int, 32),
    K(MinGutterWidth, Int, 40),
    K(ScrollMultiplier, Int, 40),
    K(ViewSpeedDivider, Int, 4),
    K(ShowTextCursor, Bool, 0),
    K(ShowComNameInStatusBar, Bool, 1),
    K(ShowLineNumbers, Bool, 1),
    K(ShowHoverCursor, Bool, 1),
    K(HighlightHoverLine, Bool, 1),
    K(RxTxLedDelay, Int, 4),
    K(GenericCountRegexName, Name, 0),
    K(MarkLineRegexName, Name, 0),
    K(Highlight1RegexName, Name, 0),
    K(Highlight2RegexName, Name, 0),
    K(Highlight3RegexName, Name, 0),
    K(Highlight4RegexName, Name, 0),
    K(Highlight5RegexName, Name, 0),
};

// Colours are packed 32-bit values with alpha in the top byte. FullFile's [0, 0, row] reads back
// as 0xFF000000 + row, so the third element is the low byte.
const Key ColorKeys[] = {
    K(Background, Colour, 0xFF212121),
    K(Foreground, Colour, 0xFFF8F8F2),
    K(Selection1, Colour, 0xFFFFFFFF),
    K(Selection2, Colour, 0xFFFFFFFF),
    K(UiGray1, Colour, 0xFF494949),
    K(UiGray2, Colour, 0xFF404040),
    K(UiGray3, Colour, 0xFF303030),
    K(UiGray4, Colour, 0xFF101010),
    K(UiLightGray1, Colour, 0xFFB4B4B4),
    K(ReceiveLed, Colour, 0xFFF92665),
    K(TransmitLed, Colour, 0xFFAE81FF),
    K(WindowTitleBar, Colour, 0xFF303030),
    K(WindowBackground, Colour, 0xFF494949),
    K(WindowBorder, Colour, 0xFFB4B4B4),
    K(HoverLine, Colour, 0xFF303030),
    K(MarkColor1, Colour, 0x80FFFFFF),
    K(MarkColor2, Colour, 0x00FFFFFF),
    K(BannerColor1, Colour, 0xFF494949),
    K(BannerColor2, Colour, 0xFF303030),
    K(Highlight1, Colour, 0xFF75715E),
    K(Highlight2, Colour, 0xFFA6E22E),
    K(Highlight3, Colour, 0xFFF92665),
    K(Highlight4, Colour, 0xFFAE81FF),
    K(Highlight5, Colour, 0xFF66D9EF),
    K(Button, Colour, 0xFFFFFFFF),
    K(ButtonText, Colour, 0xFF000000),
    K(ButtonBorder, Colour, 0xFF000000),
    K(ButtonHover, Colour, 0xFFB4B4B4),
    K(ButtonHoverText, Colour, 0xFF000000),
    K(ButtonHoverBorder, Colour, 0xFF000000),
    K(ButtonPress, Colour, 0xFFF92665),
    K(ButtonPressText, Colour, 0xFFFFFFFF),
    K(ButtonPressBorder, Colour, 0xFFFFFFFF),
    K(ButtonSelected, Colour, 0xFFAE81FF),
    K(ButtonSelectedText, Colour, 0xFFFFFFFF),
    K(ButtonSelectedBorder, Colour, 0xFFFFFFFF),
    K(ButtonReady, Colour, 0xFFA6E22E),
    K(ButtonReadyText, Colour, 0xFFFFFFFF),
    K(ButtonReadyBorder, Colour, 0xFFFFFFFF),
};

#undef K

// [SECTION] Fixture

struct ConfigTest : ::testing::Test
{
    FakeHost host;
    AppState *state;
    GlobalConfiguration *config;

    // Started without a configuration file, so the record holds the defaults and no name.
    void SetUp() override
    {
        // Starting the app with no file in the map leaves the record at its defaults and every
        // name null.
        FakeHostInit(&host, 1 << 20);
        FakeHostStartApp(&host);
        state = GlobalAppState;
        config = &state->configuration;
    }
    void TearDown() override { FakeHostFree(&host); }

    void Load(const std::string &text)
    {
        // Clearing the captured lines first makes each comparison see only this load's output.
        host.files[ConfigFile] = text;
        host.debugLines.clear();
        LoadGlobalConfiguration(&host.platform, config, &state->arena);
    }
};

u8 *Field(GlobalConfiguration *config, const Key &key)
{
    return (u8 *)config + key.offset;
}

u32 ReadNumber(GlobalConfiguration *config, const Key &key)
{
    u8 *field = Field(config, key);
    switch (key.type)
    {
    case Bool:
        return *(bool *)field;
    case Int:
        // Negative integers wrap on the cast: -3 reads as 0xFFFFFFFD. Only defaults are compared
        // through this path.
        return (u32)*(i32 *)field;
    case Colour:
        return *(Color *)field;
    default:
        return 0;
    }
}

const char *ReadName(GlobalConfiguration *config, const Key &key)
{
    return *(const char **)Field(config, key);
}

// Checks every field but `except` against its built-in value.
void ExpectDefaults(GlobalConfiguration *config, const std::vector<std::string> &except = {})
{
    for (const Key *keys : {TopKeys, ColorKeys})
    {
        // The array's length is chosen by comparing pointers, because the loop variable holds a
        // pointer to the table's first element.
        size_t count = keys == TopKeys ? ArrayCount(TopKeys) : ArrayCount(ColorKeys);
        for (size_t i = 0; i < count; i++)
        {
            const Key &key = keys[i];
            bool skipped = false;
            for (const std::string &name : except)
                skipped = skipped || name == key.name;
            if (skipped)
                continue;
            if (key.type == Name)
                EXPECT_EQ(ReadName(config, key), nullptr) << key.name;
            else
                EXPECT_EQ(ReadNumber(config, key), key.defaultValue) << key.name;
        }
    }
}

// Parsed lines carry no prefix. Error and success lines are wrapped by Status. NoColors is pushed
// unwrapped (see its use below).
std::string Parsed(const char *key)
{
    return std::string("Parsed \"") + key + "\" correctly!";
}

std::string Status(const std::string &text)
{
    return "[LoadGlobalConfiguration]: " + text;
}

std::string Failed(const char *key, const char *what)
{
    return Status(std::string("Error parsing \"") + key + "\": " + what);
}

const char *Success = "Global Configuration Loaded Successfully!";
const char *NoColors = "Couldn't find \"Colors\" object in GlobalConfig.json";

// The lines are joined with single newlines and no trailing one.
std::string Lines(const std::vector<std::string> &lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); i++)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

// A file that gives every key a value different from its default: integers 100 + row,
// switches flipped, names "Name<row>", colours 0xFF0000<row> as [0, 0, row].
std::string FullFile(bool withColors, std::map<std::string, std::string> overrides = {})
{
    std::string text = "{\n";
    for (size_t i = 0; i < ArrayCount(TopKeys); i++)
    {
        const Key &key = TopKeys[i];
        std::string value;
        // Rows are TopKeys indices, so GenericCountRegexName (row 23) gets "Name23" and
        // Highlight1RegexName gets "Name25".
        if (key.type == Int)
            value = std::to_string(100 + i);
        else if (key.type == Bool)
            value = key.defaultValue ? "false" : "true";
        else
            value = "\"Name" + std::to_string(i) + "\"";
        // An override is pasted in as raw JSON text. It can therefore carry extra keys or
        // malformed values.
        if (overrides.count(key.name))
            value = overrides[key.name];
        // Every entry, the last included, ends in a comma, so the loader must accept trailing
        // commas.
        text += std::string("    \"") + key.name + "\": " + value + ",\n";
    }
    if (withColors)
    {
        text += "    \"Colors\": {\n";
        for (size_t i = 0; i < ArrayCount(ColorKeys); i++)
        {
            const Key &key = ColorKeys[i];
            std::string value = "[0, 0, " + std::to_string(i) + "]";
            if (overrides.count(key.name))
                value = overrides[key.name];
            text += std::string("        \"") + key.name + "\": " + value + ",\n";
        }
        text += "    }\n";
    }
    return text + "}\n";
}

// [SECTION] Whole files

TEST_F(ConfigTest, FullFileReadsEveryKeyInTableOrder)
{
    Load(FullFile(true));
    std::vector<std::string> expected;
    for (const Key &key : TopKeys)
        expected.push_back(Parsed(key.name));
    for (const Key &key : ColorKeys)
        expected.push_back(Parsed(key.name));
    expected.push_back(Status(Success));
    EXPECT_EQ(FakeHostDebugText(&host), Lines(expected));
    EXPECT_STREQ(state->statusMessage.text, Success);
    EXPECT_EQ(state->statusMessage.kind, 2);
    // Each file the loader read was freed.
    EXPECT_EQ(host.filesFreed, host.filesRead);

    EXPECT_EQ(config->arena, &state->arena);
    for (size_t i = 0; i < ArrayCount(TopKeys); i++)
    {
        const Key &key = TopKeys[i];
        if (key.type == Int)
            EXPECT_EQ(ReadNumber(config, key), 100 + i) << key.name;
        else if (key.type == Bool)
            EXPECT_EQ(ReadNumber(config, key), !key.defaultValue) << key.name;
        else
            EXPECT_STREQ(ReadName(config, key), ("Name" + std::to_string(i)).c_str());
    }
    for (size_t i = 0; i < ArrayCount(ColorKeys); i++)
        EXPECT_EQ(ReadNumber(config, ColorKeys[i]), 0xFF000000u + i) << ColorKeys[i].name;
}

TEST_F(ConfigTest, EmptyObjectReportsEveryTopLevelKeyAndKeepsDefaults)
{
    Load("{}");
    std::vector<std::string> expected;
    for (const Key &key : TopKeys)
        expected.push_back(Failed(key.name, "Token Not Found"));
    expected.push_back(NoColors);
    EXPECT_EQ(FakeHostDebugText(&host), Lines(expected));
    // The status keeps the last key error, Highlight5RegexName. The later missing-Colors line does
    // not replace it, and the kind becomes 3 instead of the 2 seen on success.
    EXPECT_STREQ(state->statusMessage.text, "Error parsing \"Highlight5RegexName\": Token Not Found");
    EXPECT_EQ(state->statusMessage.kind, 3);
    ExpectDefaults(config);
}

TEST_F(ConfigTest, MissingColorsStillSucceeds)
{
    Load(FullFile(false));
    std::vector<std::string> expected;
    for (const Key &key : TopKeys)
        expected.push_back(Parsed(key.name));
    // A file without a Colors object still ends in success, with every colour at its default.
    expected.push_back(NoColors);
    expected.push_back(Status(Success));
    EXPECT_EQ(FakeHostDebugText(&host), Lines(expected));
    for (const Key &key : ColorKeys)
        EXPECT_EQ(ReadNumber(config, key), key.defaultValue) << key.name;
}

TEST_F(ConfigTest, ColorsWithoutAnObjectReportEveryColour)
{
    // A "Colors" key without a value must not fall back to the top-level values, where a
    // stray Background follows the object here.
    for (const char *colors : {"\"Colors\": 5", "\"Colors\"", "\"Colors\": [1, 2, 3]"})
    {
        std::string text = FullFile(false);
        // FullFile(false) ends in "}\n", so inserting at size − 2 puts the bad Colors value and a
        // Background string inside the object, just before its closing brace. The appended line
        // sits after the object.
        text.insert(text.size() - 2, std::string(colors) + ", \"Background\": \"Red\"\n");
        text += "Background: Red\n";
        Load(text);
        size_t failures = 0;
        // All top keys are present, so only colour keys can report Token Not Found.
        for (const std::string &line : host.debugLines)
            failures += line.find("Token Not Found") != std::string::npos;
        EXPECT_EQ(failures, ArrayCount(ColorKeys)) << colors;
        EXPECT_FALSE(FakeHostHasDebugLine(&host, Status(Success))) << colors;
        EXPECT_EQ(config->Background, 0xFF212121u) << colors;
    }
}

TEST_F(ConfigTest, DocumentErrorsStopEarlyAndFreeTheFile)
{
    std::string tooMany = "{\"a\": [";
    // 1101 array elements give the -1 error. The table shows -2 for a stray brace or bad escape
    // and -3 for truncated input.
    for (int i = 0; i < 1100; i++)
        tooMany += "0,";
    tooMany += "0]}";
    struct
    {
        std::string text;
        const char *message;
    } cases[] = {
        {tooMany, "JSON Parsing Error -1 in GlobalConfig.json"},
        {"{\"FontSize\": 20}}", "JSON Parsing Error -2 in GlobalConfig.json"},
        {"{\"FontSize\": \"\\x\"}", "JSON Parsing Error -2 in GlobalConfig.json"},
        {"{\"FontSize\": 20", "JSON Parsing Error -3 in GlobalConfig.json"},
        {"{\"FontSize\": \"20", "JSON Parsing Error -3 in GlobalConfig.json"},
        {"", "No JSON Objects Found in GlobalConfig.json"},
        {"  // nothing but a comment\n\n", "No JSON Objects Found in GlobalConfig.json"},
        {"[{\"FontSize\": 20}]", "Top Item Was Not Object in GlobalConfig.json"},
        {"\"FontSize\"", "Top Item Was Not Object in GlobalConfig.json"},
        {"FontSize", "Top Item Was Not Object in GlobalConfig.json"},
    };
    for (auto &c : cases)
    {
        u32 freedBefore = host.filesFreed;
        Load(c.text);
        EXPECT_EQ(FakeHostDebugText(&host), Status(c.message)) << c.text.substr(0, 40);
        EXPECT_EQ(state->statusMessage.kind, 3);
        // Every failed load still frees the file exactly once and leaves every field at its
        // default.
        EXPECT_EQ(host.filesFreed, freedBefore + 1);
        EXPECT_EQ(config->arena, &state->arena);
        ExpectDefaults(config);
    }
}

TEST_F(ConfigTest, MissingFileIsAnEmptyText)
{
    // A missing file produces the same report as an empty text.
    host.files.erase(ConfigFile);
    host.debugLines.clear();
    LoadGlobalConfiguration(&host.platform, config, &state->arena);
    EXPECT_EQ(FakeHostDebugText(&host), Status("No JSON Objects Found in GlobalConfig.json"));
    EXPECT_EQ(host.filesFreed, host.filesRead);
    ExpectDefaults(config);
}

// [SECTION] One faulty file, line by line

TEST_F(ConfigTest, FaultyFileReportsEachFaultInTableOrder)
{
    // Traced through the loader, the first TabWidth (8) wins. Quoted numbers with spaces are read
    // (" -3" gives -3), and "of" reads as false. An unquoted key is still found, but "yes" is
    // rejected. A top-level Background is ignored. Named colours resolve, as do partial names such
    // as "Dark Gr" and "Lime G", but hex strings do not. Arrays must have three elements, each a
    // number from 0 to 255.
    std::string text =
        "// a faulty configuration\n"
        "{\n"
        "    \"TabWidth\": 8,\n"
        "    \"TabWidth\": 2,              // the first one counts\n"
        "    \"FontSize\": \"16px\",\n"
        "    \"LineSpacing\": \" -3\",\n"
        "    ShowLineNumbers: yes,\n"
        "    \"ShowHoverCursor\": \"of\",\n"
        "    \"MarkLineRegexName\": \"Boot//Banner\", // slashes in a string stay\n"
        "    \"Background\": \"Red\",       // not a colour key at this level\n"
        "    \"Colors\": {\n"
        "        \"UiGray1\": [1, 1, 1],\n"
        "        \"UiGray3\": \"Gray\",\n"
        "        \"UiLightGray1\": \"Dark Gr\",\n"
        "        \"Highlight3\": \"Nonsense\",\n"
        "        \"Highlight4\": [1, 2],\n"
        "        \"Highlight5\": [0, 0, 256],\n"
        "        \"Button\": [0, \"x\", 0],\n"
        "        \"Foreground\": \"#FFFFFF\",\n"
        "        \"ButtonText\": \"Lime G\",\n"
        "    },\n"
        "}\n";
    Load(text);

    // Each key expects exactly one line: Parsed if read, its fault if listed here, otherwise Token
    // Not Found.
    std::map<std::string, std::string> faults = {
        {"FontSize", "Invalid Number"},
        {"ShowLineNumbers", "Invalid Boolean"},
        {"Highlight3", "Color Doesn't Exist"},
        {"Highlight4", "Wrong Number of Array Elements"},
        {"Highlight5", "Number Out of Range"},
        {"Button", "Invalid Number"},
        {"Foreground", "Color Doesn't Exist"},
    };
    std::vector<std::string> readKeys = {"TabWidth",          "LineSpacing", "ShowHoverCursor",
                                         "MarkLineRegexName", "UiGray1",     "UiGray3",
                                         "UiLightGray1",      "ButtonText"};
    std::vector<std::string> expected;
    for (const Key *keys : {TopKeys, ColorKeys})
    {
        size_t count = keys == TopKeys ? ArrayCount(TopKeys) : ArrayCount(ColorKeys);
        for (size_t i = 0; i < count; i++)
        {
            std::string name = keys[i].name;
            bool read = false;
            for (const std::string &r : readKeys)
                read = read || r == name;
            if (read)
                expected.push_back(Parsed(keys[i].name));
            else if (faults.count(name))
                expected.push_back(Failed(keys[i].name, faults[name].c_str()));
            else
                expected.push_back(Failed(keys[i].name, "Token Not Found"));
        }
    }
    EXPECT_EQ(FakeHostDebugText(&host), Lines(expected));
    // ButtonReadyBorder is the last colour key, and its miss is the last error reported.
    EXPECT_STREQ(state->statusMessage.text, "Error parsing \"ButtonReadyBorder\": Token Not Found");

    EXPECT_EQ(config->TabWidth, 8);
    EXPECT_EQ(config->LineSpacing, -3);
    EXPECT_EQ(config->ShowHoverCursor, false);
    EXPECT_STREQ(config->MarkLineRegexName, "Boot//Banner");
    EXPECT_EQ(config->UiGray1, 0xFF010101u);
    // Gray, Dark Gr and Lime G give 0xFF808080, 0xFFA9A9A9 and 0xFF32CD32.
    EXPECT_EQ(config->UiGray3, 0xFF808080u);
    EXPECT_EQ(config->UiLightGray1, 0xFFA9A9A9u);
    EXPECT_EQ(config->ButtonText, 0xFF32CD32u);
    // Greys changed by the file do not move the seven defaults copied from them.
    EXPECT_EQ(config->WindowTitleBar, 0xFF303030u);
    EXPECT_EQ(config->HoverLine, 0xFF303030u);
    EXPECT_EQ(config->BannerColor2, 0xFF303030u);
    // These mirror the built-in UiGray1, UiGray3 and UiLightGray1 values, not the file's
    // replacements such as 0xFF010101.
    EXPECT_EQ(config->WindowBackground, 0xFF494949u);
    EXPECT_EQ(config->BannerColor1, 0xFF494949u);
    EXPECT_EQ(config->WindowBorder, 0xFFB4B4B4u);
    EXPECT_EQ(config->ButtonHover, 0xFFB4B4B4u);
    // Every faulted or missing key keeps its default.
    ExpectDefaults(config, {"TabWidth", "LineSpacing", "ShowHoverCursor", "MarkLineRegexName",
                            "UiGray1", "UiGray3", "UiLightGray1", "ButtonText"});
}

// [SECTION] Names and the arena

TEST_F(ConfigTest, NameThatFindsNoRoomStaysNullAndIsReported)
{
    // An arena with room for the short names only.
    u8 memory[96];
    // The 0xEE fill shows that nothing depends on the buffer starting zeroed.
    memset(memory, 0xEE, sizeof(memory));
    MemoryArena small;
    ArenaInitHeap(&small, memory, sizeof(memory));
    std::string longName(200, 'x');
    std::string text = FullFile(true, {{"Highlight2RegexName", "\"" + longName + "\""}});
    host.files[ConfigFile] = text;
    host.debugLines.clear();
    LoadGlobalConfiguration(&host.platform, config, &small);

    EXPECT_EQ(config->Highlight2RegexName, nullptr);
    // Row 25's short name fitted in the 96 bytes before the 200-character one was refused.
    EXPECT_STREQ(config->Highlight1RegexName, "Name25");
    EXPECT_TRUE(FakeHostHasDebugLine(
        &host, Failed("Highlight2RegexName", "Out of Memory")));
    EXPECT_FALSE(FakeHostHasDebugLine(&host, Status(Success)));
    // Everything after the refused name was still read.
    EXPECT_EQ(config->ButtonReadyBorder, 0xFF000000u + 38);

    FreeGlobalConfiguration(config);
    // Freeing gives back the names that fitted. The test pins the arena's used count afterwards at
    // 8.
    EXPECT_EQ(small.used, 8u);
}

TEST_F(ConfigTest, FreeGivesTheNamesBackAndClearsTheRecord)
{
    u32 usedBefore = state->arena.used;
    Load(FullFile(true));
    EXPECT_GT(state->arena.used, usedBefore);
    FreeGlobalConfiguration(config);
    EXPECT_EQ(state->arena.used, usedBefore);
    // The whole record is zeroed, including its arena pointer.
    GlobalConfiguration zero;
    memset(&zero, 0, sizeof(zero));
    EXPECT_EQ(memcmp(config, &zero, sizeof(zero)), 0);

    // A reload after a key was taken out goes back to the default.
    Load(FullFile(true, {{"Highlight1RegexName", "5, \"Unused\": 1"}}));
    // The override "5, \"Unused\": 1" gives the name an unquoted number plus an extra key. The
    // number is stored as the text "5".
    EXPECT_STREQ(config->Highlight1RegexName, "5");
    FreeGlobalConfiguration(config);
    std::string withoutKey = FullFile(true);
    size_t at = withoutKey.find("    \"Highlight1RegexName\"");
    // This erases the whole line, newline included, so the key is absent and not merely empty.
    withoutKey.erase(at, withoutKey.find('\n', at) - at + 1);
    Load(withoutKey);
    EXPECT_EQ(config->Highlight1RegexName, nullptr);
    EXPECT_TRUE(FakeHostHasDebugLine(&host, Failed("Highlight1RegexName", "Token Not Found")));
    FreeGlobalConfiguration(config);
    EXPECT_EQ(state->arena.used, usedBefore);
}

TEST_F(ConfigTest, DebugOutputIsOptional)
{
    // With both print callbacks null, the loader prints nothing but still sets the status message.
    host.platform.DebugPrint = 0;
    host.platform.DebugPrintf = 0;
    Load("{}");
    EXPECT_TRUE(host.debugLines.empty());
    EXPECT_STREQ(state->statusMessage.text, "Error parsing \"Highlight5RegexName\": Token Not Found");
}

// [SECTION] The shipped file

TEST_F(ConfigTest, ShippedFileSetsEveryKey)
{
    std::string path = std::string(QB_SOURCE_DIR) + "/" + ConfigFile;
    std::string text;
    // QB_SOURCE_DIR points at the source tree, so this reads the file that ships.
    ASSERT_TRUE(ReadDiskFile(path, &text)) << path;

    Load(text);
    for (const std::string &line : host.debugLines)
        EXPECT_EQ(line.find("Error parsing"), std::string::npos) << line;
    // One Parsed line per key plus the success line means the shipped file sets every key.
    EXPECT_EQ(host.debugLines.size(), ArrayCount(TopKeys) + ArrayCount(ColorKeys) + 1);
    EXPECT_EQ(host.debugLines.back(), Status(Success));

    // The names the expression file defines.
    EXPECT_STREQ(config->GenericCountRegexName, "Error");
    EXPECT_STREQ(config->MarkLineRegexName, "Boot");
    EXPECT_STREQ(config->Highlight1RegexName, "Debug");
    EXPECT_STREQ(config->Highlight2RegexName, "Info");
    EXPECT_STREQ(config->Highlight3RegexName, "Warning");
    EXPECT_STREQ(config->Highlight4RegexName, "Error");
    EXPECT_STREQ(config->Highlight5RegexName, "Panic");
    EXPECT_GT(config->MarkHeight, 0);
    EXPECT_GT(config->ThickMarkHeight, 0);
    EXPECT_EQ(config->MarkColor1, 0x80FFFFFFu);
    EXPECT_EQ(config->MarkColor2, 0x00FFFFFFu);
}

}  // namespace
