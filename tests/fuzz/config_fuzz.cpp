// The configuration loader: the input is GlobalConfig.json.
//
// Start-up reads it; then Ctrl+R's free and load must give the same record and leave the
// state sound. The same file loaded with arenas too small for some of its names must give
// the same values but for those names, which stay null, and leave nothing behind in those
// arenas but the names it kept. Every status message is a terminated text.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "console/global_config.h"
#include "fuzz/fuzz_support.h"
#include "support/state_check.h"

namespace {

char **Names(GlobalConfiguration *config)
{
    return &config->GenericCountRegexName;
}

// The record without its arena and its seven name pointers, for comparing values.
GlobalConfiguration Values(const GlobalConfiguration *config)
{
    GlobalConfiguration values = *config;
    values.arena = 0;
    for (u32 i = 0; i < 7; i++)
        Names(&values)[i] = 0;
    return values;
}

void RequireSameValues(const GlobalConfiguration *a, const GlobalConfiguration *b, const char *what)
{
    GlobalConfiguration left = Values(a);
    GlobalConfiguration right = Values(b);
    Require(memcmp(&left, &right, sizeof(left)) == 0, "%s: other values", what);
}

const char *NameOf(const GlobalConfiguration *config, u32 i)
{
    return Names((GlobalConfiguration *)config)[i];
}

void RequireStatusTerminated(const AppState *state)
{
    Require(state->statusMessage.text[StatusMessageTextSize - 1] == 0,
            "the status message is not terminated");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string file((const char *)data, size);
    FuzzConsole console;
    StartFuzzConsole(&console, 1u << 20, file, ShippedFile("RegularExpressions.rgx"));
    AppState *state = console.state;
    RequireSound(state);
    RequireStatusTerminated(state);

    // Ctrl+R.
    GlobalConfiguration first = state->configuration;
    std::string firstNames[7];
    for (u32 i = 0; i < 7; i++)
        firstNames[i] = NameOf(&first, i) ? NameOf(&first, i) : "(null)";
    FreeGlobalConfiguration(&state->configuration);
    RequireSound(state);
    LoadGlobalConfiguration(&console.host.platform, &state->configuration, &state->arena);
    RequireSound(state);
    RequireStatusTerminated(state);
    RequireSameValues(&first, &state->configuration, "a reload");
    for (u32 i = 0; i < 7; i++)
    {
        const char *name = NameOf(&state->configuration, i);
        Require(firstNames[i] == (name ? name : "(null)"), "a reload changed name %u", i);
    }

    // Small arenas: each name is kept whole or not at all.
    for (u32 arenaSize : {8u, 40u, 200u})
    {
        u8 memory[200];
        MemoryArena arena;
        ArenaInitHeap(&arena, memory, arenaSize);
        GlobalConfiguration small;
        LoadGlobalConfiguration(&console.host.platform, &small, &arena);
        std::string problem = CheckConfigurationArena(&small);
        Require(problem.empty(), "arena of %u: %s", arenaSize, problem.c_str());
        RequireSameValues(&state->configuration, &small, "a small arena");
        for (u32 i = 0; i < 7; i++)
        {
            const char *name = NameOf(&small, i);
            const char *full = NameOf(&state->configuration, i);
            Require(!name || (full && strcmp(name, full) == 0), "arena of %u: name %u differs",
                    arenaSize, i);
        }
        FreeGlobalConfiguration(&small);
        Require(arena.used == 8, "arena of %u: %u bytes used after freeing", arenaSize, arena.used);
    }

    StopFuzzConsole(&console);
    return 0;
}
