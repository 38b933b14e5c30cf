/*
 * Edits, searches, compares and converts UTF-16 text, and turns bytes into URL text and back. The
 * small helpers at the top decide what counts as a blank, a set member or a case pair, and both
 * the free functions and the string class build on them. The class keeps its text in one
 * std::u16string, so an embedded null counts towards the length, while the comparisons that go
 * through C pointers stop at it. Positions and counts arrive as int and are checked or clamped
 * before they become size_t, where a negative would turn into a huge number. After writing through
 * GetBuffer, ReleaseBuffer brings the length back in step with the text.
 */
#include "platform/String.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Space and the controls tab to carriage return; wider Unicode blanks such as U+3000 are not
// trimmed or skipped.
bool IsBlank(char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0D); }

// Works on ASCII letters alone, so the result does not depend on the locale and other scripts pass
// unchanged.
char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// A null set matches nothing. The terminator ends the scan before it is compared, so a null unit
// is never a member and set-based trimming stops at one.
bool InSet(const char16_t* set, char16_t c) {
    if (!set) return false;
    for (; *set; ++set) {
        if (*set == c) return true;
    }
    return false;
}

}  // namespace

size_t wcslen16(const char16_t* s) {
    if (!s) return 0;
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Null compares as the empty string. Units compare as unsigned numbers, so surrogates sort below
// U+E000 and above, which is not code point order.
int wcscmp16(const char16_t* a, const char16_t* b) {
    if (!a) a = u"";
    if (!b) b = u"";
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return (*a < *b) ? -1 : (*a > *b ? 1 : 0);
}

// Both sides are folded to lower case before they are ordered, which matters for the marks between
// "Z" and "a": "_" (0x5F) sorts before "A", compared as 0x61.
int wcsnicmp16(const char16_t* a, const char16_t* b, size_t n) {
    if (!a) a = u"";
    if (!b) b = u"";
    for (size_t i = 0; i < n; ++i) {
        char16_t x = AsciiLower(a[i]);
        char16_t y = AsciiLower(b[i]);
        if (x != y) return x < y ? -1 : 1;
        // Equal units that are both null end both strings; reading on would pass the terminators.
        if (x == 0) return 0;
    }
    return 0;
}

// With no real limit on the count, the terminator check in wcsnicmp16 ends the loop.
int wcsicmp16(const char16_t* a, const char16_t* b) { return wcsnicmp16(a, b, SIZE_MAX); }

long long wtoi64_16(const char16_t* s) {
    if (!s) return 0;
    while (IsBlank(*s)) ++s;
    bool negative = false;
    if (*s == u'+' || *s == u'-') {
        negative = *s == u'-';
        ++s;
    }
    // The magnitude saturates at 2^63, so that the result saturates at the limits as _wtoi64 does.
    constexpr unsigned long long kLimit = 1ULL << 63;
    unsigned long long v = 0;
    for (; *s >= u'0' && *s <= u'9'; ++s) {
        unsigned digit = static_cast<unsigned>(*s - u'0');
        // The division tests for overflow before the multiplication can wrap. With v =
        // 922337203685477580, a digit 7 still gives 2^63 - 1, 8 gives exactly 2^63, and 9 makes
        // the quotient one smaller, so v is set to the limit. Once there, v stays there for
        // further digits.
        v = v > (kLimit - digit) / 10 ? kLimit : v * 10 + digit;
    }
    // 2^63 does not fit in a long long, so the limit is answered before the cast and negation.
    if (negative) return v >= kLimit ? INT64_MIN : -static_cast<long long>(v);
    return v >= kLimit ? INT64_MAX : static_cast<long long>(v);
}

std::string PercentEncode(std::string_view bytes, std::string_view keptMarks) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    // The unsigned type keeps bytes from 0x80 up positive, so c >> 4 stays within the 16 entries
    // of kHex: 0xC3 becomes "%C3".
    for (unsigned char c : bytes) {
        const bool alphanumeric = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // A null byte is escaped even when keptMarks contains one.
        if (alphanumeric || (c != 0 && keptMarks.find(static_cast<char>(c)) != std::string_view::npos)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::string PercentDecode(std::string_view text, bool plusIsBlank) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Both digits must lie inside the text; a "%" nearer the end falls through and is copied.
        if (c == '%' && i + 2 < text.size()) {
            int high = HexDigitValue(static_cast<unsigned char>(text[i + 1]));
            int low = HexDigitValue(static_cast<unsigned char>(text[i + 2]));
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                // Steps over the two digits, and the loop steps over the "%". Going on from here
                // also keeps a decoded "%2B" as "+", even when plusIsBlank is set.
                i += 2;
                continue;
            }
        }
        out.push_back(c == '+' && plusIsBlank ? ' ' : c);
    }
    return out;
}

// Clamps the 64-bit result instead of cutting off its high bits: "3000000000" gives 2147483647.
int wtoi16(const char16_t* s) {
    long long v = wtoi64_16(s);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int>(v);
}

double wtof16(const char16_t* s) {
    if (!s) return 0.0;
    std::string narrow;
    // Copying ends at the first non-ASCII unit, which cannot belong to a number strtod reads; the
    // text before it still counts.
    for (; *s && *s < 0x80; ++s) narrow.push_back(static_cast<char>(*s));
    return std::strtod(narrow.c_str(), nullptr);
}

CString::CString(const char16_t* s) {
    if (s) s_.assign(s);
}

// Takes exactly `length` units, embedded nulls included, so the caller must have that many
// readable. Null or a length of zero or less gives the empty string.
CString::CString(const char16_t* s, int length) {
    if (s && length > 0) s_.assign(s, static_cast<size_t>(length));
}

CString::CString(char16_t ch, int repeat) {
    if (repeat > 0) s_.assign(static_cast<size_t>(repeat), ch);
}

// Narrow text is read in the ANSI code page here; UTF-8 bytes have to come in through FromUtf8.
CString::CString(const char* ansi) {
    if (ansi) s_ = AnsiToWide(ansi);
}

CString::CString(const std::string& ansi) : s_(AnsiToWide(ansi)) {}

CString CString::FromUtf8(std::string_view utf8) { return CString(Utf8ToWide(utf8)); }
CString CString::FromAnsi(std::string_view ansi) { return CString(AnsiToWide(ansi)); }
CString CString::FromCodePage(std::string_view text, UINT codePage) { return CString(MultiByteToWide(text, codePage)); }

// Reading at the length or outside the text gives 0, so a scan may run up to the end as with a C
// string.
char16_t CString::GetAt(int i) const {
    if (i < 0 || i >= GetLength()) return 0;
    return s_[static_cast<size_t>(i)];
}

void CString::SetAt(int i, char16_t ch) {
    if (i >= 0 && i < GetLength()) s_[static_cast<size_t>(i)] = ch;
}

CString& CString::operator=(const char16_t* s) {
    if (s) {
        s_.assign(s);
    } else {
        s_.clear();
    }
    return *this;
}

CString& CString::operator=(char16_t ch) {
    s_.assign(1, ch);
    return *this;
}

CString& CString::operator+=(const char16_t* s) {
    if (s) s_ += s;
    return *this;
}

void CString::Append(const char16_t* s, int length) {
    if (s && length > 0) s_.append(s, static_cast<size_t>(length));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    int len = GetLength();
    if (first >= len) return CString();
    // Compares with the remainder rather than adding first and count, which could overflow int.
    // For "abcdef", Mid(4, 10) has 2 units left and returns "ef".
    if (count > len - first) count = len - first;
    return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const {
    if (count <= 0) return CString();
    return CString(s_.substr(0, static_cast<size_t>(std::min(count, GetLength()))));
}

CString CString::Right(int count) const {
    if (count <= 0) return CString();
    int len = GetLength();
    if (count >= len) return *this;
    return CString(s_.substr(static_cast<size_t>(len - count)));
}

// A null set gives the empty string here, but the whole text in SpanExcluding, since InSet then
// matches nothing.
CString CString::SpanIncluding(const char16_t* charSet) const {
    size_t i = 0;
    while (i < s_.size() && InSet(charSet, s_[i])) ++i;
    return CString(s_.substr(0, i));
}

CString CString::SpanExcluding(const char16_t* charSet) const {
    size_t i = 0;
    while (i < s_.size() && !InSet(charSet, s_[i])) ++i;
    return CString(s_.substr(0, i));
}

// Call it repeatedly with the same `start`, beginning at 0, until it becomes -1. For "a,,b" with
// ",", the first call returns "a" and sets start to 2, the second skips the other comma, returns
// "b" and sets 5, and the third finds 5 past the length 4 and ends. Runs of delimiters therefore
// yield no empty tokens.
CString CString::Tokenize(const char16_t* delimiters, int& start) const {
    int len = GetLength();
    if (start < 0 || start > len) {
        start = -1;
        return CString();
    }
    if (!delimiters || !*delimiters) {
        if (start < len) {
            CString rest = Mid(start);
            // One past the length marks the text as used up, so the next call reports the end.
            start = len + 1;
            return rest;
        }
        start = -1;
        return CString();
    }
    int i = start;
    while (i < len && InSet(delimiters, s_[static_cast<size_t>(i)])) ++i;
    if (i >= len) {
        start = -1;
        return CString();
    }
    int end = i;
    while (end < len && !InSet(delimiters, s_[static_cast<size_t>(end)])) ++end;
    start = end + 1;
    return Mid(i, end - i);
}

int CString::Find(char16_t ch, int start) const {
    if (start < 0) start = 0;
    if (start >= GetLength()) return -1;
    size_t pos = s_.find(ch, static_cast<size_t>(start));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(const char16_t* sub, int start) const {
    if (!sub) return -1;
    if (start < 0) start = 0;
    // A start equal to the length is allowed, unlike in the single-character search, so an empty
    // `sub` is found there.
    if (start > GetLength()) return -1;
    size_t pos = s_.find(sub, static_cast<size_t>(start));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(char16_t ch) const {
    size_t pos = s_.rfind(ch);
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(const char16_t* charSet) const {
    for (size_t i = 0; i < s_.size(); ++i) {
        if (InSet(charSet, s_[i])) return static_cast<int>(i);
    }
    return -1;
}

int CString::Replace(char16_t oldCh, char16_t newCh) {
    int count = 0;
    // Replacing a character by itself changes nothing but still reports how often it occurs.
    if (oldCh == newCh) {
        return static_cast<int>(std::count(s_.begin(), s_.end(), oldCh));
    }
    for (auto& c : s_) {
        if (c == oldCh) {
            c = newCh;
            ++count;
        }
    }
    return count;
}

int CString::Replace(const char16_t* oldText, const char16_t* newText) {
    size_t oldLen = wcslen16(oldText);
    if (oldLen == 0) return 0;
    std::u16string_view from(oldText, oldLen);
    std::u16string_view to(newText ? newText : u"");
    int count = 0;
    // The result grows in a separate string, so the search never meets inserted text and `newText`
    // may point into this string. Replacing "aa" by "b" in "aaa" gives "ba" and a count of 1.
    std::u16string out;
    size_t pos = 0;
    while (true) {
        size_t hit = s_.find(from, pos);
        if (hit == std::u16string::npos) break;
        out.append(s_, pos, hit - pos);
        out += to;
        pos = hit + oldLen;
        ++count;
    }
    if (count == 0) return 0;
    out.append(s_, pos, std::u16string::npos);
    s_ = std::move(out);
    return count;
}

int CString::Remove(char16_t ch) {
    size_t before = s_.size();
    s_.erase(std::remove(s_.begin(), s_.end(), ch), s_.end());
    return static_cast<int>(before - s_.size());
}

// An index beyond either end inserts at that end; the new length is returned.
int CString::Insert(int index, char16_t ch) {
    index = std::clamp(index, 0, GetLength());
    s_.insert(s_.begin() + index, ch);
    return GetLength();
}

int CString::Insert(int index, const char16_t* s) {
    index = std::clamp(index, 0, GetLength());
    if (s) s_.insert(static_cast<size_t>(index), s);
    return GetLength();
}

int CString::Delete(int index, int count) {
    // A negative index moves to 0 without reducing the count.
    if (index < 0) index = 0;
    int len = GetLength();
    if (count > 0 && index < len) {
        s_.erase(static_cast<size_t>(index), static_cast<size_t>(std::min(count, len - index)));
    }
    return GetLength();
}

CString& CString::TrimLeft() {
    size_t i = 0;
    while (i < s_.size() && IsBlank(s_[i])) ++i;
    s_.erase(0, i);
    return *this;
}

CString& CString::TrimLeft(char16_t ch) {
    size_t i = 0;
    while (i < s_.size() && s_[i] == ch) ++i;
    s_.erase(0, i);
    return *this;
}

CString& CString::TrimLeft(const char16_t* charSet) {
    size_t i = 0;
    while (i < s_.size() && InSet(charSet, s_[i])) ++i;
    s_.erase(0, i);
    return *this;
}

CString& CString::TrimRight() {
    size_t n = s_.size();
    while (n > 0 && IsBlank(s_[n - 1])) --n;
    s_.resize(n);
    return *this;
}

CString& CString::TrimRight(char16_t ch) {
    size_t n = s_.size();
    while (n > 0 && s_[n - 1] == ch) --n;
    s_.resize(n);
    return *this;
}

CString& CString::TrimRight(const char16_t* charSet) {
    size_t n = s_.size();
    while (n > 0 && InSet(charSet, s_[n - 1])) --n;
    s_.resize(n);
    return *this;
}

// Trimming the right end first leaves fewer units to shift when the left end is erased.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char16_t ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const char16_t* charSet) { return TrimRight(charSet).TrimLeft(charSet); }

CString& CString::MakeUpper() {
    for (auto& c : s_) c = AsciiUpper(c);
    return *this;
}

CString& CString::MakeLower() {
    for (auto& c : s_) c = AsciiLower(c);
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(s_.begin(), s_.end());
    return *this;
}

// Stops at an embedded null, whereas operator== compares the full text.
int CString::Compare(const char16_t* s) const { return wcscmp16(s_.c_str(), s); }

int CString::CompareNoCase(const char16_t* s) const { return wcsicmp16(s_.c_str(), s); }

// Grows but never shrinks the text. The added nulls count in GetLength until ReleaseBuffer cuts
// them off: GetBuffer(10) on "abc", filled with "hello" and a null, ends at length 5. The pointer
// holds only until the string is next resized.
char16_t* CString::GetBuffer(int minLength) {
    if (minLength > GetLength()) s_.resize(static_cast<size_t>(minLength), u'\0');
    return s_.data();
}

char16_t* CString::GetBufferSetLength(int length) {
    s_.resize(static_cast<size_t>(std::max(length, 0)), u'\0');
    return s_.data();
}

void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0) {
        size_t n = s_.find(u'\0');
        if (n != std::u16string::npos) s_.resize(n);
    } else {
        // Can shorten but not lengthen, so a length larger than the buffer keeps the buffer's
        // size.
        s_.resize(std::min(static_cast<size_t>(newLength), s_.size()));
    }
}

void CString::Truncate(int length) {
    if (length >= 0 && length < GetLength()) s_.resize(static_cast<size_t>(length));
}

CString operator+(const CString& a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, const char16_t* b) {
    CString r(a);
    r += b;
    return r;
}

CString operator+(const char16_t* a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, char16_t b) {
    CString r(a);
    r += b;
    return r;
}

CString operator+(char16_t a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}
