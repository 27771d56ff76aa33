// The frame's serial steps through the fake host: bytes become lines, finished lines are
// stamped, counted, marked and coloured, typed text goes out, and the lights and title.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/frame_commands.h"
#include "app/serial_frame.h"
#include "console/com_port.h"
#include "console/global_config.h"
#include "console/line_list.h"
#include "console/regex_list.h"
#include "foundation/time.h"
#include "support/fake_host.h"
#include "support/leak_scope.h"
#include "support/state_check.h"

namespace {

const char *const TestConfig = R"({
    "GenericCountRegexName": "Count",
    "MarkLineRegexName": "Mark",
    "Highlight1RegexName": "CarriageReturn",
    "Highlight2RegexName": "Two",
    "Highlight3RegexName": "Three",
    "Highlight4RegexName": "Four",
    "Highlight5RegexName": "Explodes",
    "RxTxLedDelay": 4,
    "Colors": {
        "Foreground": "FFFFFF",
        "Highlight1": "000001",
        "Highlight2": "000002",
        "Highlight3": "000003",
        "Highlight4": "000004",
        "Highlight5": "000005"
    }
})";

const char *const TestExpressions =
    "Count: ERR\n"
    "Mark: \\A\\z|BOOT\n"
    "CarriageReturn: \\r$\n"
    "Two: two\n"
    "Three: three\n"
    "Four: four\n"
    "Explodes: (a+)+!\n";

const u32 PortIndex = 2;

class SerialFrame : public ::testing::Test
{
protected:
    void SetUp() override { StartConsole(16u << 20); }
    void TearDown() override { StopConsole(); }

    // The compiled expressions live on the C heap until the list is freed.
    void StopConsole()
    {
        FreeRegexList(&state->regexList);
        FakeHostFree(&host);
    }

    // The console as start-up leaves it, with the test's configuration and expressions,
    // and port COM3 open.
    void StartConsole(u32 storageSize)
    {
        FakeHostInit(&host, storageSize);
        host.files["Resources/Configuration/GlobalConfig.json"] = TestConfig;
        host.files["Resources/Configuration/RegularExpressions.rgx"] = TestExpressions;
        host.ports[PortIndex].exists = true;
        FakeHostSetTime(&host, 2024, 4, 9, 12, 30, 0);
        FakeHostStartApp(&host);
        state = GlobalAppState;
        state->openPort.isOpen = 1;
        state->openPort.index = PortIndex;
    }

    void Frame()
    {
        ReceiveFromComPort(state);
        TransmitToComPort(state, &input);
        memset(&input, 0, sizeof(input));
    }

    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (Line *line = (Line *)state->lines.list.first; line; line = (Line *)line->node.next)
            texts.push_back(std::string(line->text, line->length));
        return texts;
    }

    Line *LineAt(i32 index) { return GetLineAt(&state->lines, index); }

    void PressClearShortcut()
    {
        input.buttons[InputKeyCtrl] = {0, 1, {}};
        input.buttons[InputKeyShift] = {0, 1, {}};
        input.buttons[InputKeyC] = {1, 1, {}};
        CopyOrClearByShortcut(&input);
        memset(&input, 0, sizeof(input));
    }

    FakeHost host;
    AppState *state = nullptr;
    AppInput input = {};
};

// [SECTION] Bytes into lines

struct LineCase
{
    const char *name;
    std::string bytes;
    std::vector<std::string> lines;  // every line afterwards, the one being received last
    u32 counter;
    u8 firstFlags;
    Color firstColor;
};

TEST_F(SerialFrame, BytesBecomeLines)
{
    const LineCase cases[] = {
        {"carriage return kept and tested", "abc\r\n", {"abc\r", ""}, 0, 0, 0xFF000001u},
        {"lone line feed finishes an empty line", "\n", {"", ""}, 0, 3, 0xFFFFFFFFu},
        {"backspace removes the last byte", "ab\bc\n", {"ac", ""}, 0, 0, 0xFFFFFFFFu},
        {"backspace on an empty line reaches no further", "x\n\b\by", {"x", "y"}, 0, 0,
         0xFFFFFFFFu},
        {"highest highlight wins", "two and four\n", {"two and four", ""}, 0, 0, 0xFF000004u},
        {"several matches count once", "ERR ERR ERR\n", {"ERR ERR ERR", ""}, 1, 0, 0xFFFFFFFFu},
        {"marked thick", "BOOT 1\n", {"BOOT 1", ""}, 0, 3, 0xFFFFFFFFu},
        {"zero and control bytes are text", std::string("a\0\x01\x05\x7f", 5) + "\n",
         {std::string("a\0\x01\x05\x7f", 5), ""}, 0, 0, 0xFFFFFFFFu},
        {"no line feed, no tests", "ERR BOOT", {"ERR BOOT"}, 0, 0, 0xFFFFFFFFu},
    };
    for (const LineCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        StopConsole();
        StartConsole(16u << 20);
        FakePortDeliver(&host, PortIndex, c.bytes);
        Frame();
        EXPECT_EQ(Texts(), c.lines);
        EXPECT_EQ(state->lines.lineCount, c.lines.size());
        EXPECT_EQ(state->counter, c.counter);
        EXPECT_EQ(LineAt(0)->flags, c.firstFlags);
        EXPECT_EQ(LineAt(0)->color, c.firstColor);
        EXPECT_EQ(LineAt(0)->timestamp, GetTimestamp(host.platform.CurrentTime))
            << "stamped by its first byte, or by the line feed when it had none";
        EXPECT_EQ(state->receiveLedBits, 0x80);
    }
}

TEST_F(SerialFrame, MatchNotesGoToTheDebugOutput)
{
    FakePortDeliver(&host, PortIndex, "ERR BOOT two three\r\n");
    size_t first = host.debugLines.size();
    Frame();
    EXPECT_EQ(FakeHostDebugText(&host, first),
              "Counter++\nAuto-Mark\nHighlight1\nHighlight2\nHighlight3");
    EXPECT_EQ(LineAt(0)->color, 0xFF000003u) << "the highest match of the line wins";
}

TEST_F(SerialFrame, TwoNamesForOneExpressionBothTakeEffect)
{
    // As the default configuration does with "Error": counted and coloured by one test.
    static char four[] = "Four";
    state->configuration.GenericCountRegexName = four;
    FakePortDeliver(&host, PortIndex, "four\nfive\n");
    size_t first = host.debugLines.size();
    Frame();
    EXPECT_EQ(state->counter, 1u);
    EXPECT_EQ(LineAt(0)->color, 0xFF000004u);
    EXPECT_EQ(LineAt(1)->color, 0xFFFFFFFFu);
    EXPECT_EQ(FakeHostDebugText(&host, first), "Counter++\nHighlight4");
}

TEST_F(SerialFrame, ALineGrowsAcrossFramesAndKeepsItsFirstStamp)
{
    FakePortDeliver(&host, PortIndex, "ER");
    Frame();
    u64 firstStamp = LineAt(0)->timestamp;
    EXPECT_NE(firstStamp, 0u);

    FakeHostSetTime(&host, 2024, 4, 9, 12, 31, 0);
    FakePortDeliver(&host, PortIndex, "R");
    FakePortDeliver(&host, PortIndex, " x");
    Frame();
    EXPECT_EQ(state->counter, 0u) << "tested only when the line feed comes";

    FakePortDeliver(&host, PortIndex, "\n");
    Frame();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"ERR x", ""}));
    EXPECT_EQ(state->counter, 1u);
    EXPECT_EQ(LineAt(0)->timestamp, firstStamp);
    EXPECT_EQ(LineAt(1)->timestamp, 0u);
}

TEST_F(SerialFrame, AnEmptiedLineIsStampedAgain)
{
    FakePortDeliver(&host, PortIndex, "a\b");
    Frame();
    FakeHostSetTime(&host, 2024, 4, 9, 13, 0, 0);
    FakePortDeliver(&host, PortIndex, "b\n");
    Frame();
    EXPECT_EQ(LineAt(0)->timestamp, GetTimestamp(host.platform.CurrentTime));
}

TEST_F(SerialFrame, AFullReadIsFollowedByAnotherInTheSameFrame)
{
    std::string bytes(4095, 'x');
    bytes += "yz\n";
    FakePortDeliver(&host, PortIndex, bytes);
    Frame();
    EXPECT_EQ(host.ports[PortIndex].maximumAsked, 4095u);
    EXPECT_EQ(host.ports[PortIndex].readCalls, 3u) << "4095 bytes, 3 bytes, then nothing";
    ASSERT_EQ(state->lines.lineCount, 2u);
    EXPECT_EQ(LineAt(0)->length, 4097u);
}

// A host that reports more bytes than it wrote: what it left alone must read as zeroes,
// never as the bytes of the read before.
i32 ReadsThatWriteLess(ComPort *port, u8 *buffer, u32 maximum)
{
    (void)port;
    (void)maximum;
    static u32 call = 0;
    switch (call++ % 3)
    {
    case 0:
        memcpy(buffer, "abcd", 4);
        return 4;
    case 1:
        buffer[0] = 'x';
        return 3;
    default:
        return 0;
    }
}

TEST_F(SerialFrame, TheBufferIsZeroedBeforeEveryRead)
{
    host.platform.ReadComPort = ReadsThatWriteLess;
    Frame();
    EXPECT_EQ(Texts(), (std::vector<std::string>{std::string("abcdx\0\0", 7)}));
}

TEST_F(SerialFrame, ANegativeReadEndsTheFrameAndTheNextFrameReadsAgain)
{
    FakePortDeliver(&host, PortIndex, "ab");
    FakePortFail(&host, PortIndex, -5);
    FakePortDeliver(&host, PortIndex, "cd");
    Frame();
    EXPECT_TRUE(FakeHostHasDebugLine(&host, "COM port read Error!: -5"));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"ab"}));
    EXPECT_EQ(state->openPort.isOpen, 1);
    EXPECT_STRNE(state->statusMessage.text, "COM port read Error!: -5");
    Frame();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"abcd"}));
}

TEST_F(SerialFrame, AnExplodingExpressionMatchesNothingAndReceivingGoesOn)
{
    // (a+)+! needs a '!': the line without one is not searched at all, the others make
    // Boost give up.
    std::string hard = "!" + std::string(40, 'a');
    FakePortDeliver(&host, PortIndex, hard.substr(1) + "\n" + hard + "\n" + hard + "\nfour\n");
    Frame();
    ASSERT_EQ(state->lines.lineCount, 5u);
    EXPECT_EQ(LineAt(0)->color, 0xFFFFFFFFu);
    EXPECT_EQ(LineAt(1)->color, 0xFFFFFFFFu);
    EXPECT_EQ(LineAt(3)->color, 0xFF000004u) << "the other expressions still run";
    size_t reports = 0;
    for (const std::string &line : host.debugLines)
        reports += line.find("\"Explodes\"") != std::string::npos &&
                   line.rfind("Adding regular expression", 0) != 0;
    EXPECT_EQ(reports, 1u) << "reported once per load, not once per line";
}

// [SECTION] The prefilter in front of the tests

TEST_F(SerialFrame, ALineThatMeetsNoConditionIsNotSearchedButEveryTestIsCompiled)
{
    // Mark matches the empty line, so it has no condition and is always searched; the
    // other six need their words.
    FakePortDeliver(&host, PortIndex, "nothing here\n");
    Frame();
    EXPECT_EQ(state->regexList.searchCount, 1u) << "only Mark's search is left";
    EXPECT_EQ(state->regexList.compileCount, 7u) << "compiled on their first test, as ever";
    EXPECT_EQ(LineAt(0)->color, 0xFFFFFFFFu);

    u64 before = state->regexList.searchCount;
    FakePortDeliver(&host, PortIndex, "ERR two\n");
    Frame();
    EXPECT_EQ(state->regexList.searchCount - before, 3u) << "Mark, Count and Two";
    EXPECT_EQ(state->counter, 1u);
    EXPECT_EQ(LineAt(1)->color, 0xFF000002u);
}

TEST_F(SerialFrame, TheTestsFollowReloadedExpressionsAndChangedNames)
{
    FakePortDeliver(&host, PortIndex, "ERR\n");
    Frame();
    EXPECT_EQ(state->counter, 1u);

    // Ctrl+R: the list is loaded anew, perhaps at the same addresses, with other
    // expressions under the same names. A prefilter kept from before would skip WARN.
    FreeRegexList(&state->regexList);
    host.files["Resources/Configuration/RegularExpressions.rgx"] = "Count: WARN\nFour: ERR\n";
    LoadRegexFile(&state->regexList, "Resources/Configuration/RegularExpressions.rgx",
                  &state->arena);
    DroppableCompiles droppable;  // the reload below leaves these compiled forms behind
    FakePortDeliver(&host, PortIndex, "WARN\nERR\n");
    Frame();
    EXPECT_EQ(state->counter, 2u);
    EXPECT_EQ(LineAt(1)->color, 0xFFFFFFFFu);
    EXPECT_EQ(LineAt(2)->color, 0xFF000004u);

    // A name that now picks another expression.
    static char four[] = "Four";
    state->configuration.GenericCountRegexName = four;
    FakePortDeliver(&host, PortIndex, "WARN\nERR\n");
    Frame();
    EXPECT_EQ(state->counter, 3u);
    EXPECT_EQ(LineAt(4)->color, 0xFF000004u);

    // A reload of the library: the prefilter built by the old code is given back.
    DropCompiledRegexes(&state->regexList);
    EXPECT_EQ(state->regexList.prefilter.automaton, nullptr);
    FakePortDeliver(&host, PortIndex, "ERR\n");
    Frame();
    EXPECT_EQ(state->counter, 4u);
    EXPECT_NE(state->regexList.prefilter.automaton, nullptr);
}

TEST_F(SerialFrame, AMegabyteLineArrivesWhole)
{
    std::string big(1 << 20, '\0');
    for (size_t i = 0; i < big.size(); i++)
        big[i] = (char)('A' + i % 23);
    FakePortDeliver(&host, PortIndex, big);
    Frame();
    FakePortDeliver(&host, PortIndex, "\n");
    Frame();
    ASSERT_EQ(state->lines.lineCount, 2u);
    EXPECT_EQ(std::string(LineAt(0)->text, LineAt(0)->length), big);
    EXPECT_EQ(LineAt(0)->text[LineAt(0)->length], 0);
}

TEST_F(SerialFrame, AFullArenaDropsBytesButTheFrameGoesOn)
{
    StopConsole();
    StartConsole((u32)sizeof(AppState) + 24 * 1024);
    std::string chunk(1000, 'q');
    for (int i = 0; i < 40; i++)
        FakePortDeliver(&host, PortIndex, chunk + (i % 3 == 0 ? "\n" : ""));
    Frame();
    Frame();
    EXPECT_GE(state->lines.lineCount, 1u);
    Line *last = GetLastLine(&state->lines);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text[last->length], 0);
    // Whatever was kept is whole q's: no byte was written through a missing block.
    for (Line *line = (Line *)state->lines.list.first; line; line = (Line *)line->node.next)
        EXPECT_EQ(std::string(line->text, line->length), std::string(line->length, 'q'));
    EXPECT_TRUE(host.ports[PortIndex].reads.empty()) << "everything was read";
}

// What the status bar and the debug output say when the console first drops data.
std::string FullMessage(u32 lines, u64 bytes)
{
    return "Console full (" + std::to_string(lines) + " lines, " + std::to_string(bytes) +
           " bytes): received data is dropped until Clear or Ctrl+Shift+C";
}

size_t CountFullReports(const FakeHost *host)
{
    size_t reports = 0;
    for (const std::string &line : host->debugLines)
        reports += line.find("Console full") != std::string::npos;
    return reports;
}

u64 BytesHeld(const AppState *state)
{
    u64 bytes = 0;
    for (Line *line = (Line *)state->lines.list.first; line; line = (Line *)line->node.next)
        bytes += line->length;
    return bytes;
}

TEST_F(SerialFrame, AFullConsoleSaysSoOnceAndClearingMakesRoomAndRearmsIt)
{
    StopConsole();
    StartConsole((u32)sizeof(AppState) + 24 * 1024);
    const std::string flood = std::string(9000, 'q') + "\n" + std::string(30000, 'r');
    FakePortDeliver(&host, PortIndex, flood);
    Frame();
    ASSERT_EQ(CountFullReports(&host), 1u);
    const u64 held = BytesHeld(state);
    EXPECT_GT(held, 9000u);
    EXPECT_LT(held, flood.size() - 1);
    EXPECT_EQ(std::string(state->statusMessage.text), FullMessage(2, held))
        << "everything after the first dropped byte is dropped too, so this is what it kept";
    EXPECT_EQ(state->statusMessage.kind, StatusMessageKindFailure);
    EXPECT_TRUE(FakeHostHasDebugLine(&host, "[App_Update]: " + FullMessage(2, held)));

    // More data while full: dropped, and not said again.
    memset(&state->statusMessage, 0, sizeof(state->statusMessage));
    FakePortDeliver(&host, PortIndex, std::string(5000, 's'));
    Frame();
    EXPECT_EQ(CountFullReports(&host), 1u);
    EXPECT_EQ(state->statusMessage.text[0], 0);

    // Ctrl+Shift+C: room again, the data is kept, and the next fill is said again.
    PressClearShortcut();
    FakePortDeliver(&host, PortIndex, "kept\n");
    Frame();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"kept", ""}));
    EXPECT_EQ(CountFullReports(&host), 1u);
    FakePortDeliver(&host, PortIndex, flood);
    Frame();
    EXPECT_EQ(CountFullReports(&host), 2u);
    EXPECT_EQ(CheckAppState(state), "");
}

// Takes every byte the arena has left; the blocks go back with ArenaFree.
std::vector<void *> TakeTheRest(MemoryArena *arena)
{
    std::vector<void *> ballast;
    for (u32 size = 4096; size > 0; size /= 2)
        while (void *block = ArenaAlloc(arena, size))
            ballast.push_back(block);
    while (void *block = ArenaAlloc(arena, 0))
        ballast.push_back(block);
    return ballast;
}

TEST_F(SerialFrame, ALineEndWithoutRoomForTheNextLineIsSaidToo)
{
    StopConsole();
    StartConsole((u32)sizeof(AppState) + 24 * 1024);
    // A line with room to spare in its block, then an arena with no room at all.
    FakePortDeliver(&host, PortIndex, std::string(100, 'a'));
    FakePortDeliver(&host, PortIndex, "b");
    Frame();
    Line *line = GetLastLine(&state->lines);
    ASSERT_GT(line->capacity, line->length + 2);
    std::vector<void *> ballast = TakeTheRest(&state->arena);

    FakePortDeliver(&host, PortIndex, "c\nd");
    Frame();
    EXPECT_EQ(Texts(), (std::vector<std::string>{std::string(100, 'a') + "bc"}))
        << "the line end found no room; the byte after it would fit the line's block but "
           "is dropped with it";
    EXPECT_EQ(CountFullReports(&host), 1u);
    EXPECT_EQ(std::string(state->statusMessage.text), FullMessage(1, 102))
        << "what it held when the line end was lost";
    EXPECT_EQ(state->counter, 0u);
    EXPECT_EQ(CheckAppState(state, std::vector<const void *>(ballast.begin(), ballast.end())), "");
    for (void *block : ballast)
        ArenaFree(&state->arena, block);
}

TEST_F(SerialFrame, AFullConsoleTakesNothingUntilClearedThoughRoomComesBack)
{
    StopConsole();
    StartConsole((u32)sizeof(AppState) + 24 * 1024);
    const std::string first = "ERR " + std::string(30, '-');
    FakePortDeliver(&host, PortIndex, first);
    FakePortDeliver(&host, PortIndex, "!");
    Frame();
    Line *line = GetLastLine(&state->lines);
    ASSERT_GT(line->capacity, line->length + 4);
    std::vector<void *> ballast = TakeTheRest(&state->arena);
    const size_t debugBefore = host.debugLines.size();

    // The line end finds no room: nothing after it is taken, though it would fit the
    // line's block (the letters) or need no room (byte 8).
    FakePortDeliver(&host, PortIndex, "\nERR\b\b\n\n");
    Frame();
    EXPECT_EQ(Texts(), (std::vector<std::string>{first + "!"}));
    EXPECT_EQ(state->counter, 0u) << "a line whose line end was lost is not finished";
    EXPECT_EQ(FakeHostDebugText(&host, debugBefore).find("Counter++"), std::string::npos);

    // Room again, but no clear: still nothing is taken, and it is not said again.
    for (void *block : ballast)
        ArenaFree(&state->arena, block);
    FakePortDeliver(&host, PortIndex, "\nnext\n\b");
    Frame();
    EXPECT_EQ(Texts(), (std::vector<std::string>{first + "!"}));
    EXPECT_EQ(state->counter, 0u);
    EXPECT_EQ(CountFullReports(&host), 1u);
    EXPECT_TRUE(host.ports[PortIndex].reads.empty()) << "what arrives is still read";

    // Clear takes in again.
    ClearConsole();
    FakePortDeliver(&host, PortIndex, "ERR\nnext");
    Frame();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"ERR", "next"}));
    EXPECT_EQ(state->counter, 1u);
    EXPECT_EQ(CheckAppState(state), "");
}

// [SECTION] A full console holds a prefix of what arrived

// What arrived since the last clear, and the lines its first `taken` bytes make by the
// receive rules.
struct PrefixModel
{
    std::string arrived;
    size_t taken = 0;
    std::vector<std::string> lines{std::string()};
    u64 bytes = 0;

    void Take()
    {
        const char byte = arrived[taken++];
        std::string &last = lines.back();
        if (byte == '\n')
        {
            lines.push_back(std::string());
        }
        else if (byte == 8)
        {
            if (!last.empty())
            {
                last.pop_back();
                bytes--;
            }
        }
        else
        {
            last += byte;
            bytes++;
        }
    }
};

// Takes bytes into the model until it holds what the console holds; false when no prefix
// of what arrived since the clear (from the one found last time on) gives the console.
bool HoldsAPrefix(PrefixModel *model, std::vector<std::string> console)
{
    if (console.empty())
        console.push_back(std::string());  // no line at all: nothing was taken
    u64 bytes = 0;
    for (const std::string &text : console)
        bytes += text.size();
    for (;;)
    {
        if (model->lines.size() == console.size() && model->bytes == bytes &&
            model->lines == console)
            return true;
        if (model->taken == model->arrived.size())
            return false;
        model->Take();
    }
}

// What a device sends a console of little storage: lines longer than all its room, many
// short ones, a long one and then short ones, Backspaces and line ends, with clears
// between; in reads cut at random places, a few reads a frame.
enum ClearBy
{
    NoClear,
    ClearButton,     // ClearConsole, as the button calls it
    ClearShortcut,   // Ctrl+Shift+C
    OpeningThePort   // which clears first
};

struct ReceiveEpisode
{
    ClearBy clear;
    std::string bytes;
};

std::vector<ReceiveEpisode> FillingEpisodes(std::mt19937 *random, u32 room)
{
    auto roll = [&](u32 n) { return (u32)((*random)() % n); };
    std::vector<ReceiveEpisode> episodes;
    for (u32 n = 3 + roll(6); n > 0; n--)
    {
        std::string bytes;
        switch (roll(6))
        {
        case 0:  // one line longer than the room, finished or not
            bytes = std::string(room + roll(room), 'L') + (roll(2) ? "\n" : "");
            break;
        case 1:  // many short lines
            for (u32 k = 200 + roll(3000); k > 0; k--)
                bytes += "M" + std::to_string(k) + " after\n";
            break;
        case 2:  // a long line without a line end, then short lines
            bytes = std::string(room / 2 + roll(room), 'W');
            for (u32 k = 100 + roll(1000); k > 0; k--)
                bytes += "S" + std::to_string(k) + "\n";
            break;
        case 3:  // Backspaces and line ends, echoed erasing among them
            for (u32 k = 20 + roll(400); k > 0; k--)
                bytes += "ab\b\n\b \b"[roll(8)];
            break;
        case 4:  // ordinary lines
            for (u32 k = 1 + roll(40); k > 0; k--)
                bytes += std::string(roll(300), 'o') + "\n";
            break;
        default:
            episodes.push_back(ReceiveEpisode{(ClearBy)(1 + roll(3)), std::string()});
            continue;
        }
        episodes.push_back(ReceiveEpisode{NoClear, bytes});
    }
    return episodes;
}

TEST_F(SerialFrame, AFullConsoleHoldsExactlyTheFirstBytesSinceTheClear)
{
    // Storage beyond the state: the heap's room.
    const u32 rooms[] = {2 * 1024, 16 * 1024, 24 * 1024, 64 * 1024, 256 * 1024};
    u32 filled = 0, takenAfterAFill = 0;
    for (u32 seed = 1; seed <= 40; seed++)
    {
        const u32 room = rooms[seed % 5];
        SCOPED_TRACE("seed " + std::to_string(seed) + ", room " + std::to_string(room));
        StopConsole();
        StartConsole((u32)sizeof(AppState) + room);
        std::mt19937 random(seed);
        PrefixModel model;
        std::vector<std::string> whenFull;
        size_t reportsBefore = 0;
        bool wasFull = false;
        for (const ReceiveEpisode &episode : FillingEpisodes(&random, room))
        {
            if (episode.clear != NoClear)
            {
                if (episode.clear == ClearButton)
                    ClearConsole();
                else if (episode.clear == OpeningThePort)
                    OpenComPort(PortIndex, state->openPort.settings);
                else
                    PressClearShortcut();
                model = PrefixModel();
                whenFull.clear();
                reportsBefore = CountFullReports(&host);
                ASSERT_EQ(Texts(), (std::vector<std::string>{""}));
                continue;
            }
            for (size_t at = 0; at < episode.bytes.size();)
            {
                // A frame of a few reads.
                for (u32 reads = 1 + random() % 4; reads > 0 && at < episode.bytes.size(); reads--)
                {
                    const std::string read = episode.bytes.substr(at, 1 + random() % 6000);
                    FakePortDeliver(&host, PortIndex, read);
                    model.arrived += read;
                    at += read.size();
                }
                Frame();
                const std::vector<std::string> held = Texts();
                ASSERT_EQ(CountFullReports(&host) - reportsBefore, state->consoleFull ? 1u : 0u);
                if (!state->consoleFull)
                {
                    while (model.taken < model.arrived.size())
                        model.Take();
                    ASSERT_EQ(held, model.lines) << "bytes lost without a word";
                    takenAfterAFill += wasFull && !model.arrived.empty();
                    continue;
                }
                ASSERT_TRUE(HoldsAPrefix(&model, held))
                    << "after " << model.arrived.size() << " bytes since the clear, the "
                    << held.size() << " lines held are no prefix of them";
                if (whenFull.empty())
                {
                    whenFull = held;
                    filled++;
                    wasFull = true;
                }
                else
                {
                    ASSERT_EQ(held, whenFull) << "a full console took more";
                }
            }
            ASSERT_EQ(CheckAppState(state), "");
        }
    }
    EXPECT_GE(filled, 20u) << "the episodes fill the console often";
    EXPECT_GE(takenAfterAFill, 5u) << "and clear it and take in again";
}

TEST_F(SerialFrame, RunsAppendLikeSingleBytes)
{
    // The same bytes, once through the run path and once byte by byte.
    const std::string pieces[] = {"", "a", "hello world", std::string(700, 'z'), "\r\x01"};
    std::string all;
    for (const std::string &piece : pieces)
    {
        Line *run = GetLastLine(&state->lines);
        ASSERT_TRUE(LineAppendBytes(&state->lines, run, (const u8 *)piece.data(),
                                    (u32)piece.size()));
        all += piece;
    }
    Line *runLine = GetLastLine(&state->lines);
    Line *single = AddLineFromCString(&state->lines, "");
    for (char byte : all)
        LineAppendChar(&state->lines, single, (u8)byte);
    EXPECT_EQ(std::string(runLine->text, runLine->length), std::string(single->text, single->length));
    EXPECT_EQ(runLine->timestamp, single->timestamp);
    EXPECT_EQ(runLine->text[runLine->length], 0);
}

// Fills the arena with small blocks, then frees a few neighbours: a hole of about 200
// bytes is all that is left.
void LeaveOneSmallHole(MemoryArena *arena)
{
    std::vector<void *> blocks;
    while (void *block = ArenaAlloc(arena, 16))
        blocks.push_back(block);
    ASSERT_GT(blocks.size(), 20u);
    for (size_t i = 10; i < 18; i++)
        ArenaFree(arena, blocks[i]);
}

TEST_F(SerialFrame, ARunThatDoesNotFitKeepsWhatSingleBytesWould)
{
    const u32 storage = (u32)sizeof(AppState) + 24 * 1024;
    const std::string run(1000, 'q');

    // Byte by byte, the way the line list appends one received byte.
    StopConsole();
    StartConsole(storage);
    LeaveOneSmallHole(&state->arena);
    Line *single = GetLastLine(&state->lines);
    for (char byte : run)
        LineAppendChar(&state->lines, single, (u8)byte);
    const std::string singleText(single->text, single->length);
    const u64 singleStamp = single->timestamp;
    const u32 singleUsed = state->arena.used;

    // The same bytes and the same arena, through the receive step.
    StopConsole();
    StartConsole(storage);
    LeaveOneSmallHole(&state->arena);
    FakePortDeliver(&host, PortIndex, run);
    Frame();
    Line *received = GetLastLine(&state->lines);
    ASSERT_GT(singleText.size(), 10u) << "the hole holds part of the run";
    ASSERT_LT(singleText.size(), run.size());
    EXPECT_EQ(std::string(received->text, received->length), singleText);
    EXPECT_EQ(received->text[received->length], 0);
    EXPECT_EQ(received->timestamp, singleStamp);
    EXPECT_NE(received->timestamp, 0u);
    EXPECT_EQ(state->arena.used, singleUsed);
}

// [SECTION] Transmit

TEST_F(SerialFrame, TypedTextEnterAndBackspaceAreSent)
{
    input.typedCount = 2;
    input.typedChars[0] = 'h';
    input.typedChars[1] = 'i';
    input.buttons[InputKeyEnter] = {1, 1, {}};
    input.buttons[InputKeyBackspace] = {2, 0, {}};  // down and up within the frame
    size_t first = host.debugLines.size();
    Frame();
    EXPECT_EQ(host.ports[PortIndex].written, "hi\n\b");
    EXPECT_EQ(FakeHostDebugText(&host, first), "Writing New Line\nWriting Backspace");
    EXPECT_EQ(state->transmitLedBits, 0x80);
    EXPECT_EQ(state->lines.lineCount, 1u) << "nothing sent is shown locally";

    input.buttons[InputKeyEnter] = {0, 1, {}};  // held from before: not pressed again
    Frame();
    EXPECT_EQ(host.ports[PortIndex].written, "hi\n\b");
}

TEST_F(SerialFrame, WhileTheComMenuIsOpenOnlyTypedTextIsSent)
{
    WindowManager *manager = &state->windowManager;
    manager->arena = &state->arena;
    ListInit(&manager->windows);
    const struct
    {
        const char *name;
        int menu;  // -1: no such window, else its open flag
        const char *sent;
    } cases[] = {
        {"menu open", 1, "hi"},
        {"menu closed", 0, "hi\n\b"},
        {"no menu window", -1, "hi\n\b"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        ListFreeAll(&manager->windows, &state->arena);
        if (c.menu >= 0)
        {
            Window *menu = CreateWindow(manager, "COM Menu", MakeRect(0, 0, 400, 300), nullptr,
                                        nullptr, 0);
            ASSERT_NE(menu, nullptr);
            menu->open = (u8)c.menu;
        }
        host.ports[PortIndex].written.clear();
        input.typedCount = 2;
        input.typedChars[0] = 'h';
        input.typedChars[1] = 'i';
        input.buttons[InputKeyEnter] = {1, 1, {}};
        input.buttons[InputKeyBackspace] = {1, 1, {}};
        Frame();
        EXPECT_EQ(host.ports[PortIndex].written, c.sent);
    }
}

TEST_F(SerialFrame, WithNoPortOpenNothingIsReadOrSent)
{
    state->openPort.isOpen = 0;
    FakePortDeliver(&host, PortIndex, "data\n");
    input.typedCount = 1;
    input.typedChars[0] = 'x';
    input.buttons[InputKeyEnter] = {1, 1, {}};
    Frame();
    EXPECT_EQ(host.ports[PortIndex].readCalls, 0u);
    EXPECT_EQ(host.ports[PortIndex].written, "");
    EXPECT_EQ(state->receiveLedBits, 0);
    EXPECT_EQ(state->transmitLedBits, 0);
}

// [SECTION] Lights and title

TEST_F(SerialFrame, LightsShiftOncePerPeriod)
{
    struct DecayCase
    {
        i32 delay;
        u32 frames;
        u8 bits;
        i32 countdown;
    };
    const DecayCase cases[] = {
        {4, 1, 0x40, 4},  // the first frame shifts at once and reloads the countdown
        {4, 5, 0x40, 0},
        {4, 6, 0x20, 4},
        {4, 11, 0x10, 4},
        {0, 3, 0x10, 0},  // every frame
        {-3, 3, 0x10, 0}, // a negative delay acts as 0 instead of never shifting again
    };
    for (const DecayCase &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << ", frames " << c.frames);
        state->configuration.RxTxLedDelay = c.delay;
        state->ledCountdown = 0;
        state->receiveLedBits = 0x80;
        state->transmitLedBits = 0x80;
        for (u32 i = 0; i < c.frames; i++)
            UpdateLedDecay(state);
        EXPECT_EQ(state->receiveLedBits, c.bits);
        EXPECT_EQ(state->transmitLedBits, c.bits);
        EXPECT_EQ(state->ledCountdown, c.countdown);
    }
}

TEST_F(SerialFrame, WindowTitle)
{
    struct TitleCase
    {
        u8 isOpen;
        u32 index;
        const char *title;
    };
    const TitleCase cases[] = {
        {0, 2, "Quill Barn [Disconnected]"},
        {1, 2, "[COM3] Quill Barn"},
        {1, 9, "[\\\\.\\COM10] Quill Barn"},
        {1, 99, "[Unkwn] Quill Barn"},
    };
    for (const TitleCase &c : cases)
    {
        AppOutput output;
        memset(&output, 0xAA, sizeof(output));
        state->openPort.isOpen = c.isOpen;
        state->openPort.index = c.index;
        BuildWindowTitle(state, &output);
        EXPECT_STREQ(output.title, c.title);
        for (size_t i = strlen(c.title); i < sizeof(output.title); i++)
            ASSERT_EQ(output.title[i], 0) << c.title << " byte " << i;
        EXPECT_EQ(output.hostReserved, 0xAAAAAAAAu) << "never written";
    }
}

}  // namespace
