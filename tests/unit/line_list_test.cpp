#include <vector>

#include "console/line_list.h"
#include "unit/console_fixture.h"
#include "foundation/time.h"

namespace {

using LineListTest = ConsoleTest;

std::vector<std::string> Texts(LineList *lines)
{
    std::vector<std::string> texts;
    for (Line *line = (Line *)lines->list.first; line; line = (Line *)line->node.next)
        texts.push_back(std::string(line->text, line->length));
    return texts;
}

TEST_F(LineListTest, InitSplitsAtLineFeedsOnly)
{
    struct Case
    {
        const char *text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {""}},
        {"\n\n", {""}},
        {"ab\ncd", {"ab", "cd"}},
        {"ab\n", {"ab"}},
        {"\nab\n\ncd\n", {"ab", "cd"}},
        {"a\r\nb", {"a\r", "b"}},
    };
    FreeLines(&state->lines);  // start-up's line
    for (const Case &c : cases)
    {
        InitLineList(&state->lines, &state->arena, c.text);
        EXPECT_EQ(Texts(&state->lines), c.lines) << "text " << testing::PrintToString(c.text);
        EXPECT_EQ(state->lines.lineCount, (u32)c.lines.size());
        EXPECT_EQ(state->lines.lineCount, state->lines.list.count);
        for (Line *line = (Line *)state->lines.list.first; line; line = (Line *)line->node.next)
        {
            EXPECT_EQ(line->timestamp, 0u);
            EXPECT_EQ(line->flags, 0);
            EXPECT_EQ(line->color, 0xFFC0C0C0u);
            EXPECT_EQ(line->text[line->length], 0);
        }
        FreeLines(&state->lines);
    }
}

TEST_F(LineListTest, AddLineCopiesBytesAndTakesTheCurrentForeground)
{
    const char bytes[] = {'a', 0, 'b'};
    Line *first = AddLine(&state->lines, bytes, 3);
    ASSERT_NE(first, nullptr);
    GlobalConfig->Foreground = 0xFF00FF00u;
    Line *second = AddLineFromCString(&state->lines, "next");
    ASSERT_NE(second, nullptr);

    EXPECT_EQ(Text(first), std::string(bytes, 3));
    EXPECT_EQ(first->text[3], 0);
    EXPECT_EQ(first->color, 0xFFC0C0C0u);  // made before the change keeps its colour
    EXPECT_EQ(second->color, 0xFF00FF00u);
    EXPECT_EQ(state->lines.lineCount, 3u);
    EXPECT_EQ(GetLastLine(&state->lines), second);
    EXPECT_EQ(GetLineAt(&state->lines, 0), (Line *)state->lines.list.first);
    EXPECT_EQ(GetLineAt(&state->lines, 1), first);
    EXPECT_EQ(GetLineAt(&state->lines, 2), second);
}

TEST_F(LineListTest, AppendingStampsOnlyAnEmptyLine)
{
    Line *line = GetLastLine(&state->lines);
    FakeHostSetTime(&host, 2024, 2, 9, 12, 30, 5);
    u64 first = GetTimestamp(host.platform.CurrentTime);
    LineAppendChar(&state->lines, line, 'x');
    EXPECT_EQ(line->timestamp, first);

    FakeHostSetTime(&host, 2024, 2, 9, 12, 31, 0);
    u64 later = GetTimestamp(host.platform.CurrentTime);
    LineAppendChar(&state->lines, line, 0);  // a zero byte is data too
    EXPECT_EQ(line->timestamp, first);
    EXPECT_EQ(Text(line), std::string("x\0", 2));
    EXPECT_EQ(line->text[2], 0);

    // Byte 8 shortens in place; the next byte into the emptied line stamps it again.
    line->length = 0;
    line->text[0] = 0;
    LineAppendChar(&state->lines, line, 'y');
    EXPECT_EQ(line->timestamp, later);
    EXPECT_EQ(Text(line), "y");
}

TEST_F(LineListTest, LongLinesKeepEveryByte)
{
    Line *line = GetLastLine(&state->lines);
    std::string expected;
    for (u32 i = 0; i < 100000; i++)
    {
        u8 byte = (u8)(i * 7 + 3);
        LineAppendChar(&state->lines, line, byte);
        expected.push_back((char)byte);
    }
    EXPECT_EQ(Text(line), expected);
    EXPECT_EQ(line->text[line->length], 0);
    EXPECT_GE(line->capacity, line->length + 1);
}

// The largest block the arena hands out now; each probe is given back at once.
u32 LargestAllocation(MemoryArena *arena)
{
    u32 low = 0, high = arena->size;
    while (low < high)
    {
        u32 middle = low + (high - low + 1) / 2;
        void *block = ArenaAlloc(arena, middle);
        ArenaFree(arena, block);
        if (block)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

// A line that grows piece by piece takes a quarter of its length more each time; when the
// arena has no room for that but has for the exact size, the exact size is taken.
TEST_F(LineListTest, GrowingFallsBackToTheExactSize)
{
    const u32 Length = 4000;
    const u32 Need = Length + 2;            // the text, the new byte and the zero byte
    const u32 Grown = Need + Length / 4;
    struct Case
    {
        const char *what;
        u32 hole;       // the largest block left when the byte arrives
        bool kept;
        u32 capacity;
    } cases[] = {
        {"room for a quarter more", Grown + 100, true, Grown},
        {"room for the exact size only", Need + 500, true, Need},
        {"room for the exact size to the byte", Need, true, Need},
        {"no room at all", Need - 1, false, Length + 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<u8> memory(16 * 1024);
        MemoryArena arena;
        ArenaInitHeap(&arena, memory.data(), (u32)memory.size());
        LineList lines;
        InitLineList(&lines, &arena, "");
        Line *line = AddLine(&lines, std::string(Length, 'a').data(), Length);
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->capacity, Length + 1);
        // A filler block that leaves exactly the hole behind it.
        u32 largest = LargestAllocation(&arena);
        ASSERT_GT(largest, c.hole + 8);
        ASSERT_NE(ArenaAlloc(&arena, largest - c.hole - 8), nullptr);
        ASSERT_EQ(LargestAllocation(&arena), c.hole);

        LineAppendChar(&lines, line, 'b');
        EXPECT_EQ(line->length, c.kept ? Length + 1 : Length);
        EXPECT_EQ(line->text[Length], c.kept ? 'b' : 0);
        EXPECT_EQ(line->capacity, c.capacity);
    }
}

TEST_F(LineListTest, ExhaustedArenaChangesNothing)
{
    Restart((u32)sizeof(AppState) + 64 * 1024);
    Line *line = GetLastLine(&state->lines);  // start-up's one empty line
    LineAppendChar(&state->lines, line, 'a');
    // Fill the heap with lines until one no longer fits.
    while (AddLineFromCString(&state->lines, "x"))
    {
    }
    u32 count = state->lines.lineCount;
    EXPECT_EQ(AddLine(&state->lines, "0123456789abcdef0123456789abcdef", 32), nullptr);
    EXPECT_EQ(state->lines.lineCount, count);
    EXPECT_EQ(state->lines.list.count, count);

    // Growing the first line now fails at some point: the byte is dropped, the line kept.
    std::string before = Text(line);
    u64 stamp = line->timestamp;
    for (int i = 0; i < 64; i++)
        LineAppendChar(&state->lines, line, 'b');
    std::string after = Text(line);
    EXPECT_EQ(after.compare(0, before.size(), before), 0);
    EXPECT_EQ(line->text[line->length], 0);
    EXPECT_EQ(line->timestamp, stamp);
    EXPECT_LT(after.size(), before.size() + 64);

    // Freeing gives every block back: the heap is one free block again.
    FreeLines(&state->lines);
    EXPECT_EQ(state->arena.used, 8u);
}

TEST_F(LineListTest, FreeLinesEmptiesTheListAndTheArena)
{
    FreeLines(&state->lines);  // start-up's line
    u32 usedBefore = state->arena.used;
    InitLineList(&state->lines, &state->arena, "one\ntwo\nthree");
    LineAppendChar(&state->lines, GetLastLine(&state->lines), '!');
    FreeLines(&state->lines);
    EXPECT_EQ(state->lines.lineCount, 0u);
    EXPECT_EQ(state->lines.list.count, 0u);
    EXPECT_EQ(state->lines.list.first, nullptr);
    EXPECT_EQ(state->lines.arena, nullptr);
    EXPECT_EQ(state->arena.used, usedBefore);
    // Nothing happens to a freed list.
    LineAppendChar(&state->lines, 0, 'x');
    EXPECT_EQ(AddLineFromCString(&state->lines, "x"), nullptr);
}

TEST_F(LineListTest, ClearConsoleStartsAfresh)
{
    FreeLines(&state->lines);  // start-up's line
    u32 usedWithOneLine = 0;
    {
        LineList probe;
        InitLineList(&probe, &state->arena, "");
        usedWithOneLine = state->arena.used;
        FreeLines(&probe);
    }
    InitLineList(&state->lines, &state->arena, "a\nb\nc");
    for (Line *line = (Line *)state->lines.list.first; line; line = (Line *)line->node.next)
    {
        line->flags = LineFlagMarked | LineFlagThickMark;
        line->color = 0xFFFF0000u;
        line->timestamp = 99;
    }
    state->selectionStart = {1, 1};
    state->selectionEnd = {2, 0};
    state->view.hoveredPosition = {2, 1};
    state->counter = 7;
    state->portCount = 3;
    state->openPort.isOpen = 1;
    size_t debugBefore = host.debugLines.size();

    ClearConsole();

    ASSERT_EQ(state->lines.lineCount, 1u);
    Line *line = GetLastLine(&state->lines);
    EXPECT_EQ(line->length, 0u);
    EXPECT_EQ(line->timestamp, 0u);
    EXPECT_EQ(line->flags, 0);
    EXPECT_EQ(line->color, 0xFFC0C0C0u);
    EXPECT_EQ(state->lines.arena, &state->arena);
    EXPECT_EQ(state->selectionStart.line, 0);
    EXPECT_EQ(state->selectionStart.column, 0);
    EXPECT_EQ(state->selectionEnd.line, 0);
    EXPECT_EQ(state->selectionEnd.column, 0);
    EXPECT_EQ(state->view.hoveredPosition.line, 0);
    EXPECT_EQ(state->view.hoveredPosition.column, 0);
    EXPECT_EQ(state->counter, 0u);
    EXPECT_EQ(state->portCount, 3u);  // ports stay as they are
    EXPECT_EQ(state->openPort.isOpen, 1);
    EXPECT_EQ(state->arena.used, usedWithOneLine);  // the old lines went back
    EXPECT_EQ(FakeHostDebugText(&host, debugBefore), "Clearing Console");
}

}  // namespace
