// list.h: the intrusive doubly linked list every growing collection uses.
//
// Each record kept in a list begins with a ListNode; the list takes the whole record from
// a MemoryArena as one block and gives it back the same way. The list does not remember
// its arena, so every call that allocates or frees takes it as an argument.
//
//     struct Item { ListNode node; u32 value; };
//     LinkedList items; ListInit(&items);
//     Item *item = (Item *)ListAppend(&items, &arena, sizeof(Item));  // zeroed, or null
//
// The list frees only its nodes: whatever a payload points to is freed by its owner first.
// ListGetAt walks from the first node on every call; there is no cursor.
#pragma once

#include "foundation/arena.h"
#include "foundation/types.h"

struct ListNode
{
    ListNode *prev;  // null for the first node
    ListNode *next;  // null for the last node
};

struct LinkedList
{
    u32 count;
    ListNode *first;  // null when empty
    ListNode *last;   // null when empty
};

// Gives 0 when the node is the one searched for.
typedef i32 ListCompareFunction(ListNode *node, void *context);

void ListInit(LinkedList *list);
void ListFreeAll(LinkedList *list, MemoryArena *arena);
// Gives every node to the batch in ListFreeAll's order and empties the list; the nodes are
// free once the batch ends.
void ListBatchFreeAll(LinkedList *list, ArenaBatch *batch);

// A new node of nodeSize bytes (header included), every byte zero, linked after the last;
// null when the arena has no room (the list is then unchanged).
ListNode *ListAppend(LinkedList *list, MemoryArena *arena, u32 nodeSize);

// The node at index, counted from 0 at first; an index of 0 or below gives first. An index
// at or beyond count gives null.
ListNode *ListGetAt(const LinkedList *list, i32 index);
ListNode *ListGetLast(const LinkedList *list);

// Unlinks and frees the node at index (any index on a one-node list); an index that
// selects no node changes nothing.
void ListRemoveAt(LinkedList *list, MemoryArena *arena, i32 index);

// A new node whose prev and next are zeroed (the rest keeps the block's old bytes).
// Index 0 places it first; any other index places it right after the node at that index.
ListNode *ListInsertAt(LinkedList *list, MemoryArena *arena, i32 index, u32 nodeSize);

// The first node for which compare(node, context) gives 0, or null.
ListNode *ListFind(const LinkedList *list, void *context, ListCompareFunction *compare);
