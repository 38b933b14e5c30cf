#include "platform/LayoutText.h"

#include <glib.h>

#include <algorithm>

#include "platform/CodePage.h"

namespace platform {
namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The code point at `at` and its units; a lone surrogate is U+FFFD of one unit.
char32_t CodePointAt(std::u16string_view text, size_t at, size_t* units) {
    const char16_t c = text[at];
    *units = 1;
    if (IsHighSurrogate(c) && at + 1 < text.size() && IsLowSurrogate(text[at + 1])) {
        *units = 2;
        return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[at + 1] - 0xDC00);
    }
    if (IsHighSurrogate(c) || IsLowSurrogate(c)) return 0xFFFD;
    return c;
}

// Whether a character may begin an item of its own: not the second half of a surrogate pair, and
// nothing that shapes with the character before it (a combining mark, a joiner, a variation selector),
// except the combining grapheme joiner, where the stream-safe format ends a run of marks.
bool MayStartItem(std::u16string_view text, size_t at) {
    const char16_t c = text[at];
    if (c == kCombiningGraphemeJoiner) return true;
    if (IsLowSurrogate(c) || c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F)) return false;
    size_t units = 0;
    const char32_t code = CodePointAt(text, at, &units);
    if (code >= 0xE0100 && code <= 0xE01EF) return false;
    return !g_unichar_ismark(code);
}

// Where the pieces of a wrapped text end: at most kMaxItemUnits units each, ended after a blank in its
// second half when it holds one (shaping across a blank matters to no text), else where the next
// character may begin an item.
void AddLongRunEnds(std::u16string_view text, std::vector<size_t>& ends) {
    constexpr size_t kMax = text::kMaxItemUnits;
    for (size_t start = 0; text.size() - start > kMax;) {
        size_t end = start + kMax;
        for (size_t at = end; at > start + kMax / 2; --at) {
            if (text[at - 1] == u' ' || text[at - 1] == u'\t' || text[at - 1] == 0x3000) {
                end = at;
                break;
            }
        }
        while (end < text.size() && !MayStartItem(text, end)) ++end;
        if (end >= text.size()) break;
        ends.push_back(end);
        start = end;
    }
}

thread_local text::LayoutTextCounts t_lastCounts;

// A character that stays in the cluster of the letter before it: a combining mark of any class, also
// of class 0 (Thai and Lao vowels above and below, spacing marks, enclosing marks), which shapes with
// its letter as those of the other classes do.
bool IsNonStarter(gunichar c) { return g_unichar_combining_class(c) != 0 || g_unichar_ismark(c); }

}  // namespace

bool StreamSafeBound::JoinerBefore(char32_t c) {
    // Below U+00A0 every character is a starter that decomposes to nothing else.
    if (c < 0xA0) {
        nonStarters_ = 0;
        return false;
    }
    gunichar decomposed[G_UNICHAR_MAX_DECOMPOSITION_LENGTH];
    const gsize length = g_unichar_fully_decompose(c, TRUE, decomposed, G_UNICHAR_MAX_DECOMPOSITION_LENGTH);
    gsize leading = 0;
    while (leading < length && IsNonStarter(decomposed[leading])) ++leading;
    gsize trailing = 0;
    while (trailing < length && IsNonStarter(decomposed[length - 1 - trailing])) ++trailing;
    bool joiner = false;
    if (nonStarters_ + static_cast<int>(leading) > kMaxNonStarters) {
        joiner = true;
        nonStarters_ = 0;  // the joiner is a starter
    }
    if (leading == length) {
        nonStarters_ += static_cast<int>(length);
    } else {
        nonStarters_ = static_cast<int>(trailing);
    }
    return joiner;
}

std::u16string StreamSafe(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    StreamSafeBound bound;
    for (size_t i = 0; i < text.size();) {
        size_t units = 0;
        const char32_t c = CodePointAt(text, i, &units);
        if (bound.JoinerBefore(c)) out.push_back(kCombiningGraphemeJoiner);
        out.append(text.substr(i, units));
        i += units;
    }
    return out;
}

namespace text {

LayoutText MakeLayoutText(std::u16string_view text, bool cutLongRuns) {
    // The text with its joiners, where each unit of the text went in it, and where the joiners are.
    std::u16string bounded;
    bounded.reserve(text.size());
    std::vector<size_t> placed(text.size() + 1);
    std::vector<size_t> starts;
    StreamSafeBound bound;
    for (size_t i = 0; i < text.size();) {
        size_t units = 0;
        const char32_t c = CodePointAt(text, i, &units);
        if (bound.JoinerBefore(c)) {
            starts.push_back(bounded.size());
            bounded.push_back(kCombiningGraphemeJoiner);
        }
        for (size_t k = 0; k < units; ++k) placed[i + k] = bounded.size();
        bounded.append(text.substr(i, units));
        i += units;
    }
    placed[text.size()] = bounded.size();
    LayoutText out;
    out.joiners = starts.size();
    if (cutLongRuns) {
        AddLongRunEnds(bounded, starts);
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    }

    std::vector<int> byteOfBounded(bounded.size() + 1);
    out.utf8.reserve(bounded.size() * 3);
    for (size_t i = 0; i < bounded.size();) {
        byteOfBounded[i] = static_cast<int>(out.utf8.size());
        size_t units = 0;
        const char32_t c = CodePointAt(bounded, i, &units);
        if (units == 2) byteOfBounded[i + 1] = byteOfBounded[i];
        AppendUtf8(out.utf8, c);
        i += units;
    }
    byteOfBounded[bounded.size()] = static_cast<int>(out.utf8.size());
    out.byteOf.resize(placed.size());
    for (size_t i = 0; i < placed.size(); ++i) out.byteOf[i] = byteOfBounded[placed[i]];
    out.itemStarts.reserve(starts.size());
    for (size_t start : starts) {
        if (start > 0 && start < bounded.size()) out.itemStarts.push_back(byteOfBounded[start]);
    }

    LayoutTextCounts counts;
    counts.units = text.size();
    counts.joiners = out.joiners;
    counts.items = bounded.empty() ? 0 : 1;
    size_t from = 0;
    for (size_t start : starts) {
        if (start == 0 || start >= bounded.size()) continue;
        counts.longestItem = std::max(counts.longestItem, start - from);
        ++counts.items;
        from = start;
    }
    counts.longestItem = std::max(counts.longestItem, bounded.size() - from);
    t_lastCounts = counts;
    return out;
}

std::vector<std::pair<int, int>> JoinerPieces(std::u16string_view bounded, bool inCharacters) {
    std::vector<std::pair<int, int>> pieces;
    int at = 0;
    int joiners = 0;  // in the run of marks the last joiner cut, 0 outside one
    for (size_t i = 0; i < bounded.size();) {
        size_t units = 0;
        const char32_t c = CodePointAt(bounded, i, &units);
        if (c == kCombiningGraphemeJoiner && at > 0) {
            if (joiners % 2 == 1) pieces.back().second = at;
            if (joiners % 2 == 0) pieces.emplace_back(at, at);
            ++joiners;
        } else if (joiners > 0 && !g_unichar_ismark(c)) {
            if (joiners % 2 == 1) pieces.back().second = at;
            joiners = 0;
        }
        at += inCharacters ? 1 : c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        i += units;
    }
    if (joiners % 2 == 1) pieces.back().second = at;
    return pieces;
}

LayoutTextCounts LastLayoutTextForTesting() { return t_lastCounts; }

}  // namespace text
}  // namespace platform
