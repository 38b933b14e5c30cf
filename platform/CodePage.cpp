/*
 * Converts text between UTF-16 and byte encodings: UTF-8 with its own decoder and encoder, the
 * pages listed in kIconvPages through iconv. The Win32-shaped and whole-string conversions that
 * take a page all pass through Decode or Encode, which resolve the page, copy pure ASCII directly
 * and only then pick the UTF-8 or iconv route. These helpers append to the caller's string. Big5
 * and UTF-8 are converted into each other by way of UTF-16. The shared state is one atomic page
 * number and iconv descriptors kept per thread, so no locks are taken.
 */
#include "platform/CodePage.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

// 0 means no page has been set; GetACP then answers CP_BIG5.
std::atomic<UINT> g_ansiCodePage{0};

// The ANSI and OEM pages are one and the same here; other numbers pass through unchanged, whether
// or not a converter exists for them.
UINT ResolvePage(UINT codePage) {
    if (codePage == CP_ACP || codePage == CP_OEMCP) {
        return GetACP();
    }
    return codePage;
}

constexpr char16_t kReplacement = 0xFFFD;

bool IsAscii(std::string_view s) {
    for (unsigned char c : s) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

// Decodes UTF-8, replacing each maximal invalid subpart with U+FFFD. Returns false on the first
// invalid sequence when strict.
bool DecodeUtf8(std::string_view s, std::u16string& out, bool strict) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int need = 0;
        char32_t cp = 0;
        // Bounds for the first continuation byte only; later ones use 80 to BF. E0 and F0 raise
        // the lower bound to refuse overlong forms, ED lowers the upper one to refuse surrogates,
        // F4 to stop at U+10FFFF. Thus E0 80 80 fails at its second byte and gives three
        // replacements, one per byte.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            cp = c & 0x0F;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            cp = c & 0x07;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            // A stray continuation byte, or a lead that can never start a character (C0, C1, F5 to
            // FF). On a strict failure `out` keeps what was decoded before it, so the caller has
            // to discard it.
            if (strict) return false;
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            if (j >= n) {
                ok = false;
                break;
            }
            unsigned char t = p[j];
            unsigned char l = (k == 0) ? lo : 0x80;
            unsigned char h = (k == 0) ? hi : 0xBF;
            if (t < l || t > h) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: E4 B8 AD goes 4, 0x138, 0x4E2D.
            cp = (cp << 6) | (t & 0x3F);
        }
        if (!ok) {
            if (strict) return false;
            out.push_back(kReplacement);
            // The byte that failed the test is not skipped but decoded afresh: E4 B8 41 gives
            // U+FFFD and then 'A'. Since j is at least i + 1, the loop still advances.
            i = j;  // the maximal subpart consumed so far
            continue;
        }
        if (cp >= 0x10000) {
            // Above the BMP the remaining 20 bits are split into two halves: U+1F600 leaves
            // 0xF600, which becomes D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i = j;
    }
    return true;
}

// Encodes UTF-16 as UTF-8; a lone surrogate becomes U+FFFD. Returns whether one was replaced.
bool EncodeUtf8(std::u16string_view s, std::string& out) {
    bool replaced = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // The bounds test must come before s[i + 1] is read. A high half at the very end, or one
        // without a low half behind it, falls to the next branch and is replaced alone.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
            replaced = true;
        }
        AppendUtf8(out, c);
    }
    return replaced;
}

// iconv descriptors are not thread-safe: one pair per thread and page.
struct IconvPair {
    // The value iconv_open returns on failure. Starting from it lets the destructor close just the
    // descriptors that were really opened, also when only one of the two was.
    iconv_t toWide = reinterpret_cast<iconv_t>(-1);
    iconv_t fromWide = reinterpret_cast<iconv_t>(-1);
    ~IconvPair() {
        if (toWide != reinterpret_cast<iconv_t>(-1)) iconv_close(toWide);
        if (fromWide != reinterpret_cast<iconv_t>(-1)) iconv_close(fromWide);
    }
};

// The pages iconv converts, each with its own converter pair per thread.
struct IconvPage {
    UINT page;
    const char* name;
};
// The position in this table is also the index into the per-thread array of PairFor.
constexpr IconvPage kIconvPages[] = {{950, "CP950"},   {936, "CP936"},   {932, "CP932"},
                                     {1252, "CP1252"}, {20127, "ASCII"}, {28591, "ISO-8859-1"}};

IconvPair* PairFor(UINT page) {
    // Each thread opens a pair on its first use of a page and closes it when the thread ends. The
    // pointer returned is owned here and must not be passed to another thread.
    thread_local std::unique_ptr<IconvPair> pairs[std::size(kIconvPages)];
    for (size_t i = 0; i < std::size(kIconvPages); ++i) {
        if (kIconvPages[i].page != page) continue;
        std::unique_ptr<IconvPair>& p = pairs[i];
        if (!p) {
            p = std::make_unique<IconvPair>();
            p->toWide = iconv_open("UTF-16LE", kIconvPages[i].name);
            p->fromWide = iconv_open(kIconvPages[i].name, "UTF-16LE");
            // A pair is kept only when both directions opened. Otherwise the caller gets null,
            // treats the page as unknown, and the next call tries to open it again.
            if (p->toWide == reinterpret_cast<iconv_t>(-1) || p->fromWide == reinterpret_cast<iconv_t>(-1)) {
                p.reset();
            }
        }
        return p.get();
    }
    return nullptr;
}

// Used only to decide how many bytes to skip after a decoding error.
bool IsDbcsPage(UINT page) { return page == 950 || page == 936 || page == 932; }

bool DecodeWithIconv(UINT page, std::string_view s, std::u16string& out, bool strict) {
    IconvPair* pair = PairFor(page);
    if (!pair) {
        // An unknown page: keep ASCII, replace the rest.
        for (unsigned char c : s) {
            if (c >= 0x80 && strict) return false;
            out.push_back(c < 0x80 ? c : u'?');
        }
        return true;
    }
    // The descriptor is reused between calls, and the last one may have stopped in the middle of a
    // text; this puts it back in its initial state.
    iconv(pair->toWide, nullptr, nullptr, nullptr, nullptr);
    const char* in = s.data();
    size_t inLeft = s.size();
    std::string buf(s.size() * 4 + 8, '\0');
    while (inLeft > 0) {
        char* outPtr = buf.data();
        size_t outLeft = buf.size();
        // iconv moves `in` and `inLeft` past what it converted, so the output of every round is
        // collected before the result is examined. After E2BIG the next round just goes on with an
        // empty buffer.
        size_t rc = iconv(pair->toWide, const_cast<char**>(&in), &inLeft, &outPtr, &outLeft);
        size_t produced = buf.size() - outLeft;
        for (size_t k = 0; k + 1 < produced; k += 2) {
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buf[k]) |
                                                (static_cast<unsigned char>(buf[k + 1]) << 8)));
        }
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ (invalid or unmapped) or EINVAL (truncated at the end).
        if (strict) return false;
        out.push_back(u'?');
        auto lead = static_cast<unsigned char>(*in);
        size_t skip = 1;
        // A lead and a plausible trail byte are dropped together, so that one unmapped character
        // yields one '?'. With any other second byte only the lead goes: FE 0A gives '?' and keeps
        // the line feed.
        if (IsDbcsPage(page) && lead >= 0x81 && lead <= 0xFE && inLeft >= 2) {
            auto trail = static_cast<unsigned char>(in[1]);
            if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE)) skip = 2;
        }
        in += skip;
        inLeft -= skip;
        iconv(pair->toWide, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

// Returns whether the default character was used, not whether the conversion succeeded.
bool EncodeWithIconv(UINT page, std::u16string_view s, std::string& out, const std::string& defaultChar) {
    bool usedDefault = false;
    IconvPair* pair = PairFor(page);
    if (!pair) {
        for (char16_t c : s) {
            if (c < 0x80) {
                out.push_back(static_cast<char>(c));
            } else {
                out += defaultChar;
                usedDefault = true;
            }
        }
        return usedDefault;
    }
    iconv(pair->fromWide, nullptr, nullptr, nullptr, nullptr);
    std::string in;
    in.reserve(s.size() * 2);
    // The bytes are laid out low first by hand to match "UTF-16LE" whatever the byte order of the
    // machine: 0x4E2D becomes 2D 4E.
    for (char16_t c : s) {
        in.push_back(static_cast<char>(c & 0xFF));
        in.push_back(static_cast<char>(c >> 8));
    }
    char* inPtr = in.data();
    size_t inLeft = in.size();
    std::string buf(s.size() * 4 + 8, '\0');
    while (inLeft > 0) {
        char* outPtr = buf.data();
        size_t outLeft = buf.size();
        size_t rc = iconv(pair->fromWide, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buf.data(), buf.size() - outLeft);
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // A character the page cannot hold, or half a surrogate pair.
        out += defaultChar;
        usedDefault = true;
        // Counted in bytes: 2 for one unit, 4 for a complete surrogate pair, so a character
        // outside the BMP yields one default character and not two.
        size_t skip = 2;
        auto unit =
            static_cast<char16_t>(static_cast<unsigned char>(inPtr[0]) | (static_cast<unsigned char>(inPtr[1]) << 8));
        if (unit >= 0xD800 && unit <= 0xDBFF && inLeft >= 4) {
            auto next = static_cast<char16_t>(static_cast<unsigned char>(inPtr[2]) |
                                              (static_cast<unsigned char>(inPtr[3]) << 8));
            if (next >= 0xDC00 && next <= 0xDFFF) skip = 4;
        }
        inPtr += skip;
        inLeft -= skip;
        iconv(pair->fromWide, nullptr, nullptr, nullptr, nullptr);
    }
    return usedDefault;
}

bool Decode(UINT page, std::string_view s, std::u16string& out, bool strict) {
    // Must precede the comparison with CP_UTF8, since CP_ACP can stand for UTF-8 once another page
    // is set. Empty and all-ASCII input then succeeds for every page without opening a converter.
    page = ResolvePage(page);
    if (IsAscii(s)) {
        // Sized first so the widening loop vectorises: settings files are mostly ASCII.
        size_t old = out.size();
        out.resize(old + s.size());
        char16_t* dst = out.data() + old;
        for (size_t i = 0; i < s.size(); ++i) dst[i] = static_cast<unsigned char>(s[i]);
        return true;
    }
    if (page == CP_UTF8) return DecodeUtf8(s, out, strict);
    return DecodeWithIconv(page, s, out, strict);
}

// True means that something was replaced, the reverse of the sense of Decode, where true means
// success.
bool Encode(UINT page, std::u16string_view s, std::string& out, const char* defaultChar) {
    page = ResolvePage(page);
    bool ascii = true;
    for (char16_t c : s) {
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        // Sized first so the narrowing loop vectorises, as the widening one of Decode.
        size_t old = out.size();
        out.resize(old + s.size());
        char* dst = out.data() + old;
        for (size_t i = 0; i < s.size(); ++i) dst[i] = static_cast<char>(s[i]);
        return false;
    }
    // UTF-8 ignores defaultChar: a lone surrogate becomes U+FFFD. For the other pages just the
    // first byte of defaultChar is used.
    if (page == CP_UTF8) return EncodeUtf8(s, out);
    return EncodeWithIconv(page, s, out, defaultChar ? std::string(defaultChar, 1) : std::string("?"));
}

// Counts units before the null; `s` must be non-null and terminated.
size_t WideLength(const char16_t* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

}  // namespace

// Picks the shortest form by range: U+4E2D takes three bytes, E4 B8 AD. The value is encoded as
// given, so surrogates have to be replaced beforehand, as EncodeUtf8 does.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

UINT GetACP() {
    // Relaxed order is enough because the number stands alone and publishes no other data.
    UINT page = g_ansiCodePage.load(std::memory_order_relaxed);
    return page == 0 ? CP_BIG5 : page;
}

void SetAnsiCodePageForTesting(UINT codePage) { g_ansiCodePage.store(codePage, std::memory_order_relaxed); }

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int cbMultiByte, char16_t* dst, int cchWideChar) {
    if (!src || cbMultiByte == 0 || cchWideChar < 0) return 0;
    // A negative length includes the terminating null in the conversion and in the count: "abc"
    // with -1 gives 4.
    std::string_view in = cbMultiByte < 0 ? std::string_view(src, std::strlen(src) + 1)
                                          : std::string_view(src, static_cast<size_t>(cbMultiByte));
    std::u16string out;
    if (!Decode(codePage, in, out, (flags & MB_ERR_INVALID_CHARS) != 0)) return 0;
    if (cchWideChar == 0) return static_cast<int>(out.size());
    // The text is converted in full before its size is compared, so a destination that is too
    // small gets nothing written, not a truncated text.
    if (!dst || out.size() > static_cast<size_t>(cchWideChar)) return 0;
    std::memcpy(dst, out.data(), out.size() * sizeof(char16_t));
    return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, const char16_t* src, int cchWideChar, char* dst,
                        int cbMultiByte, const char* defaultChar, BOOL* usedDefaultChar) {
    // Set before the early returns so that the caller never reads an unset flag.
    if (usedDefaultChar) *usedDefaultChar = FALSE;
    if (!src || cchWideChar == 0 || cbMultiByte < 0) return 0;
    std::u16string_view in = cchWideChar < 0 ? std::u16string_view(src, WideLength(src) + 1)
                                             : std::u16string_view(src, static_cast<size_t>(cchWideChar));
    std::string out;
    bool used = Encode(codePage, in, out, defaultChar);
    // Stored ahead of the size checks, so a call that only asks for the size also learns of
    // replacements.
    if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
    if (cbMultiByte == 0) return static_cast<int>(out.size());
    if (!dst || out.size() > static_cast<size_t>(cbMultiByte)) return 0;
    std::memcpy(dst, out.data(), out.size());
    return static_cast<int>(out.size());
}

std::u16string MultiByteToWide(std::string_view src, UINT codePage) {
    std::u16string out;
    // Not strict, so the result is always true and can be ignored.
    Decode(codePage, src, out, false);
    return out;
}

std::string WideToMultiByte(std::u16string_view src, UINT codePage, bool* usedDefaultChar) {
    std::string out;
    bool used = Encode(codePage, src, out, nullptr);
    if (usedDefaultChar) *usedDefaultChar = used;
    return out;
}

// Names page 950 itself, so a page set by SetAnsiCodePageForTesting has no effect on it.
std::string Big5ToUtf8(std::string_view big5) { return WideToUtf8(MultiByteToWide(big5, CP_BIG5)); }

std::string Utf8ToBig5(std::string_view utf8) { return WideToMultiByte(Utf8ToWide(utf8), CP_BIG5); }

std::string WideToUtf16LeBytes(std::u16string_view s) {
    std::string bytes(s.size() * 2, '\0');
    for (size_t i = 0; i < s.size(); ++i) {
        bytes[2 * i] = static_cast<char>(s[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(s[i] >> 8);
    }
    return bytes;
}

std::u16string Utf16LeBytesToWide(std::string_view bytes) {
    std::u16string wide(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i) {
        // Without the unsigned casts a byte of 0x80 or more could be sign-extended and overwrite
        // the other half of the unit.
        wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return wide;
}

bool IsValidUtf8(std::string_view s) {
    std::u16string scratch;
    // Strict decoding stops at the first bad sequence; the decoded text is thrown away. Empty
    // input counts as valid.
    return DecodeUtf8(s, scratch, true);
}
