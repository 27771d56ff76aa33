/*
 * Maps and unmaps a SerialRing's byte store, zeroing both positions either way, so a failed create
 * or a second destroy leaves an empty ring.
 */
#include "host/serial_ring.h"

#include <sys/mman.h>

b32 SerialRingCreate(SerialRing *ring, u64 capacity)
{
    ring->data = 0;
    ring->capacity = 0;
    ring->head.store(0);
    ring->tail.store(0);
    // Capacity must be a power of two, because the header's offsets mask with capacity - 1.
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
    ring->head.store(0);
    ring->tail.store(0);
}
