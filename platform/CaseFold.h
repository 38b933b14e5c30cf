// Case-blind comparison of names, the way Windows compares file names and ini section and key
// names: letters compare without case, for ASCII and for the other cased scripts a name may carry
// (Latin-1, Latin Extended-A, Greek, Cyrillic, full-width Latin). CJK text has no case.
#pragma once

#include <string_view>

namespace platform {

// The upper-case form used for comparisons (a simple one-to-one fold).
char16_t FoldCase(char16_t c);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
// <0, 0, >0 as the folded texts order.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
// A file-name pattern of FindFirstFile: "*" any run of characters, "?" exactly one, everything else
// itself without case; "*.*" matches every name, with or without a dot.
bool MatchesWildcard(std::u16string_view pattern, std::u16string_view name);
bool HasWildcard(std::u16string_view text);

}  // namespace platform
