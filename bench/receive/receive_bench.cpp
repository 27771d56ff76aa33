// receive_bench: the receive step's throughput and its cost against the lines held.
//
// Feeds the frame's receive step through the fake host with the default configuration and
// expressions of Resources/Configuration (all seven expressions active) and prints:
//   (a) MB/s and lines/s for typical 40 to 120 byte log lines,
//   (b) the same for two-byte lines,
//   the seven tests alone on the lines of (a), every expression searched on every line
//   and then through the prefilter as the receive loop runs them, with the Boost
//   searches per line that remain, the same seven searched by plain Boost (regex_search
//   with a match-results object, every expression on every line) and the ratios to it,
//   and the prefilter's scan alone,
//   (c) the time for one 10 MB line without a line feed,
//   the cost per line when the console already holds 10k, 100k and 1M lines (with the time
//   a reload takes to build the heap's index again over them), and the arena bytes each
//   stored line costs beyond its text.
// Figures only; nothing here passes or fails on time.
//
//     build/bench/receive_bench [resource root, default: the source tree] [--prefilter]
//
// --prefilter prints the scan alone, which is quick enough to run under callgrind:
//     valgrind --tool=callgrind '--toggle-collect=PrefilterScan*' build/bench/receive_bench --prefilter
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include <boost/regex.hpp>

#include "app/app_state.h"
#include "app/serial_frame.h"
#include "console/global_config.h"
#include "console/line_list.h"
#include "console/regex_list.h"
#include "support/fake_host.h"

namespace {

const u32 Port = 0;

// [SECTION] Set-up

std::string ReadText(const std::string &path)
{
    std::string text;
    ReadDiskFile(path, &text);
    return text;
}

struct Bench
{
    FakeHost host;
    AppState *state;
};

// The default expressions, or `expressions` in their place under the same names.
void StartConsole(Bench *bench, const std::string &root, u32 storageMiB,
                  const char *expressions = nullptr)
{
    FakeHost *host = &bench->host;
    u32 size = storageMiB << 20;
    FakeHostInit(host, size);
    for (const char *name : {"Resources/Configuration/GlobalConfig.json",
                             "Resources/Configuration/RegularExpressions.rgx"})
        host->files[name] = ReadText(root + "/" + name);
    if (expressions)
        host->files["Resources/Configuration/RegularExpressions.rgx"] = expressions;
    host->platform.DebugPrint = 0;  // the match notes would dominate the figures
    host->platform.DebugPrintf = 0;
    host->ports[Port].exists = true;
    FakeHostSetTime(host, 2024, 4, 9, 12, 0, 0);
    FakeHostStartApp(host);
    AppState *state = GlobalAppState;
    state->openPort.isOpen = 1;
    state->openPort.index = Port;
    bench->state = state;
}

void StopConsole(Bench *bench)
{
    FreeRegexList(&bench->state->regexList);
    FakeHostFree(&bench->host);
}

// A deterministic mix of log lines of 40 to 120 bytes, most plain, some that the default
// expressions colour, count or mark.
std::string TypicalLines(size_t count, size_t *bytes)
{
    static const char *const tags[] = {"I (%u) wifi: ", "D (%u) sensor: ", "W (%u) power: ",
                                       "E (%u) flash: ", "I (%u) main: ", "[%u] uart: "};
    static const char *const words[] = {"sample", "value", "ready", "queue", "timer", "retry",
                                        "link", "ok", "temp", "adc", "reading", "done"};
    std::string text;
    u32 seed = 12345;
    for (size_t i = 0; i < count; i++)
    {
        seed = seed * 1103515245u + 12345u;
        char line[160];
        int length = snprintf(line, sizeof(line), tags[(seed >> 8) % 6], (unsigned)(i * 37));
        size_t target = 40 + (seed >> 16) % 81;
        while ((size_t)length < target - 2)
        {
            seed = seed * 1103515245u + 12345u;
            length += snprintf(line + length, sizeof(line) - length, "%s ", words[(seed >> 12) % 12]);
        }
        text.append(line, target - 2);
        text += "\r\n";
    }
    *bytes = text.size();
    return text;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The seven expressions the configuration names, compiled by plain Boost and searched with
// a match-results object on every line of the text: the time it takes.
double PlainBoostSeconds(Bench *bench, const std::string &root, const std::string &text,
                         u32 *matches)
{
    StartConsole(bench, root, 1024);
    LineTests tests;
    FindLineTests(bench->state, &tests);
    std::vector<boost::regex> compiled;
    for (u32 i = 0; i < LineTestCount; i++)
        if (tests.entries[i])
            compiled.emplace_back(tests.entries[i]->expression);
    StopConsole(bench);
    *matches = 0;
    auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < text.size();)
    {
        size_t end = text.find('\n', at);
        const char *line = text.data() + at;
        for (const boost::regex &expression : compiled)
        {
            boost::match_results<const char *> match;
            *matches += boost::regex_search(line, text.data() + end, match, expression);
        }
        at = end + 1;
    }
    return Seconds(start);
}

// Runs frames until the port has nothing left; returns the seconds it took.
double Receive(Bench *bench, const std::string &bytes)
{
    FakePortDeliver(&bench->host, Port, bytes);
    auto start = std::chrono::steady_clock::now();
    while (!bench->host.ports[Port].reads.empty())
        ReceiveFromComPort(bench->state);
    return Seconds(start);
}

// Lays out `count` finished lines exactly as that many AddLine calls on a fresh heap leave
// them (text block, then node, one after the other) by writing the headers directly, which
// is quick with or without the heap's index; the index is then built again from them.
void Prefill(Bench *bench, u32 count, const std::string &text)
{
    AppState *state = bench->state;
    FreeLines(&state->lines);
    MemoryArena *arena = &state->arena;
    // The heap holds the configuration and expressions first; find its free tail.
    u8 *at = arena->base;
    ArenaBlockHeader header;
    for (;;)
    {
        memcpy(&header, at, sizeof(header));
        if (!header.inUse && at + header.blockSize == arena->base + arena->size)
            break;
        at += header.blockSize;
    }
    u32 tail = header.blockSize;
    memset(&state->lines, 0, sizeof(state->lines));
    state->lines.arena = arena;
    ListInit(&state->lines.list);
    u32 textBlock = 8 + (u32)text.size() + 1;
    u32 nodeBlock = 8 + (u32)sizeof(Line);
    for (u32 i = 0; i < count + 1; i++)
    {
        bool last = i == count;  // the empty line being received into
        u32 length = last ? 0 : (u32)text.size();
        ArenaBlockHeader textHeader = {1, 8 + length + 1};
        memcpy(at, &textHeader, 8);
        char *lineText = (char *)at + 8;
        memcpy(lineText, text.data(), length);
        lineText[length] = 0;
        at += textHeader.blockSize;
        ArenaBlockHeader nodeHeader = {1, nodeBlock};
        memcpy(at, &nodeHeader, 8);
        Line *line = (Line *)(at + 8);
        memset(line, 0, sizeof(*line));
        line->length = length;
        line->capacity = length + 1;
        line->text = lineText;
        line->timestamp = last ? 0 : 1715256000;
        line->color = state->configuration.Foreground;
        line->node.prev = state->lines.list.last;
        if (state->lines.list.last)
            state->lines.list.last->next = &line->node;
        else
            state->lines.list.first = &line->node;
        state->lines.list.last = &line->node;
        state->lines.list.count++;
        state->lines.lineCount++;
        at += nodeBlock;
        arena->used += textHeader.blockSize + nodeBlock;
        tail -= textHeader.blockSize + nodeBlock;
    }
    (void)textBlock;
    ArenaBlockHeader free = {0, tail};
    memcpy(at, &free, 8);
}

// Builds the heap's index again from the headers the prefill wrote, as a reload does;
// returns the milliseconds it took.
double RebuildIndex(Bench *bench)
{
    MemoryArena *arena = &bench->state->arena;
    auto start = std::chrono::steady_clock::now();
    if (!ArenaRebuildIndex(arena))
        printf("The heap index could not be rebuilt after the prefill.\n");
    return Seconds(start) * 1e3;
}

// The prefilter's scan alone over the lines of (a), as the receive loop builds it for the
// seven tests; the best of five passes.
void PrintPrefilterScan(Bench *bench, const std::string &root, const std::string &text, size_t lines)
{
    StartConsole(bench, root, 1024);
    LineTests tests;
    FindLineTests(bench->state, &tests);
    std::vector<std::pair<const char *, u32>> spans;
    for (size_t at = 0; at < text.size();)
    {
        size_t end = text.find('\n', at);
        spans.push_back({text.data() + at, (u32)(end - at)});
        at = end + 1;
    }
    double best = 1e9;
    u64 candidates = 0;
    for (int pass = 0; pass < 5; pass++)
    {
        candidates = 0;
        auto start = std::chrono::steady_clock::now();
        for (const auto &span : spans)
            candidates += __builtin_popcount(PrefilterScan(tests.prefilter, span.first, span.second) & 0x7F);
        double seconds = Seconds(start);
        best = seconds < best ? seconds : best;
    }
    printf("%-34s %8.1f MB/s %12.0f lines/s   (%.1f ns per line, %.2f candidates per line)\n",
           "    the prefilter's scan alone", text.size() / best / 1e6, lines / best,
           best / lines * 1e9, (double)candidates / lines);
    StopConsole(bench);
}

}  // namespace

int main(int argc, char **argv)
{
    bool prefilterOnly = argc > 1 && strcmp(argv[argc - 1], "--prefilter") == 0;
    std::string root = argc > 1 + prefilterOnly ? argv[1] : QB_SOURCE_DIR;
    Bench bench;
    if (prefilterOnly)
    {
        size_t bytes = 0;
        PrintPrefilterScan(&bench, root, TypicalLines(200000, &bytes), 200000);
        return 0;
    }

    printf("Receive path, all seven expressions of %s/Resources/Configuration active\n\n",
           root.c_str());

    // (a) and (b): from an empty console, cleared whenever it reaches `keep` lines, so the
    // figure is the receive path itself; then the same data into a console that grows.
    struct Stream
    {
        const char *name;
        std::string bytes;
        size_t lines;
    };
    size_t typicalBytes = 0;
    std::vector<Stream> streams;
    streams.push_back({"(a) typical 40-120 byte lines", TypicalLines(200000, &typicalBytes), 200000});
    std::string pairs;
    for (int i = 0; i < 2000000; i++)
        pairs += (char)('0' + i % 10), pairs += '\n';
    streams.push_back({"(b) two-byte lines", pairs, 2000000});

    // Plain words under the default names: the receive path's own cost, for comparison.
    const char *const plainWords = "Error: error\nBoot: boot\nDebug: debug\nInfo: info\n"
                                   "Warning: warn\nPanic: panic\n";
    for (const Stream &stream : streams)
    {
        for (const char *expressions : {(const char *)nullptr, plainWords})
        {
            StartConsole(&bench, root, 1024, expressions);
            u64 searchesBefore = bench.state->regexList.searchCount;
            const u32 keep = 1000;
            size_t chunk = stream.bytes.size() / (stream.lines / keep);
            double seconds = 0;
            for (size_t offset = 0; offset < stream.bytes.size(); offset += chunk)
            {
                seconds += Receive(&bench, stream.bytes.substr(offset, chunk));
                ClearConsole();
            }
            double searches = (double)(bench.state->regexList.searchCount - searchesBefore);
            printf("%-34s %8.1f MB/s %12.0f lines/s   (%s; console cleared every %u lines; "
                   "%.2f Boost searches per line)\n",
                   expressions ? "    the same, plain-word expressions" : stream.name,
                   stream.bytes.size() / seconds / 1e6, stream.lines / seconds,
                   expressions ? "seven literal words" : "default expressions", keep,
                   searches / stream.lines);
            StopConsole(&bench);
        }
    }

    // The seven tests alone on the same typical lines, for comparison with (a): once with
    // every expression searched on every line, once as the receive loop runs them, and
    // the same expressions searched by plain Boost.
    u32 plainMatches = 0;
    double plainSeconds = PlainBoostSeconds(&bench, root, streams[0].bytes, &plainMatches);
    printf("%-34s %8.1f MB/s %12.0f lines/s   (%u matches, every expression on every line)\n",
           "    the seven, plain Boost", streams[0].bytes.size() / plainSeconds / 1e6,
           streams[0].lines / plainSeconds, plainMatches);
    for (bool prefiltered : {false, true})
    {
        StartConsole(&bench, root, 1024);
        AppState *state = bench.state;
        LineTests tests;
        FindLineTests(state, &tests);
        const std::string &text = streams[0].bytes;
        u32 matches = 0;
        u64 searchesBefore = state->regexList.searchCount;
        auto start = std::chrono::steady_clock::now();
        for (size_t at = 0; at < text.size();)
        {
            size_t end = text.find('\n', at);
            const char *line = text.data() + at;
            u32 length = (u32)(end - at);
            LineTestRun run;
            if (prefiltered)
                BeginLineTests(&tests, &run, line, length);
            for (u32 i = 0; i < LineTestCount; i++)
                matches += prefiltered ? RunLineTest(state, &tests, &run, i)
                                       : RegexEntryMatches(&state->regexList, tests.entries[i],
                                                           line, length);
            at = end + 1;
        }
        double seconds = Seconds(start);
        double searches = (double)(state->regexList.searchCount - searchesBefore);
        printf("%-34s %8.1f MB/s %12.0f lines/s   (%u matches, %.2f Boost searches per line; "
               "%.2f times the speed of plain Boost)\n",
               prefiltered ? "    the seven tests, prefiltered" : "    the seven expressions alone",
               text.size() / seconds / 1e6, streams[0].lines / seconds, matches,
               searches / streams[0].lines, plainSeconds / seconds);
        StopConsole(&bench);
    }

    PrintPrefilterScan(&bench, root, streams[0].bytes, streams[0].lines);

    // (c) one 10 MB line without a line feed.
    {
        StartConsole(&bench, root, 1024);
        std::string big(10u << 20, 'x');
        for (size_t i = 0; i < big.size(); i += 61)
            big[i] = ' ';
        double seconds = Receive(&bench, big);
        Line *line = GetLastLine(&bench.state->lines);
        printf("%-34s %8.3f s   (%u bytes in the line, %.1f MB/s)\n", "(c) one 10 MB line",
               seconds, line->length, big.size() / seconds / 1e6);
        StopConsole(&bench);
    }

    // Cost per line against the lines already held.
    printf("\nCost per received line against the lines the console holds\n");
    std::string sample(78, 'y');
    size_t oneLine = 0;
    std::string probe = TypicalLines(1, &oneLine);
    double base = 0;
    const u32 held[] = {0, 10000, 100000, 1000000};
    for (u32 count : held)
    {
        StartConsole(&bench, root, 1024);
        Prefill(&bench, count, sample);
        double rebuild = RebuildIndex(&bench);
        // The same lines for every row, so the rows compare like with like; the best of
        // five batches, since the machine may be busy with other work.
        const u32 lines = 400;
        size_t unused = 0;
        std::string data = TypicalLines(lines, &unused);
        double perLine = 1e9;
        for (int batch = 0; batch < 5; batch++)
        {
            double seconds = Receive(&bench, data) / lines;
            perLine = seconds < perLine ? seconds : perLine;
        }
        if (count == 0)
            base = perLine;
        printf("  %8u lines held: %10.2f us per line (%6.2fx the empty console; index rebuilt "
               "in %.1f ms)\n",
               count, perLine * 1e6, perLine / base, rebuild);
        StopConsole(&bench);
    }

    // Arena bytes per stored line beyond its text.
    {
        StartConsole(&bench, root, 1024);
        u32 before = bench.state->arena.used;
        u64 textBytes = 0;
        u32 linesBefore = bench.state->lines.lineCount;
        const u32 count = 2000;
        size_t unused = 0;
        Receive(&bench, TypicalLines(count, &unused));
        for (Line *line = (Line *)bench.state->lines.list.first; line;
             line = (Line *)line->node.next)
            textBytes += line->length;
        u32 added = bench.state->lines.lineCount - linesBefore;
        printf("\nArena per stored line beyond its text: %.1f bytes (%u lines; Line record %u bytes)\n",
               (double)(bench.state->arena.used - before - textBytes) / added, added,
               (u32)sizeof(Line));
        StopConsole(&bench);
    }
    return 0;
}
