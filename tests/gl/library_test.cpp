// The built Quillbarn.so, loaded with dlopen and driven as a host drives it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <vector>

#include "app/app_state.h"
#include "app/window_system.h"
#include "host/host_library.h"
#include "support/fake_host.h"
#include "support/leak_scope.h"

namespace {

// The image (the loaded copy's file name) that holds a code address, or "" for none.
std::string ImageOf(const void *address)
{
    Dl_info info = {};
    if (!dladdr(address, &info) || !info.dli_fname)
        return "";
    return info.dli_fname;
}

class Library : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char error[512];
        ASSERT_TRUE(LoadAppLibrary(&library, QB_LIBRARY_PATH, error, sizeof(error))) << error;
        FakeHostInit(&host, 64u << 20);
        AddResourceFiles();
    }
    void TearDown() override
    {
        UnloadAppLibrary(&library);
        FakeHostFree(&host);
    }

    // The real resource files, so start-up sees what a user's start-up sees.
    void AddResourceFiles() { host.fileRoot = QB_RUN_DIR; }

    AppLibrary library = {};
    FakeHost host;
};

TEST_F(Library, VersionIsOneFourTwoAndClearsTheFlag)
{
    Version version = library.GetVersion(nullptr);
    EXPECT_EQ(version.major, 1u);
    EXPECT_EQ(version.minor, 4u);
    EXPECT_EQ(version.patch, 2u);
    u8 flag = 0x5A;
    version = library.GetVersion(&flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(version.major, 1u);
    EXPECT_TRUE(host.debugLines.empty()) << "the version query needs no host";
}

TEST_F(Library, StartUpAndShutDownLines)
{
    library.Initialize(&host.platform, &host.memory);
    ASSERT_FALSE(host.debugLines.empty());
    EXPECT_EQ(host.debugLines.front(), "Initializing Game...");
    EXPECT_EQ(host.debugLines.back(), "Initialization Done!");
    // The steps' own reports show their order: configuration, expressions, shaders, the
    // port list.
    const char *const inOrder[] = {"Initializing Game...", "[LoadGlobalConfiguration]: ",
                                   "Adding regular expression ",
                                   "Resources/Shaders/simple-vertex.glsl",
                                   "[RefreshComPortList]: Found ", "Initialization Done!"};
    size_t previous = 0;
    for (const char *prefix : inOrder)
    {
        size_t at = 0;
        while (at < host.debugLines.size() && host.debugLines[at].rfind(prefix, 0) != 0)
            at++;
        ASSERT_LT(at, host.debugLines.size()) << "no line begins with " << prefix;
        EXPECT_GE(at, previous) << prefix << " comes too early";
        previous = at;
    }

    AppState *state = (AppState *)host.storage;
    EXPECT_EQ(state->arena.kind, (u32)ArenaKindHeap);
    EXPECT_EQ(state->arena.base, host.storage + sizeof(AppState));
    EXPECT_EQ(state->arena.size, host.memory.permanentStorageSize - (u32)sizeof(AppState));
    EXPECT_NE(state->arena.index, nullptr);

    size_t before = host.debugLines.size();
    library.Closing(&host.platform, &host.memory);
    ASSERT_EQ(host.debugLines.size(), before + 1);
    EXPECT_EQ(host.debugLines.back(), "Application closing!");
    // The heap's index is the state's one part on the C heap: it goes back before the host
    // releases the storage that points to it.
    EXPECT_EQ(state->arena.index, nullptr);
}

TEST_F(Library, ReloadedCopyKeepsTheStorage)
{
    library.Initialize(&host.platform, &host.memory);
    AppInput input = {};
    AppOutput output = {};
    library.Update(&host.platform, &host.memory, &input, &output);

    AppState *state = (AppState *)host.storage;
    MemoryArena arenaBefore = state->arena;
    std::vector<u8> heapBefore(state->arena.base, state->arena.base + state->arena.size);

    AppLibrary second = {};
    char error[512];
    ASSERT_TRUE(LoadAppLibrary(&second, QB_LIBRARY_PATH, error, sizeof(error))) << error;
    UnloadAppLibrary(&library);  // the old image goes away, as a host's reload does
    second.Reloaded(&host.platform, &host.memory);
    second.Update(&host.platform, &host.memory, &input, &output);

    EXPECT_EQ(memcmp(&arenaBefore, &state->arena, sizeof(MemoryArena)), 0);
    // The reload writes the windows' callbacks (this image's) and user values (0), and
    // nothing else in the heap.
    ASSERT_EQ(state->windowManager.windows.count, 2u);
    for (ListNode *node = state->windowManager.windows.first; node; node = node->next)
    {
        Window *window = (Window *)node;
        EXPECT_EQ(ImageOf((void *)window->update), second.copyPath) << window->name;
        EXPECT_EQ(ImageOf((void *)window->render), second.copyPath) << window->name;
        for (size_t offset : {offsetof(Window, userValue), offsetof(Window, update),
                              offsetof(Window, render)})
        {
            size_t at = (u8 *)window + offset - state->arena.base;
            memcpy(&heapBefore[at], (u8 *)window + offset, sizeof(void *));
        }
    }
    EXPECT_EQ(memcmp(heapBefore.data(), state->arena.base, heapBefore.size()), 0);
    library = second;
}

// The headers of a heap from its base on, each with its offset.
std::vector<std::pair<u32, ArenaBlockHeader>> HeaderChain(const MemoryArena *arena)
{
    std::vector<std::pair<u32, ArenaBlockHeader>> chain;
    for (u64 offset = 0; offset < arena->size;)
    {
        ArenaBlockHeader header;
        memcpy(&header, arena->base + offset, sizeof(header));
        chain.push_back({(u32)offset, header});
        if (header.blockSize == 0)
            break;
        offset += header.blockSize;
    }
    return chain;
}

struct HeapAfterReload
{
    std::vector<std::pair<u32, ArenaBlockHeader>> chain;
    u32 used;
};

// One copy of the library starts, receives lines in pieces (so texts grow and leave holes)
// and hands over to a second copy, which receives more. Between the two, blocks are taken
// and given back by walking, behind the index's back, as an image that kept another index
// could leave the heap: the second copy must build its index from the headers before it
// allocates.
HeapAfterReload ReceiveAcrossAReload(FakeHost *host, bool indexed)
{
    HeapAfterReload result = {};
    AppLibrary first = {};
    AppLibrary second = {};
    char error[512];
    if (!LoadAppLibrary(&first, QB_LIBRARY_PATH, error, sizeof(error)) ||
        !LoadAppLibrary(&second, QB_LIBRARY_PATH, error, sizeof(error)))
    {
        ADD_FAILURE() << error;
        UnloadAppLibrary(&first);
        return result;
    }
    host->ports[0].exists = true;
    first.Initialize(&host->platform, &host->memory);
    AppState *state = (AppState *)host->storage;
    EXPECT_NE(state->arena.index, nullptr) << "start-up gives the heap its index";
    if (!indexed)
        free(ArenaDetachIndex(&state->arena));
    state->openPort.isOpen = 1;
    state->openPort.index = 0;
    AppInput input = {};
    AppOutput output = {};
    // Each piece is a read of its own, so a line's text grows read by read; a frame takes
    // forty lines.
    auto receive = [&](AppLibrary *library, u32 lines, u32 seed) {
        for (u32 i = 0; i < lines; i++)
        {
            u32 pieces = 1 + (seed + i) % 4;
            for (u32 piece = 0; piece < pieces; piece++)
                FakePortDeliver(host, 0, std::string(1 + (seed * 7 + i * 13 + piece) % 90,
                                                     (char)('a' + piece)));
            FakePortDeliver(host, 0, "\n");
            if (i % 40 == 39 || i + 1 == lines)
                library->Update(&host->platform, &host->memory, &input, &output);
        }
    };
    void *hole = 0;
    {
        DroppableCompiles droppable;  // the first image's compiled forms are dropped
        receive(&first, 80, 1);
        hole = ArenaAlloc(&state->arena, 2000);
        receive(&first, 80, 3);
    }

    // Behind the index: a block taken and one given back, which the second copy's lines
    // must fill first.
    MemoryArena behind = state->arena;
    ArenaDetachIndex(&behind);
    u8 *taken = (u8 *)ArenaAlloc(&behind, 40);
    if (!taken)
    {
        ADD_FAILURE() << "no room for 40 bytes";
        return result;
    }
    ArenaBlockHeader takenHeader;
    memcpy(&takenHeader, taken - 8, sizeof(takenHeader));
    ArenaFree(&behind, hole);
    state->arena.used = behind.used;

    ArenaIndex *index = state->arena.index;
    UnloadAppLibrary(&first);
    second.Reloaded(&host->platform, &host->memory);
    EXPECT_EQ(state->arena.index, index) << "the index is rebuilt where it was";
    if (indexed)
    {
        EXPECT_TRUE(ArenaIndexMatchesHeap(&state->arena));
    }
    receive(&second, 160, 2);
    if (indexed)
    {
        EXPECT_TRUE(ArenaIndexMatchesHeap(&state->arena));
    }
    EXPECT_EQ(state->lines.lineCount, 321u);
    ArenaBlockHeader header;
    memcpy(&header, taken - 8, sizeof(header));
    EXPECT_EQ(header.inUse, 1u) << "the block taken behind the index is still in use";
    EXPECT_EQ(header.blockSize, takenHeader.blockSize);

    result.chain = HeaderChain(&state->arena);
    result.used = state->arena.used;
    second.Closing(&host->platform, &host->memory);
    FreeRegexList(&state->regexList);  // the second image's forms, while it is loaded
    UnloadAppLibrary(&second);
    return result;
}

TEST_F(Library, ASecondCopyContinuesTheHeapTheFirstIndexed)
{
    HeapAfterReload indexed = ReceiveAcrossAReload(&host, true);
    ASSERT_GT(indexed.chain.size(), 600u);

    // The same, with the heap walked throughout: every header the same.
    FakeHostFree(&host);
    FakeHostInit(&host, 64u << 20);
    AddResourceFiles();
    HeapAfterReload walked = ReceiveAcrossAReload(&host, false);
    EXPECT_EQ(indexed.used, walked.used);
    ASSERT_EQ(indexed.chain.size(), walked.chain.size());
    for (size_t i = 0; i < indexed.chain.size(); i++)
    {
        ASSERT_EQ(indexed.chain[i].first, walked.chain[i].first) << "block " << i;
        ASSERT_EQ(indexed.chain[i].second.inUse, walked.chain[i].second.inUse) << "block " << i;
        ASSERT_EQ(indexed.chain[i].second.blockSize, walked.chain[i].second.blockSize)
            << "block " << i;
    }
}

// A reload runs new code only if closing the old copy really unmaps it: a unique or weak
// symbol that escaped the version script would pin the image silently.
TEST_F(Library, ClosingACopyUnloadsItsImage)
{
    if (SanitizerKeepsImagesLoaded())
        GTEST_SKIP() << "the sanitizer run keeps every image loaded on purpose";
    host.ports[0].exists = true;
    library.Initialize(&host.platform, &host.memory);
    AppState *state = (AppState *)host.storage;
    state->openPort.isOpen = 1;
    FakePortDeliver(&host, 0, "E (1) error\nboot\n");  // the expression code runs too
    AppInput input = {};
    AppOutput output = {};
    library.Update(&host.platform, &host.memory, &input, &output);
    ASSERT_EQ(state->counter, 1u);
    FreeRegexList(&state->regexList);

    std::string path = library.copyPath;
    ASSERT_EQ(dlclose(library.handle), 0);
    library.handle = nullptr;
    void *still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr) << path << " stayed loaded after its last dlclose";
    if (still)
        dlclose(still);
}

// The compiled expressions hold addresses in the image that built them: the reload must
// drop them, and the new image must compile its own while lines keep arriving.
TEST_F(Library, ReloadWhileReceivingRebuildsTheExpressions)
{
    host.ports[0].exists = true;
    library.Initialize(&host.platform, &host.memory);
    AppState *state = (AppState *)host.storage;
    state->openPort.isOpen = 1;  // as an open of COM1 leaves it
    state->openPort.index = 0;
    AppInput input = {};
    AppOutput output = {};

    // The forms the first image compiles are left behind by the reload on purpose (their
    // destructors may live in that image's code), so they are no leak to report.
    FakePortDeliver(&host, 0, "E (12) wifi: error one\r\nrst:0x1 booting\r\n");
    {
        DroppableCompiles droppable;
        library.Update(&host.platform, &host.memory, &input, &output);
    }
    ASSERT_EQ(state->counter, 1u);
    u32 compiledBefore = state->regexList.compileCount;
    EXPECT_GT(compiledBefore, 0u);
    u32 heldBefore = 0;
    for (RegexEntry *entry = (RegexEntry *)state->regexList.list.first; entry;
         entry = (RegexEntry *)entry->node.next)
        heldBefore += entry->compiled != nullptr;
    EXPECT_GT(heldBefore, 0u);

    AppLibrary second = {};
    char error[512];
    ASSERT_TRUE(LoadAppLibrary(&second, QB_LIBRARY_PATH, error, sizeof(error))) << error;
    UnloadAppLibrary(&library);  // nothing of the old image may be called any more
    library = second;
    library.Reloaded(&host.platform, &host.memory);
    EXPECT_STREQ(state->statusMessage.text, "App Reloaded");
    EXPECT_EQ(state->statusMessage.kind, (i32)StatusMessageKindInfo);
    for (RegexEntry *entry = (RegexEntry *)state->regexList.list.first; entry;
         entry = (RegexEntry *)entry->node.next)
        EXPECT_EQ(entry->compiled, nullptr) << entry->name << " still holds the old image's form";

    FakePortDeliver(&host, 0, "W (13) low: ERROR two\r\nbootloader up\r\nplain\r\n");
    library.Update(&host.platform, &host.memory, &input, &output);
    EXPECT_EQ(state->counter, 2u);
    EXPECT_EQ(state->regexList.compileCount, compiledBefore + heldBefore)
        << "each expression used before is compiled once again by the new image";
    ASSERT_EQ(state->lines.lineCount, 6u);
    const Color errorColor = state->configuration.Highlight4;
    const Color plainColor = state->configuration.Foreground;
    const struct
    {
        const char *text;
        u8 flags;
        Color color;
    } expected[] = {
        {"E (12) wifi: error one\r", 0, errorColor},
        {"rst:0x1 booting\r", LineFlagMarked | LineFlagThickMark, plainColor},
        {"W (13) low: ERROR two\r", 0, errorColor},
        {"bootloader up\r", LineFlagMarked | LineFlagThickMark, plainColor},
        {"plain\r", 0, plainColor},
        {"", 0, plainColor},
    };
    Line *line = (Line *)state->lines.list.first;
    for (const auto &want : expected)
    {
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(std::string(line->text, line->length), want.text);
        EXPECT_EQ(line->flags, want.flags) << want.text;
        EXPECT_EQ(line->color, want.color) << want.text;
        line = (Line *)line->node.next;
    }

    // Once more, so the forms the new image built are the ones in use.
    FakePortDeliver(&host, 0, "fail three\n");
    library.Update(&host.platform, &host.memory, &input, &output);
    EXPECT_EQ(state->counter, 3u);
    EXPECT_EQ(state->regexList.compileCount, compiledBefore + heldBefore);
    library.Closing(&host.platform, &host.memory);
    // The forms the new image built, freed while that image is still loaded.
    FreeRegexList(&state->regexList);
}

// The window callbacks are the only addresses of the library's code in the storage: after
// a reload through a second copy they must all lie in that copy, so that the first can go.
TEST_F(Library, ReloadStoresTheNewImagesWindowCallbacks)
{
    host.ports[0].exists = true;
    library.Initialize(&host.platform, &host.memory);
    AppState *state = (AppState *)host.storage;
    WindowManager *manager = &state->windowManager;
    Window *menu = FindWindow(manager, "COM Menu");
    Window *tooltip = FindWindow(manager, "Context Menu");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(tooltip, nullptr);
    const void *before[] = {(void *)menu->update, (void *)menu->render, (void *)tooltip->update,
                            (void *)tooltip->render};
    for (const void *address : before)
        EXPECT_EQ(ImageOf(address), library.copyPath);
    menu->open = 1;  // as the user left it
    menu->userValue = 7;
    tooltip->userValue = 9;

    AppLibrary second = {};
    char error[512];
    ASSERT_TRUE(LoadAppLibrary(&second, QB_LIBRARY_PATH, error, sizeof(error))) << error;
    second.Reloaded(&host.platform, &host.memory);
    UnloadAppLibrary(&library);  // the host lets the old copy go after the reload
    library = second;

    EXPECT_EQ(FindWindow(manager, "COM Menu"), menu) << "the windows stay";
    EXPECT_EQ(FindWindow(manager, "Context Menu"), tooltip);
    const void *after[] = {(void *)menu->update, (void *)menu->render, (void *)tooltip->update,
                           (void *)tooltip->render};
    for (int i = 0; i < 4; i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(ImageOf(after[i]), second.copyPath);
        EXPECT_NE(after[i], before[i]) << "both copies were mapped at once";
    }
    EXPECT_EQ(menu->userValue, 0u);
    EXPECT_EQ(tooltip->userValue, 0u);
    EXPECT_EQ(menu->open, 1);
    EXPECT_EQ(tooltip->titleHeight, 0.0f);

    // The stored callbacks run, and so does a frame that asks for the menu.
    AppInput input = {};
    AppOutput output = {};
    menu->update(&host.platform, &input, manager, menu);
    // Window contents are drawn inside the drawing pass, with its shader and font bound.
    BindShader(&state->renderer, &state->simpleShader);
    BindFont(&state->renderer, &state->font);
    menu->render(&host.platform, &input, &state->renderer, manager, menu);
    tooltip->update(&host.platform, &input, manager, tooltip);
    tooltip->render(&host.platform, &input, &state->renderer, manager, tooltip);
    state->openPort.isOpen = 1;
    input.buttons[InputKeyEnter] = {1, 1, {}};
    library.Update(&host.platform, &host.memory, &input, &output);
    EXPECT_EQ(host.ports[0].written, "") << "Enter is not sent while the menu is open";
    menu->open = 0;
    library.Update(&host.platform, &host.memory, &input, &output);
    EXPECT_EQ(host.ports[0].written, "\n");
}

// A second services record whose debug output lands here instead of in the fake host.
std::vector<std::string> OtherLines;
void OtherPrint(const char *text)
{
    OtherLines.push_back(text);
}
void OtherPrintf(const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    OtherLines.push_back(text);
}

// The host may hand over a different services record on every call: each export must use
// the one it was given, not the one an earlier call stored.
TEST_F(Library, EveryExportUsesTheRecordsItIsGiven)
{
    host.ports[0].exists = true;
    library.Initialize(&host.platform, &host.memory);
    AppState *state = (AppState *)host.storage;
    state->openPort.isOpen = 1;
    PlatformServices other = host.platform;
    other.DebugPrint = OtherPrint;
    other.DebugPrintf = OtherPrintf;
    AppInput input = {};
    AppOutput output = {};

    struct
    {
        const char *name;
        std::function<void()> call;
        const char *line;
    } cases[] = {
        {"App_Reloaded", [&] { library.Reloaded(&other, &host.memory); },
         "[App_Reloaded]: App Reloaded"},
        {"App_Update",
         [&] {
             FakePortFail(&host, 0, -7);
             library.Update(&other, &host.memory, &input, &output);
         },
         "COM port read Error!: -7"},
        {"App_Closing", [&] { library.Closing(&other, &host.memory); }, "Application closing!"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        library.Update(&host.platform, &host.memory, &input, &output);  // stores the first record
        OtherLines.clear();
        size_t before = host.debugLines.size();
        c.call();
        EXPECT_EQ(OtherLines, std::vector<std::string>{c.line});
        EXPECT_EQ(host.debugLines.size(), before);
    }
}

TEST_F(Library, StorageTooSmallIsReportedAndLeftAlone)
{
    FakeHostFree(&host);
    const u32 size = (u32)sizeof(AppState) + 100;
    FakeHostInit(&host, size);
    memset(host.storage, 0xEE, size);

    library.Initialize(&host.platform, &host.memory);
    AppInput input = {};
    AppOutput output = {};
    library.Update(&host.platform, &host.memory, &input, &output);
    library.Reloaded(&host.platform, &host.memory);
    library.GetSoundSamples(&host.platform, &host.memory, nullptr);
    library.Closing(&host.platform, &host.memory);

    for (u32 i = 0; i < size; i++)
        ASSERT_EQ(host.storage[i], 0xEE) << "byte " << i << " of the storage was written";
    ASSERT_GE(host.debugLines.size(), 2u);
    EXPECT_EQ(host.debugLines[0], "Initializing Game...");
    EXPECT_NE(host.debugLines[1].find("cannot hold"), std::string::npos) << host.debugLines[1];
    EXPECT_FALSE(FakeHostHasDebugLine(&host, "Initialization Done!"));
}

}  // namespace
