#include "host/serial_ring.h"

#include <sys/mman.h>

b32 SerialRingCreate(SerialRing *ring, u64 capacity)
{
    ring->data = 0;
    ring->capacity = 0;
    ring->head.store(0);
    ring->tail.store(0);
    void *memory = mmap(0, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED)
        return 0;
    ring->data = (u8 *)memory;
    ring->capacity = capacity;
    return 1;
}

void SerialRingDestroy(SerialRing *ring)
{
    if (ring->data)
        munmap(ring->data, ring->capacity);
    ring->data = 0;
    ring->capacity = 0;
}

// Contiguous free space at the head.
u64 SerialRingWritable(SerialRing *ring, u8 **at)
{
    u64 head = ring->head.load(std::memory_order_relaxed);
    u64 tail = ring->tail.load();  // seq_cst: pairs with the consumer's wake-up check
    u64 room = ring->capacity - (head - tail);
    u64 offset = head & (ring->capacity - 1);
    u64 toEnd = ring->capacity - offset;
    *at = ring->data + offset;
    return room < toEnd ? room : toEnd;
}

void SerialRingCommit(SerialRing *ring, u64 count)
{
    ring->head.store(ring->head.load(std::memory_order_relaxed) + count, std::memory_order_release);
}

// Contiguous waiting bytes at the tail.
u64 SerialRingReadable(SerialRing *ring, u8 **at)
{
    u64 tail = ring->tail.load(std::memory_order_relaxed);
    u64 head = ring->head.load(std::memory_order_acquire);
    u64 waiting = head - tail;
    u64 offset = tail & (ring->capacity - 1);
    u64 toEnd = ring->capacity - offset;
    *at = ring->data + offset;
    return waiting < toEnd ? waiting : toEnd;
}

void SerialRingConsume(SerialRing *ring, u64 count)
{
    ring->tail.store(ring->tail.load(std::memory_order_relaxed) + count);  // seq_cst, see above
}

u64 SerialRingWaiting(SerialRing *ring)
{
    return ring->head.load(std::memory_order_acquire) - ring->tail.load(std::memory_order_acquire);
}
