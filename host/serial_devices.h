// serial_devices.h: the serial devices there are, each under a port index it keeps.
//
// SerialInit registers the --port paths, which take the indices 0, 1, ... in their order,
// and scans sysfs for real serial devices (a tty with a device behind it, placeholder UARTs
// left out), which take the following indices in the order they are first seen. An index
// belongs to its device for the whole run: an adapter that is unplugged and plugged in
// again (known by its /dev/serial/by-id name, else by its tty name) gets its old index
// back, a new one the next free index. Every SerialGetComPortList scans again and writes
// every entry it is given. The port table (serial_port.h) opens what SerialDevicePath names.
//
//     SerialInit(paths, count);                // closes every open port first
//     u32 present = SerialGetComPortList(available, MaxComPorts);
//     const char *path = SerialDevicePath(2);  // null: no device ever had index 2
#pragma once

#include <stdio.h>

#include "console/host_records.h"
#include "foundation/types.h"

enum { SerialPathSize = 256 };

// False when a --port path was refused (empty, too long, or one too many); the others
// are registered all the same.
bool SerialInit(const char *const *extraPaths, u32 extraCount);

u32 SerialGetComPortList(u8 *available, u32 count);  // PlatformServices.GetComPortList
void SerialPrintPortMap(FILE *out);                  // --list-ports

// The path an index opens, while a device holds that index (present or not); else null.
// The text belongs to the table and changes with the next scan.
const char *SerialDevicePath(u32 index);

// For tests: a folder that stands for "/" when sysfs and /dev are searched for devices
// (--port paths are used as given). Takes effect at the next SerialInit; 0 or "" resets.
void SerialSetSystemRoot(const char *root);
