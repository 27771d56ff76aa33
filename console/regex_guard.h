// regex_guard.h: what Boost.Regex cannot answer, and a search of it that always ends.
//
// The expression list (regex_list.h) asks two things of Boost that it does not always
// give: that compiling an expression ends, and that a search ends. Before compiling, an
// expression is refused (reported, and matching nothing) where Boost's compiler would
// never finish or would break its compiled form, or where it can match no line; then each
// search runs through GuardedRegexSearch:
//
//     const char *reason = RegexRefusalReason(expression);   // null: Boost may have it
//     boost::regex compiled(expression);
//     b32 checked = RegexNeedsCheckedSearch(expression);     // once, with the compiled form
//     b32 found = GuardedRegexSearch(compiled, checked, bytes, length);  // may throw
//
// An expression that needs no check gets Boost's own regex_search over plain pointers
// with a match-results object and the default flags: Boost's answer, or Boost's
// error_complexity thrown where it gives up. Boost weighs its count of steps against its
// allowance only where a step fails, and a few constructs end an attempt without such a
// step (a negative lookaround whose body matches, a restart at (*SKIP)); an expression
// that holds them is searched by Boost's matcher with a loop of our own that also ends
// the search at a step that succeeds, once the count has run RegexPatience allowances,
// and at once where an attempt begins where the last one did (a (*SKIP) back to the
// attempt's start sends Boost round the same attempt for ever). Where the build does not know Boost's matcher (QB_REGEX_STEP_CHECK is 0), every search
// is Boost's own, and such a search may never end.
//
// Nothing here keeps state. tools/regex-hang-search finds where the refusals' edges lie.
#pragma once

#include <boost/regex.hpp>

#include "foundation/types.h"

// Boost.Regex's generation in these headers: 4 (1.74 and before), or 5 (1.76 and later,
// header-only); headers that name neither are taken for the later.
#if defined(BOOST_REGEX_V4_PERL_MATCHER_NON_RECURSIVE_HPP) || \
    defined(BOOST_REGEX_V4_PERL_MATCHER_RECURSIVE_HPP)
#define QB_BOOST_REGEX_GENERATION 4
#else
#define QB_BOOST_REGEX_GENERATION 5
#endif

// Why the expression is not given to Boost, or null: Boost's compiler would never finish
// with it, or would break its compiled form (so that compiling or searching crashes, or a
// search never ends); or it can match no line. Refused, on the Boost being built against:
// - (1.74) a possessive repeat (x++, x*+, x?+, x{n}+, lazy ones too) that a (?#...)
//   comment follows and then anything but the end, a quantifier or a group;
// - a possessive repeat that items adding nothing (\Q\E, comments, blanks and # comments
//   under (?x)) and a quantifier follow, where the last group closed began before a '|' of
//   a group still open, or where a group still open began after it and is a lookaround, an
//   atomic group or a condition, or meets a later '|' or a quantifier after its ')';
// - an expression each of whose alternatives meets a negative lookaround that never holds
//   ((?!), (?!a|), (?!a*), (?<!)) or (*FAIL) on every way, with no (*ACCEPT) before it.
const char *RegexRefusalReason(const char *expression);
b32 RegexIsRefused(const char *expression);

// The last of those alone: true only where no line can match (the reader errs towards
// "may match"), so that tests can hold it to Boost's answers.
b32 RegexMatchesNoLine(const char *expression);

// Whether a search needs Boost's allowance weighed at every step: the expression holds a
// negative lookaround, a verb, a condition or a recursion ("(?!", "(?<!", "(*", "(?(",
// "(?R", "(?1", "(?&" ...). It reads bytes, not the syntax, so it errs towards yes (a
// "(?!" inside a class or quoted text).
b32 RegexNeedsCheckedSearch(const char *expression);

// How far a checked search goes past Boost's allowance of steps for the line, in
// allowances, before a step that succeeds ends it.
static const double RegexPatience = 2.0;

// Boost's regex_search of the bytes; checked as RegexNeedsCheckedSearch says. Throws what
// Boost throws (std::runtime_error for a search it gives up on).
b32 GuardedRegexSearch(const boost::regex &compiled, b32 checked, const char *bytes, u32 length);

// A checked search with a patience of one's own, and what it saw: for the tools and tests
// that tell a search Boost ends late from one it never ends, and measure how late.
struct RegexWatch
{
    double patience;    // in Boost's allowances of steps for the line
    b32 endRepeats;     // end it at an attempt that repeats the last, as the terminal does
    b32 gaveUp;         // out: the watch ended it (Boost's own allowance had not)
    double mostSteps;   // out: the steps the search took, in Boost's allowances
};
b32 WatchedRegexSearch(const boost::regex &compiled, RegexWatch *watch, const char *bytes,
                       u32 length);
