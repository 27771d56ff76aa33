#include "app/serial_frame.h"

#include <stdio.h>
#include <string.h>

#include "app/com_menu.h"
#include "app/input.h"
#include "console/com_port.h"
#include "console/line_list.h"
#include "console/regex_list.h"
#include "console/status_log.h"

enum
{
    ReceiveBufferSize = 4096,
    ReceiveReadMaximum = 4095,
    ActivityBit = 0x80
};

// [SECTION] Line tests

void FindLineTests(AppState *state, LineTests *tests)
{
    const GlobalConfiguration *config = &state->configuration;
    const char *names[LineTestCount] = {
        config->GenericCountRegexName, config->MarkLineRegexName,   config->Highlight1RegexName,
        config->Highlight2RegexName,   config->Highlight3RegexName, config->Highlight4RegexName,
        config->Highlight5RegexName};
    for (u32 i = 0; i < LineTestCount; i++)
        tests->entries[i] = FindRegexEntry(&state->regexList, names[i]);
    tests->prefilter = GetRegexPrefilter(&state->regexList, tests->entries, LineTestCount);
}

void BeginLineTests(const LineTests *tests, LineTestRun *run, const char *text, u32 length)
{
    memset(run, 0, sizeof(*run));
    run->text = text;
    run->length = length;
    run->candidates = PrefilterScan(tests->prefilter, text, length);
}

b32 RunLineTest(AppState *state, const LineTests *tests, LineTestRun *run, u32 index)
{
    RegexEntry *entry = tests->entries[index];
    b32 result = 0;
    u32 earlier = 0;
    while (earlier < index && tests->entries[earlier] != entry)
        earlier++;
    if (!entry)
        result = 0;
    else if (earlier < index)
        result = run->results[earlier];
    else if (run->candidates & (1u << index))
        result = RegexEntryMatches(&state->regexList, entry, run->text, run->length);
    else
        CompileRegexEntry(&state->regexList, entry);  // a compile failure shows when it did
    run->results[index] = result;
    return result;
}

// [SECTION] Receive

// Starts the next line, then stamps, counts, marks and colours the finished one. Returns
// the new line, or null when the arena had no room for it: the line end is dropped, and
// with it everything after it until the console is cleared.
static Line *FinishLine(AppState *state, const LineTests *tests, Line *line)
{
    Line *next = AddLineFromCString(&state->lines, "");
    if (!next)
        return 0;
    const GlobalConfiguration *config = &state->configuration;
    StampLine(&state->lines, line);

    LineTestRun run;
    BeginLineTests(tests, &run, line->text, line->length);
    if (RunLineTest(state, tests, &run, 0))
    {
        PlatformDebugPrint("Counter++");
        state->counter++;
    }
    if (RunLineTest(state, tests, &run, 1))
    {
        PlatformDebugPrint("Auto-Mark");
        SetLineFlags(&state->lines, line, state->lines.lineCount - 2,
                     (u8)(line->flags | LineFlagMarked | LineFlagThickMark));
    }

    const Color colors[5] = {config->Highlight1, config->Highlight2, config->Highlight3,
                             config->Highlight4, config->Highlight5};
    static const char *const notes[5] = {"Highlight1", "Highlight2", "Highlight3", "Highlight4",
                                         "Highlight5"};
    for (u32 i = 0; i < 5; i++)
    {
        if (RunLineTest(state, tests, &run, 2 + i))
        {
            PlatformDebugPrint(notes[i]);
            line->color = colors[i];
        }
    }
    return next;
}

// Said once, in the status bar and the debug output, when received data is first dropped,
// with what the console holds at that moment; ClearConsole makes room and re-arms it.
static void ReportConsoleFull(AppState *state)
{
    if (state->consoleFull)
        return;
    state->consoleFull = 1;
    u64 bytes = 0;
    for (Line *line = (Line *)state->lines.list.first; line; line = (Line *)line->node.next)
        bytes += line->length;
    PostStatusMessage("App_Update", StatusMessageKindFailure,
                      "Console full (%u lines, %llu bytes): received data is dropped until "
                      "Clear or Ctrl+Shift+C",
                      state->lines.lineCount, (unsigned long long)bytes);
}

// Once a byte found no room, every byte after it is dropped too, until ClearConsole: the
// console always holds exactly the first bytes received since the last clear. Taking
// later bytes where they still fit (a short line's small block, a Backspace) would leave
// a hole in what it holds.
void ReceiveBytes(AppState *state, const u8 *bytes, u32 count)
{
    if (count == 0 || state->consoleFull)
        return;
    Line *line = GetLastLine(&state->lines);
    if (!line)
    {
        // Only an arena too full to rebuild the console leaves it without a line.
        line = AddLineFromCString(&state->lines, "");
        if (!line)
        {
            ReportConsoleFull(state);
            return;
        }
    }

    LineTests tests;
    FindLineTests(state, &tests);
    u32 at = 0;
    while (at < count)
    {
        u8 byte = bytes[at];
        if (byte == '\n')
        {
            line = FinishLine(state, &tests, line);
            if (!line)
            {
                ReportConsoleFull(state);
                return;
            }
            at++;
        }
        else if (byte == 8)
        {
            // Shortens the current line only, never the one before.
            LineRemoveLastChar(&state->lines, line);
            at++;
        }
        else
        {
            // A run of ordinary bytes goes in at once; byte by byte when the arena cannot
            // hold the whole run, so as much of it as fits is kept.
            u32 end = at;
            while (end < count && bytes[end] != '\n' && bytes[end] != 8)
                end++;
            if (!LineAppendBytes(&state->lines, line, bytes + at, end - at))
            {
                for (u32 i = at; i < end; i++)
                {
                    u32 before = line->length;
                    LineAppendChar(&state->lines, line, bytes[i]);
                    if (line->length == before)
                    {
                        ReportConsoleFull(state);
                        return;
                    }
                }
            }
            at = end;
        }
    }
}

void ReceiveFromComPort(AppState *state)
{
    if (!state->openPort.isOpen)
        return;
    u8 buffer[ReceiveBufferSize];
    for (;;)
    {
        memset(buffer, 0, sizeof(buffer));
        i32 result = GlobalPlatform->ReadComPort(&state->openPort, buffer, ReceiveReadMaximum);
        if (result < 0)
        {
            PlatformDebugPrintf("COM port read Error!: %d", result);
            return;
        }
        if (result == 0)
            return;
        // A host that claims more than it was asked for gets what the buffer holds.
        u32 count = (u32)result > (u32)ReceiveReadMaximum ? (u32)ReceiveReadMaximum : (u32)result;
        ReceiveBytes(state, buffer, count);
        state->receiveLedBits |= ActivityBit;
    }
}

// [SECTION] Transmit

b32 IsComMenuOpen(const AppState *state)
{
    const Window *menu = FindWindow(&state->windowManager, ComMenuWindowName);
    return menu && menu->open;
}

static void WriteByte(AppState *state, u8 byte)
{
    GlobalPlatform->WriteComPort(&state->openPort, &byte, 1);
    state->transmitLedBits |= ActivityBit;
}

void TransmitToComPort(AppState *state, const AppInput *input)
{
    if (!state->openPort.isOpen)
        return;
    if (input->typedCount > 0)
    {
        GlobalPlatform->WriteComPort(&state->openPort, input->typedChars, input->typedCount);
        state->transmitLedBits |= ActivityBit;
    }
    if (IsComMenuOpen(state))
        return;
    if (IsKeyPressed(input, InputKeyEnter))
    {
        PlatformDebugPrint("Writing New Line");
        WriteByte(state, 10);
    }
    if (IsKeyPressed(input, InputKeyBackspace))
    {
        PlatformDebugPrint("Writing Backspace");
        WriteByte(state, 8);
    }
}

// [SECTION] Lights and title

void UpdateLedDecay(AppState *state)
{
    // A negative delay would never count down to 0 again; it acts as 0 (shift every frame).
    if (state->ledCountdown <= 0)
    {
        i32 delay = state->configuration.RxTxLedDelay;
        state->ledCountdown = delay > 0 ? delay : 0;
        state->receiveLedBits >>= 1;
        state->transmitLedBits >>= 1;
    }
    else
    {
        state->ledCountdown--;
    }
}

void BuildWindowTitle(const AppState *state, AppOutput *output)
{
    memset(output->title, 0, sizeof(output->title));
    // Bounded to 63 bytes with the zero byte: at most 62 characters.
    if (state->openPort.isOpen)
        snprintf(output->title, 63, "[%s] Quill Barn", GetComPortName(state->openPort.index));
    else
        snprintf(output->title, 63, "Quill Barn [Disconnected]");
}
