// selection_text.h: the selection as one text, for the clipboard, a file or a test.
//
// Positions are ordered by line, then column. GetSelectionText is called twice: with a
// null destination for the size (the zero byte counted, 0 for an empty selection), then
// with a buffer of that size. Lines end in CR LF when the host's LineEndStyle is 0 and
// in LF otherwise. A selection within one line copies its bytes unchanged; one over
// several lines drops the bytes 1 to 4. A column beyond its line's end counts as the
// line's length, so nothing past a line is read.
#pragma once

#include "console/line_list.h"
#include "foundation/types.h"

TextPosition MinTextPosition(TextPosition a, TextPosition b);
TextPosition MaxTextPosition(TextPosition a, TextPosition b);

// Counts the bytes that are not 1, 2, 3 or 4 and, given a destination, copies them there.
u32 CopyWithoutControlCodes(const char *bytes, u32 length, char *destination);

// Reads selectionStart, selectionEnd and lines of the application state.
u32 GetSelectionText(char *destination);
