// The state checks the fuzz targets rely on: a sound console passes, and each kind of
// damage is found and named.
#include <functional>
#include <string>

#include "console/line_list.h"
#include "console/regex_list.h"
#include "support/state_check.h"
#include "unit/console_fixture.h"

namespace {

// Fixture on ConsoleTest, which supplies state, Restart and ClearConsole; Fill gives CheckAppState
// lines, expressions, a prefilter and a configuration name to walk, so each damage case below has
// something to break.
class StateCheck : public ConsoleTest
{
protected:
    // Three lines, two expressions with their prefilter, and a configuration name.
    void Fill()
    {
        // The console already has a line, so "first" is appended to it; afterwards the list holds
        // three lines: 0 "first", 1 "second" and 2 empty.
        Line *line = GetLastLine(&state->lines);
        LineAppendBytes(&state->lines, line, (const u8 *)"first", 5);
        AddLineFromCString(&state->lines, "second");
        AddLineFromCString(&state->lines, "");
        AddRegex(&state->regexList, "Count", 5, "ERR", 3);
        AddRegex(&state->regexList, "Mark", 4, "BOOT|boot", 9);
        RegexEntry *entries[2] = {FindRegexEntry(&state->regexList, "Count"),
                                  FindRegexEntry(&state->regexList, "Mark")};
        // An ASSERT inside a helper returns only from Fill, not from the test; the caller's next
        // CheckAppState then reports what is missing.
        ASSERT_NE(GetRegexPrefilter(&state->regexList, entries, 2), nullptr);
        // Six bytes are "Count" plus its zero byte; the name is put in the state's arena so the
        // check can tie that block to configuration name 0.
        char *name = (char *)ArenaAlloc(&state->arena, 6);
        memcpy(name, "Count", 6);
        state->configuration.GenericCountRegexName = name;
    }

};

Line *LineAt(AppState *state, i32 index)
{
    return GetLineAt(&state->lines, index);
}

// The arena's block header lies directly before the payload ArenaAlloc returns, so stepping back
// one header reaches it; cases below write its blockSize and inUse.
ArenaBlockHeader *HeaderOf(void *payload)
{
    return (ArenaBlockHeader *)payload - 1;
}

// The check must hold on an empty console, a filled one and one cleared after filling.
TEST_F(StateCheck, ASoundConsolePasses)
{
    EXPECT_EQ(CheckAppState(state), "");
    Fill();
    EXPECT_EQ(CheckAppState(state), "");
    ClearConsole();
    EXPECT_EQ(CheckAppState(state), "");
}

TEST_F(StateCheck, EveryKindOfDamageIsNamed)
{
    struct DamageCase
    {
        const char *name;
        std::function<void(AppState *)> damage;
        const char *problem;  // part of the description
    };
    // Each case damages one thing and gives a substring the description must contain; for example
    // lineCount goes from 3 to 4, so the text must mention "lineCount 4".
    const DamageCase cases[] = {
        {"a block nobody owns",
         [](AppState *s) { ArenaAlloc(&s->arena, 10); }, "has no owner"},
        {"a text freed behind its line's back",
         [](AppState *s) { ArenaFree(&s->arena, LineAt(s, 1)->text); },
         "line 1's text"},
        {"two lines on one text",
         [](AppState *s) {
             ArenaFree(&s->arena, LineAt(s, 2)->text);
             LineAt(s, 2)->text = LineAt(s, 1)->text;
             LineAt(s, 2)->length = LineAt(s, 1)->length;
             LineAt(s, 2)->capacity = LineAt(s, 1)->capacity;
         },
         "share the block"},
        {"a name freed behind the configuration's back",
         [](AppState *s) {
             ArenaFree(&s->arena, s->configuration.GenericCountRegexName);
         },
         "configuration name 0"},
        {"an expression without its zero byte",
         [](AppState *s) {
             RegexEntry *entry = FindRegexEntry(&s->regexList, "Count");
             // Fills most of the expression's block with non-zero bytes, so its terminator no
             // longer lies inside the block.
             memset(entry->expression, 'x', HeaderOf(entry->expression)->blockSize - 8);
         },
         "does not end inside its block"},
        {"a line count off by one", [](AppState *s) { s->lines.lineCount++; },
         "lineCount 4"},
        {"a broken prev link", [](AppState *s) { LineAt(s, 2)->node.prev = 0; },
         "node 2's prev"},
        {"a list cut short", [](AppState *s) { LineAt(s, 1)->node.next = 0; },
         "ends after 2"},
        {"a text without its zero byte",
         [](AppState *s) { LineAt(s, 0)->text[5] = 'x'; }, "no zero byte"},
        {"a capacity beyond the block",
         [](AppState *s) { LineAt(s, 0)->capacity = 4096; }, "capacity 4096"},
        {"used off by one", [](AppState *s) { s->arena.used--; }, "used is"},
        {"a header of size 0",
         [](AppState *s) { HeaderOf(LineAt(s, 1))->blockSize = 0; }, "blockSize 0"},
        {"a header neither free nor in use",
         [](AppState *s) { HeaderOf(LineAt(s, 1))->inUse = 7; }, "inUse is 7"},
    };
    for (const DamageCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh state of 4u << 20 = 4194304 bytes for each case, since the last case left its
        // damage behind.
        Restart(4u << 20);
        Fill();
        ASSERT_EQ(CheckAppState(state), "");
        c.damage(state);
        std::string problem = CheckAppState(state);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        // Nothing was compiled, so nothing is left on the C heap: the fixture need not free
        // the expressions into an arena that may be broken.
        InitRegexList(&state->regexList, nullptr);
    }
}

// A block the caller allocated counts as unowned until it is passed in the list of blocks the
// caller keeps.
TEST_F(StateCheck, BlocksTheCallerKeepsCountAsOwned)
{
    void *block = ArenaAlloc(&state->arena, 32);
    EXPECT_NE(CheckAppState(state), "");
    EXPECT_EQ(CheckAppState(state, {block}), "");
}

// A 512-byte static buffer serves as the heap; "Mark" takes 5 bytes with its zero byte, and a
// further 3-byte block no configuration field points to must be reported.
TEST_F(StateCheck, AConfigurationArenaHoldsItsNamesAndNothingElse)
{
    static u8 memory[512];
    MemoryArena arena;
    ArenaInitHeap(&arena, memory, sizeof(memory));
    GlobalConfiguration config = {};
    config.arena = &arena;
    config.MarkLineRegexName = (char *)ArenaAlloc(&arena, 5);
    memcpy(config.MarkLineRegexName, "Mark", 5);
    EXPECT_EQ(CheckConfigurationArena(&config), "");
    ArenaAlloc(&arena, 3);
    EXPECT_NE(CheckConfigurationArena(&config).find("has no owner"), std::string::npos);
}

}  // namespace
