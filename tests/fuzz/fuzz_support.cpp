/*
 * Starts a console for each fuzz input over one reused storage block through the fake host, stops
 * it, and supplies the checks the targets share. Require and RequireSound abort on a broken
 * invariant. ShippedFile caches configuration files read from the source tree. Escaped formats
 * bytes for messages. ModelReceive and ModelClear keep a plain model of the receive loop's lines,
 * and ConsoleMatchesModel compares the console's line list with it. StartFuzzConsole must come
 * before any check on `console->state`, and StopFuzzConsole after the last.
 */
#include "fuzz/fuzz_support.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>

#include "console/global_config.h"
#include "console/line_list.h"
#include "console/regex_list.h"
#include "support/state_check.h"

// [SECTION] The console

void StartFuzzConsole(FuzzConsole *console, u32 heapSize, const std::string &config,
                      const std::string &expressions)
{
    // One storage for every input, mapped once: a fresh one would cost more than most
    // inputs. Filled with one pattern, so that an input does the same when run alone.
    static u8 *storage;
    // The storage only grows: it is reallocated when an input needs more than any before, and
    // otherwise reused.
    static u32 storageSize;
    u32 size = (u32)sizeof(AppState) + heapSize;
    if (size > storageSize)
    {
        free(storage);
        storage = (u8 *)malloc(size);
        storageSize = size;
    }
    // Every used byte is refilled, so nothing a previous input left behind can change what this
    // one does.
    memset(storage, 0xA5, size);
    FakeHostInitOver(&console->host, storage, size);
    // The files are placed before start-up because FakeHostStartApp is what reads them.
    console->host.files[GlobalConfigPath] = config;
    console->host.files["Resources/Configuration/RegularExpressions.rgx"] = expressions;
    FakeHostSetTime(&console->host, 2024, 4, 9, 12, 30, 0);
    FakeHostStartApp(&console->host);
    console->state = GlobalAppState;
}

void StopFuzzConsole(FuzzConsole *console)
{
    // The regex list is freed while the state it hangs from can still be read, before the host
    // goes.
    FreeRegexList(&console->state->regexList);
    FakeHostFree(&console->host);
    console->state = 0;
}

// [SECTION] Checks

void Require(bool condition, const char *format, ...)
{
    if (condition)
        return;
    va_list args;
    va_start(args, format);
    fprintf(stderr, "\nInvariant broken: ");
    vfprintf(stderr, format, args);
    fprintf(stderr, "\n");
    va_end(args);
    abort();
}

void RequireSound(const AppState *state, const std::vector<const void *> &extraBlocks)
{
    std::string problem = CheckAppState(state, extraBlocks);
    Require(problem.empty(), "%s", problem.c_str());
}

const std::string &ShippedFile(const char *name)
{
    // The returned references stay valid because inserting into a std::map moves no existing
    // element.
    static std::map<std::string, std::string> files;
    auto found = files.find(name);
    if (found != files.end())
        return found->second;
    std::string contents;
    std::string path = std::string(QB_SOURCE_DIR) + "/Resources/Configuration/" + name;
    Require(ReadDiskFile(path, &contents), "cannot read %s", path.c_str());
    return files[name] = contents;
}

std::string Escaped(const char *bytes, size_t length, size_t limit)
{
    std::string text;
    for (size_t i = 0; i < length && i < limit; i++)
    {
        unsigned char byte = (unsigned char)bytes[i];
        char escape[8];
        // For example, a quote becomes \", byte 10 becomes \x0a and 'A' stays as it is. The
        // longest form takes 5 of the 8 bytes.
        if (byte == '\\' || byte == '"')
            snprintf(escape, sizeof(escape), "\\%c", byte);
        else if (byte >= 32 && byte < 127)
            snprintf(escape, sizeof(escape), "%c", byte);
        else
            snprintf(escape, sizeof(escape), "\\x%02x", byte);
        text += escape;
    }
    // With 250 bytes and a limit of 200, the first 200 are escaped and then "..." is added.
    if (length > limit)
        text += "...";
    return text;
}

// [SECTION] The model of the receive loop

void ModelReceive(ModelConsole *model, const char *bytes, size_t length)
{
    for (size_t i = 0; i < length; i++)
    {
        // The reference is taken again on each byte, so a reallocation by emplace_back never
        // leaves it dangling for the next one.
        std::string &line = model->lines.back();
        if (bytes[i] == '\n')
        {
            model->lines.emplace_back();
            model->lineFeeds++;
        }
        else if (bytes[i] == 8)
        {
            // A backspace on an empty line does nothing; it never joins the line with the one
            // before.
            if (!line.empty())
                line.pop_back();
        }
        else
        {
            line += bytes[i];
        }
    }
}

void ModelClear(ModelConsole *model)
{
    *model = ModelConsole();
}

bool ConsoleMatchesModel(const AppState *state, const ModelConsole *model, std::string *difference)
{
    if (state->lines.lineCount == 0)
    {
        if (model->lines.size() == 1 && model->lines[0].empty())
            return true;
        *difference = "the console has no line";
        return false;
    }
    if (state->lines.lineCount != model->lines.size())
    {
        char text[96];
        snprintf(text, sizeof(text), "%u lines instead of %zu", state->lines.lineCount,
                 model->lines.size());
        *difference = text;
        return false;
    }
    size_t index = 0;
    // The counts already agree here, so `index` stays within the model's lines.
    for (const Line *line = (const Line *)state->lines.list.first; line;
         line = (const Line *)line->node.next, index++)
    {
        const std::string &expected = model->lines[index];
        if (std::string(line->text, line->length) != expected)
        {
            *difference = "line " + std::to_string(index) + " holds \"" +
                          Escaped(line->text, line->length) + "\" instead of \"" +
                          Escaped(expected.data(), expected.size()) + "\"";
            return false;
        }
    }
    return true;
}
