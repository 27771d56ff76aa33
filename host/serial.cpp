// serial.cpp: the port list, exclusive opening, and the reader and writer threads.
#include "host/serial.h"

#include <atomic>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/serial_line.h"

// Big enough to hold minutes of a fast device while a frame stalls; untouched pages cost nothing.
static const u64 SerialReceiveRingSize = 64ull << 20;
// Both ring sizes are powers of two, as the masking in the ring functions needs: 64 MiB is 1 << 26
// and 4 MiB is 1 << 22.
static const u64 SerialSendRingSize = 4ull << 20;

// [SECTION] Messages

static void SerialLog(const char *format, ...) __attribute__((format(printf, 1, 2)));

// One write per line, so lines from the port threads never interleave.
static void SerialLog(const char *format, ...)
{
    char text[1024];
    int used = snprintf(text, sizeof(text), "serial: ");
    va_list args;
    va_start(args, format);
    // vsnprintf is given one byte less than what is left after the prefix, so the newline still
    // fits. It returns the length it wanted, not what it wrote, so total is capped below. Example:
    // a 2000-byte message wants 8 + 2000 bytes, is cut to 1022, and the newline makes 1023 bytes
    // written with no terminating zero.
    int length = vsnprintf(text + used, sizeof(text) - used - 1, format, args);
    va_end(args);
    if (length < 0)
        length = 0;
    u32 total = (u32)used + (u32)length;
    // The cap keeps text[total] inside the buffer for the newline, even when the message was cut
    // short.
    if (total > sizeof(text) - 2)
        total = sizeof(text) - 2;
    text[total++] = '\n';
    ssize_t ignored = write(STDERR_FILENO, text, total);
    (void)ignored;
}

// Bounded formatting where cutting a long name short is the intent.
static void SerialFormat(char *out, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

// Any truncation passes silently; the output is always zero-terminated when size is above zero.
static void SerialFormat(char *out, size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(out, size, format, args);
    va_end(args);
}

static void SerialPortName(u32 index, char *name, u32 size)
{
    if (index < 9)
        SerialFormat(name, size, "COM%u", index + 1);
    else
        SerialFormat(name, size, "\\\\.\\COM%u", index + 1);
}

// [SECTION] Ring buffers
// One producer and one consumer; positions only grow, the capacity is a power of two.

struct SerialRing
{
    // Mapped with MAP_NORESERVE by SerialRingCreate, so pages that are never written cost no
    // memory.
    u8 *data;
    u64 capacity;
    // Free running: head minus tail is the number of waiting bytes, and head & (capacity - 1) is
    // where the next byte goes.
    std::atomic<u64> head;  // written by the producer
    std::atomic<u64> tail;  // written by the consumer
};

static b32 SerialRingCreate(SerialRing *ring, u64 capacity)
{
    // No file backs the mapping, and the pages start zeroed. Capacity must be a power of two,
    // because offsets are taken with a mask and not with a modulo.
    void *memory = mmap(0, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED)
        return 0;
    ring->data = (u8 *)memory;
    ring->capacity = capacity;
    ring->head.store(0);
    ring->tail.store(0);
    return 1;
}

static void SerialRingDestroy(SerialRing *ring)
{
    // The null check and the reset to 0 let a port that failed halfway through opening be
    // released, and let a ring be destroyed twice.
    if (ring->data)
        munmap(ring->data, ring->capacity);
    ring->data = 0;
}

// Contiguous free space at the head.
static u64 SerialRingWritable(SerialRing *ring, u8 **at)
{
    // Example with capacity 16, head 20 and tail 10: room is 16 - 10 = 6, offset is 4 and toEnd is
    // 12, so 6 bytes can be written at offset 4. A free span that wraps is offered in two calls.
    u64 head = ring->head.load(std::memory_order_relaxed);
    u64 tail = ring->tail.load();  // seq_cst: pairs with the consumer's wake-up check
    u64 room = ring->capacity - (head - tail);
    u64 offset = head & (ring->capacity - 1);
    u64 toEnd = ring->capacity - offset;
    *at = ring->data + offset;
    return room < toEnd ? room : toEnd;
}

static void SerialRingCommit(SerialRing *ring, u64 count)
{
    // The release store publishes the bytes just written before the new head, which pairs with the
    // acquire load of head in SerialRingReadable and SerialRingWaiting.
    ring->head.store(ring->head.load(std::memory_order_relaxed) + count, std::memory_order_release);
}

// Contiguous waiting bytes at the tail.
static u64 SerialRingReadable(SerialRing *ring, u8 **at)
{
    // Example with capacity 16, tail 10 and head 20: 10 bytes wait, but only the 6 up to the end
    // of the buffer come back now; the other 4 come back at offset 0 on the next call.
    u64 tail = ring->tail.load(std::memory_order_relaxed);
    u64 head = ring->head.load(std::memory_order_acquire);
    u64 waiting = head - tail;
    u64 offset = tail & (ring->capacity - 1);
    u64 toEnd = ring->capacity - offset;
    *at = ring->data + offset;
    return waiting < toEnd ? waiting : toEnd;
}

static void SerialRingConsume(SerialRing *ring, u64 count)
{
    // A seq_cst store, so the consumer's later load of readerWaiting is ordered after it. Either
    // the reader's recheck sees the freed room, or the consumer sees readerWaiting set and wakes
    // the reader.
    ring->tail.store(ring->tail.load(std::memory_order_relaxed) + count);  // seq_cst, see above
}

static u64 SerialRingWaiting(SerialRing *ring)
{
    // Either thread may call this, so the count can be stale by the time it is used.
    return ring->head.load(std::memory_order_acquire) - ring->tail.load(std::memory_order_acquire);
}

// [SECTION] State

enum { SerialPathSize = 256, SerialTextSize = 256 };

// One known device. The index is its place in the table and never changes during a run.
struct SerialDevice
{
    // Once set, stays set until the next SerialInit, so an index never goes back to another
    // device.
    b32 used;
    b32 fromCommandLine;
    // Recomputed by every SerialRescan: command-line entries from a stat of their path, sysfs
    // entries from being found again.
    b32 present;
    char path[SerialPathSize];         // what is opened: the --port path or /dev/ttyX
    char ttyName[64];                  // sysfs devices: the kernel's name (ttyUSB0)
    char byId[SerialPathSize];         // sysfs devices: the /dev/serial/by-id name, when udev made one
    char description[SerialTextSize];
};

struct SerialOpenPort
{
    b32 used;
    // Copied into the caller's handle; a reused slot gets a new value, so an old handle no longer
    // matches.
    u32 generation;
    // The device index in Serial.devices; the slot in Serial.ports is separate.
    u32 index;
    int fd;
    // Non-blocking eventfds that break the reader's and the writer's indefinite poll calls.
    int readerWake;
    int writerWake;
    char name[16];
    char path[SerialPathSize];
    // The line settings from before opening, put back by SerialReleasePort.
    SerialLineSaved saved;
    // Filled by the reader thread and emptied by SerialReadComPort.
    SerialRing received;
    // Filled by SerialWriteComPort and emptied by the writer thread.
    SerialRing toSend;
    std::atomic<u32> stop;
    std::atomic<u32> failed;         // the reader saw a hang-up or an error
    std::atomic<u32> readerWaiting;  // the reader waits for room in a full ring
    std::atomic<u32> writerFailed;
    // Keeps the "not queued" message to one per run of short writes.
    b32 sendFullReported;
    pthread_t reader;
    pthread_t writer;
};

struct SerialState
{
    b32 initialised;
    b32 tableFullReported;
    // Never 0 after SerialInit, because SerialLookup treats generation 0 as no handle.
    u32 nextGeneration;
    // The last slot and generation that SerialLookup turned down, so the same record does not fill
    // the log on every frame.
    u64 lastRejectedHandle;
    // Indexed by port index.
    SerialDevice devices[MaxComPorts];
    // Open ports, in any free slot.
    SerialOpenPort ports[MaxComPorts];
    char root[SerialPathSize];  // stands for "/" when looking at sysfs and /dev; empty normally
};

// A static object, so it starts zeroed: no port used and nextGeneration 0 until SerialInit runs.
static SerialState Serial;

// [SECTION] Small file helpers

static b32 SerialReadText(const char *path, char *text, u32 size)
{
    // Cleared first, so after a failed read the caller still holds an empty string. The sysfs
    // descriptions depend on this for optional files.
    text[0] = 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // One read of at most size - 1 bytes; longer files are cut off, which is enough for these
    // short sysfs values.
    ssize_t got = read(fd, text, size - 1);
    close(fd);
    if (got <= 0)
        return 0;
    u32 length = (u32)got;
    // Trailing newlines, spaces and carriage returns are trimmed. A file holding only whitespace
    // counts as missing.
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
        // A run of digits on both sides is compared as a number. Example: "ttyS2" against "ttyS10"
        // reaches 2 and 10 after "ttyS" and returns -1. Equal numbers such as "01" and "1" go on
        // to the rest of the name.
        if (*a >= '0' && *a <= '9' && *b >= '0' && *b <= '9')
        {
            u64 x = 0, y = 0;
            // Parsing stops near 2^60 so the sum cannot overflow; any further digits are then
            // compared character by character.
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
    // qsort hands in pointers to elements of a char[64] array, and each element is the string
    // itself.
    return SerialNameCompare((const char *)a, (const char *)b);
}

// [SECTION] Discovery

// What sysfs says about a tty: USB product and maker, or the UART, or the driver.
static void SerialDescribeTty(const char *ttyName, char *description, u32 size)
{
    char path[PATH_MAX + 64];
    char device[PATH_MAX];
    // The device link is resolved to its full path, so that walking up by path components climbs
    // the real device tree.
    SerialFormat(path, sizeof(path), "%s/sys/class/tty/%s/device", Serial.root, ttyName);
    description[0] = 0;
    if (!realpath(path, device))
        return;

    // A USB adapter: the USB device sits a few folders above the tty's device.
    char folder[PATH_MAX];
    SerialFormat(folder, sizeof(folder), "%s", device);
    // Up to six folders upward, from the tty's device to where a USB device's product file is
    // found. Example result: "Maker Widget, serial 123". The maker part and the serial part drop
    // out when those files are missing.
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
        // Stops at the root or when no slash is left.
        if (!slash || slash == folder)
            break;
        *slash = 0;
    }

    char type[32], port[32];
    SerialFormat(path, sizeof(path), "%s/sys/class/tty/%s/type", Serial.root, ttyName);
    if (SerialReadText(path, type, sizeof(type)))
    {
        SerialFormat(path, sizeof(path), "%s/sys/class/tty/%s/port", Serial.root, ttyName);
        SerialReadText(path, port, sizeof(port));
        // Only type values "4" and "1" get a name here; any other value is shown as a number.
        const char *kind = strcmp(type, "4") == 0 ? "16550A" : (strcmp(type, "1") == 0 ? "8250" : 0);
        if (kind)
            SerialFormat(description, size, "%s UART%s%s", kind, port[0] ? " at " : "", port);
        else
            SerialFormat(description, size, "UART type %s%s%s", type, port[0] ? " at " : "", port);
        return;
    }

    char driver[PATH_MAX];
    SerialFormat(path, sizeof(path), "%s/sys/class/tty/%s/device/driver", Serial.root, ttyName);
    // The last resort is the driver's name from its resolved link, such as "serial8250 serial
    // device". When all three lookups fail, the description stays empty and the map shows "no
    // description".
    if (realpath(path, driver))
    {
        const char *slash = strrchr(driver, '/');
        SerialFormat(description, size, "%s serial device", slash ? slash + 1 : driver);
    }
}

static void SerialDescribePath(const char *path, char *description, u32 size)
{
    char target[PATH_MAX];
    // realpath follows every link. A path that leads elsewhere shows where it leads, and /dev/pts
    // targets are called pseudo-terminals.
    if (!realpath(path, target))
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
    SerialFormat(path, sizeof(path), "%s/sys/class/tty/%s/device", Serial.root, ttyName);
    // lstat checks the link itself, so a tty with no device link (a virtual console, for example)
    // is dropped here.
    if (lstat(path, &info) != 0)
        return 0;
    char type[32];
    SerialFormat(path, sizeof(path), "%s/sys/class/tty/%s/type", Serial.root, ttyName);
    // A missing or unreadable type file does not reject the tty; only an explicit "0" does.
    if (SerialReadText(path, type, sizeof(type)) && strcmp(type, "0") == 0)
        return 0;
    // The node in /dev must exist and be a character device, or the tty cannot be opened.
    SerialFormat(path, sizeof(path), "%s/dev/%s", Serial.root, ttyName);
    return SerialIsCharacterDevice(path);
}

// The /dev/serial/by-id name that points at the tty, if udev made one (its links are
// relative, "../../ttyUSB0").
static void SerialFindById(const char *ttyName, char *byId, u32 size)
{
    byId[0] = 0;
    char folderPath[SerialPathSize + 32];
    SerialFormat(folderPath, sizeof(folderPath), "%s/dev/serial/by-id", Serial.root);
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
        // readlink does not add a terminator, so one byte is kept free for it.
        ssize_t length = readlink(link, target, sizeof(target) - 1);
        if (length <= 0)
            continue;
        target[length] = 0;
        const char *slash = strrchr(target, '/');
        // Only the last component of the link target is compared, which matches links of the form
        // "../../ttyUSB0". The first match in directory order wins.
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
    char device[PATH_MAX];
    // Both sides are compared as resolved paths, so a --port symlink and the sysfs node it points
    // at count as one device.
    if (!realpath(devPath, device))
        return 0;
    for (u32 i = 0; i < MaxComPorts; ++i)
    {
        SerialDevice *entry = &Serial.devices[i];
        char target[PATH_MAX];
        if (entry->used && entry->fromCommandLine && realpath(entry->path, target) &&
            strcmp(target, device) == 0)
            return 1;
    }
    return 0;
}

static void SerialRescan(void)
{
    for (u32 i = 0; i < MaxComPorts; ++i)
    {
        SerialDevice *device = &Serial.devices[i];
        if (!device->used)
            continue;
        // Command-line entries are checked and described again on every scan, because their path
        // can appear or vanish.
        if (device->fromCommandLine)
        {
            device->present = SerialIsCharacterDevice(device->path);
            SerialDescribePath(device->path, device->description, sizeof(device->description));
        }
        else
            device->present = 0;
    }

    enum { MaxFound = 256 };
    static char found[MaxFound][64];  // the host's own scratch, used on the frame's thread only
    u32 foundCount = 0;
    char ttyFolder[SerialPathSize + 32];
    SerialFormat(ttyFolder, sizeof(ttyFolder), "%s/sys/class/tty", Serial.root);
    DIR *folder = opendir(ttyFolder);
    if (folder)
    {
        struct dirent *entry;
        // At most MaxFound names are gathered; names too long for a slot are skipped.
        while ((entry = readdir(folder)) != 0 && foundCount < MaxFound)
        {
            if (entry->d_name[0] == '.' || strlen(entry->d_name) >= sizeof(found[0]))
                continue;
            if (SerialIsRealSerialTty(entry->d_name))
                SerialFormat(found[foundCount++], sizeof(found[0]), "%s", entry->d_name);
        }
        closedir(folder);
    }
    // Sorting gives new devices indices in natural name order, such as ttyS0, ttyS1 and then
    // ttyUSB0.
    qsort(found, foundCount, sizeof(found[0]), SerialNameCompareQsort);

    for (u32 f = 0; f < foundCount; ++f)
    {
        const char *ttyName = found[f];
        char devPath[SerialPathSize];
        SerialFormat(devPath, sizeof(devPath), "%s/dev/%s", Serial.root, ttyName);
        // A tty already given with --port keeps that entry and gets no second one.
        if (SerialNamedOnCommandLine(devPath))
            continue;
        char byId[SerialPathSize];
        SerialFindById(ttyName, byId, sizeof(byId));

        // The same device again: by its by-id name when both have one, else by the tty name.
        SerialDevice *match = 0;
        // Only absent entries are looked at, so two ttys found in one scan never claim the same
        // entry. A USB adapter that comes back as ttyUSB1 still finds its old index through its
        // by-id name.
        for (u32 i = 0; i < MaxComPorts && !match; ++i)
        {
            SerialDevice *device = &Serial.devices[i];
            if (!device->used || device->fromCommandLine || device->present)
                continue;
            if (byId[0] && device->byId[0] && strcmp(byId, device->byId) == 0)
                match = device;
        }
        for (u32 i = 0; i < MaxComPorts && !match; ++i)
        {
            SerialDevice *device = &Serial.devices[i];
            if (!device->used || device->fromCommandLine || device->present)
                continue;
            // The match by tty name is refused only when both sides have by-id names and they
            // differ, so a different adapter on a reused tty name gets a new index.
            if (strcmp(device->ttyName, ttyName) == 0 && (!byId[0] || !device->byId[0] || strcmp(byId, device->byId) == 0))
                match = device;
        }
        if (!match)
        {
            // Otherwise the first unused entry is taken and cleared, so nothing from an earlier
            // device is left in it.
            for (u32 i = 0; i < MaxComPorts && !match; ++i)
            {
                if (!Serial.devices[i].used)
                {
                    match = &Serial.devices[i];
                    memset(match, 0, sizeof(*match));
                    match->used = 1;
                }
            }
        }
        if (!match)
        {
            // Logged once until the next SerialInit; later devices are skipped silently.
            if (!Serial.tableFullReported)
                SerialLog("%s and later devices are not listed: all %u port indices are taken", devPath, (u32)MaxComPorts);
            Serial.tableFullReported = 1;
            continue;
        }
        match->present = 1;
        SerialFormat(match->path, sizeof(match->path), "%s", devPath);
        SerialFormat(match->ttyName, sizeof(match->ttyName), "%s", ttyName);
        // An empty by-id name does not overwrite a stored one, so the entry can still be matched
        // by that name later.
        if (byId[0])
            SerialFormat(match->byId, sizeof(match->byId), "%s", byId);
        SerialDescribeTty(ttyName, match->description, sizeof(match->description));
    }
}

static void SerialFormatMapLine(u32 index, char *text, u32 size)
{
    SerialDevice *device = &Serial.devices[index];
    char name[16];
    SerialPortName(index, name, sizeof(name));
    // Example: "3 COM4: /dev/ttyS3 (16550A UART) [not present]".
    SerialFormat(text, size, "%u %s: %s (%s)%s", index, name, device->path,
                 device->description[0] ? device->description : "no description",
                 device->present ? "" : " [not present]");
}

static void SerialEachMapLine(void (*emit)(const char *text, void *context), void *context)
{
    // Lines go out in index order. When no device is known, a single hint line stands in for the
    // map.
    u32 known = 0;
    for (u32 i = 0; i < MaxComPorts; ++i)
    {
        if (!Serial.devices[i].used)
            continue;
        char text[SerialPathSize + SerialTextSize + 64];
        SerialFormatMapLine(i, text, sizeof(text));
        emit(text, context);
        ++known;
    }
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
    // A null root stands for the empty root. The prefix is used from the next rescan on, and it
    // also becomes part of the device paths that sysfs scanning stores.
    SerialFormat(Serial.root, sizeof(Serial.root), "%s", root ? root : "");
}

bool SerialInit(const char *const *extraPaths, u32 extraCount)
{
    // Any open ports are closed and their threads joined before the device table is cleared.
    SerialShutdown();
    memset(&Serial.devices, 0, sizeof(Serial.devices));
    Serial.tableFullReported = 0;
    Serial.lastRejectedHandle = 0;
    if (Serial.nextGeneration == 0)
        Serial.nextGeneration = 1;
    Serial.initialised = 1;

    bool good = true;
    // Command-line ports take indices 0, 1 and up in the order given, before any sysfs device.
    u32 next = 0;
    for (u32 i = 0; i < extraCount; ++i)
    {
        const char *path = extraPaths[i];
        // A bad path makes the result false, but the remaining paths are still handled.
        if (!path || !path[0] || strlen(path) >= SerialPathSize)
        {
            SerialLog("--port needs a device path of 1 to %u bytes", (u32)SerialPathSize - 1);
            good = false;
            continue;
        }
        b32 repeated = 0;
        // A repeated path only warns and does not change the result.
        for (u32 j = 0; j < next; ++j)
            repeated |= strcmp(Serial.devices[j].path, path) == 0;
        if (repeated)
        {
            SerialLog("--port %s is given twice; it keeps its first index", path);
            continue;
        }
        if (next == MaxComPorts)
        {
            SerialLog("--port %s is left out: at most %u ports", path, (u32)MaxComPorts);
            good = false;
            continue;
        }
        SerialDevice *device = &Serial.devices[next++];
        device->used = 1;
        device->fromCommandLine = 1;
        SerialFormat(device->path, sizeof(device->path), "%s", path);
        // A path that is not there yet still takes its index; SerialRescan marks it present once
        // it exists.
        if (!SerialIsCharacterDevice(path))
            SerialLog("--port %s is not a character device now; it is listed when it appears", path);
    }
    SerialRescan();
    return good;
}

u32 SerialGetComPortList(u8 *available, u32 count)
{
    SerialRescan();
    u32 present = 0;
    for (u32 i = 0; i < count; ++i)
    {
        // Slots at or beyond MaxComPorts are reported as absent. The count covers only the first
        // count entries.
        u8 here = i < MaxComPorts && Serial.devices[i].used && Serial.devices[i].present;
        available[i] = here;
        present += here;
    }
    SerialEachMapLine(SerialEmitToLog, 0);
    return present;
}

void SerialPrintPortMap(FILE *out)
{
    SerialRescan();
    SerialEachMapLine(SerialEmitToFile, out);
    fflush(out);
}

// [SECTION] Handles

static void SerialPutHandle(ComPort *port, u32 slot, u32 generation)
{
    // The eight bytes of hostData hold the slot and then the generation, in host byte order.
    memcpy(port->hostData, &slot, 4);
    memcpy(port->hostData + 4, &generation, 4);
}

static SerialOpenPort *SerialLookup(const ComPort *record)
{
    if (!record)
        return 0;
    u32 slot, generation;
    memcpy(&slot, record->hostData, 4);
    memcpy(&generation, record->hostData + 4, 4);
    // A handle is accepted only when the slot is in range, the generation is not 0, the record
    // says open, and the slot still holds the same generation and device index.
    if (slot < MaxComPorts && generation != 0 && record->isOpen)
    {
        SerialOpenPort *port = &Serial.ports[slot];
        if (port->used && port->generation == generation && port->index == record->index)
            return port;
    }
    // A null record returns before this point, so it is never logged.
    u64 handle = ((u64)slot << 32) | generation;
    if (handle != Serial.lastRejectedHandle)
        SerialLog("a port record that is not open (or no longer) was handed in; ignored");
    Serial.lastRejectedHandle = handle;
    return 0;
}

// [SECTION] Threads

static void SerialDrainWake(int wake)
{
    u64 value;
    // One read sets the eventfd counter back to 0, however many signals came in. The descriptor is
    // non-blocking, so this returns at once when there is nothing to read.
    ssize_t ignored = read(wake, &value, sizeof(value));
    (void)ignored;
}

static void SerialSignal(int wake)
{
    u64 one = 1;
    // Signals add up in the counter and survive until drained, so a signal sent just before the
    // other thread calls poll still wakes it.
    ssize_t ignored = write(wake, &one, sizeof(one));
    (void)ignored;
}

static void SerialReaderFail(SerialOpenPort *port, const char *why)
{
    SerialLog("%s (%s) %s; the bytes already received can still be read", port->name, port->path, why);
    // The release store follows every commit the reader made, and pairs with the acquire in
    // SerialReadComPort.
    port->failed.store(1, std::memory_order_release);
}

static void *SerialReaderMain(void *argument)
{
    SerialOpenPort *port = (SerialOpenPort *)argument;
    b32 paused = 0;
    // The stop flag is checked on every pass; SerialClosePort sets it and then signals readerWake.
    while (!port->stop.load())
    {
        u8 *at;
        u64 room = SerialRingWritable(&port->received, &at);
        if (room == 0)
        {
            // Back-pressure: the device's own buffer fills and, with no flow control, the
            // sender is held up by the kernel (a pty) or the UART drops; this host drops nothing.
            if (!paused)
                SerialLog("%s: receive buffer full (%llu MiB); reading pauses until the terminal catches up",
                          port->name, (unsigned long long)(port->received.capacity >> 20));
            paused = 1;
            // readerWaiting is set and the ring is checked again, both seq_cst, so room freed by a
            // consumer that had not yet seen the flag is still noticed, and the poll is skipped.
            port->readerWaiting.store(1);
            if (SerialRingWritable(&port->received, &at) == 0 && !port->stop.load())
            {
                struct pollfd wait = {port->readerWake, POLLIN, 0};
                poll(&wait, 1, -1);
                SerialDrainWake(port->readerWake);
            }
            continue;
        }
        // Reading goes on at once; the all-clear waits for a quarter of the ring, so a
        // consumer that only just keeps up does not fill the log. Until then every read
        // wakes this thread (readerWaiting stays set), so the all-clear is never missed.
        if (paused && SerialRingWaiting(&port->received) <= port->received.capacity / 4 * 3)
        {
            SerialLog("%s: receive buffer has room again; reading goes on", port->name);
            paused = 0;
            port->readerWaiting.store(0);
        }

        struct pollfd fds[2] = {{port->fd, POLLIN, 0}, {port->readerWake, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
        {
            // A signal interrupting poll is not a failure; the loop simply polls again.
            if (errno == EINTR)
                continue;
            SerialReaderFail(port, "cannot be watched any more");
            return 0;
        }
        if (fds[1].revents)
            SerialDrainWake(port->readerWake);
        if (!fds[0].revents)
            continue;
        // POLLNVAL means the descriptor is no longer open.
        if (fds[0].revents & POLLNVAL)
        {
            SerialReaderFail(port, "was closed under the reader");
            return 0;
        }

        // Take everything that waits before polling again.
        while (!port->stop.load())
        {
            room = SerialRingWritable(&port->received, &at);
            if (room == 0)
                break;
            // The descriptor was opened with O_NONBLOCK, so this read returns EAGAIN when the
            // device has nothing more, rather than blocking while stop is set.
            ssize_t got = read(port->fd, at, room);
            if (got > 0)
            {
                SerialRingCommit(&port->received, (u64)got);
                continue;
            }
            // A read of 0 from a terminal is taken as the far end hanging up.
            if (got == 0)
            {
                SerialReaderFail(port, "hung up (unplugged?)");
                return 0;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
            {
                // When poll reported a hang-up or an error and no data can be read, the device is
                // gone.
                if (fds[0].revents & (POLLHUP | POLLERR))
                {
                    SerialReaderFail(port, "hung up (unplugged?)");
                    return 0;
                }
                break;
            }
            char why[128];
            SerialFormat(why, sizeof(why), "failed: %s", strerror(errno));
            SerialReaderFail(port, why);
            return 0;
        }
    }
    return 0;
}

static void *SerialWriterMain(void *argument)
{
    SerialOpenPort *port = (SerialOpenPort *)argument;
    while (!port->stop.load())
    {
        u8 *at;
        // Only the contiguous part is sent in one write; the wrapped rest goes on the next pass.
        u64 waiting = SerialRingReadable(&port->toSend, &at);
        if (waiting == 0)
        {
            // Sleeps until SerialWriteComPort signals, which it does after every commit, or until
            // SerialClosePort signals.
            struct pollfd wait = {port->writerWake, POLLIN, 0};
            poll(&wait, 1, -1);
            SerialDrainWake(port->writerWake);
            continue;
        }
        ssize_t sent = write(port->fd, at, waiting);
        if (sent > 0)
        {
            // A partial write consumes only what was sent; the rest is tried again.
            SerialRingConsume(&port->toSend, (u64)sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            struct pollfd fds[2] = {{port->fd, POLLOUT, 0}, {port->writerWake, POLLIN, 0}};
            poll(fds, 2, -1);
            if (fds[1].revents)
                SerialDrainWake(port->writerWake);
            // A hang-up fails the writer only when the device also cannot take data; bytes left in
            // the ring stay unsent.
            if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLOUT))
            {
                port->writerFailed.store(1);
                SerialLog("%s (%s): cannot send, the device hung up; %llu bytes not sent", port->name,
                          port->path, (unsigned long long)SerialRingWaiting(&port->toSend));
                return 0;
            }
            continue;
        }
        // Any other error, or a write that returned 0, stops the writer for good. From then on,
        // SerialWriteComPort queues nothing.
        port->writerFailed.store(1);
        SerialLog("%s (%s): sending failed: %s; %llu bytes not sent", port->name, port->path,
                  sent < 0 ? strerror(errno) : "nothing written", (unsigned long long)SerialRingWaiting(&port->toSend));
        return 0;
    }
    return 0;
}

// [SECTION] Open and close

static const u32 SerialBaudRates[14] = {110, 300, 600, 1200, 2400, 4800, 9600,
                                        14400, 19200, 38400, 57600, 115200, 128000, 256000};

// Why Linux cannot make these settings, or 0 when it can.
static const char *SerialSettingsProblem(ComSettings settings, char *why, u32 size)
{
    // settings.baudRate is an index into SerialBaudRates, not a rate: index 11 gives 115200 bit/s.
    if (settings.baudRate >= ArrayCount(SerialBaudRates))
        SerialFormat(why, size, "unknown baud rate index %u", settings.baudRate);
    else if (settings.dataBits >= 1 && settings.dataBits <= 4)
        SerialFormat(why, size, "%u data bits: Linux serial ports send 5 to 8 data bits", settings.dataBits);
    else if (settings.dataBits < 5 || settings.dataBits > 8)
        SerialFormat(why, size, "%u data bits is not a word size (5 to 8)", settings.dataBits);
    else if (settings.parity > 4)
        SerialFormat(why, size, "unknown parity %u", settings.parity);
    else if (settings.stopBits == 1)
        SerialFormat(why, size, "1.5 stop bits: Linux serial ports send 1 or 2 stop bits");
    else if (settings.stopBits > 2)
        SerialFormat(why, size, "unknown stop bits %u", settings.stopBits);
    else
        return 0;
    return why;
}

static void SerialReleasePort(SerialOpenPort *port)
{
    // SerialOpenComPort sets fd, the wake descriptors and the ring data before the first call that
    // can fail, so a partly opened port is released with only what it holds.
    if (port->fd >= 0)
    {
        // Queued output is dropped before the saved settings are put back.
        SerialLineDiscardOutput(port->fd);
        SerialLineRestore(port->fd, &port->saved);
        // The exclusive flag outlives this descriptor while another one is open (the demo
        // device keeps its slave open), and would then refuse the next open.
        ioctl(port->fd, TIOCNXCL);
        // Releasing the lock and closing come after the line is restored, so another program sees
        // the old settings.
        flock(port->fd, LOCK_UN);
        close(port->fd);
    }
    if (port->readerWake >= 0)
        close(port->readerWake);
    if (port->writerWake >= 0)
        close(port->writerWake);
    SerialRingDestroy(&port->received);
    SerialRingDestroy(&port->toSend);
    // The threads must already be joined, because they use the descriptor and the rings released
    // here.
    port->fd = port->readerWake = port->writerWake = -1;
    port->used = 0;
}

ComPort SerialOpenComPort(u32 index, ComSettings settings)
{
    ComPort result;
    // Zeroed, so every failure returns a record with isOpen 0 and zero hostData, which
    // SerialLookup refuses.
    memset(&result, 0, sizeof(result));
    result.index = index;
    result.settings = settings;

    char name[16];
    SerialPortName(index, name, sizeof(name));
    if (index >= MaxComPorts || !Serial.devices[index].used)
    {
        SerialLog("cannot open port index %u: no such port", index);
        return result;
    }
    SerialDevice *device = &Serial.devices[index];
    char why[160];
    if (SerialSettingsProblem(settings, why, sizeof(why)))
    {
        SerialLog("cannot open %s (%s): %s", name, device->path, why);
        return result;
    }
    u32 slot = MaxComPorts;
    // The same pass refuses a second open of the same index and finds the first free slot.
    for (u32 i = 0; i < MaxComPorts; ++i)
    {
        if (Serial.ports[i].used && Serial.ports[i].index == index)
        {
            SerialLog("cannot open %s (%s): it is already open here", name, device->path);
            return result;
        }
        if (!Serial.ports[i].used && slot == MaxComPorts)
            slot = i;
    }
    if (slot == MaxComPorts)
    {
        SerialLog("cannot open %s: too many open ports", name);
        return result;
    }

    // O_NONBLOCK is what lets the reader and writer loops see EAGAIN and wait in poll; O_NOCTTY
    // keeps the device from becoming the host's controlling terminal.
    int fd = open(device->path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        int error = errno;
        const char *hint = "";
        if (error == EACCES)
            hint = " (is the user in the dialout group?)";
        else if (error == EBUSY)
            hint = " (another program holds it exclusively)";
        SerialLog("cannot open %s (%s): %s%s", name, device->path, strerror(error), hint);
        return result;
    }
    if (!isatty(fd))
    {
        SerialLog("cannot open %s (%s): not a terminal device", name, device->path);
        close(fd);
        return result;
    }
    // The lock is advisory, taken without waiting, so an open fails at once when another program
    // holding an flock has it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        int error = errno;
        if (error == EWOULDBLOCK)
            SerialLog("cannot open %s (%s): another program holds it (locked)", name, device->path);
        else
            SerialLog("cannot open %s (%s): cannot lock it: %s", name, device->path, strerror(error));
        close(fd);
        return result;
    }
    // A failure here is only logged; the port still opens.
    if (ioctl(fd, TIOCEXCL) != 0)
        SerialLog("%s (%s): cannot make it exclusive: %s", name, device->path, strerror(errno));

    SerialOpenPort *port = &Serial.ports[slot];
    port->fd = fd;
    port->readerWake = port->writerWake = -1;
    port->received.data = port->toSend.data = 0;
    // Saved before anything is applied, so SerialReleasePort can put back the settings that were
    // there before.
    SerialLineSave(fd, &port->saved);

    SerialLineSettings line;
    line.bitsPerSecond = SerialBaudRates[settings.baudRate];
    line.dataBits = settings.dataBits;
    line.parity = settings.parity;
    // Only the value 2 sends two stop bits; 0 sends one, and 1 was refused earlier.
    line.stopBits = settings.stopBits == 2 ? 2 : 1;
    if (!SerialLineApply(fd, &line, why, sizeof(why)))
    {
        SerialLog("cannot open %s (%s): %s", name, device->path, why);
        SerialReleasePort(port);
        return result;
    }

    port->readerWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    port->writerWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (port->readerWake < 0 || port->writerWake < 0 ||
        !SerialRingCreate(&port->received, SerialReceiveRingSize) ||
        !SerialRingCreate(&port->toSend, SerialSendRingSize))
    {
        SerialLog("cannot open %s (%s): out of resources: %s", name, device->path, strerror(errno));
        SerialReleasePort(port);
        return result;
    }

    port->used = 1;
    port->index = index;
    // The generation wraps around past 0, so a handle never carries the reserved 0.
    port->generation = Serial.nextGeneration++;
    if (Serial.nextGeneration == 0)
        Serial.nextGeneration = 1;
    SerialFormat(port->name, sizeof(port->name), "%s", name);
    SerialFormat(port->path, sizeof(port->path), "%s", device->path);
    // Every flag is reset before the threads start, because the slot may keep values from an
    // earlier port.
    port->stop.store(0);
    port->failed.store(0);
    port->readerWaiting.store(0);
    port->writerFailed.store(0);
    port->sendFullReported = 0;

    // Each thread gets a pointer into the static port table, which stays valid until
    // SerialClosePort joins it.
    if (pthread_create(&port->reader, 0, SerialReaderMain, port) != 0)
    {
        SerialLog("cannot open %s (%s): cannot start the reader thread", name, device->path);
        SerialReleasePort(port);
        return result;
    }
    if (pthread_create(&port->writer, 0, SerialWriterMain, port) != 0)
    {
        SerialLog("cannot open %s (%s): cannot start the writer thread", name, device->path);
        // The reader is already running, so it has to be stopped and joined before the port is
        // released.
        port->stop.store(1);
        SerialSignal(port->readerWake);
        pthread_join(port->reader, 0);
        SerialReleasePort(port);
        return result;
    }

    SerialLog("opened %s (%s) at %u bit/s, %u data bits, parity %u, %s stop bits", name, device->path,
              line.bitsPerSecond, line.dataBits, line.parity, line.stopBits == 2 ? "2" : "1");
    result.isOpen = 1;
    SerialPutHandle(&result, slot, port->generation);
    return result;
}

static void SerialClosePort(SerialOpenPort *port)
{
    // The stop flag comes first; each signal then breaks its thread's poll, so both joins return.
    port->stop.store(1);
    SerialSignal(port->readerWake);
    SerialSignal(port->writerWake);
    pthread_join(port->reader, 0);
    pthread_join(port->writer, 0);
    // Counted after the joins, when the ring no longer changes.
    u64 unsent = SerialRingWaiting(&port->toSend);
    if (unsent)
        SerialLog("%s: %llu queued bytes were not sent before closing", port->name, (unsigned long long)unsent);
    SerialLog("closed %s (%s)", port->name, port->path);
    SerialReleasePort(port);
}

u32 SerialCloseComPort(ComPort *record)
{
    // The caller's record is left as it is. Using it again fails the lookup, because the slot is
    // free or carries another generation.
    SerialOpenPort *port = SerialLookup(record);
    if (!port)
        return 0;
    SerialClosePort(port);
    return 1;
}

void SerialShutdown(void)
{
    // Every open port is closed and joined. SerialInit calls this before rebuilding the table.
    for (u32 i = 0; i < MaxComPorts; ++i)
    {
        if (Serial.ports[i].used)
            SerialClosePort(&Serial.ports[i]);
    }
    Serial.initialised = 0;
}

// [SECTION] Read and write

i32 SerialReadComPort(ComPort *record, u8 *buffer, u32 maximum)
{
    SerialOpenPort *port = SerialLookup(record);
    if (!port)
        return -1;
    // Capped, so the count always fits the i32 return value.
    if (maximum > 0x7fffffffu)
        maximum = 0x7fffffffu;
    // Every byte the reader took is committed before it reports the failure.
    u32 failed = port->failed.load(std::memory_order_acquire);
    u32 copied = 0;
    while (copied < maximum)
    {
        u8 *at;
        // Two passes at most when the data wraps. Example: 10 bytes waiting as 6 at the end and 4
        // at the start, with maximum 8: the first pass takes 6, the second takes 2.
        u64 waiting = SerialRingReadable(&port->received, &at);
        if (waiting == 0)
            break;
        u32 take = waiting < (u64)(maximum - copied) ? (u32)waiting : maximum - copied;
        memcpy(buffer + copied, at, take);
        SerialRingConsume(&port->received, take);
        copied += take;
    }
    if (copied)
    {
        // The reader is woken only when it waits for room, so a normal read costs no system call
        // for that.
        if (port->readerWaiting.load())
            SerialSignal(port->readerWake);
        return (i32)copied;
    }
    // -1 only when the reader had already failed before the copy and nothing was left. Bytes from
    // before the failure always come out first, with 0 or a count, before -1 is returned.
    return failed ? -1 : 0;
}

u32 SerialWriteComPort(ComPort *record, const u8 *bytes, u32 length)
{
    SerialOpenPort *port = SerialLookup(record);
    // A bad handle, an empty write and a failed writer all return 0 queued bytes.
    if (!port || length == 0)
        return 0;
    if (port->writerFailed.load())
        return 0;
    u32 queued = 0;
    while (queued < length)
    {
        u8 *at;
        u64 room = SerialRingWritable(&port->toSend, &at);
        if (room == 0)
            break;
        // Copies into at most two contiguous spans when the free space wraps, and stops when the
        // ring is full. The return value says how many bytes were taken.
        u32 take = room < (u64)(length - queued) ? (u32)room : length - queued;
        memcpy(at, bytes + queued, take);
        SerialRingCommit(&port->toSend, take);
        queued += take;
    }
    if (queued < length && !port->sendFullReported)
        SerialLog("%s: the device takes bytes slower than they are sent; %u bytes not queued", port->name,
                  length - queued);
    // The message flag is cleared by the next write that fits in full, so a new shortfall is
    // reported again.
    port->sendFullReported = queued < length;
    // The writer is signalled even when nothing fit, so that it keeps draining.
    SerialSignal(port->writerWake);
    return queued;
}

// [SECTION] Diagnostics

static SerialOpenPort *SerialLookupQuiet(const ComPort *record)
{
    u32 slot, generation;
    memcpy(&slot, record->hostData, 4);
    memcpy(&generation, record->hostData + 4, 4);
    // Like SerialLookup, but it logs nothing and does not compare the record's device index.
    if (slot >= MaxComPorts || !record->isOpen)
        return 0;
    SerialOpenPort *port = &Serial.ports[slot];
    return port->used && port->generation == generation && generation != 0 ? port : 0;
}

u64 SerialPendingBytes(const ComPort *record)
{
    SerialOpenPort *port = SerialLookupQuiet(record);
    // Bytes received and not yet read. The reader may add more at any moment.
    return port ? SerialRingWaiting(&port->received) : 0;
}

u32 SerialPortFailed(const ComPort *record)
{
    SerialOpenPort *port = SerialLookupQuiet(record);
    // Nonzero once the reader has stopped after a hang-up or an error; bytes it read before then
    // can still be read.
    return port ? port->failed.load() : 0;
}
