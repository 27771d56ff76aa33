// fuzz_support.h: what the libFuzzer targets share.
//
// Each target starts a console through the fake host for every input, as App_Initialize
// starts it (without GL), feeds the input to one place where outside bytes enter the
// library, and checks the state afterwards. A broken invariant is a crash for libFuzzer:
// Require prints what broke and aborts, so the input is kept as an artifact.
//
//     FuzzConsole console;
//     StartFuzzConsole(&console, 1u << 20, config, expressions);
//     ... feed the input ...
//     RequireSound(console.state);
//     StopFuzzConsole(&console);
#pragma once

#include <string>
#include <vector>

#include "app/app_state.h"
#include "support/fake_host.h"

struct FuzzConsole
{
    FakeHost host;
    AppState *state;
};

// A console with a heap of `heapSize` bytes, started from these two files.
void StartFuzzConsole(FuzzConsole *console, u32 heapSize, const std::string &config,
                      const std::string &expressions);
// Frees the compiled expressions (on the C heap) and the storage.
void StopFuzzConsole(FuzzConsole *console);

// Prints the message and aborts when the condition is false.
void Require(bool condition, const char *format, ...) __attribute__((format(printf, 2, 3)));
// CheckAppState, aborting with its description.
void RequireSound(const AppState *state, const std::vector<const void *> &extraBlocks = {});

// A shipped file of Resources/Configuration, read once.
const std::string &ShippedFile(const char *name);

// Bytes as C escapes, at most `limit` of them, for messages.
std::string Escaped(const char *bytes, size_t length, size_t limit = 200);

// The lines received bytes make, by the receive loop's rules: a line feed finishes the
// line and starts the next, byte 8 removes the last byte of the current line, every other
// byte is appended. Starts as one empty line, as a cleared console does.
struct ModelConsole
{
    std::vector<std::string> lines{std::string()};
    u32 lineFeeds = 0;
};

void ModelReceive(ModelConsole *model, const char *bytes, size_t length);
void ModelClear(ModelConsole *model);
// The console holds exactly the model's lines (a console without any line stands for one
// empty line: nothing had arrived).
bool ConsoleMatchesModel(const AppState *state, const ModelConsole *model, std::string *difference);
