/*
 * Expands printf-style formats into wide or narrow text, following Windows rules for sizes and
 * character widths on top of the C library. One template scans the format once from left to right;
 * each conversion collects flags, width, precision and size into a Spec, then takes its argument
 * from an array of tagged values. Since each argument carries its own kind, a mismatch between
 * format and argument is converted or replaced by a default. Numbers go through snprintf with a
 * rebuilt format, while strings and characters are transcoded to the output's encoding and padded
 * here.
 */
#include "platform/Format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/CodePage.h"

namespace {

// None, L and I32 all read 32 bits, and LL, I64 and Ptr read 64; SizedSigned and SizedUnsigned
// hold that mapping.
enum class Size { None, HH, H, L, LL, I32, I64, Ptr };

struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    // Below 0 means not given. For precision this differs from 0: "%.0s" prints no text, while
    // "%s" prints all of it.
    int width = -1;
    int precision = -1;
    Size size = Size::None;
    bool wideHint = false, narrowHint = false;  // the size prefix said wide (l, w) or narrow (h)
    char conv = 0;
};

size_t WideLen(const char16_t* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Integer reading of an argument, also used for "*" widths, characters and pointers. A missing
// argument or a text one counts as 0, so a format that asks for too much still yields output.
int64_t AsSigned(const FormatArg* a) {
    if (!a) return 0;
    switch (a->kind) {
        case FormatArg::Kind::Signed:
            return a->i;
        case FormatArg::Kind::Unsigned:
            return static_cast<int64_t>(a->u);
        case FormatArg::Kind::Double:
            // NaN fails both comparisons below, so it is handled first. The bounds lie just inside
            // the 64-bit range (about 9.22e18), because casting a double outside that range is
            // undefined.
            if (std::isnan(a->d)) return 0;
            if (a->d >= 9.2e18) return INT64_MAX;
            if (a->d <= -9.2e18) return INT64_MIN;
            return static_cast<int64_t>(a->d);
        case FormatArg::Kind::Pointer:
            return static_cast<int64_t>(reinterpret_cast<uintptr_t>(a->p));
        default:
            return 0;
    }
}

// Integers are converted by value, not by bit pattern: an argument 3 given to "%.1f" prints "3.0".
double AsDouble(const FormatArg* a) {
    if (!a) return 0.0;
    switch (a->kind) {
        case FormatArg::Kind::Double:
            return a->d;
        case FormatArg::Kind::Signed:
            return static_cast<double>(a->i);
        case FormatArg::Kind::Unsigned:
            return static_cast<double>(a->u);
        default:
            return 0.0;
    }
}

// Narrows an integer the way the size prefix reads it (Windows: long is 32-bit).
int64_t SizedSigned(int64_t v, Size s) {
    // Examples: 300 under "%hhd" keeps its low byte and prints 44; 4294967301 (2^32 + 5) under
    // "%d" or "%ld" prints 5.
    switch (s) {
        case Size::HH:
            return static_cast<int8_t>(v);
        case Size::H:
            return static_cast<int16_t>(v);
        case Size::LL:
        case Size::I64:
        case Size::Ptr:
            return v;
        default:
            return static_cast<int32_t>(v);
    }
}

// Takes the signed form that AsSigned returns; the cast back restores the same 64 bits, so large
// unsigned values survive the trip. Narrowing matters for negatives: -1 under "%x" prints
// "ffffffff", and sixteen digits only with a 64-bit prefix.
uint64_t SizedUnsigned(int64_t v, Size s) {
    auto u = static_cast<uint64_t>(v);
    switch (s) {
        case Size::HH:
            return static_cast<uint8_t>(u);
        case Size::H:
            return static_cast<uint16_t>(u);
        case Size::LL:
        case Size::I64:
        case Size::Ptr:
            return u;
        default:
            return static_cast<uint32_t>(u);
    }
}

// Builds a C format for one numeric conversion and runs snprintf; all output is ASCII.
std::string FormatNumber(const Spec& sp, const FormatArg* a) {
    // The longest format is "%", five flags, "*.*", "ll", the letter and the closing zero: 13
    // characters.
    char cfmt[32];
    char* f = cfmt;
    *f++ = '%';
    if (sp.left) *f++ = '-';
    if (sp.plus) *f++ = '+';
    if (sp.space) *f++ = ' ';
    if (sp.alt) *f++ = '#';
    if (sp.zero) *f++ = '0';
    *f++ = '*';
    *f++ = '.';
    *f++ = '*';
    // Integers are passed as long long with "ll" whatever the prefix was, because SizedSigned and
    // SizedUnsigned have already cut the value to its size. The prefix itself never reaches
    // snprintf.
    const bool integer =
        sp.conv == 'd' || sp.conv == 'i' || sp.conv == 'u' || sp.conv == 'x' || sp.conv == 'X' || sp.conv == 'o';
    if (integer) {
        *f++ = 'l';
        *f++ = 'l';
        *f++ = sp.conv == 'i' ? 'd' : sp.conv;
    } else {
        *f++ = sp.conv;  // floating point
    }
    *f = 0;
    // A negative "*" width would mean left alignment to snprintf, so a missing width becomes 0. A
    // negative precision may pass unchanged, as C treats it as not given.
    const int width = sp.width < 0 ? 0 : sp.width;
    // The conversion into `size` bytes at `buffer`; the length of the whole text.
    auto convert = [&](char* buffer, size_t size) {
        switch (sp.conv) {
            case 'd':
            case 'i':
                return std::snprintf(buffer, size, cfmt, width, sp.precision,
                                     static_cast<long long>(SizedSigned(AsSigned(a), sp.size)));
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                return std::snprintf(buffer, size, cfmt, width, sp.precision,
                                     static_cast<unsigned long long>(SizedUnsigned(AsSigned(a), sp.size)));
            default:
                // Floating-point fields are held to a width of 400 and a precision of 300;
                // integers keep the limits applied while the format was read.
                return std::snprintf(buffer, size, cfmt, width > 400 ? 400 : width, std::min(sp.precision, 300),
                                     AsDouble(a));
        }
    };
    char buf[512];
    const int n = convert(buf, sizeof buf);
    if (n < 0) return {};
    // The count from snprintf leaves out the closing zero, so a text of exactly 512 characters
    // does not fit. Long numbers can pass this limit too: 1e308 under "%.300f" has 309 digits, the
    // point and 300 decimals, 610 characters.
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    // Only very wide fields get here; redo the conversion into a buffer of the right size.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    convert(big.data(), big.size());
    big.resize(static_cast<size_t>(n));
    return big;
}

// Widens byte by byte; going through unsigned char keeps a byte above 0x7F from being
// sign-extended into a 16-bit unit.
template <class Ch>
void AppendAscii(std::basic_string<Ch>& out, std::string_view s) {
    for (char c : s) out.push_back(static_cast<Ch>(static_cast<unsigned char>(c)));
}

// Text of a string argument in the output's encoding.
template <class Ch>
std::basic_string<Ch> StringText(const FormatArg* a) {
    // The argument's kind picks the decoding, not the letter or prefix, so "%s", "%S", "%hs" and
    // "%ls" give the same text for the same argument. A missing argument gives empty text, a null
    // pointer "(null)".
    std::basic_string<Ch> t;
    if (!a) return t;
    if (a->kind == FormatArg::Kind::Wide) {
        if (!a->wide) {
            AppendAscii(t, "(null)");
            return t;
        }
        // A length of SIZE_MAX marks zero-terminated text that must be measured; another length is
        // used as given, so such text needs no terminator.
        std::u16string_view w(a->wide, a->length == SIZE_MAX ? WideLen(a->wide) : a->length);
        if constexpr (std::is_same_v<Ch, char16_t>) {
            t.assign(w);
        } else {
            t = WideToUtf8(w);
        }
    } else if (a->kind == FormatArg::Kind::Narrow) {
        if (!a->narrow) {
            AppendAscii(t, "(null)");
            return t;
        }
        std::string_view n(a->narrow, a->length == SIZE_MAX ? std::strlen(a->narrow) : a->length);
        if constexpr (std::is_same_v<Ch, char16_t>) {
            t = AnsiToWide(n);
        } else {
            t.assign(n);
        }
    } else if (a->kind == FormatArg::Kind::Pointer && a->p == nullptr) {
        AppendAscii(t, "(null)");
    } else {
        // A number given for a string conversion: its decimal text.
        Spec d;
        // The 64-bit size keeps large values whole. A double loses its fraction on the way through
        // AsSigned: 3.7 prints "3".
        d.conv = 'd';
        d.size = Size::I64;
        AppendAscii(t, FormatNumber(d, a));
    }
    return t;
}

// Width counts units of the output, so in narrow text a character of two UTF-8 bytes fills two
// places. The zero flag pads text as well, unless "-" is set: "ab" under "%05s" gives "000ab".
template <class Ch>
void AppendPadded(std::basic_string<Ch>& out, const std::basic_string<Ch>& body, const Spec& sp) {
    size_t len = body.size();
    size_t width = sp.width < 0 ? 0 : static_cast<size_t>(sp.width);
    if (len >= width) {
        out += body;
        return;
    }
    Ch pad = (sp.zero && !sp.left) ? Ch('0') : Ch(' ');
    if (sp.left) {
        out += body;
        out.append(width - len, Ch(' '));
    } else {
        out.append(width - len, pad);
        out += body;
    }
}

// The flags of a conversion, and what each sets.
struct Flag {
    char letter;
    bool Spec::*member;
};
// Letters are matched in any order and may repeat. "0" counts as a flag only here, ahead of the
// width, so "%010d" reads as zero padding with width 10.
constexpr Flag kFlags[] = {
    {'-', &Spec::left}, {'+', &Spec::plus}, {' ', &Spec::space}, {'#', &Spec::alt}, {'0', &Spec::zero}};

// One run over a format: the text between conversions is copied, and each conversion reads its
// flags, width, precision and size prefix, and then its argument.
template <class Ch>
class Formatter {
public:
    Formatter(std::basic_string_view<Ch> fmt, const FormatArg* args, size_t count)
        : fmt_(fmt), args_(args), count_(count) {}

    // Call once per object: the result is moved out and the read positions are not reset. The
    // format is read by its length, so zero units inside it are copied like other text.
    std::basic_string<Ch> Run() {
        out_.reserve(fmt_.size() + 16 * count_);
        while (i_ < fmt_.size()) {
            Ch c = fmt_[i_++];
            if (c != Ch('%')) {
                out_.push_back(c);
                continue;
            }
            // A lone "%" at the end prints nothing. The same holds below for a conversion that
            // ends before its letter, as in "%5", though an argument already taken for "*" stays
            // used.
            if (i_ >= fmt_.size()) break;
            if (fmt_[i_] == Ch('%')) {
                out_.push_back(Ch('%'));
                ++i_;
                continue;
            }
            Spec sp;
            ReadFlags(sp);
            ReadWidth(sp);
            ReadPrecision(sp);
            ReadSize(sp);
            if (i_ >= fmt_.size()) break;
            Convert(fmt_[i_++], sp);
        }
        return std::move(out_);
    }

private:
    // The largest width or precision taken.
    static constexpr int kMaxField = 1 << 20;

    bool At(Ch ch) const { return i_ < fmt_.size() && fmt_[i_] == ch; }
    bool AtDigit() const { return i_ < fmt_.size() && fmt_[i_] >= Ch('0') && fmt_[i_] <= Ch('9'); }
    // The next argument; none (null) when the arguments have run out.
    const FormatArg* Take() { return next_ < count_ ? &args_[next_++] : nullptr; }

    // Decimal digits into `value` (a value below 0 counts as 0), at most kMaxField.
    void ReadDigits(int& value) {
        for (; AtDigit(); ++i_) {
            // Clamping after each digit keeps the next step within int: at most 1048576 * 10 + 9.
            value = (value < 0 ? 0 : value) * 10 + static_cast<int>(fmt_[i_] - Ch('0'));
            if (value > kMaxField) value = kMaxField;
        }
    }

    void ReadFlags(Spec& sp) {
        for (; i_ < fmt_.size(); ++i_) {
            const Flag* flag = std::ranges::find(kFlags, fmt_[i_], &Flag::letter);
            if (flag == std::end(kFlags)) return;
            sp.*(flag->member) = true;
        }
    }

    // Digits, or "*" for the next argument: a negative one aligns left.
    void ReadWidth(Spec& sp) {
        if (!At(Ch('*'))) {
            ReadDigits(sp.width);
            return;
        }
        // Arguments are used in the order width, precision, value. For "%*d" with -6 and 42, the
        // width becomes 6 with left alignment, giving "42" and four spaces.
        int64_t w = AsSigned(Take());
        if (w < 0) {
            sp.left = true;
            w = -w;
        }
        sp.width = static_cast<int>(std::min<int64_t>(w, kMaxField));
        ++i_;
    }

    // "." and digits, or ".*" for the next argument: a negative one is no precision.
    void ReadPrecision(Spec& sp) {
        if (!At(Ch('.'))) return;
        ++i_;
        // A "." without digits means precision 0, so this is set before digits are read.
        sp.precision = 0;
        if (!At(Ch('*'))) {
            ReadDigits(sp.precision);
            return;
        }
        int64_t p = AsSigned(Take());
        sp.precision = p < 0 ? -1 : static_cast<int>(std::min<int64_t>(p, kMaxField));
        ++i_;
    }

    // Size prefixes, including Microsoft's I, I32 and I64 and the w (wide) prefix.
    void ReadSize(Spec& sp) {
        if (Skip(Ch('h'))) {
            sp.narrowHint = true;
            sp.size = Skip(Ch('h')) ? Size::HH : Size::H;
        } else if (Skip(Ch('l'))) {
            sp.wideHint = true;
            sp.size = Skip(Ch('l')) ? Size::LL : Size::L;
        } else if (Skip(Ch('w'))) {
            // Only the character width is affected; a number after "w" is still read as 32 bits.
            sp.wideHint = true;
        } else if (Skip(Ch('I'))) {
            // Both digits must match before they are consumed, so in "%Id" the "d" remains as the
            // conversion letter and the size is 64 bits.
            sp.size = Skip(Ch('6'), Ch('4')) ? Size::I64 : Skip(Ch('3'), Ch('2')) ? Size::I32 : Size::Ptr;
        } else if (Skip(Ch('z')) || Skip(Ch('t')) || Skip(Ch('j'))) {
            sp.size = Size::Ptr;
        } else {
            // "L" is passed over without effect, since floating-point arguments are handed on as
            // double.
            Skip(Ch('L'));
        }
    }

    // Passes over `first` (and `second`) when the format goes on with them.
    bool Skip(Ch first, Ch second = Ch(0)) {
        // A zero `second` asks for one unit only. Nothing is consumed on a mismatch, which lets
        // callers try alternatives in turn.
        if (!At(first) || (second && (i_ + 1 >= fmt_.size() || fmt_[i_ + 1] != second))) return false;
        i_ += second ? 2 : 1;
        return true;
    }

    void Convert(Ch conv, Spec& sp) {
        switch (conv) {
            case Ch('d'):
            case Ch('i'):
            case Ch('u'):
            case Ch('x'):
            case Ch('X'):
            case Ch('o'):
            case Ch('f'):
            case Ch('F'):
            case Ch('e'):
            case Ch('E'):
            case Ch('g'):
            case Ch('G'):
            case Ch('a'):
            case Ch('A'):
                sp.conv = static_cast<char>(conv);
                AppendAscii(out_, FormatNumber(sp, Take()));
                break;
            case Ch('c'):
            case Ch('C'):
                AppendPadded(out_, CharacterText(conv == Ch('C'), sp), sp);
                break;
            case Ch('s'):
            case Ch('S'): {
                std::basic_string<Ch> body = StringText<Ch>(Take());
                // Precision cuts the text after transcoding and before padding, so "%5.2s" of
                // "abc" gives three spaces and "ab".
                if (sp.precision >= 0 && body.size() > static_cast<size_t>(sp.precision)) {
                    body.resize(static_cast<size_t>(sp.precision));
                }
                AppendPadded(out_, body, sp);
                break;
            }
            case Ch('p'): {
                char buf[32];
                // Pointers print as 16 uppercase hex digits without "0x"; width can pad them
                // further, while precision has no effect.
                std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(AsSigned(Take())));
                std::basic_string<Ch> body;
                AppendAscii(body, buf);
                AppendPadded(out_, body, sp);
                break;
            }
            // The argument is still consumed, so later conversions keep matching theirs.
            case Ch('n'):
                Take();  // never written through
                break;
            default:
                // An unknown letter prints itself and takes no argument: "%y" gives "y".
                out_.push_back(conv);
                break;
        }
    }

    // %c is the format's own width and %C the other one, unless a size prefix says.
    std::basic_string<Ch> CharacterText(bool otherWidth, const Spec& sp) {
        auto unit = static_cast<uint64_t>(AsSigned(Take()));
        bool narrow;
        if constexpr (std::is_same_v<Ch, char16_t>) {
            // In wide output "%c" and "%lc" are wide while "%hc" is narrow; "%C" is narrow unless
            // "l" or "w" is given. The narrow-output branch mirrors this.
            narrow = otherWidth ? !sp.wideHint : sp.narrowHint;
        } else {
            narrow = otherWidth ? sp.narrowHint : !sp.wideHint;
        }
        std::basic_string<Ch> body;
        if (narrow) {
            char b = static_cast<char>(unit & 0xFF);
            if constexpr (std::is_same_v<Ch, char16_t>) {
                body = AnsiToWide(std::string_view(&b, 1));
            } else {
                body.push_back(b);
            }
        } else {
            char16_t w = static_cast<char16_t>(unit & 0xFFFF);
            if constexpr (std::is_same_v<Ch, char16_t>) {
                body.push_back(w);
            } else {
                body = WideToUtf8(std::u16string_view(&w, 1));
            }
        }
        return body;
    }

    std::basic_string_view<Ch> fmt_;
    const FormatArg* args_;
    size_t count_;
    size_t i_ = 0;     // where the format is read
    size_t next_ = 0;  // the next argument
    std::basic_string<Ch> out_;
};

}  // namespace

// `args` must hold `count` elements; conversions beyond them print as 0 or empty text, and surplus
// arguments are ignored.
std::u16string FormatWide(std::u16string_view fmt, const FormatArg* args, size_t count) {
    return Formatter<char16_t>(fmt, args, count).Run();
}

std::string FormatNarrow(std::string_view fmt, const FormatArg* args, size_t count) {
    return Formatter<char>(fmt, args, count).Run();
}
