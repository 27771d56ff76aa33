/*
 * Maps port, baud-rate, parity and stop-bit values to display text, compares two settings field by
 * field, and drives the host's port services for listing and opening ports. Each name lookup
 * indexes a fixed table and falls back to short text outside it; BaudRateNames is stringified from
 * the same BaudRateList that defines the BaudRate indices, so an index and its text stay in step.
 * Both port functions write GlobalAppState and post status messages.
 */
#include "console/com_port.h"

#include "app/app_state.h"
#include "console/line_list.h"
#include "console/platform.h"
#include "console/status_log.h"

// [SECTION] Names

static const char *const BaudRateNames[BaudRateCount] = {
#define BaudRateName(bitsPerSecond) #bitsPerSecond,
    BaudRateList(BaudRateName)
#undef BaudRateName
};

static const char *const ParityNames[ParityCount] = {"None", "Even", "Odd", "Mark", "Space"};

static const char *const StopBitsNames[StopBitsCount] = {"1", "1.5", "2"};

const char *GetComPortName(u32 index)
{
    return index < ArrayCount(ComPortNames) ? ComPortNames[index] : "Unkwn";
}

const char *GetBaudRateString(u32 baudRate)
{
    // Index 11 gives "115200", the stringified twelfth entry; 14 (BaudRateCount) and above give
    // the fallback.
    return baudRate < ArrayCount(BaudRateNames) ? BaudRateNames[baudRate] : "Unknwn";
}

const char *GetParityString(u32 parity)
{
    return parity < ArrayCount(ParityNames) ? ParityNames[parity] : "Unkwn";
}

const char *GetStopBitsString(u32 stopBits)
{
    return stopBits < ArrayCount(StopBitsNames) ? StopBitsNames[stopBits] : "Unk";
}

// [SECTION] Settings

b32 ComSettingsEqual(const ComSettings *a, const ComSettings *b)
{
    return a->baudRate == b->baudRate && a->parity == b->parity &&
           a->stopBits == b->stopBits && a->dataBits == b->dataBits &&
           a->extraSetting == b->extraSetting;
}

b32 ComSettingsDiffer(ComSettings a, ComSettings b)
{
    return !ComSettingsEqual(&a, &b);
}

// [SECTION] Ports

void RefreshComPortList(void)
{
    AppState *state = GlobalAppState;
    state->portCount = GlobalPlatform->GetComPortList(state->portAvailable, MaxComPorts);
    PostStatusMessage("RefreshComPortList", StatusMessageKindInfo, "Found %u COM ports",
                      state->portCount);
    for (u32 index = 0; index < MaxComPorts; index++)
    {
        // Only an entry of exactly 1 is printed; portCount comes from the host's return value, not
        // from counting these.
        if (state->portAvailable[index] == 1)
            PlatformDebugPrintf("\"%s\"Available!", GetComPortName(index));
    }
}

void OpenComPort(u32 index, ComSettings settings)
{
    AppState *state = GlobalAppState;
    if (state->openPort.isOpen)
    {
        GlobalPlatform->CloseComPort(&state->openPort);
        // The message reads openPort.index before it is replaced below, so it names the port just
        // closed.
        PostStatusMessage("OpenComPort", StatusMessageKindFailure, "Closed %s",
                          GetComPortName(state->openPort.index));
    }
    ClearConsole();
    // The host's answer is stored whole even when the open failed, and its isOpen decides the next
    // call's close.
    state->openPort = GlobalPlatform->HostOpenComPort(index, settings);
    if (state->openPort.isOpen)
        PostStatusMessage("OpenComPort", StatusMessageKindSuccess, "%s Opened Successfully",
                          GetComPortName(index));
    else
        PostStatusMessage("OpenComPort", StatusMessageKindFailure, "Couldn't open %s port.",
                          GetComPortName(index));
}
