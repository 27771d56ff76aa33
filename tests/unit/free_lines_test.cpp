// FreeLines in one pass against freeing every text and then every node one by one, from
// the same heap, on consoles built the way a session builds them: lines received among the
// configuration's names and the expressions, which are loaded before receiving or after it,
// or read again by Ctrl+R in between; consoles filled until they are full; with the heap's
// index attached and without it. Two clears a case, the second on the heap the first left.
#include <random>
#include <string>
#include <vector>

#include "app/arena_index.h"
#include "app/frame_commands.h"
#include "app/serial_frame.h"
#include "console/global_config.h"
#include "console/line_list.h"
#include "support/heap_snapshot.h"
#include "support/state_check.h"
#include "unit/console_fixture.h"

namespace {

const char *const ExpressionsPath = "Resources/Configuration/RegularExpressions.rgx";

enum Expressions
{
    NoExpressions,
    ExpressionsAtStart,
    ExpressionsAfterReceiving,  // an empty file at start, the shipped one read by Ctrl+R
    ReloadBetween               // the shipped file at start, and Ctrl+R between two receives
};

struct ClearCase
{
    std::string name;
    u32 heapBytes;
    bool indexed;  // at the clears
    Expressions expressions;
    bool full;     // receives until the console says it is full
    u32 seed;
};

void PrintTo(const ClearCase &c, std::ostream *out)
{
    *out << c.name;
}

std::vector<ClearCase> ClearCases()
{
    std::vector<ClearCase> cases;
    const char *kinds[] = {"NoExpressions", "ExpressionsAtStart", "ExpressionsAfterReceiving",
                           "ReloadBetween"};
    for (bool indexed : {true, false})
        for (u32 kind = NoExpressions; kind <= ReloadBetween; kind++)
            for (bool full : {false, true})
                for (u32 seed : {1u, 2u})
                {
                    ClearCase c = {"", full ? 192u << 10 : 1u << 20, indexed, (Expressions)kind,
                                   full, seed * 31 + kind * 7 + full};
                    c.name = std::string(indexed ? "Indexed" : "Walked") + kinds[kind] +
                             (full ? "Full" : "") + "Seed" + std::to_string(seed);
                    cases.push_back(c);
                }
    return cases;
}

std::string Shipped(const char *name)
{
    std::string text;
    ReadDiskFile(std::string(QB_SOURCE_DIR) + "/Resources/Configuration/" + name, &text);
    return text;
}

// Received data as a device sends it: lines of every length, the empty one included, some
// long enough to grow their text block many times, carriage returns and Backspaces, in
// reads of any size up to the port's.
std::vector<std::string> DeviceReads(std::mt19937 *random, u32 lines)
{
    auto below = [&](u32 limit) { return (u32)((*random)() % limit); };
    const char *const words[] = {"ERROR ", "Warning: ", "ok ", "boot ", "0x3f ", "temp=21 ", "\r"};
    std::string bytes;
    for (u32 i = 0; i < lines; i++)
    {
        u32 length = below(10) == 0 ? below(6000) : below(90);
        while (length > 0)
        {
            u32 kind = below(20);
            if (kind == 0)
                bytes += '\b';
            else if (kind < 6)
                bytes += words[below(ArrayCount(words))];
            else
                bytes += (char)('a' + below(26));
            length--;
        }
        bytes += '\n';
    }
    std::vector<std::string> reads;
    for (size_t at = 0; at < bytes.size();)
    {
        size_t count = 1 + below(below(4) == 0 ? 4095 : 200);
        reads.push_back(bytes.substr(at, count));
        at += count;
    }
    return reads;
}

class ClearInOnePass : public ConsoleTest, public testing::WithParamInterface<ClearCase>
{
protected:
    void PrepareHost() override
    {
        host.files[GlobalConfigPath] = Shipped("GlobalConfig.json");
        Expressions expressions = GetParam().expressions;
        host.files[ExpressionsPath] =
            expressions == ExpressionsAtStart || expressions == ReloadBetween
                ? Shipped("RegularExpressions.rgx")
                : "";
    }

    void SetUp() override
    {
        Start((u32)sizeof(AppState) + GetParam().heapBytes);
        host.platform.DebugPrint = 0;  // the match notes are not looked at
        host.platform.DebugPrintf = 0;
    }

    // Receives `lines` lines, or, for a case of a full console, until it is full.
    void Receive(std::mt19937 *random, u32 lines)
    {
        do
        {
            for (const std::string &read : DeviceReads(random, lines))
                ReceiveBytes(state, (const u8 *)read.data(), (u32)read.size());
        } while (GetParam().full && !state->consoleFull);
    }

    void CtrlR(const std::string &expressions)
    {
        host.files[ExpressionsPath] = expressions;
        AppInput input = {};
        input.buttons[InputKeyCtrl] = {0, 1, {}};
        input.buttons[InputKeyR] = {1, 1, {}};
        ReloadConfigurationByShortcut(state, &host.platform, &input);
    }
};

TEST_P(ClearInOnePass, LeavesTheHeapAsFreeingOneByOne)
{
    const ClearCase &c = GetParam();
    std::mt19937 random(c.seed);
    std::string shipped = Shipped("RegularExpressions.rgx");
    for (int round = 0; round < 2; round++)
    {
        SCOPED_TRACE(testing::Message() << "round " << round);
        Receive(&random, 120);
        if (c.expressions == ExpressionsAfterReceiving && round == 0)
            CtrlR(shipped);
        if (c.expressions == ReloadBetween)
        {
            // Expressions of other lengths than the ones they replace, so that the new
            // blocks land in other holes among the lines.
            CtrlR(round == 0 ? "Extra: x+y\n" + shipped : shipped);
            Receive(&random, 80);
        }
        ASSERT_EQ(CheckAppState(state), "");
        ASSERT_GT(state->lines.lineCount, 100u);

        void *index = c.indexed ? nullptr : ArenaDetachIndex(&state->arena);
        EXPECT_EQ(FreeLinesAsOneByOne(&state->lines), "") << state->arena.used << " bytes used";
        if (index)
            GiveArenaIndex(&state->arena, index);
        InitLineList(&state->lines, &state->arena, "");
        state->consoleFull = 0;
        ASSERT_EQ(CheckAppState(state), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Consoles, ClearInOnePass, testing::ValuesIn(ClearCases()),
                         [](const testing::TestParamInfo<ClearCase> &info) { return info.param.name; });

}  // namespace
