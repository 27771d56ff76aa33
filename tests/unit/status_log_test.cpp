/*
 * Checks PostStatusMessage against the state's single statusMessage: it formats the text, stores
 * the kind as given and the platform's current time, and echoes "[tag]: text" through the host's
 * debug output. Before each test the fixture gives the host storage for AppState plus
 * MinimumHeapSize and binds it; Message reads through GlobalAppState. Tests vary the host time,
 * the text length and the kind, and take away the debug slots or the whole platform.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "app/app_state.h"
#include "console/status_log.h"
#include "support/fake_host.h"

extern "C" void App_Reloaded(PlatformServices *platform, AppMemory *memory);

namespace {

struct StatusLog : ::testing::Test
{
    FakeHost host;
    void SetUp() override
    {
        FakeHostInit(&host, sizeof(AppState) + MinimumHeapSize);
        FakeHostBind(&host);
    }
    void TearDown() override { FakeHostFree(&host); }
    StatusMessage *Message() { return &GlobalAppState->statusMessage; }
};

TEST_F(StatusLog, StoresTextKindAndTheHostsTime)
{
    FakeHostSetTime(&host, 2024, 11, 30, 23, 59, 58);
    host.platform.CurrentTime.millisecond = 765;
    // Info is stored as kind 0 and Success as 2, as the asserts here and below show; the time is a
    // byte copy of CurrentTime, milliseconds included.
    PostStatusMessage("RefreshComPortList", StatusMessageKindInfo, "Found %u COM ports", 3u);

    EXPECT_STREQ(Message()->text, "Found 3 COM ports");
    EXPECT_EQ(Message()->kind, 0);
    EXPECT_EQ(memcmp(&Message()->time, &host.platform.CurrentTime, sizeof(RealTime)), 0);
    EXPECT_EQ(Message()->time.millisecond, 765);
    EXPECT_EQ(FakeHostDebugText(&host), "[RefreshComPortList]: Found 3 COM ports");
}

// 127 characters are kept and index 127 holds the terminator; after the five-byte "short", every
// byte from index 5 to the end must be zero.
TEST_F(StatusLog, CutsAfter127CharactersAndZeroesTheRest)
{
    // Garbage from an earlier, longer message must not survive behind the new text.
    memset(Message()->text, 'z', sizeof(Message()->text));
    // Letters cycle a to z, so a cut at the wrong index shows as a wrong last character: index 126
    // is 'a' + 126 % 26, which is 'w'.
    std::string longText(200, 'a');
    for (size_t i = 0; i < longText.size(); i++)
        longText[i] = (char)('a' + i % 26);
    PostStatusMessage("Tag", StatusMessageKindFailure, "%s", longText.c_str());
    EXPECT_EQ(std::string(Message()->text), longText.substr(0, 127));
    EXPECT_EQ(Message()->text[127], 0);
    EXPECT_EQ(FakeHostDebugText(&host), "[Tag]: " + longText.substr(0, 127));

    PostStatusMessage("Tag", StatusMessageKindNormal, "short");
    for (size_t i = 5; i < sizeof(Message()->text); i++)
        ASSERT_EQ(Message()->text[i], 0) << i;
}

TEST_F(StatusLog, TheLatestMessageReplacesTheOneBefore)
{
    PostStatusMessage("OpenComPort", StatusMessageKindFailure, "Closed %s", "COM3");
    // Only the second post sees second 7, so the stored time must come from the later message.
    FakeHostSetTime(&host, 2024, 0, 0, 0, 0, 7);
    PostStatusMessage("OpenComPort", StatusMessageKindSuccess, "%s Opened Successfully", "COM4");
    EXPECT_STREQ(Message()->text, "COM4 Opened Successfully");
    EXPECT_EQ(Message()->kind, 2);
    EXPECT_EQ(Message()->time.second, 7);
    EXPECT_EQ(FakeHostDebugText(&host),
              "[OpenComPort]: Closed COM3\n[OpenComPort]: COM4 Opened Successfully");
}

TEST_F(StatusLog, KindsOutsideTheTableAreStoredAsGiven)
{
    // Kinds outside the enumeration, a negative one and the largest i32 included, are kept
    // unchanged.
    for (i32 kind : {7, -1, 0x7FFFFFFF})
    {
        PostStatusMessage("Tag", kind, "x");
        EXPECT_EQ(Message()->kind, kind);
    }
}

TEST_F(StatusLog, WithoutDebugSlotsTheMessageIsStillStored)
{
    // With both debug slots null nothing is printed, yet text, kind and the host's time are still
    // stored.
    host.platform.DebugPrint = 0;
    host.platform.DebugPrintf = 0;
    PostStatusMessage("App_Update", StatusMessageKindSuccess, "Saved to %s", "file.txt");
    EXPECT_STREQ(Message()->text, "Saved to file.txt");
    EXPECT_EQ(Message()->kind, 2);
    EXPECT_EQ(Message()->time.year, 2024);
    EXPECT_TRUE(host.debugLines.empty());
}

TEST_F(StatusLog, WithoutAPlatformNothingIsReadThroughIt)
{
    // With no platform no time can be read, so the stored time gives a timestamp of 0.
    GlobalPlatform = 0;
    PostStatusMessage("Tag", StatusMessageKindNormal, "text");
    EXPECT_STREQ(Message()->text, "text");
    EXPECT_EQ(GetTimestamp(Message()->time), 0u);
    EXPECT_TRUE(host.debugLines.empty());
}

// A reload posts "App Reloaded" as an Info message under its own tag, stamped with the host's
// time.
TEST_F(StatusLog, ReloadPostsAnInformationMessage)
{
    FakeHostSetTime(&host, 2025, 3, 4, 5, 6, 7);
    App_Reloaded(&host.platform, &host.memory);
    EXPECT_STREQ(Message()->text, "App Reloaded");
    EXPECT_EQ(Message()->kind, 0);
    EXPECT_EQ(Message()->time.year, 2025);
    EXPECT_EQ(Message()->time.second, 7);
    EXPECT_TRUE(FakeHostHasDebugLine(&host, "[App_Reloaded]: App Reloaded"));
}

}  // namespace
