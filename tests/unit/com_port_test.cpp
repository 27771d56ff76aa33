/*
 * Tests the COM port helpers through the fake host. The first group covers the lookup tables that
 * turn an index into a port name, baud rate, parity or stop-bit text, along with each table's own
 * out-of-range fallback. The next covers the settings comparison, which must ignore the reserved
 * bytes. The last two cover refreshing the port list and opening a port, which closes any open
 * port, then clears the console, then reports. Each test sets the host's ports table, calls one
 * function, and reads back the host's recorded open and close calls, its debug lines and the app
 * state.
 */
#include <string>

#include "console/com_port.h"
#include "console/line_list.h"
#include "unit/console_fixture.h"

namespace {

using ComPortTest = ConsoleTest;

// Each table has its own fallback text of a different length ("Unkwn", "Unknwn", "Unk"), so each
// lookup is checked past its own last index. Index 9 is the first port named in the longer
// device-path form. 0xFFFFFFFF checks an index far past the table as well as the one just past it.
TEST(ComPortNames, TablesAndTheirOwnFallbacks)
{
    struct Case
    {
        // A function pointer lets one table mix the four lookups, since all share the
        // u32-to-string shape.
        const char *(*name)(u32);
        u32 value;
        const char *text;
    } cases[] = {
        {GetComPortName, 0, "COM1"},
        {GetComPortName, 8, "COM9"},
        {GetComPortName, 9, "\\\\.\\COM10"},
        {GetComPortName, 23, "\\\\.\\COM24"},
        {GetComPortName, 24, "Unkwn"},
        {GetComPortName, 0xFFFFFFFFu, "Unkwn"},
        {GetBaudRateString, 0, "110"},
        {GetBaudRateString, 7, "14400"},
        {GetBaudRateString, 11, "115200"},
        {GetBaudRateString, 13, "256000"},
        {GetBaudRateString, 14, "Unknwn"},
        {GetParityString, 0, "None"},
        {GetParityString, 4, "Space"},
        {GetParityString, 5, "Unkwn"},
        {GetStopBitsString, 0, "1"},
        {GetStopBitsString, 1, "1.5"},
        {GetStopBitsString, 2, "2"},
        {GetStopBitsString, 3, "Unk"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(c.name(c.value), c.text) << c.value;
    EXPECT_EQ(strlen(GetComPortName(9)), 9u);  // two backslashes, a full stop, a backslash
}

// ComSettingsEqual takes pointers and ComSettingsDiffer takes values, and both must agree. A
// byte-wise compare of the whole struct would fail the first half because only the reserved bytes
// differ. The second half fails if any of the five real fields is left out of the comparison.
TEST(ComSettingsCompare, PaddingIgnoredExtraSettingCompared)
{
    // The brace order, as the open test also uses it, is baud index, parity, stop bits, data bits,
    // extra setting, then the two reserved bytes. Baud index 11 is the one the table names
    // "115200".
    ComSettings a = {11, 0, 0, 8, 0, {0, 0}};
    ComSettings b = a;
    b.reserved[0] = 0xAA;
    b.reserved[1] = 0x55;
    EXPECT_TRUE(ComSettingsEqual(&a, &b));
    EXPECT_FALSE(ComSettingsDiffer(a, b));
    struct Change
    {
        void (*apply)(ComSettings *);
    } changes[] = {
        {[](ComSettings *s) { s->baudRate = 10; }}, {[](ComSettings *s) { s->parity = 1; }},
        {[](ComSettings *s) { s->stopBits = 2; }},  {[](ComSettings *s) { s->dataBits = 7; }},
        {[](ComSettings *s) { s->extraSetting = 1; }},
    };
    for (const Change &change : changes)
    {
        // Each change starts from a fresh copy of a, so exactly one field differs on each pass.
        ComSettings c = a;
        change.apply(&c);
        EXPECT_FALSE(ComSettingsEqual(&a, &c));
        EXPECT_TRUE(ComSettingsDiffer(a, c));
    }
}

// The three present ports are spread over the table, including index 9, the first long-form name.
// The expected debug text is one summary line followed by one line per present port, in index
// order.
TEST_F(ComPortTest, RefreshStoresTheAnswerAndNamesEachPort)
{
    host.ports[0].exists = true;
    host.ports[4].exists = true;
    host.ports[9].exists = true;
    // Filling with 7 proves that every entry is rewritten to 0 or 1, not only the present ones.
    memset(state->portAvailable, 7, sizeof(state->portAvailable));
    RefreshComPortList();
    EXPECT_EQ(state->portCount, 3u);
    for (u32 i = 0; i < MaxComPorts; i++)
        EXPECT_EQ(state->portAvailable[i], (i == 0 || i == 4 || i == 9) ? 1 : 0) << i;
    EXPECT_STREQ(state->statusMessage.text, "Found 3 COM ports");
    EXPECT_EQ(state->statusMessage.kind, StatusMessageKindInfo);
    EXPECT_EQ(FakeHostDebugText(&host), "[RefreshComPortList]: Found 3 COM ports\n"
                                        "\"COM1\"Available!\n"
                                        "\"COM5\"Available!\n"
                                        "\"\\\\.\\COM10\"Available!");
}

// The fixture leaves the console visibly in use, with two lines, a selection, a hovered position
// and a counter of 5, so that ExpectCleared can show that OpenComPort cleared it. Ports 0 to 3
// exist and port 2 refuses to open.
class OpenComPortTest : public ConsoleTest
{
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        // The list start-up built is freed before the two-line list is built in its place.
        FreeLines(&state->lines);
        InitLineList(&state->lines, &state->arena, "old\nlines");
        state->selectionStart = {0, 1};
        state->selectionEnd = {1, 2};
        state->view.hoveredPosition = {1, 1};
        state->counter = 5;
        for (u32 i = 0; i < 4; i++)
            host.ports[i].exists = true;
        host.ports[2].failOpen = true;
    }

    // The console as clearing leaves it: one empty line, selection and hover back at line or
    // column 0, and the counter at 0.
    void ExpectCleared()
    {
        EXPECT_EQ(state->lines.lineCount, 1u);
        EXPECT_EQ(GetLastLine(&state->lines)->length, 0u);
        EXPECT_EQ(state->selectionStart.line, 0);
        EXPECT_EQ(state->selectionEnd.column, 0);
        EXPECT_EQ(state->view.hoveredPosition.line, 0);
        EXPECT_EQ(state->counter, 0u);
    }
};

// The expected debug text fixes the order of steps: the open port is closed first, then the
// console is cleared, then the open attempt is reported. Clearing happens even when the open
// fails.
TEST_F(OpenComPortTest, Cases)
{
    // extraSetting is 3 so that the later check can show the requested settings are stored even
    // after a failed open.
    ComSettings settings = {BaudRate9600, ParityEven, StopBitsTwo, 7, 3, {0, 0}};
    struct Case
    {
        const char *what;
        bool wasOpen;
        u32 openIndex;
        u32 index;
        bool opens;
        const char *debug;
        const char *status;
        i32 kind;
    } cases[] = {
        {"nothing open, success", false, 0, 1, true,
         "Clearing Console\n[OpenComPort]: COM2 Opened Successfully", "COM2 Opened Successfully",
         StatusMessageKindSuccess},
        {"nothing open, failure", false, 0, 2, false,
         "Clearing Console\n[OpenComPort]: Couldn't open COM3 port.", "Couldn't open COM3 port.",
         StatusMessageKindFailure},
        {"open port, then another", true, 0, 3, true,
         "[OpenComPort]: Closed COM1\nClearing Console\n[OpenComPort]: COM4 Opened Successfully",
         "COM4 Opened Successfully", StatusMessageKindSuccess},
        {"open port, the same again", true, 1, 1, true,
         "[OpenComPort]: Closed COM2\nClearing Console\n[OpenComPort]: COM2 Opened Successfully",
         "COM2 Opened Successfully", StatusMessageKindSuccess},
        {"open port, then a failure", true, 0, 2, false,
         "[OpenComPort]: Closed COM1\nClearing Console\n[OpenComPort]: Couldn't open COM3 port.",
         "Couldn't open COM3 port.", StatusMessageKindFailure},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        // openPort is zeroed on each pass so that one case's open port does not carry into the
        // next.
        memset(&state->openPort, 0, sizeof(state->openPort));
        if (c.wasOpen)
        {
            state->openPort.isOpen = 1;
            state->openPort.index = c.openIndex;
        }
        host.debugLines.clear();
        host.openCalls.clear();
        host.closeCalls.clear();
        // The counter is set back to 5 so that ExpectCleared sees this call reset it.
        state->counter = 5;

        OpenComPort(c.index, settings);

        EXPECT_EQ(host.closeCalls.size(), c.wasOpen ? 1u : 0u);
        if (c.wasOpen && !host.closeCalls.empty())
        {
            EXPECT_EQ(host.closeCalls[0], c.openIndex);
        }
        ASSERT_EQ(host.openCalls.size(), 1u);
        EXPECT_EQ(host.openCalls[0].index, c.index);
        EXPECT_TRUE(ComSettingsEqual(&host.openCalls[0].settings, &settings));
        // The host's answer is kept whole, success or not.
        EXPECT_EQ(state->openPort.isOpen, c.opens ? 1 : 0);
        EXPECT_EQ(state->openPort.index, c.index);
        // The test expects the fake host to leave index + 1 in the first host byte on success and
        // 0 on failure: opening COM4 (index 3) gives 4.
        EXPECT_EQ(state->openPort.hostData[0], c.opens ? (u8)(c.index + 1) : 0);
        EXPECT_EQ(state->openPort.settings.extraSetting, 3);
        EXPECT_EQ(FakeHostDebugText(&host), c.debug);
        EXPECT_STREQ(state->statusMessage.text, c.status);
        EXPECT_EQ(state->statusMessage.kind, c.kind);
        ExpectCleared();
    }
}

}  // namespace
