// Selection to text: fuzzed lines and positions.
//
// The input is a header of 18 bytes, then the console's lines, separated by line feeds
// (every byte but the line feed may stand in a line):
//   byte 0     bit 0: the host's LineEndStyle
//   byte 1     bits 0 to 3: replace that coordinate (start line, start column, end line,
//              end column) by an extreme value, bits 4 to 7: INT32_MAX rather than INT32_MIN
//   bytes 2-17 the four coordinates, little-endian i32 each
// GetSelectionText must give the same size with and without a destination, write exactly
// that many bytes into a buffer of that size, end with a zero byte and, while both ends
// lie on lines of the console, give the text the rules give.
#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "console/line_list.h"
#include "console/selection_text.h"
#include "fuzz/fuzz_support.h"

namespace {

enum { HeaderSize = 18 };

i32 Coordinate(const uint8_t *header, u32 index)
{
    u8 extremes = header[1];
    if (extremes & (1u << index))
        return (extremes & (16u << index)) ? INT32_MAX : INT32_MIN;
    u32 value;
    memcpy(&value, header + 2 + 4 * index, 4);
    return (i32)value;
}

bool Before(TextPosition a, TextPosition b)
{
    return a.line < b.line || (a.line == b.line && a.column < b.column);
}

u32 Clamp(i32 column, size_t length)
{
    return column <= 0 ? 0 : (size_t)column < length ? (u32)column : (u32)length;
}

std::string WithoutControlCodes(const std::string &bytes)
{
    std::string kept;
    for (char byte : bytes)
    {
        if (byte < 1 || byte > 4)
            kept += byte;
    }
    return kept;
}

// The rules for a selection whose both ends lie on lines of the console.
std::string TextByTheRules(const std::vector<std::string> &lines, TextPosition a,
                           TextPosition b, bool crlf)
{
    TextPosition from = Before(b, a) ? b : a;
    TextPosition to = Before(b, a) ? a : b;
    if (from.line == to.line && from.column == to.column)
        return "";
    const std::string end = crlf ? "\r\n" : "\n";
    if (from.line == to.line)
    {
        const std::string &line = lines[from.line];
        u32 start = Clamp(from.column, line.size());
        return line.substr(start, Clamp(to.column, line.size()) - start);
    }
    const std::string &first = lines[from.line];
    std::string text = WithoutControlCodes(first.substr(Clamp(from.column, first.size()))) + end;
    for (i32 i = from.line + 1; i < to.line; i++)
        text += WithoutControlCodes(lines[i]) + end;
    const std::string &last = lines[to.line];
    return text + WithoutControlCodes(last.substr(0, Clamp(to.column, last.size())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < HeaderSize)
        return 0;
    FuzzConsole console;
    StartFuzzConsole(&console, 1u << 20, "", "");
    AppState *state = console.state;
    console.host.platform.LineEndStyle = data[0] & 1 ? 1 : 0;

    // The lines, as the receive loop leaves them: the last one is being received.
    std::vector<std::string> lines(1);
    for (size_t i = HeaderSize; i < size; i++)
    {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += (char)data[i];
    }
    Line *line = GetLastLine(&state->lines);
    for (size_t i = 0; i < lines.size(); i++)
    {
        if (i > 0)
            line = AddLineFromCString(&state->lines, "");
        Require(line && LineAppendBytes(&state->lines, line, (const u8 *)lines[i].data(),
                                        (u32)lines[i].size()),
                "no room for the lines");
    }

    state->selectionStart = TextPosition{Coordinate(data, 0), Coordinate(data, 1)};
    state->selectionEnd = TextPosition{Coordinate(data, 2), Coordinate(data, 3)};
    u32 needed = GetSelectionText(0);
    char *text = needed ? (char *)malloc(needed) : 0;
    u32 written = needed ? GetSelectionText(text) : 0;
    Require(written == needed, "%u bytes asked for, %u written", needed, written);
    Require(!needed || text[needed - 1] == 0, "no zero byte at the end");

    auto onALine = [&](TextPosition at) { return at.line >= 0 && (size_t)at.line < lines.size(); };
    if (onALine(state->selectionStart) && onALine(state->selectionEnd))
    {
        std::string expected = TextByTheRules(lines, state->selectionStart, state->selectionEnd,
                                              console.host.platform.LineEndStyle == 0);
        bool empty = state->selectionStart.line == state->selectionEnd.line &&
                     state->selectionStart.column == state->selectionEnd.column;
        std::string got = needed ? std::string(text, needed - 1) : std::string();
        Require(needed == (empty ? 0 : expected.size() + 1) && got == expected,
                "selection (%d, %d) to (%d, %d): \"%s\" instead of \"%s\"",
                state->selectionStart.line, state->selectionStart.column,
                state->selectionEnd.line, state->selectionEnd.column,
                Escaped(got.data(), got.size()).c_str(),
                Escaped(expected.data(), expected.size()).c_str());
    }
    free(text);

    RequireSound(state);
    StopFuzzConsole(&console);
    return 0;
}
