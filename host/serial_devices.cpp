// serial_devices.cpp: which serial devices there are, and the port index each one keeps.
#include "host/serial_devices.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/serial_log.h"
#include "host/serial_port.h"

// [SECTION] State

enum { SerialTextSize = 256 };

// One known device. The index is its place in the table and never changes during a run.
struct SerialDevice
{
    // Set once a device takes this index and cleared only by SerialInit, so an index stays with
    // its device for the whole run even while the device is absent.
    b32 used;
    // Entries from --port take the first indices and are never matched against sysfs devices by
    // SerialRescan.
    b32 fromCommandLine;
    // Worked out again on every SerialRescan: a stat for --port paths, and for sysfs entries being
    // found again in that scan.
    b32 present;
    char path[SerialPathSize];         // what is opened: the --port path or /dev/ttyX
    char ttyName[64];                  // sysfs devices: the kernel's name (ttyUSB0)
    char byId[SerialPathSize];         // sysfs devices: the /dev/serial/by-id name, when udev made one
    char description[SerialTextSize];
};

struct SerialDeviceTable
{
    // Keeps the "indices are taken" warning to one line until the next SerialInit.
    b32 tableFullReported;
    SerialDevice known[MaxComPorts];     // by port index
    char root[SerialPathSize];  // stands for "/" when looking at sysfs and /dev; empty normally
};

static SerialDeviceTable Devices;

// [SECTION] Small file helpers

static b32 SerialReadText(const char *path, char *text, u32 size)
{
    // Callers get an empty string on any failure, so a missing manufacturer or serial file leaves
    // that part out of a description.
    text[0] = 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // One read of at most size - 1 bytes leaves room for the terminator. A sysfs attribute
    // normally arrives whole in one read.
    ssize_t got = read(fd, text, size - 1);
    close(fd);
    if (got <= 0)
        return 0;
    u32 length = (u32)got;
    // Drops the newline a sysfs value ends with, as well as trailing spaces and carriage returns.
    // A file that holds only such characters counts as a failure.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == ' ' || text[length - 1] == '\r'))
        --length;
    text[length] = 0;
    return length > 0;
}

static b32 SerialIsCharacterDevice(const char *path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISCHR(info.st_mode);
}

// Natural order, so ttyS2 comes before ttyS10.
static int SerialNameCompare(const char *a, const char *b)
{
    while (*a && *b)
    {
        if (*a >= '0' && *a <= '9' && *b >= '0' && *b <= '9')
        {
            // Digit runs are compared as numbers: "ttyS2" against "ttyS10" reaches 2 and 10 after
            // the shared "ttyS" and returns -1. The 1 << 60 cap keeps x * 10 within a u64.
            u64 x = 0, y = 0;
            while (*a >= '0' && *a <= '9' && x < (1ull << 60))
                x = x * 10 + (u64)(*a++ - '0');
            while (*b >= '0' && *b <= '9' && y < (1ull << 60))
                y = y * 10 + (u64)(*b++ - '0');
            if (x != y)
                return x < y ? -1 : 1;
            continue;
        }
        if (*a != *b)
            return (u8)*a < (u8)*b ? -1 : 1;
        ++a;
        ++b;
    }
    // When one name is a prefix of the other, the shorter one sorts first.
    return *a ? 1 : (*b ? -1 : 0);
}

static int SerialNameCompareQsort(const void *a, const void *b)
{
    // The qsort rows are char[64] arrays, so each element pointer is already the start of its
    // string.
    return SerialNameCompare((const char *)a, (const char *)b);
}

// [SECTION] Discovery

// What sysfs says about a tty: USB product and maker, or the UART, or the driver.
static void SerialDescribeTty(const char *ttyName, char *description, u32 size)
{
    char path[PATH_MAX + 64];
    char device[PATH_MAX];
    SerialFormat(path, sizeof(path), "%s/sys/class/tty/%s/device", Devices.root, ttyName);
    description[0] = 0;
    // realpath follows the class/tty symlink to the real device folder. Climbing folders only
    // makes sense from that resolved path.
    if (!realpath(path, device))
        return;

    // A USB adapter: the USB device sits a few folders above the tty's device.
    char folder[PATH_MAX];
    SerialFormat(folder, sizeof(folder), "%s", device);
    // Climbs at most six parent folders and stops at the top. The first folder that has a product
    // file gives a description of the form "maker product, serial S", with empty parts left out.
    for (u32 level = 0; level < 6; ++level)
    {
        char product[128], maker[128], serial[128];
        SerialFormat(path, sizeof(path), "%s/product", folder);
        if (SerialReadText(path, product, sizeof(product)))
        {
            SerialFormat(path, sizeof(path), "%s/manufacturer", folder);
            SerialReadText(path, maker, sizeof(maker));
            SerialFormat(path, sizeof(path), "%s/serial", folder);
            SerialReadText(path, serial, sizeof(serial));
            SerialFormat(description, size, "%s%s%s%s%s", maker, maker[0] ? " " : "", product,
                         serial[0] ? ", serial " : "", serial);
            return;
        }
        char *slash = strrchr(folder, '/');
        if (!slash || slash == folder)
            break;
        *slash = 0;
    }

    char type[32], port[32];
    SerialFormat(path, sizeof(path), "%s/sys/class/tty/%s/type", Devices.root, ttyName);
    if (SerialReadText(path, type, sizeof(type)))
    {
        SerialFormat(path, sizeof(path), "%s/sys/class/tty/%s/port", Devices.root, ttyName);
        SerialReadText(path, port, sizeof(port));
        // Only type codes 4 and 1 get a UART name; any other code is shown as its number.
        const char *kind = strcmp(type, "4") == 0 ? "16550A" : (strcmp(type, "1") == 0 ? "8250" : 0);
        if (kind)
            SerialFormat(description, size, "%s UART%s%s", kind, port[0] ? " at " : "", port);
        else
            SerialFormat(description, size, "UART type %s%s%s", type, port[0] ? " at " : "", port);
        return;
    }

    char driver[PATH_MAX];
    SerialFormat(path, sizeof(path), "%s/sys/class/tty/%s/device/driver", Devices.root, ttyName);
    // As a last resort the description is the driver's name, the final part of the driver
    // symlink's target. Without a driver it stays empty.
    if (realpath(path, driver))
    {
        const char *slash = strrchr(driver, '/');
        SerialFormat(description, size, "%s serial device", slash ? slash + 1 : driver);
    }
}

// What a --port path that is no serial device is instead: 0 when it is one, or missing.
static const char *SerialNotADevice(const char *path)
{
    struct stat info;
    // Returns 0 for a character device and for a path that cannot be stat'ed, so callers deal with
    // a missing path separately. The final return covers the one kind left after the checks above.
    if (stat(path, &info) != 0 || S_ISCHR(info.st_mode))
        return 0;
    if (S_ISDIR(info.st_mode))
        return "a folder";
    if (S_ISREG(info.st_mode))
        return "a regular file";
    if (S_ISFIFO(info.st_mode))
        return "a named pipe";
    if (S_ISBLK(info.st_mode))
        return "a block device";
    return "a socket";
}

static void SerialDescribePath(const char *path, char *description, u32 size)
{
    char target[PATH_MAX];
    const char *notADevice = SerialNotADevice(path);
    if (notADevice)
        SerialFormat(description, size, "%s, not a serial device, given with --port", notADevice);
    else if (!realpath(path, target))
        SerialFormat(description, size, "given with --port");
    else if (strncmp(target, "/dev/pts/", 9) == 0)
        SerialFormat(description, size, "pseudo-terminal, given with --port");
    else if (strcmp(target, path) != 0)
        SerialFormat(description, size, "%s, given with --port", target);
    else
        SerialFormat(description, size, "given with --port");
}

// A tty with a device behind it; serial8250 keeps placeholder ports of type 0 with no UART.
static b32 SerialIsRealSerialTty(const char *ttyName)
{
    char path[PATH_MAX];
    struct stat info;
    SerialFormat(path, sizeof(path), "%s/sys/class/tty/%s/device", Devices.root, ttyName);
    // lstat checks that the device link itself exists without following it. A tty with no device
    // link is a virtual console or similar and is left out.
    if (lstat(path, &info) != 0)
        return 0;
    char type[32];
    SerialFormat(path, sizeof(path), "%s/sys/class/tty/%s/type", Devices.root, ttyName);
    // Type 0 is refused only when the type file can be read. A tty without a type file, such as a
    // USB adapter, passes this check.
    if (SerialReadText(path, type, sizeof(type)) && strcmp(type, "0") == 0)
        return 0;
    SerialFormat(path, sizeof(path), "%s/dev/%s", Devices.root, ttyName);
    return SerialIsCharacterDevice(path);
}

// The /dev/serial/by-id name that points at the tty, if udev made one (its links are
// relative, "../../ttyUSB0").
static void SerialFindById(const char *ttyName, char *byId, u32 size)
{
    byId[0] = 0;
    char folderPath[SerialPathSize + 32];
    SerialFormat(folderPath, sizeof(folderPath), "%s/dev/serial/by-id", Devices.root);
    DIR *folder = opendir(folderPath);
    if (!folder)
        return;
    struct dirent *entry;
    while ((entry = readdir(folder)) != 0)
    {
        if (entry->d_name[0] == '.')
            continue;
        char link[PATH_MAX], target[PATH_MAX];
        SerialFormat(link, sizeof(link), "%s/%s", folderPath, entry->d_name);
        // readlink does not add a terminator, which is why one byte is held back. Only the
        // target's last part is compared with the tty name.
        ssize_t length = readlink(link, target, sizeof(target) - 1);
        if (length <= 0)
            continue;
        target[length] = 0;
        const char *slash = strrchr(target, '/');
        if (strcmp(slash ? slash + 1 : target, ttyName) == 0)
        {
            SerialFormat(byId, size, "%s", entry->d_name);
            break;
        }
    }
    closedir(folder);
}

// A sysfs device that a --port path already names is listed once, under the --port index.
static b32 SerialNamedOnCommandLine(const char *devPath)
{
    // Compares resolved paths, so a --port given as a symlink (a by-id name, say) still stops the
    // same sysfs device from taking a second index.
    char device[PATH_MAX];
    if (!realpath(devPath, device))
        return 0;
    for (u32 i = 0; i < MaxComPorts; ++i)
    {
        SerialDevice *entry = &Devices.known[i];
        char target[PATH_MAX];
        if (entry->used && entry->fromCommandLine && realpath(entry->path, target) &&
            strcmp(target, device) == 0)
            return 1;
    }
    return 0;
}

static void SerialRescan(void)
{
    // First pass: --port entries are checked and described afresh, and every sysfs entry is marked
    // absent. Entries that are not found again keep their index but show as not present.
    for (u32 i = 0; i < MaxComPorts; ++i)
    {
        SerialDevice *device = &Devices.known[i];
        if (!device->used)
            continue;
        if (device->fromCommandLine)
        {
            device->present = SerialIsCharacterDevice(device->path);
            SerialDescribePath(device->path, device->description, sizeof(device->description));
        }
        else
            device->present = 0;
    }

    enum { MaxFound = 256 };
    // Rows of 64 bytes match ttyName's size; names that would not fit are skipped in the loop
    // below.
    static char found[MaxFound][64];  // the host's own scratch, used on the frame's thread only
    u32 foundCount = 0;
    char ttyFolder[SerialPathSize + 32];
    SerialFormat(ttyFolder, sizeof(ttyFolder), "%s/sys/class/tty", Devices.root);
    DIR *folder = opendir(ttyFolder);
    if (folder)
    {
        struct dirent *entry;
        // At most MaxFound ttys are taken in one scan. Any beyond that are not seen in that scan.
        while ((entry = readdir(folder)) != 0 && foundCount < MaxFound)
        {
            if (entry->d_name[0] == '.' || strlen(entry->d_name) >= sizeof(found[0]))
                continue;
            if (SerialIsRealSerialTty(entry->d_name))
                SerialFormat(found[foundCount++], sizeof(found[0]), "%s", entry->d_name);
        }
        closedir(folder);
    }
    // Sorting in natural order means devices first seen together take new indices in name order.
    qsort(found, foundCount, sizeof(found[0]), SerialNameCompareQsort);

    for (u32 f = 0; f < foundCount; ++f)
    {
        const char *ttyName = found[f];
        char devPath[SerialPathSize];
        SerialFormat(devPath, sizeof(devPath), "%s/dev/%s", Devices.root, ttyName);
        if (SerialNamedOnCommandLine(devPath))
            continue;
        char byId[SerialPathSize];
        SerialFindById(ttyName, byId, sizeof(byId));

        // The same device again: by its by-id name when both have one, else by the tty name.
        SerialDevice *match = 0;
        // Present entries are skipped, so an entry claimed earlier in this scan cannot be claimed
        // twice. By-id matching goes first, so an adapter that comes back under a new tty name
        // still finds its old index.
        for (u32 i = 0; i < MaxComPorts && !match; ++i)
        {
            SerialDevice *device = &Devices.known[i];
            if (!device->used || device->fromCommandLine || device->present)
                continue;
            if (byId[0] && device->byId[0] && strcmp(byId, device->byId) == 0)
                match = device;
        }
        for (u32 i = 0; i < MaxComPorts && !match; ++i)
        {
            SerialDevice *device = &Devices.known[i];
            if (!device->used || device->fromCommandLine || device->present)
                continue;
            // A tty-name match is refused only when both sides have different by-id names. So a
            // different adapter that now appears as ttyUSB0 does not take the index of the absent
            // ttyUSB0 adapter.
            if (strcmp(device->ttyName, ttyName) == 0 && (!byId[0] || !device->byId[0] || strcmp(byId, device->byId) == 0))
                match = device;
        }
        if (!match)
        {
            // A device not seen before takes the lowest unused index. memset clears whatever the
            // slot held before it is filled in.
            for (u32 i = 0; i < MaxComPorts && !match; ++i)
            {
                if (!Devices.known[i].used)
                {
                    match = &Devices.known[i];
                    memset(match, 0, sizeof(*match));
                    match->used = 1;
                }
            }
        }
        if (!match)
        {
            if (!Devices.tableFullReported)
                SerialWarn("%s and later devices are not listed: all %u port indices are taken", devPath, (u32)MaxComPorts);
            Devices.tableFullReported = 1;
            continue;
        }
        match->present = 1;
        SerialFormat(match->path, sizeof(match->path), "%s", devPath);
        SerialFormat(match->ttyName, sizeof(match->ttyName), "%s", ttyName);
        // A by-id name is only ever added, never erased, so an entry keeps an earlier by-id name
        // when udev has none this time.
        if (byId[0])
            SerialFormat(match->byId, sizeof(match->byId), "%s", byId);
        SerialDescribeTty(ttyName, match->description, sizeof(match->description));
    }
}

static void SerialFormatMapLine(u32 index, char *text, u32 size)
{
    SerialDevice *device = &Devices.known[index];
    // Each line holds the index, its ComPortNames entry, the path, the description (or "no
    // description"), and a " [not present]" tag for an absent device.
    SerialFormat(text, size, "%u %s: %s (%s)%s", index, ComPortNames[index], device->path,
                 device->description[0] ? device->description : "no description",
                 device->present ? "" : " [not present]");
}

static void SerialEachMapLine(void (*emit)(const char *text, void *context), void *context)
{
    u32 known = 0;
    for (u32 i = 0; i < MaxComPorts; ++i)
    {
        if (!Devices.known[i].used)
            continue;
        char text[SerialPathSize + SerialTextSize + 64];
        SerialFormatMapLine(i, text, sizeof(text));
        emit(text, context);
        ++known;
    }
    // The hint line is written only when no index is in use at all, not when every device is
    // merely absent.
    if (!known)
        emit("no serial ports found (name one with --port PATH)", context);
}

static void SerialEmitToLog(const char *text, void *)
{
    SerialLog("port %s", text);
}

static void SerialEmitToFile(const char *text, void *context)
{
    fprintf((FILE *)context, "%s\n", text);
}

// [SECTION] Port list

void SerialSetSystemRoot(const char *root)
{
    // A null root is stored as empty, so the sysfs and /dev paths built as root + "/sys/..."
    // become plain absolute paths.
    SerialFormat(Devices.root, sizeof(Devices.root), "%s", root ? root : "");
}

// Says what is wrong with a --port path that names no serial device now. A missing one
// may be a device not plugged in yet (it keeps its index and is listed once it appears);
// anything else that is not a character device is no serial port at all.
static void SerialWarnAboutPortPath(const char *path)
{
    struct stat info;
    const char *what = SerialNotADevice(path);
    if (what)
        SerialWarn("--port %s is %s, not a serial device; give the device's path, such as "
                   "/dev/ttyUSB0", path, what);
    else if (stat(path, &info) != 0)
        SerialWarn("--port %s does not exist now (%s); it is listed when it appears", path,
                   strerror(errno));
}

bool SerialInit(const char *const *extraPaths, u32 extraCount)
{
    // Ports are opened by index, so open ports are closed before the table they index is wiped.
    SerialShutdown();  // the indices are handed out afresh
    memset(&Devices.known, 0, sizeof(Devices.known));
    Devices.tableFullReported = 0;

    bool good = true;
    u32 next = 0;
    for (u32 i = 0; i < extraCount; ++i)
    {
        const char *path = extraPaths[i];
        // A refused path takes no index: given {"", "/dev/ttyS0"}, /dev/ttyS0 gets index 0 and the
        // result is false.
        if (!path || !path[0] || strlen(path) >= SerialPathSize)
        {
            SerialWarn("--port needs a device path of 1 to %u bytes", (u32)SerialPathSize - 1);
            good = false;
            continue;
        }
        b32 repeated = 0;
        // Repeats are found by exact text, so two different spellings of the same device each get
        // an index.
        for (u32 j = 0; j < next; ++j)
            repeated |= strcmp(Devices.known[j].path, path) == 0;
        if (repeated)
        {
            SerialWarn("--port %s is given twice; it keeps its first index", path);
            continue;
        }
        // A repeat is reported without making the result false; a path over the limit makes it
        // false.
        if (next == MaxComPorts)
        {
            SerialWarn("--port %s is left out: at most %u ports", path, (u32)MaxComPorts);
            good = false;
            continue;
        }
        SerialDevice *device = &Devices.known[next++];
        device->used = 1;
        device->fromCommandLine = 1;
        SerialFormat(device->path, sizeof(device->path), "%s", path);
        SerialWarnAboutPortPath(path);
    }
    // The sysfs devices then take the indices after the --port entries.
    SerialRescan();
    return good;
}

u32 SerialGetComPortList(u8 *available, u32 count)
{
    SerialRescan();
    u32 present = 0;
    for (u32 i = 0; i < count; ++i)
    {
        // Every one of the count entries is written. Indices at or beyond MaxComPorts, and unused
        // or absent ones, are written as 0.
        u8 here = i < MaxComPorts && Devices.known[i].used && Devices.known[i].present;
        available[i] = here;
        present += here;
    }
    // Every call also logs the whole port map, one line per used index.
    SerialEachMapLine(SerialEmitToLog, 0);
    return present;
}

void SerialPrintPortMap(FILE *out)
{
    SerialRescan();
    SerialEachMapLine(SerialEmitToFile, out);
    fflush(out);
}

const char *SerialDevicePath(u32 index)
{
    // The returned text lives in the table. A later scan can rewrite it, for example with a new
    // path for a returning device.
    return index < MaxComPorts && Devices.known[index].used ? Devices.known[index].path : 0;
}
