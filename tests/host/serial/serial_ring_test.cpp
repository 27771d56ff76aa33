// serial_ring_test.cpp: the byte ring between a port thread and the frame.
#include <gtest/gtest.h>

#include <string.h>

#include <thread>
#include <vector>

#include "host/serial_ring.h"

namespace {

const u64 Capacity = 4096;

struct RingTest : ::testing::Test
{
    SerialRing ring;
    void SetUp() override { ASSERT_TRUE(SerialRingCreate(&ring, Capacity)); }
    void TearDown() override { SerialRingDestroy(&ring); }

    // Offset of a run the ring handed back, from the start of its memory.
    u64 Offset(const u8 *at) { return (u64)(at - ring.data); }
};

// Each step moves the producer or the consumer by `count` after checking the run it was
// offered: its length and where it starts.
struct RingStep
{
    const char *what;
    bool produce;
    u64 offered;
    u64 offset;
    u64 count;
};

TEST_F(RingTest, RunsStopAtTheEndOfTheMemoryAndGoOnAtItsStart)
{
    const RingStep steps[] = {
        {"an empty ring offers all of it", true, 4096, 0, 3000},
        {"the consumer sees what was committed", false, 3000, 0, 3000},
        {"the free run stops at the end", true, 1096, 3000, 1096},
        {"then starts again at the front", true, 3000, 0, 1000},
        {"waiting bytes stop at the end too", false, 1096, 3000, 1096},
        {"and go on at the front", false, 1000, 0, 400},
        {"the free run stops at the end again", true, 3096, 1000, 3096},
        {"the room the consumer made at the front", true, 400, 0, 400},
        {"a full ring offers nothing", true, 0, 0, 0},
        {"all of it waits, to the end first", false, 3696, 400, 3696},
        {"then the rest from the front", false, 400, 0, 400},
        {"an emptied ring has nothing waiting", false, 0, 0, 0},
    };
    for (const RingStep &step : steps)
    {
        SCOPED_TRACE(step.what);
        u8 *at = 0;
        u64 offered = step.produce ? SerialRingWritable(&ring, &at) : SerialRingReadable(&ring, &at);
        EXPECT_EQ(offered, step.offered);
        if (offered)
        {
            EXPECT_EQ(Offset(at), step.offset);
        }
        if (step.produce)
            SerialRingCommit(&ring, step.count);
        else
            SerialRingConsume(&ring, step.count);
    }
    EXPECT_EQ(SerialRingWaiting(&ring), 0u);
}

TEST_F(RingTest, WaitingCountsCommittedBytesNotYetConsumed)
{
    u8 *at;
    SerialRingWritable(&ring, &at);
    SerialRingCommit(&ring, 100);
    EXPECT_EQ(SerialRingWaiting(&ring), 100u);
    SerialRingReadable(&ring, &at);
    SerialRingConsume(&ring, 40);
    EXPECT_EQ(SerialRingWaiting(&ring), 60u);
}

TEST(SerialRing, DestroyingTwiceOrANeverMadeRingIsHarmless)
{
    SerialRing ring = {};
    SerialRingDestroy(&ring);
    ASSERT_TRUE(SerialRingCreate(&ring, Capacity));
    SerialRingDestroy(&ring);
    SerialRingDestroy(&ring);
    EXPECT_EQ(ring.data, nullptr);
}

// One thread writes a stream whose every byte depends on its position, in uneven pieces;
// this one reads it back. Under ThreadSanitizer a missing release or acquire shows as a race.
TEST_F(RingTest, TwoThreadsMoveEveryByteInOrder)
{
    const u64 Total = 8u << 20;
    std::thread producer([this, Total] {
        u64 sent = 0;
        u32 piece = 1;
        while (sent < Total)
        {
            u8 *at;
            u64 room = SerialRingWritable(&ring, &at);
            if (room == 0)
            {
                std::this_thread::yield();
                continue;
            }
            piece = piece * 1103515245u + 12345u;
            u64 take = 1 + (piece >> 16) % 1500;
            take = take < room ? take : room;
            take = take < Total - sent ? take : Total - sent;
            for (u64 i = 0; i < take; ++i)
                at[i] = (u8)((sent + i) * 7 + ((sent + i) >> 12));
            SerialRingCommit(&ring, take);
            sent += take;
        }
    });

    u64 received = 0;
    u64 firstBad = Total;
    while (received < Total)
    {
        u8 *at;
        u64 waiting = SerialRingReadable(&ring, &at);
        if (waiting == 0)
        {
            std::this_thread::yield();
            continue;
        }
        for (u64 i = 0; i < waiting && firstBad == Total; ++i)
            if (at[i] != (u8)((received + i) * 7 + ((received + i) >> 12)))
                firstBad = received + i;
        SerialRingConsume(&ring, waiting);
        received += waiting;
    }
    producer.join();
    EXPECT_EQ(received, Total);
    EXPECT_EQ(firstBad, Total) << "first wrong byte";
    EXPECT_EQ(SerialRingWaiting(&ring), 0u);
}

}  // namespace
