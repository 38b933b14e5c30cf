/*
 * The functions keep no state between calls and work on indices of UTF-16 units. Clamp brings a
 * caller's index into range and off the inside of a surrogate pair or "\r\n", and Next is the step
 * by which the line counts and the display mapping walk. Display, ToDisplay and FromDisplay repeat
 * the same walk from index 0 with a fresh StreamSafeBound, so their indices agree with the shown
 * text as long as they are given the same boundMarks.
 */
#include "platform/window/EditText.h"

#include <algorithm>

#include "platform/LayoutText.h"

namespace platform::window::edittext {

namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == 0x3000 || IsBreak(c); }
int Length(std::u16string_view text) { return static_cast<int>(text.size()); }

// The character at `index` (a lone surrogate as U+FFFD), for the stream-safe bound.
char32_t CodePointAt(std::u16string_view text, int index) {
    const char16_t c = text[static_cast<size_t>(index)];
    // The index must be below the length. For D83D DE00 the sum is 0x10000 + (0x3D << 10) + 0x200
    // = 0x1F600.
    if (IsHigh(c) && index + 1 < Length(text) && IsLow(text[static_cast<size_t>(index) + 1]))
        return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[static_cast<size_t>(index) + 1] - 0xDC00);
    return IsHigh(c) || IsLow(c) ? 0xFFFD : c;
}

// Display units of the character at `i` whose successor is at `next`: a "\r\n" shows as one "\n".
int DisplayUnits(std::u16string_view text, int i, int next) {
    // A '\r' counts as one unit whether or not a '\n' follows it, while a surrogate pair keeps its
    // two.
    return text[static_cast<size_t>(i)] == u'\r' ? 1 : next - i;
}

}  // namespace

int Prev(std::u16string_view text, int index) {
    index = std::clamp(index, 0, Length(text));
    if (index == 0) return 0;
    int i = index - 1;
    if (i > 0 && IsLow(text[i]) && IsHigh(text[i - 1])) return i - 1;
    if (i > 0 && text[i] == u'\n' && text[i - 1] == u'\r') return i - 1;
    return i;
}

int Next(std::u16string_view text, int index) {
    int n = Length(text);
    index = std::clamp(index, 0, n);
    if (index >= n) return n;
    if (index + 1 < n && IsHigh(text[index]) && IsLow(text[index + 1])) return index + 2;
    if (index + 1 < n && text[index] == u'\r' && text[index + 1] == u'\n') return index + 2;
    return index + 1;
}

int Clamp(std::u16string_view text, int index) {
    int n = Length(text);
    index = std::clamp(index, 0, n);
    if (index > 0 && index < n) {
        // One step back is enough: the unit before is then a high half or a '\r', which starts a
        // character.
        if (IsLow(text[index]) && IsHigh(text[index - 1])) return index - 1;
        if (text[index] == u'\n' && text[index - 1] == u'\r') return index - 1;
    }
    return index;
}

int WordLeft(std::u16string_view text, int index) {
    int i = Clamp(text, index);
    while (i > 0 && IsBlank(text[i - 1])) --i;
    while (i > 0 && !IsBlank(text[i - 1])) --i;
    return i;
}

int WordRight(std::u16string_view text, int index) {
    int n = Length(text);
    int i = Clamp(text, index);
    while (i < n && !IsBlank(text[i])) ++i;
    while (i < n && IsBlank(text[i]) && !IsBreak(text[i])) ++i;
    // Neither loop moves off a break, so Next steps over it whole. In "ab \r\ncd" the stops from 0
    // are 3, in front of the break, and then 5.
    if (i == Clamp(text, index) && i < n) i = Next(text, i);  // a line break is a step of its own
    return Clamp(text, i);
}

std::pair<int, int> WordAt(std::u16string_view text, int index) {
    int n = Length(text);
    int i = Clamp(text, index);
    if (n == 0) return {0, 0};
    // At the end of the text the last character decides. The empty text has returned by now, since
    // there would be no unit to read.
    if (i == n) i = Prev(text, n);
    bool blank = IsBlank(text[i]);
    int start = i, end = i;
    while (start > 0 && IsBlank(text[start - 1]) == blank && !IsBreak(text[start - 1])) --start;
    while (end < n && IsBlank(text[end]) == blank && !IsBreak(text[end])) ++end;
    // The range is empty when `i` is on a break with no blanks before it; the break itself is then
    // selected, both units of a "\r\n".
    if (end == start) end = Next(text, start);
    return {Clamp(text, start), Clamp(text, end)};
}

int LineStart(std::u16string_view text, int index) {
    int i = Clamp(text, index);
    while (i > 0 && !IsBreak(text[i - 1])) --i;
    return i;
}

int LineEnd(std::u16string_view text, int index) {
    int n = Length(text);
    int i = Clamp(text, index);
    while (i < n && !IsBreak(text[i])) ++i;
    return i;
}

int LineOf(std::u16string_view text, int index) {
    int end = Clamp(text, index);
    int line = 0;
    for (int i = 0; i < end; i = Next(text, i)) {
        if (IsBreak(text[i])) ++line;
    }
    return line;
}

// Empty text has one line, and a trailing break opens another: "a\n" has two.
int LineCount(std::u16string_view text) { return LineOf(text, Length(text)) + 1; }

int IndexAt(std::u16string_view text, int line, int column) {
    int n = Length(text);
    int i = 0;
    for (int l = 0; l < line && i < n;) {
        if (IsBreak(text[i])) ++l;
        i = Next(text, i);
    }
    int end = LineEnd(text, i);
    // A column can land between the halves of a pair, hence the Clamp.
    return Clamp(text, std::min(i + std::max(column, 0), end));
}

std::u16string FirstLine(std::u16string_view text) {
    size_t end = text.find_first_of(u"\r\n");
    // Without a break `end` is npos, and substr then takes the whole text.
    return std::u16string(text.substr(0, end));
}

std::u16string Fit(std::u16string_view text, size_t room) {
    if (text.size() <= room) return std::u16string(text);
    size_t n = room;
    // Never end between the halves of a surrogate pair or of "\r\n".
    if (n > 0 && IsHigh(text[n - 1]) && IsLow(text[n])) --n;
    // Reading text[n] is in range because the text is longer than `room`. With "a\r\nb" and room 2
    // the result is "a".
    if (n > 0 && text[n - 1] == u'\r' && text[n] == u'\n') --n;
    return std::u16string(text.substr(0, n));
}

std::u16string Display(std::u16string_view text, bool boundMarks) {
    std::u16string out;
    out.reserve(text.size());
    StreamSafeBound bound;
    for (int i = 0, n = Length(text); i < n;) {
        const int next = Next(text, i);
        // The bound counts marks in a row, so it must see the characters one by one in order from
        // the start.
        if (boundMarks && bound.JoinerBefore(CodePointAt(text, i))) out.push_back(kCombiningGraphemeJoiner);
        if (text[static_cast<size_t>(i)] == u'\r') {
            out.push_back(u'\n');
        } else {
            out.append(text.substr(static_cast<size_t>(i), static_cast<size_t>(next - i)));
        }
        i = next;
    }
    return out;
}

int ToDisplay(std::u16string_view text, int index, bool boundMarks) {
    const int end = Clamp(text, index);
    StreamSafeBound bound;
    int shown = 0;
    for (int i = 0; i < end;) {
        const int next = Next(text, i);
        if (boundMarks && bound.JoinerBefore(CodePointAt(text, i))) ++shown;
        shown += DisplayUnits(text, i, next);
        i = next;
    }
    return shown;
}

int FromDisplay(std::u16string_view text, int displayIndex, bool boundMarks) {
    const int n = Length(text);
    StreamSafeBound bound;
    int shown = 0;
    int i = 0;
    while (i < n && shown < displayIndex) {
        const int next = Next(text, i);
        // The joiner takes a display unit of its own. If that unit reaches the wanted index, `i`
        // stays on the character behind the joiner.
        if (boundMarks && bound.JoinerBefore(CodePointAt(text, i)) && ++shown >= displayIndex) break;
        shown += DisplayUnits(text, i, next);
        i = next;
    }
    return i;
}

}  // namespace platform::window::edittext
