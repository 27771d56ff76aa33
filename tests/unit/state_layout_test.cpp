// The state's layout signature: it changes with every change of layout and with nothing
// else, the library writes it at start-up, and every export but App_GetVersion refuses a
// state of another layout.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/state_layout.h"
#include "console/com_port.h"
#include "support/fake_host.h"

// Declared here so the test can call each export directly on the fake host's platform and memory.
extern "C" AppReloadedFunction App_Reloaded;
extern "C" AppUpdateFunction App_Update;
extern "C" AppGetSoundSamplesFunction App_GetSoundSamples;
extern "C" AppClosingFunction App_Closing;

namespace
{

// [SECTION] Records that differ from Base in one way each

enum SmallKind : u8 { SmallKindA };
// WideKind's u32 base is wider than SmallKind's u8, which is the difference EnumWidened carries.
enum WideKind : u32 { WideKindA };

// Base is the reference record; each struct below differs from it in the one way its name gives,
// and the StateRecord lines after the namespace list their fields for hashing.
struct Base { u32 count; f32 width; u8 bytes[4]; SmallKind kind; Base *next; };
// Same layout: other names, a function, a comment.
struct Renamed
{
    u32 total;  // named differently
    f32 extent;
    u8 data[4];
    SmallKind sort;
    Base *link;
    // A member function adds nothing to the layout, so Renamed must hash like Base.
    u32 Twice() const { return total * 2; }
};
struct Added { u32 count; f32 width; u8 bytes[4]; SmallKind kind; Base *next; u32 extra; };
// After the one-byte kind the pointer's alignment leaves padding; extra takes a byte of it, so the
// size stays Base's, as the static_assert below checks.
struct AddedInPadding { u32 count; f32 width; u8 bytes[4]; SmallKind kind; u8 extra; Base *next; };
struct Removed { u32 count; f32 width; u8 bytes[4]; Base *next; };
// bytes grows from 4 to 8 elements.
struct Resized { u32 count; f32 width; u8 bytes[8]; SmallKind kind; Base *next; };
struct SignChanged { i32 count; f32 width; u8 bytes[4]; SmallKind kind; Base *next; };
// width keeps its four bytes but becomes an integer.
struct FloatToInteger { u32 count; u32 width; u8 bytes[4]; SmallKind kind; Base *next; };
struct EnumWidened { u32 count; f32 width; u8 bytes[4]; WideKind kind; Base *next; };
// count and width are swapped, and Moved's StateRecord lists them in that order too.
struct Moved { f32 width; u32 count; u8 bytes[4]; SmallKind kind; Base *next; };
// The pointer keeps its size but points to another record.
struct PointsElsewhere { u32 count; f32 width; u8 bytes[4]; SmallKind kind; Added *next; };

// Holder and HolderOfResized differ only in the type of the embedded record.
struct Holder { u32 tag; Base inner; };
struct HolderOfResized { u32 tag; Resized inner; };

}  // namespace

// At namespace scope, where the template they specialise lives.
StateRecord(Base, count, width, bytes, kind, next)
StateRecord(Renamed, total, extent, data, sort, link)
StateRecord(Added, count, width, bytes, kind, next, extra)
StateRecord(AddedInPadding, count, width, bytes, kind, extra, next)
StateRecord(Removed, count, width, bytes, next)
StateRecord(Resized, count, width, bytes, kind, next)
StateRecord(SignChanged, count, width, bytes, kind, next)
StateRecord(FloatToInteger, count, width, bytes, kind, next)
StateRecord(EnumWidened, count, width, bytes, kind, next)
StateRecord(Moved, width, count, bytes, kind, next)
StateRecord(PointsElsewhere, count, width, bytes, kind, next)
StateRecord(Holder, tag, inner)
StateRecord(HolderOfResized, tag, inner)

namespace
{

TEST(StateLayout, EveryChangeOfLayoutChangesTheHashAndNothingElseDoes)
{
    // The padding case has the same size as Base: only the list sees the new field.
    static_assert(sizeof(AddedInPadding) == sizeof(Base), "the new field sits in padding");
    // Only names and a member function differ, so the hashes must be equal.
    EXPECT_EQ(StateRecordHash<Renamed>(), StateRecordHash<Base>());

    struct Case
    {
        const char *change;
        u64 hash;
    };
    const Case cases[] = {
        {"a field added at the end", StateRecordHash<Added>()},
        {"a field added in padding", StateRecordHash<AddedInPadding>()},
        {"a field removed", StateRecordHash<Removed>()},
        {"an array resized", StateRecordHash<Resized>()},
        {"signedness changed", StateRecordHash<SignChanged>()},
        {"float to integer of the same size", StateRecordHash<FloatToInteger>()},
        {"an enumeration widened", StateRecordHash<EnumWidened>()},
        {"two fields swapped", StateRecordHash<Moved>()},
        {"a pointer to another record", StateRecordHash<PointsElsewhere>()},
    };
    // Each new hash is compared with Base's and with every earlier case's, so no two of the ten
    // records may collide, not only each against Base.
    std::vector<u64> seen = {StateRecordHash<Base>()};
    for (const Case &c : cases)
    {
        for (u64 other : seen)
            EXPECT_NE(c.hash, other) << c.change;
        seen.push_back(c.hash);
    }
    // A change inside an embedded record changes the record that holds it.
    EXPECT_NE(StateRecordHash<Holder>(), StateRecordHash<HolderOfResized>());
}

// [SECTION] The library's own state

struct StateLayoutExports : ::testing::Test
{
    FakeHost host;
    // Each test gets 8 << 20 bytes of storage and a started app, so State() reads the library's
    // AppState from the storage start.
    void SetUp() override
    {
        FakeHostInit(&host, 8 << 20);
        FakeHostStartApp(&host);
    }
    void TearDown() override { FakeHostFree(&host); }
    AppState *State() { return (AppState *)host.storage; }
};

TEST_F(StateLayoutExports, StartUpWritesTheSignatureTheNoteCarries)
{
    EXPECT_EQ(AppStateLayout.stateSize, (u32)sizeof(AppState));
    EXPECT_EQ(memcmp(&State()->layout, &AppStateLayout, sizeof(AppStateLayout)), 0);
    // The layout is at offset 0, so it sits at the same place whatever the rest of AppState looks
    // like.
    EXPECT_EQ(offsetof(AppState, layout), 0u);
    EXPECT_TRUE(SameStateLayout(&State()->layout));
}

TEST_F(StateLayoutExports, EveryExportRefusesAStateOfAnotherLayoutAndLeavesItAlone)
{
    // An open port with data waiting gives App_Update something it could read; readCalls staying 0
    // at the end shows no export read it.
    host.ports[0].exists = true;
    OpenComPort(0, State()->openPort.settings);
    ASSERT_TRUE(State()->openPort.isOpen);
    FakePortDeliver(&host, 0, "received\n");
    // Another build's state: same size, another hash.
    State()->layout.hashLow ^= 1;
    // The snapshot is taken after the hash is changed, so each export must leave every byte of the
    // state as it was.
    std::vector<u8> before(host.storage, host.storage + sizeof(AppState));
    AppInput input;
    memset(&input, 0, sizeof(input));
    AppOutput output;
    memset(&output, 0, sizeof(output));

    struct Export
    {
        const char *name;
        void (*call)(FakeHost *host, AppInput *input, AppOutput *output);
    };
    const Export exports[] = {
        {"App_Reloaded", [](FakeHost *h, AppInput *, AppOutput *) { App_Reloaded(&h->platform, &h->memory); }},
        {"App_Update", [](FakeHost *h, AppInput *i, AppOutput *o) { App_Update(&h->platform, &h->memory, i, o); }},
        {"App_GetSoundSamples", [](FakeHost *h, AppInput *, AppOutput *) { App_GetSoundSamples(&h->platform, &h->memory, 0); }},
        {"App_Closing", [](FakeHost *h, AppInput *, AppOutput *) { App_Closing(&h->platform, &h->memory); }},
    };
    // debugLines is cleared before each export so the refusal checked is the first line that
    // export printed.
    for (const Export &e : exports)
    {
        host.debugLines.clear();
        e.call(&host, &input, &output);
        ASSERT_FALSE(host.debugLines.empty()) << e.name;
        EXPECT_NE(host.debugLines[0].find("runs nothing on it. Restart to run this library."),
                  std::string::npos)
            << e.name << ": " << host.debugLines[0];
        EXPECT_EQ(memcmp(before.data(), host.storage, before.size()), 0) << e.name << " changed the state";
        // output was zeroed, so any character in the title would mean the export wrote output.
        EXPECT_EQ(output.title[0], 0) << e.name;
    }
    EXPECT_EQ(host.ports[0].readCalls, 0u);
}

}  // namespace
