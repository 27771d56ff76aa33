#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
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

// The source as tokens: words, numbers, operators (the longest that fits) and single
// characters; comments, string and character literals and preprocessor lines are left out.
std::vector<std::string> Tokens(const std::string &source)
{
    static const char *const operators[] = {"<<=", ">>=", "->", "++", "--", "+=", "-=", "*=",
                                            "/=",  "%=",  "&=", "|=", "^=", "==", "!=", "<=",
                                            ">=",  "&&",  "||", "::", "<<", ">>"};
    std::vector<std::string> tokens;
    const size_t n = source.size();
    bool lineStart = true;
    for (size_t at = 0; at < n;)
    {
        const char c = source[at];
        if (c == '\n')
        {
            lineStart = true;
            at++;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r')
        {
            at++;
            continue;
        }
        if (lineStart && c == '#')
        {
            // To the end of the line, and on over line ends escaped with a backslash.
            while (at < n && !(source[at] == '\n' && source[at - 1] != '\\'))
                at++;
            continue;
        }
        lineStart = false;
        if (source.compare(at, 2, "//") == 0)
        {
            at = source.find('\n', at);
            at = at == std::string::npos ? n : at;
            continue;
        }
        if (source.compare(at, 2, "/*") == 0)
        {
            at = source.find("*/", at + 2);
            at = at == std::string::npos ? n : at + 2;
            continue;
        }
        if (c == '"' || c == '\'')
        {
            // R"(...)" raw strings do not occur in the library.
            for (at++; at < n && source[at] != c; at++)
                if (source[at] == '\\')
                    at++;
            at++;
            continue;
        }
        if (IsWordByte(c))
        {
            size_t end = at;
            while (end < n && IsWordByte(source[end]))
                end++;
            tokens.push_back(source.substr(at, end - at));
            at = end;
            continue;
        }
        size_t length = 1;
        for (const char *op : operators)
        {
            if (source.compare(at, strlen(op), op) == 0)
            {
                length = strlen(op);
                break;
            }
        }
        tokens.push_back(source.substr(at, length));
        at += length;
    }
    return tokens;
}

bool IsWord(const std::string &token)
{
    return !token.empty() && IsWordByte(token[0]);
}

// The functions `tokens` declares to return a Line pointer: "Line *Name(".
std::set<std::string> LineFunctions(const std::vector<std::string> &tokens)
{
    std::set<std::string> names;
    for (size_t i = 0; i + 3 < tokens.size(); i++)
        if (tokens[i] == "Line" && tokens[i + 1] == "*" && IsWord(tokens[i + 2]) &&
            tokens[i + 3] == "(")
            names.insert(tokens[i + 2]);
    return names;
}

// What `tokens` declares of a Line: pointers and references ("Line *a, *b", "Line &r",
// "Line *const p", parameters and members alike, and "auto *p = " a Line function's result
// or a cast to one), and Line values and arrays ("Line line;", "Line lines[4]").
struct LineNames
{
    std::set<std::string> pointers;  // their fields are reached with ->
    std::set<std::string> values;    // with .
};

LineNames DeclaredLineNames(const std::vector<std::string> &tokens,
                            const std::set<std::string> &functions)
{
    LineNames names;
    const size_t n = tokens.size();
    for (size_t i = 0; i < n; i++)
    {
        if (tokens[i] == "auto")
        {
            // auto [*] name = ...; is a Line pointer when what it takes is one.
            size_t k = i + 1;
            if (k < n && (tokens[k] == "*" || tokens[k] == "&"))
                k++;
            if (k + 1 >= n || !IsWord(tokens[k]) || tokens[k + 1] != "=")
                continue;
            for (size_t j = k + 2; j + 1 < n && tokens[j] != ";"; j++)
                if (functions.count(tokens[j]) || (tokens[j] == "Line" && tokens[j + 1] == "*"))
                    names.pointers.insert(tokens[k]);
            continue;
        }
        if (tokens[i] != "Line" || (i > 0 && (tokens[i - 1] == "struct" || tokens[i - 1] == "::")))
            continue;
        if (i + 1 < n && IsWord(tokens[i + 1]) && tokens[i + 1] != "const" && i + 2 < n &&
            (tokens[i + 2] == ";" || tokens[i + 2] == "=" || tokens[i + 2] == "[" ||
             tokens[i + 2] == "," || tokens[i + 2] == ")" || tokens[i + 2] == "{"))
        {
            names.values.insert(tokens[i + 1]);
            continue;
        }
        // The declarators after it, to the end of the declaration, at depth 0: a pointer
        // with *, a reference (reached with .) with & alone.
        int depth = 0;
        bool expectDeclarator = true;
        bool star = false, reference = false;
        for (size_t k = i + 1; k < n; k++)
        {
            const std::string &t = tokens[k];
            if (t == "(" || t == "[" || t == "{")
                depth++;
            else if (t == ")" || t == "]" || t == "}")
            {
                if (--depth < 0)
                    break;
            }
            else if (depth == 0 && t == ";")
                break;
            else if (depth == 0 && t == ",")
            {
                // "Line *a, *b" goes on; "Line *a, int b" (parameters) does not.
                if (k + 1 < n && (tokens[k + 1] == "*" || tokens[k + 1] == "&"))
                {
                    expectDeclarator = true;
                    star = reference = false;
                    continue;
                }
                break;
            }
            if (depth != 0 || !expectDeclarator)
                continue;
            if (t == "*" || t == "&" || t == "const")
            {
                star = star || t == "*";
                reference = reference || t == "&";
                continue;
            }
            if (IsWord(t) && (star || reference))
            {
                if (k + 1 < n && tokens[k + 1] == "(")
                    break;  // a function returning a Line pointer
                (star ? names.pointers : names.values).insert(t);
            }
            expectDeclarator = false;
        }
    }
    return names;
}

// The token before which the expression ending at `last` starts: a name, or a call of a
// Line function, or a parenthesised cast to a Line pointer; npos when it is none of these.
size_t LineExpressionStart(const std::vector<std::string> &tokens, size_t last,
                           const LineNames &names, const std::set<std::string> &functions,
                           bool *pointer)
{
    const std::string &t = tokens[last];
    if (names.pointers.count(t) || names.values.count(t))
    {
        // A name may be a pointer in one function and a reference in another.
        const bool both = names.pointers.count(t) && names.values.count(t);
        *pointer = both ? last + 1 < tokens.size() && tokens[last + 1] == "->"
                        : names.pointers.count(t) != 0;
        return last;
    }
    if (t == "]")
    {
        // lines[i]: a Line of an array or of a pointer; lines[i]-> one of an array of pointers.
        int depth = 0;
        size_t open = last;
        for (; open > 0; open--)
        {
            if (tokens[open] == "]")
                depth++;
            else if (tokens[open] == "[" && --depth == 0)
                break;
        }
        const std::string &name = open > 0 ? tokens[open - 1] : t;
        if (!names.pointers.count(name) && !names.values.count(name))
            return std::string::npos;
        *pointer = last + 1 < tokens.size() && tokens[last + 1] == "->";
        return open - 1;
    }
    if (t != ")")
        return std::string::npos;
    int depth = 0;
    size_t open = last;
    for (;; open--)
    {
        if (tokens[open] == ")")
            depth++;
        else if (tokens[open] == "(" && --depth == 0)
            break;
        if (open == 0)
            return std::string::npos;
    }
    *pointer = true;
    if (open > 0 && functions.count(tokens[open - 1]))
        return open - 1;
    // ((Line *)node), and (line) around a name.
    if (open + 3 < last && tokens[open + 1] == "(" && tokens[open + 2] == "Line" &&
        tokens[open + 3] == "*")
        return open;
    if (open + 2 == last)
        return LineExpressionStart(tokens, open + 1, names, functions, pointer) == std::string::npos
                   ? std::string::npos
                   : open;
    return std::string::npos;
}

bool IsOperand(const std::string &token)
{
    return IsWord(token) || token == ")" || token == "]";
}

// Writes to a line's fields in one source text, "name->field" for each: assigned, changed
// in place, its address taken, or written through by a copy; and whole lines copied or
// cleared into ("name->*"). `functions` are those that return a Line pointer.
std::vector<std::string> LineFieldWrites(const std::string &source,
                                         const std::vector<std::string> &fields,
                                         std::set<std::string> functions = {})
{
    static const std::set<std::string> assignments = {"=",  "+=", "-=", "*=", "/=", "%=", "&=",
                                                      "|=", "^=", "<<=", ">>=", "++", "--"};
    static const std::set<std::string> copies = {"memcpy", "memmove", "memset", "strcpy",
                                                 "strncpy", "snprintf", "sprintf"};
    const std::vector<std::string> tokens = Tokens(source);
    const std::set<std::string> own = LineFunctions(tokens);
    functions.insert(own.begin(), own.end());
    const LineNames names = DeclaredLineNames(tokens, functions);
    std::vector<std::string> writes;
    const size_t n = tokens.size();
    for (size_t i = 0; i + 2 < n; i++)
    {
        // A whole line copied or cleared into: memset(line, ...), *line = ...
        if (copies.count(tokens[i]) && tokens[i + 1] == "(" &&
            names.pointers.count(tokens[i + 2]) && i + 3 < n && tokens[i + 3] == ",")
            writes.push_back(tokens[i + 2] + "->*");
        // (not "Line *a = 0, *b = 0", where it is declared)
        if (tokens[i] == "*" && names.pointers.count(tokens[i + 1]) && tokens[i + 2] == "=" &&
            (i == 0 || (!IsOperand(tokens[i - 1]) && tokens[i - 1] != ",")))
            writes.push_back(tokens[i + 1] + "->*");

        const std::string &access = tokens[i + 1];
        if (access != "->" && access != ".")
            continue;
        if (std::find(fields.begin(), fields.end(), tokens[i + 2]) == fields.end())
            continue;
        bool pointer = false;
        const size_t start = LineExpressionStart(tokens, i, names, functions, &pointer);
        if (start == std::string::npos || pointer != (access == "->"))
            continue;
        // After the field, and a subscript of it.
        size_t after = i + 3;
        if (after < n && tokens[after] == "[")
        {
            int depth = 0;
            for (; after < n; after++)
            {
                if (tokens[after] == "[")
                    depth++;
                else if (tokens[after] == "]" && --depth == 0)
                    break;
            }
            after++;
        }
        bool write = after < n && assignments.count(tokens[after]);
        if (start > 0)
        {
            const std::string &before = tokens[start - 1];
            if (before == "++" || before == "--")
                write = true;
            // &line->field: unary, not a bitwise and.
            if (before == "&" && (start < 2 || !IsOperand(tokens[start - 2])))
                write = true;
            if (before == "(" && start >= 2 && copies.count(tokens[start - 2]))
                write = true;
        }
        if (!write)
            continue;
        const std::string &what = tokens[start];
        const bool named = names.pointers.count(what) || names.values.count(what);
        writes.push_back((named ? what : what == "(" ? "(cast)" : what + "()") + access +
                         tokens[i + 2]);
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
        // A pointer of a declaration with more than one, or an auto one.
        {"Line *a = 0, *b = GetLastLine(lines); b->timestamp = 3; a->length = 1;", 2},
        {"auto *last = GetLastLine(lines); last->length--; auto l = (Line *)node; l->flags = 1;", 2},
        // What a call or a cast gives.
        {"GetLastLine(&state->lines)->length = 0; FindLine(state, 3)->flags |= 1;", 2},
        {"((Line *)lines->list.first)->flags = 1; (line)->length = 0; Line *line;", 2},
        {"Line *Last(LineList *lines); void F() { Last(0)->text[0] = 'x'; }", 1},
        // Through an address, a reference, a value, an array, a member.
        {"Line *line; u8 *f = &line->flags; *f = 1; Take(&line->text[2]);", 2},
        {"void F(Line &line, const Line &other) { line.flags = 1; u32 n = other.length; }", 1},
        {"void F(Line *line) { line->flags = 1; } void G(Line &line) { line.flags = 2; }", 2},
        {"Line copy; copy.length = 0; Line lines[4]; lines[1].timestamp = 0;", 2},
        {"Line *lines; lines[2].flags = 0; Line *rows[3]; rows[0]->length++;", 2},
        {"struct Walk { Line *line; }; void F(Walk *walk) { walk->line->flags = 1; }", 1},
        // The whole line.
        {"Line *line; memset(line, 0, sizeof(*line)); *line = Line{};", 2},
        // Reads, and what only looks like a write.
        {"Line *line; u32 a = b & line->flags; u32 c = d&line->length; x = *line->text;", 0},
        {"Line *line; line = NextLine(line); Line *other = line; other = 0;", 0},
        {"Line *line; // line->length = 0;\n const char *s = \"line->flags = 1\"; /* line->text */", 0},
    };
    const std::set<std::string> functions = {"GetLastLine", "FindLine"};
    for (const Case &c : cases)
        EXPECT_EQ(LineFieldWrites(c.source, LineTextFields, functions).size(), c.writes)
            << c.source;
}

// The view keeps what it derived from the lines and measures again only what the line list
// says changed, so a line's text, length, stamp and marks are written by the line list
// alone, and its height and banner by GetLineHeight.
TEST(LineWriters, OnlyTheLineListAndTheMeasurementWriteALine)
{
    namespace fs = std::filesystem;
    const fs::path root = QB_SOURCE_DIR;
    std::map<std::string, std::string> sources;
    for (const char *folder : {"foundation", "console", "render", "app"})
    {
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root / folder))
        {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
                continue;
            std::ifstream in(entry.path());
            sources[fs::relative(entry.path(), root).generic_string()] =
                std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
    }
    ASSERT_GT(sources.size(), 50u) << "the source tree was not found at " << QB_SOURCE_DIR;
    // What any header declares to return a Line pointer, for the calls of them anywhere.
    std::set<std::string> functions;
    for (const auto &[name, source] : sources)
    {
        const std::set<std::string> declared = LineFunctions(Tokens(source));
        functions.insert(declared.begin(), declared.end());
    }
    EXPECT_TRUE(functions.count("GetLastLine") && functions.count("FindLine"));
    for (const auto &[name, source] : sources)
    {
        const bool lineList = name == "console/line_list.cpp";
        const bool measurement = name == "app/line_measurement.cpp";
        const std::vector<std::string> none;
        EXPECT_EQ(lineList ? none : LineFieldWrites(source, LineTextFields, functions), none)
            << name;
        EXPECT_EQ(lineList || measurement ? none
                                          : LineFieldWrites(source, LineMeasureFields, functions),
                  none)
            << name;
    }
}

}  // namespace
