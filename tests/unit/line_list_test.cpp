#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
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
    LineRemoveLastChar(&state->lines, line);
    LineRemoveLastChar(&state->lines, line);
    EXPECT_EQ(line->length, 0u);
    EXPECT_EQ(line->text[0], 0);
    LineRemoveLastChar(&state->lines, line);  // nothing left to remove
    EXPECT_EQ(line->length, 0u);
    EXPECT_EQ(line->timestamp, first);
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

// [SECTION] Changes the view must see

// After the view has measured everything, every change to a line's text, length, stamp or
// marks says from which line on the measurements may differ: the line itself, or the
// line before it, whose banner a stamp decides.
TEST_F(LineListTest, EveryChangeToALineNotesItForTheView)
{
    struct Case
    {
        const char *name;
        u32 line;         // of five: four finished lines and the one being received
        u32 noted;        // changedFrom afterwards, at most
        void (*change)(LineList *lines, Line *line, u32 index);
    } cases[] = {
        {"a byte into the last line", 4, 3,
         [](LineList *lines, Line *line, u32) { LineAppendChar(lines, line, 'x'); }},
        {"bytes into the last line", 4, 3,
         [](LineList *lines, Line *line, u32) {
             LineAppendBytes(lines, line, (const u8 *)"xy", 2);
         }},
        {"byte 8 on the last line", 4, 3,
         [](LineList *lines, Line *line, u32) { LineRemoveLastChar(lines, line); }},
        {"byte 8 on an earlier line", 1, 0,
         [](LineList *lines, Line *line, u32) { LineRemoveLastChar(lines, line); }},
        {"the finished line stamped", 3, 2,
         [](LineList *lines, Line *line, u32) { StampLine(lines, line); }},
        {"marks of a line in the middle", 2, 2,
         [](LineList *lines, Line *line, u32 index) {
             SetLineFlags(lines, line, index, LineFlagMarked);
         }},
        {"a new line after the last", 4, 4,
         [](LineList *lines, Line *, u32) { AddLineFromCString(lines, ""); }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        FreeLines(&state->lines);
        InitLineList(&state->lines, &state->arena, "one\ntwo\nthree\nfour\nfive");
        Line *line = GetLineAt(&state->lines, (i32)c.line);
        line->timestamp = 0;  // unstamped, so a stamp changes it
        state->lines.changedFrom = state->lines.lineCount;  // as a layout pass leaves it
        c.change(&state->lines, line, c.line);
        EXPECT_LE(state->lines.changedFrom, c.noted);
    }
}

// [SECTION] Who writes a line

bool IsWordByte(char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '_';
}

size_t SkipBlanks(const std::string &text, size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n'))
        at++;
    return at;
}

size_t SkipBlanksBack(const std::string &text, size_t at)
{
    while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t' || text[at - 1] == '\n'))
        at--;
    return at;
}

// The word that starts at `at` ("" when none does), and where it ends.
std::string WordAt(const std::string &text, size_t at, size_t *end)
{
    *end = at;
    if (at > 0 && IsWordByte(text[at - 1]))
        return "";
    while (*end < text.size() && IsWordByte(text[*end]))
        (*end)++;
    return text.substr(at, *end - at);
}

// The names declared as pointers to a Line: "Line *name", "Line *const name".
std::set<std::string> LinePointerNames(const std::string &source)
{
    std::set<std::string> names;
    for (size_t at = source.find("Line"); at != std::string::npos; at = source.find("Line", at + 1))
    {
        size_t end = 0;
        if (WordAt(source, at, &end) != "Line")
            continue;
        size_t star = SkipBlanks(source, end);
        if (star >= source.size() || source[star] != '*')
            continue;
        std::string name = WordAt(source, SkipBlanks(source, star + 1), &end);
        if (name == "const")
            name = WordAt(source, SkipBlanks(source, end), &end);
        if (!name.empty())
            names.insert(name);
    }
    return names;
}

// True when what stands at `at` (after a field, and any subscript) writes it.
bool WritesAfter(const std::string &text, size_t at)
{
    at = SkipBlanks(text, at);
    if (at < text.size() && text[at] == '[')
    {
        at = text.find(']', at);
        if (at == std::string::npos)
            return false;
        at = SkipBlanks(text, at + 1);
    }
    static const char *const writes[] = {"<<=", ">>=", "+=", "-=", "|=", "&=", "^=", "++", "--"};
    for (const char *write : writes)
    {
        if (text.compare(at, strlen(write), write) == 0)
            return true;
    }
    return at + 1 < text.size() && text[at] == '=' && text[at + 1] != '=';
}

// True when what stands before `at` (the pointer's name) writes the field: ++, --, or a
// copy into it.
bool WritesBefore(const std::string &text, size_t at)
{
    size_t before = SkipBlanksBack(text, at);
    if (before >= 2 &&
        (text.compare(before - 2, 2, "++") == 0 || text.compare(before - 2, 2, "--") == 0))
        return true;
    if (before == 0 || text[before - 1] != '(')
        return false;
    size_t end = SkipBlanksBack(text, before - 1);
    size_t start = end;
    while (start > 0 && IsWordByte(text[start - 1]))
        start--;
    const std::string call = text.substr(start, end - start);
    return call == "memcpy" || call == "memmove" || call == "memset" || call == "strcpy" ||
           call == "snprintf";
}

// Writes to a line's fields in one source text, "name->field" for each: assigned, changed
// in place, or written through.
std::vector<std::string> LineFieldWrites(const std::string &source,
                                         const std::vector<std::string> &fields)
{
    std::vector<std::string> writes;
    for (const std::string &name : LinePointerNames(source))
    {
        for (size_t at = source.find(name); at != std::string::npos; at = source.find(name, at + 1))
        {
            size_t end = 0;
            if (WordAt(source, at, &end) != name)
                continue;
            size_t arrow = SkipBlanks(source, end);
            if (source.compare(arrow, 2, "->") != 0)
                continue;
            const std::string field = WordAt(source, SkipBlanks(source, arrow + 2), &end);
            if (std::find(fields.begin(), fields.end(), field) == fields.end())
                continue;
            if (WritesAfter(source, end) || WritesBefore(source, at))
                writes.push_back(name + "->" + field);
        }
    }
    return writes;
}

const std::vector<std::string> LineTextFields = {"text", "length", "capacity", "timestamp",
                                                 "flags"};
const std::vector<std::string> LineMeasureFields = {"height", "bannerAnimation"};

TEST(LineWriters, TheSearchFindsEveryKindOfWrite)
{
    struct Case
    {
        const char *source;
        size_t writes;
    } cases[] = {
        {"Line *line = GetLastLine(lines); line->length--;", 1},
        {"Line *last = 0; --last->length; last->text[last->length] = 0;", 2},
        {"Line *line; line->flags |= LineFlagMarked; line->timestamp = now;", 2},
        {"Line *line; memcpy(line->text + 3, bytes, 2);", 1},
        {"Line *line; if (line->length == 0 && line->flags != 0) f(line->text);", 0},
        {"const Line *line; u32 n = line->length; Run *run; run->length = 3;", 0},
        {"Line *line; b32 a = line->length <= 3 || line->text[0] == 0 || line->flags >= 2;", 0},
        {"Line *const line = 0; line->height = 2; Line* next; next->flags &= 1;", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LineFieldWrites(c.source, LineTextFields).size(), c.writes) << c.source;
}

// The view keeps what it derived from the lines and measures again only what the line list
// says changed, so a line's text, length, stamp and marks are written by the line list
// alone, and its height and banner by GetLineHeight.
TEST(LineWriters, OnlyTheLineListAndTheMeasurementWriteALine)
{
    namespace fs = std::filesystem;
    const fs::path root = QB_SOURCE_DIR;
    u32 files = 0;
    for (const char *folder : {"foundation", "console", "render", "app"})
    {
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root / folder))
        {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
                continue;
            const std::string name = fs::relative(entry.path(), root).generic_string();
            std::ifstream in(entry.path());
            const std::string source((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
            files++;
            const bool lineList = name == "console/line_list.cpp";
            const bool measurement = name == "app/line_measurement.cpp";
            const std::vector<std::string> none;
            EXPECT_EQ(lineList ? none : LineFieldWrites(source, LineTextFields), none) << name;
            EXPECT_EQ(lineList || measurement ? none : LineFieldWrites(source, LineMeasureFields),
                      none)
                << name;
        }
    }
    EXPECT_GT(files, 50u) << "the source tree was not found at " << QB_SOURCE_DIR;
}

}  // namespace
