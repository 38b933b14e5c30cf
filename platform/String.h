// CString: the wide text of the shell, UTF-16 like MFC's CStringW. Lengths, positions and buffer
// limits count UTF-16 units. Narrow text is UTF-8 (JSON, HTTP bodies) or the ANSI code page (CP950);
// conversions say which.
#pragma once

#include <compare>
#include <functional>
#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/Format.h"
#include "platform/Types.h"

// Narrow MFC string: plain bytes (UTF-8 or ANSI, as the caller knows).
using CStringA = std::string;

class CString {
public:
    CString() = default;
    CString(const char16_t* s);  // null gives the empty string
    CString(const char16_t* s, int length);
    CString(char16_t ch, int repeat = 1);
    CString(std::u16string s) : s_(std::move(s)) {}
    CString(std::u16string_view s) : s_(s) {}
    // From the ANSI code page, as MFC's CStringW does with narrow text.
    explicit CString(const char* ansi);
    explicit CString(const std::string& ansi);

    static CString FromUtf8(std::string_view utf8);
    static CString FromAnsi(std::string_view ansi);
    static CString FromCodePage(std::string_view text, UINT codePage);

    std::string ToUtf8() const { return WideToUtf8(s_); }
    std::string ToAnsi() const { return WideToAnsi(s_); }

    // Length and access.
    int GetLength() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    char16_t GetAt(int i) const;
    void SetAt(int i, char16_t ch);
    char16_t operator[](int i) const { return GetAt(i); }
    const char16_t* GetString() const { return s_.c_str(); }
    operator const char16_t*() const { return s_.c_str(); }
    const std::u16string& Str() const { return s_; }
    std::u16string_view View() const { return s_; }

    // Assignment and concatenation.
    CString& operator=(const char16_t* s);
    CString& operator=(char16_t ch);
    CString& operator+=(const CString& s) {
        s_ += s.s_;
        return *this;
    }
    CString& operator+=(const char16_t* s);
    CString& operator+=(char16_t ch) {
        s_.push_back(ch);
        return *this;
    }
    CString& operator+=(std::u16string_view s) {
        s_ += s;
        return *this;
    }
    void Append(const CString& s) { s_ += s.s_; }
    void Append(const char16_t* s, int length);
    void AppendChar(char16_t ch) { s_.push_back(ch); }

    // Extraction (out-of-range arguments are clamped as MFC does).
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(const char16_t* charSet) const;
    CString SpanExcluding(const char16_t* charSet) const;
    // The next token after *start, skipping leading delimiters; *start moves past it, or becomes -1
    // (with an empty result) when no token is left.
    CString Tokenize(const char16_t* delimiters, int& start) const;

    // Search: positions or -1.
    int Find(char16_t ch, int start = 0) const;
    int Find(const char16_t* sub, int start = 0) const;
    int ReverseFind(char16_t ch) const;
    int FindOneOf(const char16_t* charSet) const;

    // Changes; the counts returned are those of MFC.
    int Replace(char16_t oldCh, char16_t newCh);
    int Replace(const char16_t* oldText, const char16_t* newText);
    int Remove(char16_t ch);
    int Insert(int index, char16_t ch);
    int Insert(int index, const char16_t* s);
    int Delete(int index, int count = 1);
    CString& Trim();
    CString& Trim(char16_t ch);
    CString& Trim(const char16_t* charSet);
    CString& TrimLeft();
    CString& TrimLeft(char16_t ch);
    CString& TrimLeft(const char16_t* charSet);
    CString& TrimRight();
    CString& TrimRight(char16_t ch);
    CString& TrimRight(const char16_t* charSet);
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();

    // Ordinal comparison by UTF-16 unit, and ASCII case-blind comparison (as _wcsicmp in the C locale).
    int Compare(const char16_t* s) const;
    int CompareNoCase(const char16_t* s) const;

    // Direct buffer access: GetBuffer(n) gives room for n units and a terminator with the current text
    // kept; ReleaseBuffer(-1) takes the length up to the first null.
    char16_t* GetBuffer(int minLength);
    char16_t* GetBuffer() { return GetBuffer(GetLength()); }
    char16_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);
    void Truncate(int length);

    template <class... A>
    void Format(const char16_t* fmt, const A&... args) {
        s_ = FormatWideArgs(fmt ? std::u16string_view(fmt) : std::u16string_view(), args...);
    }
    template <class... A>
    void AppendFormat(const char16_t* fmt, const A&... args) {
        s_ += FormatWideArgs(fmt ? std::u16string_view(fmt) : std::u16string_view(), args...);
    }

    friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
    friend bool operator==(const CString& a, const char16_t* b) { return a.s_ == (b ? b : u""); }
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) { return a.s_ <=> b.s_; }

private:
    std::u16string s_;
};

// A CString as a formatting argument (%s): found by argument-dependent lookup from the formatting
// templates, and chosen over their generic overload.
inline FormatArg MakeFormatArg(const CString& s) {
    FormatArg a;
    a.kind = FormatArg::Kind::Wide;
    a.wide = s.Str().data();
    a.length = s.Str().size();
    return a;
}

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char16_t* b);
CString operator+(const char16_t* a, const CString& b);
CString operator+(const CString& a, char16_t b);
CString operator+(char16_t a, const CString& b);

template <>
struct std::hash<CString> {
    size_t operator()(const CString& s) const noexcept { return std::hash<std::u16string>()(s.Str()); }
};

// Wide C-string helpers over char16_t for the program's Windows-style calls (wcslen, wcscmp, _wcsicmp, ...).
size_t wcslen16(const char16_t* s);
int wcscmp16(const char16_t* a, const char16_t* b);
int wcsicmp16(const char16_t* a, const char16_t* b);
int wcsnicmp16(const char16_t* a, const char16_t* b, size_t n);
// The value of a hexadecimal digit ("0" to "9", "a" to "f" in either case), -1 for any other
// character; for narrow and wide text alike.
constexpr int HexDigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
    return -1;
}
// The marks that stand unescaped in any part of a URL besides letters and digits (the unreserved
// characters); the default of PercentEncode, as form fields and path segments want it.
inline constexpr std::string_view kUrlUnreservedMarks = "-._~";
// The bytes as URL text: ASCII letters and digits and the bytes in `keptMarks` stay as they are, every
// other byte becomes "%" and two upper-case hexadecimal digits. Text is encoded as its UTF-8 bytes.
std::string PercentEncode(std::string_view bytes, std::string_view keptMarks = kUrlUnreservedMarks);
// URL text with its escapes decoded: "%41" becomes "A"; with `plusIsBlank` (form bodies) "+" becomes
// a blank. A "%" without two hexadecimal digits after it is kept as it is.
std::string PercentDecode(std::string_view text, bool plusIsBlank = false);
// _wtoi / _wtol / _wtof / _wtoi64 with the C library's rules (leading blanks, sign, stop at the
// first character that does not fit; 0 when there is no number).
int wtoi16(const char16_t* s);
long long wtoi64_16(const char16_t* s);
double wtof16(const char16_t* s);

// swprintf_s-like: formats into a fixed buffer of `size` units, truncating to size - 1 and terminating.
// Returns the number of units written, or -1 when the text did not fit.
template <class... A>
int FormatToBuffer(char16_t* buffer, size_t size, const char16_t* fmt, const A&... args) {
    if (!buffer || size == 0) return -1;
    std::u16string text = FormatWideArgs(fmt ? std::u16string_view(fmt) : std::u16string_view(), args...);
    bool fits = text.size() < size;
    size_t n = fits ? text.size() : size - 1;
    text.copy(buffer, n);
    buffer[n] = 0;
    return fits ? static_cast<int>(n) : -1;
}
