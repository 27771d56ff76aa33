// bounded_iterator.h: a text iterator that spends a budget of moves, so a search ends.
//
// Plain Boost.Regex never ends a few searches (x|(a*)*(?!) on a run of a's), so a reference
// search that must end walks BoundedIterator, which calls `Spend` before every move;
// Spend throws once the caller's budget is gone:
//
//     static void Spend() { if (movesLeft == 0) throw ...; --movesLeft; }
//     movesLeft = SearchMoveBudget(length, compiled.size());
//     boost::regex_search(BoundedIterator<Spend>{bytes}, BoundedIterator<Spend>{bytes + length},
//                         match, compiled);
//
// The iterator holds its position alone: Boost's saved states hold iterators, and at any
// other size some searches run out of Boost's stack where they did not, or the other way
// round. So the budget lives with the caller.
#pragma once

#include <stddef.h>

#include <iterator>

#include "foundation/types.h"

// Boost's own allowance of steps for a search of `length` bytes by an expression that
// compiled to `expressionSize` states (the larger of length * size^2 and the square of the
// length capped, plus 100,000), times the moves one step may make.
inline u64 SearchMoveBudget(u64 length, u64 expressionSize)
{
    const u64 floor = 100000, cap = 100000000, movesPerStep = 8;
    u64 n = length ? length : 1;
    u64 s = expressionSize ? expressionSize : 1;
    u64 most = ~0ull / movesPerStep - floor;
    u64 bySize = s <= most / s && s * s <= most / n ? n * s * s : cap;
    u64 byLength = n <= cap / n ? n * n : cap;
    return ((bySize > byLength ? bySize : byLength) + floor) * movesPerStep;
}

template <void (*Spend)()>
struct BoundedIterator
{
    typedef std::random_access_iterator_tag iterator_category;
    typedef char value_type;
    typedef ptrdiff_t difference_type;
    typedef const char *pointer;
    typedef const char &reference;

    const char *at;

    void Move(difference_type by)
    {
        Spend();
        at += by;
    }
    reference operator*() const { return *at; }
    pointer operator->() const { return at; }
    reference operator[](difference_type n) const { return at[n]; }
    BoundedIterator &operator++() { Move(1); return *this; }
    BoundedIterator &operator--() { Move(-1); return *this; }
    BoundedIterator operator++(int) { BoundedIterator old = *this; Move(1); return old; }
    BoundedIterator operator--(int) { BoundedIterator old = *this; Move(-1); return old; }
    BoundedIterator &operator+=(difference_type n) { Move(n); return *this; }
    BoundedIterator &operator-=(difference_type n) { Move(-n); return *this; }
    BoundedIterator operator+(difference_type n) const { BoundedIterator moved = *this; return moved += n; }
    BoundedIterator operator-(difference_type n) const { BoundedIterator moved = *this; return moved -= n; }
    friend BoundedIterator operator+(difference_type n, BoundedIterator i) { return i += n; }
    difference_type operator-(const BoundedIterator &other) const { return at - other.at; }
    bool operator==(const BoundedIterator &other) const { return at == other.at; }
    bool operator!=(const BoundedIterator &other) const { return at != other.at; }
    bool operator<(const BoundedIterator &other) const { return at < other.at; }
    bool operator>(const BoundedIterator &other) const { return at > other.at; }
    bool operator<=(const BoundedIterator &other) const { return at <= other.at; }
    bool operator>=(const BoundedIterator &other) const { return at >= other.at; }
};
