// state_check.h: what must hold of the state after anything at all has happened to it.
//
// Each check returns "" when all is well, or a description of the first problem found. A
// broken header or link is reported, not followed into a crash or a loop; the checks of
// lines and owners expect a heap that CheckHeap passed, as CheckAppState runs them. Unit
// tests compare the result with "", the fuzz targets abort on any other text.
//
//     EXPECT_EQ(CheckAppState(state), "");
//
// The ownership walk knows every record that keeps arena blocks: the lines (node and
// text), the configuration's seven names, the expression list (node, name, expression,
// prefilter) and the windows (node); the texts among them must end inside their blocks. A
// test that takes blocks of its own names them in `extraBlocks`, so they count as owned.
#pragma once

#include <string>
#include <vector>

#include "app/app_state.h"

// The blocks tile the arena from base to base + size, their headers are sound, no two free
// blocks are neighbours, `used` is 8 per block plus the payloads in use, and an attached
// index says what the headers say.
std::string CheckHeap(const MemoryArena *arena);

// Following `next` from `first` visits `count` nodes and ends at `last`, every `prev` is
// the node before, and both ends' outer links are null.
std::string CheckList(const LinkedList *list);

// The list, `lineCount`, and every line's text: a block of the arena at least `capacity`
// bytes long, `capacity` above `length`, and a zero byte after the text.
std::string CheckLines(const LineList *lines, const MemoryArena *arena);

// Every in-use block of the state's arena has exactly one owner, and every owner's block
// is in use; `extraBlocks` are payloads the caller owns.
std::string CheckOwnership(const AppState *state,
                           const std::vector<const void *> &extraBlocks = {});

// For an arena that holds a configuration record's names and nothing else: the heap, and
// every in-use block one of the names.
std::string CheckConfigurationArena(const GlobalConfiguration *config);

// The heap, the lines, the expression list, the windows and the ownership, in that order.
std::string CheckAppState(const AppState *state,
                          const std::vector<const void *> &extraBlocks = {});
