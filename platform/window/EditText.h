// The text rules of the edit class, apart from windows: moving by character (a surrogate pair and a
// "\r\n" line break are one step), by word and by line, what a single-line edit keeps of a pasted
// text, what fits under a limit, and the display form of the text (line breaks as "\n") with the
// index mapping between the two.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace platform::window::edittext {

// The index of the character before / after `index` (0 and the length at the ends).
int Prev(std::u16string_view text, int index);
int Next(std::u16string_view text, int index);
// `index` within 0..length, moved back off the second half of a surrogate pair or of a "\r\n".
int Clamp(std::u16string_view text, int index);

// The start of the word left of `index` (blanks skipped first), and the start of the next word
// right of it, as Ctrl+Left and Ctrl+Right move.
int WordLeft(std::u16string_view text, int index);
int WordRight(std::u16string_view text, int index);
// The word (or run of blanks) at `index`, as a double click selects it.
std::pair<int, int> WordAt(std::u16string_view text, int index);

// Lines: the start and end (before the break) of the line holding `index`, its number, and the
// number of lines.
int LineStart(std::u16string_view text, int index);
int LineEnd(std::u16string_view text, int index);
int LineOf(std::u16string_view text, int index);
int LineCount(std::u16string_view text);
// The index at line `line`, `column` units into it (clamped to the line).
int IndexAt(std::u16string_view text, int line, int column);

// What a single-line edit keeps of inserted text: everything before the first line break.
std::u16string FirstLine(std::u16string_view text);
// The longest start of `text` of at most `room` units that ends on a whole character.
std::u16string Fit(std::u16string_view text, size_t room);

// The text as a widget shows it: "\r\n" and a lone "\r" become "\n", and with `boundMarks` the
// marks on one character are bounded as in any text that enters a layout (platform/LayoutText.h: a
// combining grapheme joiner before the 31st non-starter in a row). A password's widget shows one mask
// character for each character, so it goes without: a joiner would show as one more.
std::u16string Display(std::u16string_view text, bool boundMarks);
int ToDisplay(std::u16string_view text, int index, bool boundMarks);
// The index of the text at a display index (one inside a line break or before a joiner: the character
// after it).
int FromDisplay(std::u16string_view text, int displayIndex, bool boundMarks);

}  // namespace platform::window::edittext
