// Text as it enters layout. Every text the program lays out (GDI's DrawText, GDI+'s strings and their
// measure, the rich edit, the native edits) passes through here first, so that no text's layout grows
// faster than its length:
// - Unicode's stream-safe text format bounds the combining marks that follow one base character: a
//   COMBINING GRAPHEME JOINER goes before the 31st non-starter in a row. Marks of combining class 0
//   (general category Mn, Mc or Me: Thai and Lao vowels, spacing and enclosing marks) count as
//   non-starters here too, since they shape with their letter as the others do. Text of any language
//   holds a few marks on a letter; only crafted text (a letter under 32,000 accents or Thai vowels)
//   holds more, and its one grapheme cluster would otherwise be shaped as one item, in time growing
//   with the square of its marks.
// - The layout is cut into items at each joiner it inserts and, for wrapped text, into pieces of at
//   most kMaxItemUnits units, because Pango shapes a wrapped item again from each line break onwards.
// The text kept by the program (an edit's text, its offsets and selection) never holds the joiners:
// only the copy given to the layout does, with a map of the offsets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

constexpr char16_t kCombiningGraphemeJoiner = 0x034F;
// The non-starters that may follow one another in stream-safe text.
constexpr int kMaxNonStarters = 30;

// Follows a text one code point at a time and says where a joiner goes, counting each character's
// non-starters (and marks of class 0) as its compatibility decomposition holds them (an "é" ends in
// one).
class StreamSafeBound {
public:
    // Whether a COMBINING GRAPHEME JOINER goes before `c`.
    bool JoinerBefore(char32_t c);

private:
    int nonStarters_ = 0;  // at the end of the text so far
};

// The text with the joiners of the stream-safe format; text with no run of more than 30 non-starters
// comes back unchanged.
std::u16string StreamSafe(std::u16string_view text);

namespace text {

// The longest piece a wrapped text's layout shapes as one item: Pango shapes an item again from each
// line break onwards, so a long item costs time growing with the square of its length.
constexpr size_t kMaxItemUnits = 128;

// A UTF-16 text as a layout takes it.
struct LayoutText {
    std::string utf8;  // with the joiners; a lone surrogate as U+FFFD
    // The byte in `utf8` where each unit of the text begins (both halves of a pair at the pair, a
    // unit after a joiner after the joiner), and the length of `utf8` after the last.
    std::vector<int> byteOf;
    std::vector<int> itemStarts;  // bytes where an item must begin, in order, inside `utf8`
    size_t joiners = 0;
};
// `text` with the stream-safe joiners, cut at each joiner and, with `cutLongRuns` (wrapped text), into
// pieces of at most kMaxItemUnits units, each ended after a blank in its second half when it holds one,
// else where the next character may begin an item (not inside a pair nor before a mark, but at a joiner).
LayoutText MakeLayoutText(std::u16string_view text, bool cutLongRuns);

// For a widget of GTK that lays its text out itself and merges equal neighbouring attributes into its
// own (an entry, a text view, a label): every other piece of the (bounded) text between its joiners, the
// last of a run ended where its marks end, in bytes of its UTF-8 (or in characters, `inCharacters`). An
// attribute on these pieces that draws nothing ends an item at each joiner.
std::vector<std::pair<int, int>> JoinerPieces(std::u16string_view bounded, bool inCharacters);

// What the last MakeLayoutText of this thread made, counted: tests see what a layout is given.
struct LayoutTextCounts {
    size_t units = 0;        // of the text
    size_t joiners = 0;      // inserted
    size_t items = 0;        // pieces the layout was cut into
    size_t longestItem = 0;  // the units of the longest piece, joiners included
};
LayoutTextCounts LastLayoutTextForTesting();

}  // namespace text
}  // namespace platform
