/*
 * Tests the doubly linked list, whose nodes are blocks taken from a memory arena. Each fixture
 * fills its buffer with 0xCD and builds lists of Item records from single-letter names. Names
 * walks the list in both directions and checks the links and the count, so every case that
 * compares names also checks the structure. The cases cover append, indexed get, insert and remove
 * with negative and out-of-range indices, freeing blocks back to the arena, an exhausted arena,
 * and search through a callback.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "foundation/list.h"

namespace {

// The node comes first, so a ListNode pointer cast to Item reaches the name; filler gives payload
// bytes whose zeroing can be checked.
struct Item
{
    ListNode node;
    char name;
    u8 filler[7];
};

struct ListFixture
{
    u8 memory[4096];
    MemoryArena arena;
    LinkedList list;
};

void InitFixture(ListFixture *f)
{
    // The 0xCD fill makes zeroed payload bytes stand apart from untouched arena bytes, which the
    // append and insert tests compare.
    memset(f->memory, 0xCD, sizeof(f->memory));
    ArenaInitHeap(&f->arena, f->memory, sizeof(f->memory));
    ListInit(&f->list);
}

Item *Append(ListFixture *f, char name)
{
    // A null result means the arena had no room; it is passed back so Build can fail the test.
    Item *item = (Item *)ListAppend(&f->list, &f->arena, sizeof(Item));
    if (item)
        item->name = name;
    return item;
}

void Build(ListFixture *f, const char *names)
{
    // ASSERT_NE returns only from Build, so the calling test goes on with a shorter list after a
    // failed append.
    for (const char *c = names; *c; c++)
        ASSERT_NE(Append(f, *c), nullptr);
}

// The names from first to last, after checking both directions and the count agree.
std::string Names(const LinkedList *list)
{
    std::string forward;
    const ListNode *previous = 0;
    for (const ListNode *node = list->first; node; node = node->next)
    {
        // Each node's prev must be the node visited just before it; for the first node that is
        // null.
        EXPECT_EQ(node->prev, previous);
        forward += ((const Item *)node)->name;
        previous = node;
    }
    EXPECT_EQ(list->last, previous);
    EXPECT_EQ(forward.size(), list->count);
    std::string backward;
    for (const ListNode *node = list->last; node; node = node->prev)
        backward.insert(backward.begin(), ((const Item *)node)->name);
    EXPECT_EQ(backward, forward);
    return forward;
}

TEST(List, AppendToEmptyListMakesTheOnlyNodeZeroed)
{
    ListFixture f;
    InitFixture(&f);
    Item *item = (Item *)ListAppend(&f.list, &f.arena, sizeof(Item));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(f.list.count, 1u);
    EXPECT_EQ(f.list.first, &item->node);
    EXPECT_EQ(f.list.last, &item->node);
    EXPECT_EQ(item->node.prev, nullptr);
    EXPECT_EQ(item->node.next, nullptr);
    for (u8 byte : item->filler)
        EXPECT_EQ(byte, 0);  // the arena hands out its old 0xCD bytes
}

TEST(List, GetAt)
{
    ListFixture f;
    InitFixture(&f);
    EXPECT_EQ(ListGetAt(&f.list, 0), nullptr);
    EXPECT_EQ(ListGetLast(&f.list), nullptr);
    Build(&f, "ABC");
    // Index -5 still gives 'A': any negative index selects the first node.
    const struct { i32 index; char name; } cases[] = {{-5, 'A'}, {0, 'A'}, {1, 'B'}, {2, 'C'}};
    for (auto c : cases)
        EXPECT_EQ(((Item *)ListGetAt(&f.list, c.index))->name, c.name) << c.index;
    EXPECT_EQ(ListGetAt(&f.list, 3), nullptr);  // beyond the end: no walk off a null link
    EXPECT_EQ(((Item *)ListGetLast(&f.list))->name, 'C');
}

TEST(List, InsertAt)
{
    const struct { const char *before; i32 index; const char *after; } cases[] = {
        {"", 0, "N"},
        {"", 5, "N"},
        {"A", 0, "NA"},  // the index-0 case comes before the last-node case
        {"ABC", 0, "NABC"},
        {"ABC", 1, "ABNC"},
        {"ABC", 2, "ABCN"},
        {"ABC", -1, "ANBC"},  // a negative index selects the first node
        {"A", -1, "AN"},      // ... which is also the last: `last` must follow
        {"ABC", 7, "ABCN"},   // beyond the end: after the last node
    };
    for (auto c : cases)
    {
        SCOPED_TRACE(std::string(c.before) + " at " + std::to_string(c.index));
        ListFixture f;
        InitFixture(&f);
        Build(&f, c.before);
        Item *item = (Item *)ListInsertAt(&f.list, &f.arena, c.index, sizeof(Item));
        ASSERT_NE(item, nullptr);
        item->name = 'N';
        EXPECT_EQ(Names(&f.list), c.after);
    }
}

TEST(List, InsertAtKeepsTheBlocksOldPayloadBytes)
{
    ListFixture f;
    InitFixture(&f);
    Item *item = (Item *)ListInsertAt(&f.list, &f.arena, 0, sizeof(Item));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->node.prev, nullptr);
    EXPECT_EQ(item->node.next, nullptr);
    EXPECT_EQ(item->filler[0], 0xCD);
}

TEST(List, RemoveAt)
{
    const struct { const char *before; i32 index; const char *after; } cases[] = {
        {"A", 0, ""},
        {"A", 3, ""},   // a one-node list empties whatever the index
        {"A", -2, ""},
        {"ABC", 0, "BC"},
        {"ABC", 1, "AC"},
        {"ABC", 2, "AB"},
        {"ABC", -1, "BC"},  // selects the first node
        {"ABC", 3, "ABC"},  // selects no node
        {"", 0, ""},
    };
    for (auto c : cases)
    {
        SCOPED_TRACE(std::string(c.before) + " at " + std::to_string(c.index));
        ListFixture f;
        InitFixture(&f);
        Build(&f, c.before);
        // Comparing arena use before and after shows whether a node's block was freed, not only
        // unlinked.
        u32 usedBefore = f.arena.used;
        ListRemoveAt(&f.list, &f.arena, c.index);
        EXPECT_EQ(Names(&f.list), c.after);
        if (strlen(c.before) != strlen(c.after))
            EXPECT_LT(f.arena.used, usedBefore);  // the node's block went back
        else
            EXPECT_EQ(f.arena.used, usedBefore);
    }
}

TEST(List, FreeAllGivesEveryBlockBack)
{
    ListFixture f;
    InitFixture(&f);
    ListFreeAll(&f.list, &f.arena);
    EXPECT_EQ(Names(&f.list), "");
    // An empty arena reports 8 bytes used even before any node exists, so that is the figure a
    // fully freed list returns to.
    EXPECT_EQ(f.arena.used, 8u);

    Build(&f, "ABCDE");
    ListFreeAll(&f.list, &f.arena);
    EXPECT_EQ(f.list.count, 0u);
    EXPECT_EQ(f.list.first, nullptr);
    EXPECT_EQ(f.list.last, nullptr);
    EXPECT_EQ(f.arena.used, 8u);  // one free block again
}

TEST(List, ExhaustedArenaLeavesTheListUnchanged)
{
    // Eight bytes plus room for two records holds only one, because each block costs more than the
    // record itself.
    u8 memory[8 + 2 * sizeof(Item)];
    MemoryArena arena;
    ArenaInitHeap(&arena, memory, sizeof(memory));
    LinkedList list;
    ListInit(&list);
    ASSERT_NE(ListAppend(&list, &arena, sizeof(Item)), nullptr);
    ListNode *first = list.first;
    // The rest of the memory is one block too small for a second record.
    EXPECT_EQ(ListAppend(&list, &arena, sizeof(Item)), nullptr);
    EXPECT_EQ(ListInsertAt(&list, &arena, 0, sizeof(Item)), nullptr);
    EXPECT_EQ(list.count, 1u);
    EXPECT_EQ(list.first, first);
    EXPECT_EQ(list.last, first);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(first->prev, nullptr);
}

i32 CompareName(ListNode *node, void *context)
{
    // A return of 0 is a match; the search for 'B' in "ABCB" gives index 1, the first match, not
    // index 3.
    return ((Item *)node)->name == *(char *)context ? 0 : 1;
}

i32 CountCalls(ListNode *, void *context)
{
    // This callback never matches, so the count is the number of nodes visited: 0 for the empty
    // list and 4 for "ABCB".
    ++*(int *)context;
    return 1;
}

TEST(List, Find)
{
    ListFixture f;
    InitFixture(&f);
    int calls = 0;
    EXPECT_EQ(ListFind(&f.list, &calls, CountCalls), nullptr);
    EXPECT_EQ(calls, 0);

    Build(&f, "ABCB");
    char wanted = 'B';
    EXPECT_EQ(ListFind(&f.list, &wanted, CompareName), ListGetAt(&f.list, 1));
    wanted = 'Z';
    EXPECT_EQ(ListFind(&f.list, &wanted, CompareName), nullptr);
    EXPECT_EQ(ListFind(&f.list, &calls, CountCalls), nullptr);
    EXPECT_EQ(calls, 4);
}

}  // namespace
