/*
 * Unit tests for turning a console selection into text. The fixture rebuilds the shared line list
 * from plain strings, stores a selection on the console state, and calls GetSelectionText twice:
 * first with a null buffer to get the size, then to fill a buffer. Sentinel bytes after the
 * reported size catch any writes past it. Table cases cover swapped ends, line-end styles, control
 * bytes across lines, and columns past a line's length.
 */
#include <string>
#include <vector>

#include "console/line_list.h"
#include "console/selection_text.h"
#include "unit/console_fixture.h"

namespace {

class SelectionTextTest : public ConsoleTest
{
protected:
    // The first text goes into the line InitLineList leaves in place, and each later text gets a
    // newly added line, so no extra empty line comes before the first text.
    void Lines(const std::vector<std::string> &texts)
    {
        FreeLines(&state->lines);
        InitLineList(&state->lines, &state->arena, "");
        bool first = true;
        for (const std::string &text : texts)
        {
            Line *line = first ? GetLastLine(&state->lines) : AddLineFromCString(&state->lines, "");
            first = false;
            for (char byte : text)
                LineAppendChar(&state->lines, line, (u8)byte);
        }
    }

    // Both calls, checking that they agree and that nothing is written past the size.
    std::string Selection(TextPosition start, TextPosition end, u32 *sizeOut = 0)
    {
        state->selectionStart = start;
        state->selectionEnd = end;
        u32 size = GetSelectionText(0);
        if (sizeOut)
            *sizeOut = size;
        // The eight 0x7f bytes act as sentinels. A nonzero size includes the terminating zero, so
        // "cde" reports 4 and buffer[3] must be zero.
        std::string buffer(size + 8, '\x7f');
        u32 again = GetSelectionText(&buffer[0]);
        EXPECT_EQ(again, size);
        // An empty selection reports 0 and must write nothing at all, not even a terminator.
        if (size == 0)
        {
            EXPECT_EQ(buffer, std::string(8, '\x7f'));
            return "";
        }
        EXPECT_EQ(buffer[size - 1], 0);
        EXPECT_EQ(buffer.substr(size), std::string(8, '\x7f'));
        return buffer.substr(0, size - 1);
    }
};

// Positions are ordered by line first, then by column. Negative values compare normally, so {-1,
// 0} comes before {0, -3} even though its column is larger.
TEST(TextPositionOrder, MinAndMax)
{
    struct Case
    {
        TextPosition a, b, min, max;
    } cases[] = {
        {{3, 9}, {4, 0}, {3, 9}, {4, 0}},
        {{4, 0}, {3, 9}, {3, 9}, {4, 0}},
        {{2, 5}, {2, 1}, {2, 1}, {2, 5}},
        {{2, 5}, {2, 5}, {2, 5}, {2, 5}},
        {{-1, 0}, {0, -3}, {-1, 0}, {0, -3}},
    };
    for (const Case &c : cases)
    {
        TextPosition min = MinTextPosition(c.a, c.b), max = MaxTextPosition(c.a, c.b);
        EXPECT_EQ(min.line, c.min.line);
        EXPECT_EQ(min.column, c.min.column);
        EXPECT_EQ(max.line, c.max.line);
        EXPECT_EQ(max.column, c.max.column);
    }
}

// Only bytes 1 to 4 are removed; zero, 5, CR and 0xFF are kept. A null output only counts the
// bytes that would be written.
TEST(CopyWithoutControlCodes, DropsOnlyBytesOneToFour)
{
    const char bytes[] = {0, 1, 2, 3, 4, 5, 'A', '\r', (char)0xFF};
    char out[16] = {};
    EXPECT_EQ(CopyWithoutControlCodes(bytes, sizeof(bytes), 0), 5u);
    EXPECT_EQ(CopyWithoutControlCodes(bytes, sizeof(bytes), out), 5u);
    EXPECT_EQ(std::string(out, 5), std::string("\0\5A\r\xFF", 5));
}

// Style 0 gives CR LF, and any other value gives LF. Bytes 1 to 4 are kept in a single-line
// selection but dropped once the selection spans lines.
TEST_F(SelectionTextTest, Table)
{
    struct Case
    {
        const char *what;
        std::vector<std::string> lines;
        TextPosition start, end;
        u32 lineEndStyle;
        std::string text;
        u32 size;
    } cases[] = {
        {"empty selection", {"abcdef"}, {0, 3}, {0, 3}, 0, "", 0},
        {"one line", {"abcdef"}, {0, 2}, {0, 5}, 0, "cde", 4},
        {"one line, ends swapped", {"abcdef"}, {0, 5}, {0, 2}, 0, "cde", 4},
        {"three lines, CR LF", {"ab", "cd", "ef"}, {0, 1}, {2, 2}, 0, "b\r\ncd\r\nef", 10},
        {"three lines, LF", {"ab", "cd", "ef"}, {0, 1}, {2, 2}, 1, "b\ncd\nef", 8},
        {"any other style is LF", {"ab", "cd", "ef"}, {2, 2}, {0, 1}, 7, "b\ncd\nef", 8},
        {"up to the start of the next line", {"ab", "cd"}, {0, 0}, {1, 0}, 1, "ab\n", 4},
        {"one line keeps bytes 1 to 4", {"\x01" "A\x02"}, {0, 0}, {0, 3}, 1, "\x01" "A\x02", 4},
        {"several lines drop them", {"x", "\x01" "A\x02", "y"}, {0, 1}, {2, 0}, 1, "\nA\n", 4},
        {"carriage returns stay", {"a\r", "b"}, {0, 0}, {1, 1}, 0, "a\r\r\nb", 6},
        {"columns past the end count as the length", {"abc", "de"}, {0, 9}, {1, 9}, 1, "\nde", 4},
        {"one line, both past the end", {"abc"}, {0, 1}, {0, 40}, 1, "bc", 3},
        {"zero bytes are text", {std::string("a\0b", 3)}, {0, 0}, {0, 3}, 1, std::string("a\0b", 3), 4},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        Lines(c.lines);
        host.platform.LineEndStyle = c.lineEndStyle;
        u32 size = 0;
        EXPECT_EQ(Selection(c.start, c.end, &size), c.text);
        EXPECT_EQ(size, c.size);
    }
}

TEST_F(SelectionTextTest, ShortenedLineIsNeverReadPastItsEnd)
{
    Lines({"abcdef", "ghijkl"});
    host.platform.LineEndStyle = 1;
    // Byte 8 shortened the last line after the selection was made.
    Line *last = GetLastLine(&state->lines);
    // This mimics the line shrinking after selection. The end column 5 on the last line is clamped
    // to length 2, so the second selection yields only "h".
    last->length = 2;
    last->text[2] = 0;
    EXPECT_EQ(Selection({0, 4}, {1, 5}), "ef\ngh");
    EXPECT_EQ(Selection({1, 1}, {1, 5}), "h");
}

}  // namespace
