// serial_ring.h: a byte ring between one producer thread and one consumer thread.
//
// The port's reader thread fills its receive ring and the frame drains it; the frame fills
// the send ring and the writer thread drains it. Positions only grow; the capacity is a
// power of two, and the memory is mapped without reserving it, so untouched pages cost
// nothing. Each side works on the contiguous run the call hands back:
//
//     u8 *at;
//     u64 room = SerialRingWritable(&ring, &at);      // producer: free bytes at the head
//     memcpy(at, bytes, n <= room ? n : room);
//     SerialRingCommit(&ring, n <= room ? n : room);  // publishes them to the consumer
//
//     u64 waiting = SerialRingReadable(&ring, &at);    // consumer: bytes at the tail
//     SerialRingConsume(&ring, waiting);               // gives their room back
//
// A producer that finds no room and a consumer that makes room meet without a lost wake-up:
// the producer sets its waiting flag and looks again, the consumer consumes and then reads
// the flag, and both sides' loads and stores of the positions that decide it are seq_cst.
// Nothing here blocks; waiting is the caller's (serial_port.cpp's eventfds).
#pragma once

#include <atomic>

#include "foundation/types.h"

struct SerialRing
{
    u8 *data;
    u64 capacity;
    std::atomic<u64> head;  // written by the producer only
    std::atomic<u64> tail;  // written by the consumer only
};

// False, with the ring left empty (data null), when the memory cannot be mapped.
b32 SerialRingCreate(SerialRing *ring, u64 capacity);
// Leaves the ring empty; safe on a ring that was never created or has been destroyed.
void SerialRingDestroy(SerialRing *ring);

// [SECTION] Both sides
// Inline: the reader thread and the frame call these for every run they move.

// Contiguous free space at the head.
inline u64 SerialRingWritable(SerialRing *ring, u8 **at)
{
    u64 head = ring->head.load(std::memory_order_relaxed);
    u64 tail = ring->tail.load();  // seq_cst: pairs with the consumer's wake-up check
    u64 room = ring->capacity - (head - tail);
    u64 offset = head & (ring->capacity - 1);
    u64 toEnd = ring->capacity - offset;
    *at = ring->data + offset;
    return room < toEnd ? room : toEnd;
}

inline void SerialRingCommit(SerialRing *ring, u64 count)
{
    ring->head.store(ring->head.load(std::memory_order_relaxed) + count, std::memory_order_release);
}

// Contiguous waiting bytes at the tail.
inline u64 SerialRingReadable(SerialRing *ring, u8 **at)
{
    u64 tail = ring->tail.load(std::memory_order_relaxed);
    u64 head = ring->head.load(std::memory_order_acquire);
    u64 waiting = head - tail;
    u64 offset = tail & (ring->capacity - 1);
    u64 toEnd = ring->capacity - offset;
    *at = ring->data + offset;
    return waiting < toEnd ? waiting : toEnd;
}

inline void SerialRingConsume(SerialRing *ring, u64 count)
{
    ring->tail.store(ring->tail.load(std::memory_order_relaxed) + count);  // seq_cst, see above
}

// Bytes committed and not consumed yet; either side, or a third thread, may ask.
inline u64 SerialRingWaiting(SerialRing *ring)
{
    return ring->head.load(std::memory_order_acquire) - ring->tail.load(std::memory_order_acquire);
}
