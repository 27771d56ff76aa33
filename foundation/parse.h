// parse.h: strict text-to-number and text-to-boolean parsers.
//
// Each parser takes (text, length, out) and returns true when it accepted the text and
// wrote out; on refusal out is left exactly as it was, so a caller presets its default:
//
//     i32 size = 16;                       // kept when the text is refused
//     TryParseI32(text, length, &size);
//
// Nothing is skipped or guessed: a byte out of place refuses the whole text. Signs and
// spaces may precede the digits; a space after them ends the number, and a zero byte ends
// the text. For the number parsers a length of 0 means "up to the first zero byte";
// TryParseBool reads length 0 as the empty text, which is false. No byte beyond the length
// (or that zero byte) is read. No allocation, no state.
#pragma once

#include "foundation/types.h"

bool TryParseI32(const char *text, u32 length, i32 *out);     // magnitude at most 2147483647
bool TryParseU32(const char *text, u32 length, u32 *out);     // no minus sign
bool TryParseBinary(const char *text, u32 length, i32 *out);  // 0 and 1 only, below 2^31
bool TryParseI16(const char *text, u32 length, i16 *out);     // magnitude at most 32767
bool TryParseU16(const char *text, u32 length, u16 *out);     // no minus sign

// Any beginning of "1", "0", "true", "True", "false", "False", "on", "On", "off", "Off",
// tried in that order ("o" is "on"); length 0 gives false.
bool TryParseBool(const char *text, u32 length, bool *out);
