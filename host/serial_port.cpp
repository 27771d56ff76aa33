// serial_port.cpp: opening a port, its reader and writer threads, and closing it.
#include "host/serial_port.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "host/serial_devices.h"
#include "host/serial_line.h"
#include "host/serial_log.h"
#include "host/serial_ring.h"

// Big enough to hold minutes of a fast device while a frame stalls; untouched pages cost nothing.
static const u64 SerialReceiveRingSize = 64ull << 20;
static const u64 SerialSendRingSize = 4ull << 20;

// [SECTION] State

// One open port. What it holds is marked as it is taken, so that one function gives back
// whatever a port holds, on close and at any step of a failed open alike.
struct SerialOpenPort
{
    b32 used;
    u32 generation;
    u32 index;
    const char *name;                // ComPortNames[index]
    char path[SerialPathSize];
    int fd;                          // -1: not open
    b32 locked;                      // fd holds the flock; the line is ours to reset
    b32 exclusive;                   // TIOCEXCL was set through fd
    int readerWake;                  // eventfds, -1: none
    int writerWake;
    SerialLineSaved saved;
    SerialRing received;
    SerialRing toSend;
    b32 readerStarted;
    b32 writerStarted;
    pthread_t reader;
    pthread_t writer;
    std::atomic<u32> stop;
    std::atomic<u32> failed;         // the reader saw a hang-up or an error
    std::atomic<u32> readerWaiting;  // the reader waits for room in a full ring
    std::atomic<u32> writerFailed;
    b32 sendFullReported;
    // The reader ended and every byte it took was read: the device, its lock and the
    // rings are given back (so the name is free for the device that comes back), while
    // the record still answers until the library closes it.
    b32 released;
};

// The frame's time spent reading (SerialBeginFrame).
struct SerialFrameBudget
{
    b32 framed;                      // the host marks its frames: reads are bounded
    b32 started;                     // this frame has read already
    f64 start;                       // when this frame first read
    f64 (*now)(void);
    std::atomic<u32> ended;          // SerialEndReading: set in a signal handler, on any thread
};
static_assert(std::atomic<u32>::is_always_lock_free, "SerialEndReading is safe in a signal handler");

struct SerialPortTable
{
    u32 nextGeneration;              // 0 is never handed out
    u64 lastRejectedHandle;          // reported once, not on every frame
    SerialFrameBudget budget;
    SerialOpenPort ports[MaxComPorts];
};

static SerialPortTable Ports;

// [SECTION] Handles
// The ComPort's hostData is a slot and a generation, never a pointer: a stale or forged
// record finds no port, or one that is not its own.

static void SerialPutHandle(ComPort *record, u32 slot, u32 generation)
{
    memcpy(record->hostData, &slot, 4);
    memcpy(record->hostData + 4, &generation, 4);
}

static SerialOpenPort *SerialFindPort(const ComPort *record, u64 *handle)
{
    *handle = 0;
    if (!record)
        return 0;
    u32 slot, generation;
    memcpy(&slot, record->hostData, 4);
    memcpy(&generation, record->hostData + 4, 4);
    *handle = ((u64)slot << 32) | generation;
    if (slot >= MaxComPorts || generation == 0 || !record->isOpen)
        return 0;
    SerialOpenPort *port = &Ports.ports[slot];
    return port->used && port->generation == generation && port->index == record->index ? port : 0;
}

// The port a record stands for; a record that stands for none is reported once.
static SerialOpenPort *SerialLookup(const ComPort *record)
{
    if (!record)
        return 0;
    u64 handle;
    SerialOpenPort *port = SerialFindPort(record, &handle);
    if (!port && handle != Ports.lastRejectedHandle)
        SerialWarn("a port record that is not open (or no longer) was handed in; ignored");
    if (!port)
        Ports.lastRejectedHandle = handle;
    return port;
}

// [SECTION] Threads

static void SerialDrainWake(int wake)
{
    u64 value;
    ssize_t ignored = read(wake, &value, sizeof(value));
    (void)ignored;
}

static void SerialSignal(int wake)
{
    u64 one = 1;
    ssize_t ignored = write(wake, &one, sizeof(one));
    (void)ignored;
}

static void SerialReaderFail(SerialOpenPort *port, const char *why)
{
    SerialWarn("%s (%s) %s; the bytes already received can still be read", port->name, port->path, why);
    port->failed.store(1, std::memory_order_release);
}

b32 SerialErrorIsHangUp(int error)
{
    return error == EIO || error == ENODEV || error == ENXIO;
}

static void *SerialReaderMain(void *argument)
{
    SerialOpenPort *port = (SerialOpenPort *)argument;
    b32 paused = 0;
    while (!port->stop.load())
    {
        u8 *at;
        u64 room = SerialRingWritable(&port->received, &at);
        if (room == 0)
        {
            // Back-pressure: the device's own buffer fills and, with no flow control, the
            // sender is held up by the kernel (a pty) or the UART drops; this host drops nothing.
            if (!paused)
                SerialWarn("%s: receive buffer full (%llu MiB); reading pauses until the terminal catches up",
                          port->name, (unsigned long long)(port->received.capacity >> 20));
            paused = 1;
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
            SerialWarn("%s: receive buffer has room again; reading goes on", port->name);
            paused = 0;
            port->readerWaiting.store(0);
        }

        struct pollfd fds[2] = {{port->fd, POLLIN, 0}, {port->readerWake, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            SerialReaderFail(port, "cannot be watched any more");
            return 0;
        }
        if (fds[1].revents)
            SerialDrainWake(port->readerWake);
        if (!fds[0].revents)
            continue;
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
            ssize_t got = read(port->fd, at, room);
            if (got > 0)
            {
                SerialRingCommit(&port->received, (u64)got);
                continue;
            }
            if (got == 0)
            {
                SerialReaderFail(port, "hung up (unplugged?)");
                return 0;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
            {
                if (fds[0].revents & (POLLHUP | POLLERR))
                {
                    SerialReaderFail(port, "hung up (unplugged?)");
                    return 0;
                }
                break;
            }
            if (SerialErrorIsHangUp(errno))
            {
                SerialReaderFail(port, "hung up (unplugged?)");
                return 0;
            }
            char why[128];
            SerialFormat(why, sizeof(why), "failed: %s", strerror(errno));
            SerialReaderFail(port, why);
            return 0;
        }
    }
    return 0;
}

static void SerialWarnNotSent(SerialOpenPort *port, u64 count)
{
    SerialWarn("%s (%s): cannot send, the device hung up; %llu bytes not sent", port->name, port->path,
               (unsigned long long)count);
}

static void *SerialWriterMain(void *argument)
{
    SerialOpenPort *port = (SerialOpenPort *)argument;
    while (!port->stop.load())
    {
        u8 *at;
        u64 waiting = SerialRingReadable(&port->toSend, &at);
        if (waiting == 0)
        {
            struct pollfd wait = {port->writerWake, POLLIN, 0};
            poll(&wait, 1, -1);
            SerialDrainWake(port->writerWake);
            continue;
        }
        ssize_t sent = write(port->fd, at, waiting);
        if (sent > 0)
        {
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
            if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLOUT))
            {
                port->writerFailed.store(1);
                SerialWarnNotSent(port, SerialRingWaiting(&port->toSend));
                return 0;
            }
            continue;
        }
        port->writerFailed.store(1);
        SerialWarn("%s (%s): sending failed: %s; %llu bytes not sent", port->name, port->path,
                  sent < 0 ? strerror(errno) : "nothing written", (unsigned long long)SerialRingWaiting(&port->toSend));
        return 0;
    }
    return 0;
}

// [SECTION] Open and close

// Why Linux cannot make these settings, or 0 when it can.
static const char *SerialSettingsProblem(ComSettings settings, char *why, u32 size)
{
    if (settings.baudRate >= BaudRateCount)
        SerialFormat(why, size, "unknown baud rate index %u", settings.baudRate);
    else if (settings.dataBits >= 1 && settings.dataBits <= 4)
        SerialFormat(why, size, "%u data bits: Linux serial ports send 5 to 8 data bits", settings.dataBits);
    else if (settings.dataBits < 5 || settings.dataBits > 8)
        SerialFormat(why, size, "%u data bits is not a word size (5 to 8)", settings.dataBits);
    else if (settings.parity >= ParityCount)
        SerialFormat(why, size, "unknown parity %u", settings.parity);
    else if (settings.stopBits == StopBitsOneAndHalf)
        SerialFormat(why, size, "1.5 stop bits: Linux serial ports send 1 or 2 stop bits");
    else if (settings.stopBits >= StopBitsCount)
        SerialFormat(why, size, "unknown stop bits %u", settings.stopBits);
    else
        return 0;
    return why;
}

static SerialLineSettings SerialLineFor(ComSettings settings)
{
    SerialLineSettings line;
    line.bitsPerSecond = BaudRateBitsPerSecond[settings.baudRate];
    line.dataBits = settings.dataBits;
    line.parity = settings.parity;
    line.stopBits = settings.stopBits == StopBitsTwo ? 2 : 1;
    return line;
}

// A free slot for `index`, marked used and given the device's path; null (with the
// reason) when the port is open already or every slot is taken.
static SerialOpenPort *SerialClaimSlot(u32 index, const char *path, char *why, u32 whySize)
{
    SerialOpenPort *port = 0;
    for (u32 i = 0; i < MaxComPorts; ++i)
    {
        SerialOpenPort *slot = &Ports.ports[i];
        if (slot->used && slot->index == index)
        {
            SerialFormat(why, whySize, "it is already open here");
            return 0;
        }
        if (!slot->used && !port)
            port = slot;
    }
    if (!port)
    {
        SerialFormat(why, whySize, "too many open ports");
        return 0;
    }
    port->used = 1;
    port->index = index;
    port->name = ComPortNames[index];
    SerialFormat(port->path, sizeof(port->path), "%s", path);
    port->fd = port->readerWake = port->writerWake = -1;
    port->locked = port->exclusive = 0;
    port->saved.valid = 0;
    port->received.data = port->toSend.data = 0;
    port->readerStarted = port->writerStarted = 0;
    port->stop.store(0);
    port->failed.store(0);
    port->readerWaiting.store(0);
    port->writerFailed.store(0);
    port->sendFullReported = 0;
    port->released = 0;
    if (Ports.nextGeneration == 0)
        Ports.nextGeneration = 1;
    port->generation = Ports.nextGeneration++;
    return port;
}

static void SerialDescribeOpenError(int error, char *why, u32 whySize)
{
    const char *hint = "";
    if (error == EACCES)
        hint = " (is the user in the dialout group?)";
    else if (error == EBUSY)
        hint = " (another program holds it exclusively)";
    SerialFormat(why, whySize, "%s%s", strerror(error), hint);
}

// Takes what an open port holds, in order, marking each part in the port as it is had.
// Stops at the first step that fails, with the reason in `why`; the caller then gives
// everything back through SerialReleasePort.
static b32 SerialAcquirePort(SerialOpenPort *port, ComSettings settings, char *why, u32 whySize)
{
    port->fd = open(port->path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port->fd < 0)
    {
        SerialDescribeOpenError(errno, why, whySize);
        return 0;
    }
    if (!isatty(port->fd))
    {
        SerialFormat(why, whySize, "not a terminal device");
        return 0;
    }
    if (flock(port->fd, LOCK_EX | LOCK_NB) != 0)
    {
        if (errno == EWOULDBLOCK)
            SerialFormat(why, whySize, "another program holds it (locked)");
        else
            SerialFormat(why, whySize, "cannot lock it: %s", strerror(errno));
        return 0;
    }
    port->locked = 1;
    // The lock is what keeps other programs out (root passes TIOCEXCL), so this one may fail.
    if (ioctl(port->fd, TIOCEXCL) == 0)
        port->exclusive = 1;
    else
        SerialWarn("%s (%s): cannot make it exclusive: %s", port->name, port->path, strerror(errno));

    SerialLineSave(port->fd, &port->saved);
    SerialLineSettings line = SerialLineFor(settings);
    if (!SerialLineApply(port->fd, &line, why, whySize))
        return 0;

    port->readerWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    port->writerWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (port->readerWake < 0 || port->writerWake < 0 ||
        !SerialRingCreate(&port->received, SerialReceiveRingSize) ||
        !SerialRingCreate(&port->toSend, SerialSendRingSize))
    {
        SerialFormat(why, whySize, "out of resources: %s", strerror(errno));
        return 0;
    }

    port->readerStarted = pthread_create(&port->reader, 0, SerialReaderMain, port) == 0;
    if (!port->readerStarted)
    {
        SerialFormat(why, whySize, "cannot start the reader thread");
        return 0;
    }
    port->writerStarted = pthread_create(&port->writer, 0, SerialWriterMain, port) == 0;
    if (!port->writerStarted)
    {
        SerialFormat(why, whySize, "cannot start the writer thread");
        return 0;
    }
    return 1;
}

static void SerialStopThreads(SerialOpenPort *port)
{
    if (!port->readerStarted && !port->writerStarted)
        return;
    port->stop.store(1);
    SerialSignal(port->readerWake);
    SerialSignal(port->writerWake);
    if (port->readerStarted)
        pthread_join(port->reader, 0);
    if (port->writerStarted)
        pthread_join(port->writer, 0);
    port->readerStarted = port->writerStarted = 0;
}

// Gives back the device and the rings, as far as SerialAcquirePort got; the threads
// have ended.
static void SerialReleaseDevice(SerialOpenPort *port)
{
    if (port->fd >= 0)
    {
        // Only a port this layer locked is its own to reset; another program's stays as it is.
        if (port->locked)
        {
            SerialLineDiscardOutput(port->fd);
            SerialLineRestore(port->fd, &port->saved);
        }
        // The exclusive flag outlives this descriptor while another one is open (the demo
        // device keeps its slave open), and would then refuse the next open.
        if (port->exclusive)
            ioctl(port->fd, TIOCNXCL);
        if (port->locked)
            flock(port->fd, LOCK_UN);
        close(port->fd);
    }
    if (port->readerWake >= 0)
        close(port->readerWake);
    if (port->writerWake >= 0)
        close(port->writerWake);
    SerialRingDestroy(&port->received);
    SerialRingDestroy(&port->toSend);
    port->fd = port->readerWake = port->writerWake = -1;
    port->locked = port->exclusive = 0;
}

// Gives back everything the port holds and frees the slot.
static void SerialReleasePort(SerialOpenPort *port)
{
    SerialStopThreads(port);
    SerialReleaseDevice(port);
    port->used = 0;
}

// The reader has ended and nothing it took waits any more. The kernel hands a name (the
// pty's number, ttyUSB0) to a returning device only once nobody holds the old one.
static void SerialLetGoOfDevice(SerialOpenPort *port)
{
    SerialStopThreads(port);
    u64 unsent = SerialRingWaiting(&port->toSend);
    if (unsent && !port->writerFailed.load())
    {
        SerialWarnNotSent(port, unsent);
        port->writerFailed.store(1);
    }
    SerialReleaseDevice(port);
    port->released = 1;
    SerialLog("%s (%s): every byte received before it went was read; the device is let go, so it "
              "can come back under its name", port->name, port->path);
}

ComPort SerialOpenComPort(u32 index, ComSettings settings)
{
    ComPort result;
    memset(&result, 0, sizeof(result));
    result.index = index;
    result.settings = settings;

    // Each check and step either succeeds or leaves the reason in `why`, for the one
    // failure path below.
    char why[160];
    SerialOpenPort *port = 0;
    const char *path = SerialDevicePath(index);
    if (!path)
        SerialFormat(why, sizeof(why), "no such port");
    else if (!SerialSettingsProblem(settings, why, sizeof(why)))
        port = SerialClaimSlot(index, path, why, sizeof(why));
    if (!port || !SerialAcquirePort(port, settings, why, sizeof(why)))
    {
        if (port)
            SerialReleasePort(port);
        if (path)
            SerialWarn("cannot open %s (%s): %s", ComPortNames[index], path, why);
        else
            SerialWarn("cannot open port index %u: %s", index, why);
        return result;
    }

    SerialLineSettings line = SerialLineFor(settings);
    SerialLog("opened %s (%s) at %u bit/s, %u data bits, parity %u, %s stop bits", port->name, port->path,
              line.bitsPerSecond, line.dataBits, line.parity, line.stopBits == 2 ? "2" : "1");
    result.isOpen = 1;
    SerialPutHandle(&result, (u32)(port - Ports.ports), port->generation);
    return result;
}

static void SerialClosePort(SerialOpenPort *port)
{
    // What is still queued is counted once the writer has ended.
    SerialStopThreads(port);
    u64 unsent = SerialRingWaiting(&port->toSend);
    if (unsent)
        SerialWarn("%s: %llu queued bytes were not sent before closing", port->name, (unsigned long long)unsent);
    SerialLog("closed %s (%s)", port->name, port->path);
    SerialReleasePort(port);
}

u32 SerialCloseComPort(ComPort *record)
{
    SerialOpenPort *port = SerialLookup(record);
    if (!port)
        return 0;
    SerialClosePort(port);
    return 1;
}

void SerialShutdown(void)
{
    for (u32 i = 0; i < MaxComPorts; ++i)
    {
        if (Ports.ports[i].used)
            SerialClosePort(&Ports.ports[i]);
    }
    Ports.lastRejectedHandle = 0;
    Ports.budget.framed = 0;  // until the next run marks its frames
    Ports.budget.started = 0;
    Ports.budget.ended.store(0);
}

// [SECTION] Read and write

static f64 SerialMonotonicSeconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (f64)now.tv_sec + (f64)now.tv_nsec * 1e-9;
}

void SerialBeginFrame(void)
{
    Ports.budget.framed = 1;
    Ports.budget.started = 0;
}

void SerialSetFrameClock(f64 (*now)(void))
{
    Ports.budget.now = now;
}

void SerialEndReading(void)
{
    Ports.budget.ended.store(1);
}

// False once this frame has read for longer than a person notices, and once the run is ending.
static b32 SerialFrameMayRead(void)
{
    SerialFrameBudget *budget = &Ports.budget;
    if (budget->ended.load())
        return 0;
    if (!budget->framed)
        return 1;
    f64 now = budget->now ? budget->now() : SerialMonotonicSeconds();
    if (!budget->started)
    {
        budget->started = 1;
        budget->start = now;
        return 1;
    }
    return now - budget->start <= SerialFrameReceiveSeconds;
}

i32 SerialReadComPort(ComPort *record, u8 *buffer, u32 maximum)
{
    SerialOpenPort *port = SerialLookup(record);
    if (!port)
        return -1;
    // Nothing is taken from the ring: what waits is read in the next frame, a failure
    // is reported there after it.
    if (!SerialFrameMayRead())
        return 0;
    if (port->released)
        return -1;
    if (maximum > 0x7fffffffu)
        maximum = 0x7fffffffu;
    // Every byte the reader took is committed before it reports the failure.
    u32 failed = port->failed.load(std::memory_order_acquire);
    u32 copied = 0;
    while (copied < maximum)
    {
        u8 *at;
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
        if (port->readerWaiting.load())
            SerialSignal(port->readerWake);
        return (i32)copied;
    }
    if (!failed)
        return 0;
    SerialLetGoOfDevice(port);
    return -1;
}

u32 SerialWriteComPort(ComPort *record, const u8 *bytes, u32 length)
{
    SerialOpenPort *port = SerialLookup(record);
    if (!port || length == 0)
        return 0;
    if (port->writerFailed.load())
        return 0;
    if (port->released)
    {
        SerialWarnNotSent(port, length);
        port->writerFailed.store(1);
        return 0;
    }
    u32 queued = 0;
    while (queued < length)
    {
        u8 *at;
        u64 room = SerialRingWritable(&port->toSend, &at);
        if (room == 0)
            break;
        u32 take = room < (u64)(length - queued) ? (u32)room : length - queued;
        memcpy(at, bytes + queued, take);
        SerialRingCommit(&port->toSend, take);
        queued += take;
    }
    if (queued < length && !port->sendFullReported)
        SerialWarn("%s: the device takes bytes slower than they are sent; %u bytes not queued", port->name,
                  length - queued);
    port->sendFullReported = queued < length;
    SerialSignal(port->writerWake);
    return queued;
}

// [SECTION] Diagnostics

u64 SerialPendingBytes(const ComPort *record)
{
    u64 handle;
    SerialOpenPort *port = SerialFindPort(record, &handle);
    return port ? SerialRingWaiting(&port->received) : 0;
}

u32 SerialPortFailed(const ComPort *record)
{
    u64 handle;
    SerialOpenPort *port = SerialFindPort(record, &handle);
    return port ? port->failed.load() : 0;
}
