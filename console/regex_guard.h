// regex_guard.h: what Boost.Regex 1.74 cannot take, and a search of it that always ends.
//
// The expression list (regex_list.h) asks two things of Boost that it does not always
// give: that compiling an expression ends, and that a search ends. Before compiling, an
// expression is refused (reported as one that does not compile) when it holds a construct
// on which Boost crashes or never finishes; then each search runs through
// GuardedRegexSearch:
//
//     const char *reason = RegexHangReason(expression);      // null: Boost may have it
//     boost::regex compiled(expression);
//     b32 checked = RegexNeedsCheckedSearch(expression);     // once, with the compiled form
//     b32 found = GuardedRegexSearch(compiled, checked, bytes, length);  // may throw
//
// An expression that needs no check gets Boost's own regex_search over plain pointers
// with a match-results object and the default flags: Boost's answer, or Boost's
// error_complexity thrown where it gives up. Boost weighs its count of steps against its
// allowance only where a step fails, and a few constructs end an attempt without such a
// step (a negative lookaround whose body matches, a (*SKIP) that one fails after); an
// expression that holds them is searched by the same loop with the allowance weighed at
// every step, so its search ends where Boost's allowance for the line ends.
//
// Nothing here keeps state. tools/regex-hang-search finds where the refusal's edges lie.
#pragma once

#include <boost/regex.hpp>

#include "foundation/types.h"

// Why Boost.Regex 1.74 would crash on the expression or never finish with it, compiling or
// searching; null when it need not. Refused:
// - a possessive repeat (x++, x*+, x?+, x{n}+, lazy ones too) that a (?#...) comment
//   follows and then anything but the end, a quantifier or a group; or one that items
//   adding nothing (\Q\E, comments, blanks and # comments under (?x)) follow and then a
//   quantifier, where the last group closed began before the alternative being read;
// - (*ACCEPT) with an atomic group ((?> or a possessive repeat) anywhere;
// - a negative lookaround that can never hold (its body matches the empty text: (?!),
//   (?!a|), (?!a*), (?<!)) and that the search cannot step past, reached after a repeat
//   with nothing that can fail between them, or anywhere after a (*SKIP);
// - (*SKIP) or (*THEN) inside a lookaround.
const char *RegexHangReason(const char *expression);
b32 RegexHangsBoost(const char *expression);

// Whether a search needs Boost's allowance weighed at every step: the expression holds a
// negative lookaround, a verb, a condition or a recursion ("(?!", "(?<!", "(*", "(?(",
// "(?R", "(?1", "(?&" ...). It reads bytes, not the syntax, so it errs towards yes (a
// "(?!" inside a class or quoted text).
b32 RegexNeedsCheckedSearch(const char *expression);

// Boost's regex_search of the bytes; checked as RegexNeedsCheckedSearch says. Throws what
// Boost throws (std::runtime_error for a search it gives up on).
b32 GuardedRegexSearch(const boost::regex &compiled, b32 checked, const char *bytes, u32 length);

// For tools/regex-hang-search: plain Boost's search, but for a check after every step that
// gives up past `allowances` times Boost's own allowance of steps (and then sets
// *pastWatch). So a search that Boost would never end, or end only long after its
// allowance, is told from one that Boost ends or gives up on itself.
b32 WatchedRegexSearch(const boost::regex &compiled, u32 allowances, const char *bytes,
                       u32 length, b32 *pastWatch);
