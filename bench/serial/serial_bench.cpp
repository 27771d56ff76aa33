// serial_bench: how fast bytes go from a pty master through the host's serial layer.
//
// Usage: serial_bench [MIB]   (default 512)
// Prints the pty's own rate (a plain reader on the slave) and the layer's rate (the reader
// thread into the ring, then SerialReadComPort in 4095-byte calls, as the frame reads).
// Figures only; nothing here passes or fails on time.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "host/serial.h"

// Shared with the Produce thread: fd is the master end to write, total the bytes to send, good is
// set to 1 before writing and to 0 after a failed write.
struct Producer
{
    int fd;
    u64 total;
    int good;
};

static double Now()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

// Writes total bytes to the master in pieces of at most 64 KiB, the last cut to what remains; a
// short write advances sent only by what went out.
static void *Produce(void *argument)
{
    Producer *producer = (Producer *)argument;
    static u8 chunk[64 << 10];
    for (u32 i = 0; i < sizeof(chunk); ++i)
        chunk[i] = (u8)(i * 131 + 7);
    producer->good = 1;
    for (u64 sent = 0; sent < producer->total;)
    {
        u64 want = producer->total - sent < sizeof(chunk) ? producer->total - sent : sizeof(chunk);
        ssize_t n = write(producer->fd, chunk, want);
        if (n <= 0)
        {
            producer->good = 0;
            break;
        }
        sent += (u64)n;
    }
    return 0;
}

// Returns 0 at the first failing step; the slave path is only usable once grantpt and unlockpt
// have succeeded.
static int OpenPty(int *master, char *slave, size_t size)
{
    *master = posix_openpt(O_RDWR | O_NOCTTY);
    if (*master < 0 || grantpt(*master) || unlockpt(*master) || ptsname_r(*master, slave, size))
        return 0;
    return 1;
}

// Decimal megabytes per second beside whole MiB: 536870912 bytes in 2 s prints 268.4 MB/s and 512
// MiB.
static void Report(const char *what, u64 bytes, double seconds)
{
    printf("%-34s %8.1f MB/s  (%llu MiB in %.2f s)\n", what, (double)bytes / seconds / 1e6,
           (unsigned long long)(bytes >> 20), seconds);
}

int main(int argc, char **argv)
{
    // atoi gives 0 for a non-number, which lands in the usage message; with no argument the run is
    // 512 MiB.
    u64 total = (u64)(argc > 1 ? atoi(argv[1]) : 512) << 20;
    if (total == 0)
    {
        fprintf(stderr, "usage: serial_bench [MIB]\n");
        return 2;
    }

    // The pty alone: a raw slave read in large blocks.
    {
        int master;
        char slave[128];
        if (!OpenPty(&master, slave, sizeof(slave)))
            return 1;
        int fd = open(slave, O_RDWR | O_NOCTTY);
        struct termios t;
        tcgetattr(fd, &t);
        // Raw mode turns off line buffering, echo and byte translation, so reads return the bytes
        // as the producer wrote them.
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
        Producer producer = {master, total, 0};
        pthread_t thread;
        // The clock starts before the thread is created, so thread start-up is part of the
        // measured time.
        double start = Now();
        pthread_create(&thread, 0, Produce, &producer);
        static u8 buffer[1 << 16];
        u64 got = 0;
        while (got < total)
        {
            ssize_t n = read(fd, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            got += (u64)n;
        }
        double seconds = Now() - start;
        pthread_join(thread, 0);
        Report("pty pair alone", got, seconds);
        close(fd);
        close(master);
    }

    // Through the serial layer.
    {
        int master;
        char slave[128];
        if (!OpenPty(&master, slave, sizeof(slave)))
            return 1;
        const char *paths[1] = {slave};
        SerialInit(paths, 1);
        ComSettings settings;
        memset(&settings, 0, sizeof(settings));
        // Index 11 in BaudRateList is 115200; the memset leaves parity and stop bits at ParityNone
        // and StopBitsOne.
        settings.baudRate = 11;
        settings.dataBits = 8;
        ComPort port = SerialOpenComPort(0, settings);
        if (!port.isOpen)
            return 1;
        Producer producer = {master, total, 0};
        pthread_t thread;
        double start = Now();
        pthread_create(&thread, 0, Produce, &producer);
        u8 buffer[4096];
        u64 got = 0;
        u64 calls = 0;
        while (got < total)
        {
            // Every call counts, empty ones too, so 512 MiB needs at least 131105 calls of 4095
            // bytes.
            i32 n = SerialReadComPort(&port, buffer, 4095);
            ++calls;
            if (n < 0)
                break;
            // An empty read yields the CPU to the producer and the layer's reader thread rather
            // than spinning.
            if (n == 0)
                sched_yield();
            got += (u64)n;
        }
        double seconds = Now() - start;
        pthread_join(thread, 0);
        Report("reader thread + SerialReadComPort", got, seconds);
        printf("%-34s %8llu\n", "read calls", (unsigned long long)calls);
        SerialShutdown();
        close(master);
    }
    return 0;
}
