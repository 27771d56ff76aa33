#include "foundation/list.h"

#include <string.h>

void ListInit(LinkedList *list)
{
    list->count = 0;
    list->first = 0;
    list->last = 0;
}

void ListFreeAll(LinkedList *list, MemoryArena *arena)
{
    ListNode *node = list->first;
    while (node)
    {
        ListNode *next = node->next;
        ArenaFree(arena, node);
        node = next;
    }
    ListInit(list);
}

void ListBatchFreeAll(LinkedList *list, ArenaBatch *batch)
{
    // Marking a block writes its header only, so `next` can still be read after it.
    for (ListNode *node = list->first; node; node = node->next)
        ArenaBatchFree(batch, node);
    ListInit(list);
}

ListNode *ListAppend(LinkedList *list, MemoryArena *arena, u32 nodeSize)
{
    if (nodeSize < sizeof(ListNode))
        return 0;
    ListNode *node = (ListNode *)ArenaAlloc(arena, nodeSize);
    if (!node)
        return 0;
    memset(node, 0, nodeSize);

    if (list->count == 0 || !list->first || !list->last)
    {
        list->first = node;
        list->last = node;
    }
    else
    {
        list->last->next = node;
        node->prev = list->last;
        list->last = node;
    }
    list->count++;
    return node;
}

ListNode *ListGetAt(const LinkedList *list, i32 index)
{
    ListNode *node = list->first;
    // Stops at the end instead of following a null link when the index is too large.
    for (i32 i = 0; i < index && node; i++)
        node = node->next;
    return node;
}

ListNode *ListGetLast(const LinkedList *list)
{
    return list->last;
}

void ListRemoveAt(LinkedList *list, MemoryArena *arena, i32 index)
{
    if (list->count == 0)
        return;
    // A one-node list empties whatever the index.
    ListNode *node = list->count == 1 ? list->first : ListGetAt(list, index);
    if (!node)
        return;

    if (list->count == 1)
    {
        list->first = 0;
        list->last = 0;
    }
    else
    {
        // Unlinked by position rather than by index, so that a negative index (which
        // selects the first node) keeps the ends right too.
        if (node->prev)
            node->prev->next = node->next;
        else
            list->first = node->next;
        if (node->next)
            node->next->prev = node->prev;
        else
            list->last = node->prev;
    }
    ArenaFree(arena, node);
    list->count--;
}

ListNode *ListInsertAt(LinkedList *list, MemoryArena *arena, i32 index, u32 nodeSize)
{
    if (nodeSize < sizeof(ListNode))
        return 0;
    ListNode *node = (ListNode *)ArenaAlloc(arena, nodeSize);
    if (!node)
        return 0;
    node->prev = 0;
    node->next = 0;

    if (list->count == 0)
    {
        list->first = node;
        list->last = node;
    }
    else if (index == 0)
    {
        node->next = list->first;
        list->first->prev = node;
        list->first = node;
    }
    else
    {
        // The last node for index count - 1, and also for an index beyond the end.
        ListNode *anchor = index == (i32)list->count - 1 ? list->last : ListGetAt(list, index);
        if (!anchor)
            anchor = list->last;
        node->prev = anchor;
        node->next = anchor->next;
        if (anchor->next)
            anchor->next->prev = node;
        else
            list->last = node;
        anchor->next = node;
    }
    list->count++;
    return node;
}

ListNode *ListFind(const LinkedList *list, void *context, ListCompareFunction *compare)
{
    if (list->count == 0)
        return 0;
    for (ListNode *node = list->first; node; node = node->next)
        if (compare(node, context) == 0)
            return node;
    return 0;
}
