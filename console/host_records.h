// host_records.h: the records the host and the library exchange, byte for byte.
//
// Both sides include this header: the library reads PlatformServices, AppMemory and
// FileResult; the host fills them. ComSettings and ComPort travel through the port
// services, with the values their fields hold (BaudRate, Parity, StopBits) and the names
// of the port indices, so both sides read a setting the same way. Every offset below is
// part of the boundary and is checked at compile time; reserved slots are never read or
// written by the library.
#pragma once

#include "foundation/time.h"
#include "foundation/types.h"

// [SECTION] Serial-port values

enum { MaxComPorts = 24 };

// What each port index is called: COM1 to COM9, then the device-path form \\.\COM10 on.
static const char *const ComPortNames[MaxComPorts] = {
    "COM1",         "COM2",         "COM3",         "COM4",         "COM5",
    "COM6",         "COM7",         "COM8",         "COM9",         "\\\\.\\COM10",
    "\\\\.\\COM11", "\\\\.\\COM12", "\\\\.\\COM13", "\\\\.\\COM14", "\\\\.\\COM15",
    "\\\\.\\COM16", "\\\\.\\COM17", "\\\\.\\COM18", "\\\\.\\COM19", "\\\\.\\COM20",
    "\\\\.\\COM21", "\\\\.\\COM22", "\\\\.\\COM23", "\\\\.\\COM24"};

// The baud-rate indices in their order, each as X(bits per second): the one list the
// BaudRate values, the host's line speeds and the shown names are all made from.
#define BaudRateList(X)                                                                   \
    X(110) X(300) X(600) X(1200) X(2400) X(4800) X(9600) X(14400) X(19200) X(38400)      \
    X(57600) X(115200) X(128000) X(256000)

enum BaudRate : u32
{
#define BaudRateIndex(bitsPerSecond) BaudRate##bitsPerSecond,
    BaudRateList(BaudRateIndex)
#undef BaudRateIndex
    BaudRateCount
};

static const u32 BaudRateBitsPerSecond[BaudRateCount] = {
#define BaudRateSpeed(bitsPerSecond) bitsPerSecond,
    BaudRateList(BaudRateSpeed)
#undef BaudRateSpeed
};

enum Parity : u32
{
    ParityNone = 0,
    ParityEven,
    ParityOdd,
    ParityMark,
    ParitySpace,
    ParityCount
};

enum StopBits : u32
{
    StopBitsOne = 0,
    StopBitsOneAndHalf,
    StopBitsTwo,
    StopBitsCount
};

// [SECTION] Serial-port records

struct ComSettings
{
    u32 baudRate;    // a BaudRate index
    u32 parity;      // a Parity
    u32 stopBits;    // a StopBits
    u8 dataBits;
    u8 extraSetting; // carried and compared, never set by the library
    u8 reserved[2];  // never compared
};

struct ComPort
{
    u8 isOpen;
    u8 reserved[3];
    u32 index;       // 0 to MaxComPorts - 1
    ComSettings settings;
    u8 hostData[8];  // the host's own; copied with the record, never read
};

static_assert(sizeof(ComSettings) == 16, "ComSettings size");
static_assert(offsetof(ComSettings, parity) == 0x04, "ComSettings.parity");
static_assert(offsetof(ComSettings, stopBits) == 0x08, "ComSettings.stopBits");
static_assert(offsetof(ComSettings, dataBits) == 0x0C, "ComSettings.dataBits");
static_assert(offsetof(ComSettings, extraSetting) == 0x0D, "ComSettings.extraSetting");
static_assert(sizeof(ComPort) == 32, "ComPort size");
static_assert(offsetof(ComPort, index) == 0x04, "ComPort.index");
static_assert(offsetof(ComPort, settings) == 0x08, "ComPort.settings");
static_assert(offsetof(ComPort, hostData) == 0x18, "ComPort.hostData");

// [SECTION] Files

struct FileResult
{
    u32 size;        // bytes read; a zero byte follows them that size does not count
    u32 reserved;
    u8 *contents;    // writable, never null (a readable zero byte when nothing was read)
};

static_assert(sizeof(FileResult) == 16, "FileResult size");
static_assert(offsetof(FileResult, contents) == 0x08, "FileResult.contents");

// [SECTION] Host services

typedef void HostFreeFileMemory(FileResult *file);
typedef FileResult HostReadEntireFile(const char *path);
// Non-zero when the whole file was written (an empty one included), 0 when it was not.
typedef u32 HostWriteEntireFile(const char *path, const void *data, u32 size);
typedef void HostDebugPrint(const char *text);
typedef void HostDebugPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
typedef u32 HostGetComPortList(u8 *available, u32 count);
typedef ComPort HostOpenComPortFunction(u32 index, ComSettings settings);
typedef u32 HostCloseComPort(ComPort *port);
typedef i32 HostReadComPort(ComPort *port, u8 *buffer, u32 maximum);
typedef u32 HostWriteComPort(ComPort *port, const u8 *bytes, u32 length);
typedef void HostCopyToClipboard(const char *text, u32 size);

struct PlatformServices
{
    u32 LineEndStyle;                        // 0: CR LF, anything else: LF
    i32 WindowWidth;                         // drawing area in pixels
    i32 WindowHeight;
    u8 WindowResized;                        // non-zero in a frame after a size change
    u8 reserved0[3];
    HostFreeFileMemory *FreeFileMemory;
    HostReadEntireFile *ReadEntireFile;
    HostWriteEntireFile *WriteEntireFile;
    void *reserved1;
    HostDebugPrint *DebugPrint;
    void *reserved2;
    HostDebugPrintf *DebugPrintf;
    HostGetComPortList *GetComPortList;
    HostOpenComPortFunction *HostOpenComPort;
    HostCloseComPort *CloseComPort;
    HostReadComPort *ReadComPort;
    HostWriteComPort *WriteComPort;
    HostCopyToClipboard *CopyToClipboard;
    void *reserved3;
    void *reserved4;
    f64 SecondsSinceStart;
    u8 reserved5[14];                        // the size of one RealTime, never read
    RealTime CurrentTime;                    // local calendar time, month and day from 0
};

static_assert(offsetof(PlatformServices, WindowWidth) == 0x04, "PlatformServices.WindowWidth");
static_assert(offsetof(PlatformServices, WindowHeight) == 0x08, "PlatformServices.WindowHeight");
static_assert(offsetof(PlatformServices, WindowResized) == 0x0C, "PlatformServices.WindowResized");
static_assert(offsetof(PlatformServices, FreeFileMemory) == 0x10, "PlatformServices.FreeFileMemory");
static_assert(offsetof(PlatformServices, ReadEntireFile) == 0x18, "PlatformServices.ReadEntireFile");
static_assert(offsetof(PlatformServices, WriteEntireFile) == 0x20, "PlatformServices.WriteEntireFile");
static_assert(offsetof(PlatformServices, DebugPrint) == 0x30, "PlatformServices.DebugPrint");
static_assert(offsetof(PlatformServices, DebugPrintf) == 0x40, "PlatformServices.DebugPrintf");
static_assert(offsetof(PlatformServices, GetComPortList) == 0x48, "PlatformServices.GetComPortList");
static_assert(offsetof(PlatformServices, HostOpenComPort) == 0x50, "PlatformServices.HostOpenComPort");
static_assert(offsetof(PlatformServices, CloseComPort) == 0x58, "PlatformServices.CloseComPort");
static_assert(offsetof(PlatformServices, ReadComPort) == 0x60, "PlatformServices.ReadComPort");
static_assert(offsetof(PlatformServices, WriteComPort) == 0x68, "PlatformServices.WriteComPort");
static_assert(offsetof(PlatformServices, CopyToClipboard) == 0x70, "PlatformServices.CopyToClipboard");
static_assert(offsetof(PlatformServices, SecondsSinceStart) == 0x88, "PlatformServices.SecondsSinceStart");
static_assert(offsetof(PlatformServices, CurrentTime) == 0x9E, "PlatformServices.CurrentTime");
// Natural alignment already puts CurrentTime at 0x9E; the record ends at 0xAB plus tail padding.
static_assert(sizeof(PlatformServices) == 0xB0, "PlatformServices size");

struct AppMemory
{
    u32 permanentStorageSize;
    u32 reserved;
    void *permanentStorage;  // same address and contents for the whole run
};

static_assert(sizeof(AppMemory) == 16, "AppMemory size");
static_assert(offsetof(AppMemory, permanentStorage) == 0x08, "AppMemory.permanentStorage");
