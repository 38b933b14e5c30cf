#include "platform/Format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/CodePage.h"

namespace {

enum class Size { None, HH, H, L, LL, I32, I64, Ptr };

struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = -1;
    int precision = -1;
    Size size = Size::None;
    char conv = 0;
};

size_t WideLen(const char16_t* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

int64_t AsSigned(const FormatArg* a) {
    if (!a) return 0;
    switch (a->kind) {
        case FormatArg::Kind::Signed:
            return a->i;
        case FormatArg::Kind::Unsigned:
            return static_cast<int64_t>(a->u);
        case FormatArg::Kind::Double:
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
    char buf[512];
    int width = sp.width < 0 ? 0 : sp.width;
    int precision = sp.precision;
    int n = 0;
    switch (sp.conv) {
        case 'd':
        case 'i': {
            *f++ = 'l';
            *f++ = 'l';
            *f++ = 'd';
            *f = 0;
            long long v = SizedSigned(AsSigned(a), sp.size);
            n = std::snprintf(buf, sizeof buf, cfmt, width, precision, v);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            *f++ = 'l';
            *f++ = 'l';
            *f++ = sp.conv;
            *f = 0;
            unsigned long long v = SizedUnsigned(AsSigned(a), sp.size);
            n = std::snprintf(buf, sizeof buf, cfmt, width, precision, v);
            break;
        }
        default: {  // floating point
            *f++ = sp.conv;
            *f = 0;
            double v = AsDouble(a);
            if (precision > 300) precision = 300;
            n = std::snprintf(buf, sizeof buf, cfmt, width > 400 ? 400 : width, precision, v);
            break;
        }
    }
    if (n < 0) return {};
    if (static_cast<size_t>(n) >= sizeof buf) {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        // Only very wide fields get here; redo the conversion into a buffer of the right size.
        switch (sp.conv) {
            case 'd':
            case 'i':
                std::snprintf(big.data(), big.size(), cfmt, width, precision,
                              static_cast<long long>(SizedSigned(AsSigned(a), sp.size)));
                break;
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                std::snprintf(big.data(), big.size(), cfmt, width, precision,
                              static_cast<unsigned long long>(SizedUnsigned(AsSigned(a), sp.size)));
                break;
            default:
                std::snprintf(big.data(), big.size(), cfmt, width > 400 ? 400 : width, precision, AsDouble(a));
        }
        big.resize(static_cast<size_t>(n));
        return big;
    }
    return std::string(buf, static_cast<size_t>(n));
}

template <class Ch>
void AppendAscii(std::basic_string<Ch>& out, std::string_view s) {
    for (char c : s) out.push_back(static_cast<Ch>(static_cast<unsigned char>(c)));
}

// Text of a string argument in the output's encoding.
template <class Ch>
std::basic_string<Ch> StringText(const FormatArg* a) {
    std::basic_string<Ch> t;
    if (!a) return t;
    if (a->kind == FormatArg::Kind::Wide) {
        if (!a->wide) {
            AppendAscii(t, "(null)");
            return t;
        }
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
        d.conv = 'd';
        d.size = Size::I64;
        AppendAscii(t, FormatNumber(d, a));
    }
    return t;
}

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

template <class Ch>
std::basic_string<Ch> Run(std::basic_string_view<Ch> fmt, const FormatArg* args, size_t count) {
    std::basic_string<Ch> out;
    out.reserve(fmt.size() + 16 * count);
    size_t next = 0;
    auto take = [&]() -> const FormatArg* { return next < count ? &args[next++] : nullptr; };
    const size_t n = fmt.size();
    size_t i = 0;
    while (i < n) {
        Ch c = fmt[i];
        if (c != Ch('%')) {
            out.push_back(c);
            ++i;
            continue;
        }
        ++i;
        if (i >= n) break;
        if (fmt[i] == Ch('%')) {
            out.push_back(Ch('%'));
            ++i;
            continue;
        }
        Spec sp;
        for (; i < n; ++i) {
            Ch f = fmt[i];
            if (f == Ch('-'))
                sp.left = true;
            else if (f == Ch('+'))
                sp.plus = true;
            else if (f == Ch(' '))
                sp.space = true;
            else if (f == Ch('#'))
                sp.alt = true;
            else if (f == Ch('0'))
                sp.zero = true;
            else
                break;
        }
        if (i < n && fmt[i] == Ch('*')) {
            int64_t w = AsSigned(take());
            if (w < 0) {
                sp.left = true;
                w = -w;
            }
            sp.width = static_cast<int>(std::min<int64_t>(w, 1 << 20));
            ++i;
        } else {
            while (i < n && fmt[i] >= Ch('0') && fmt[i] <= Ch('9')) {
                sp.width = (sp.width < 0 ? 0 : sp.width) * 10 + static_cast<int>(fmt[i] - Ch('0'));
                if (sp.width > (1 << 20)) sp.width = 1 << 20;
                ++i;
            }
        }
        if (i < n && fmt[i] == Ch('.')) {
            ++i;
            sp.precision = 0;
            if (i < n && fmt[i] == Ch('*')) {
                int64_t p = AsSigned(take());
                sp.precision = p < 0 ? -1 : static_cast<int>(std::min<int64_t>(p, 1 << 20));
                ++i;
            } else {
                while (i < n && fmt[i] >= Ch('0') && fmt[i] <= Ch('9')) {
                    sp.precision = sp.precision * 10 + static_cast<int>(fmt[i] - Ch('0'));
                    if (sp.precision > (1 << 20)) sp.precision = 1 << 20;
                    ++i;
                }
            }
        }
        // Size prefixes, including Microsoft's I, I32 and I64 and the w (wide) prefix.
        bool wideHint = false, narrowHint = false;
        if (i < n) {
            Ch s = fmt[i];
            if (s == Ch('h')) {
                ++i;
                narrowHint = true;
                sp.size = Size::H;
                if (i < n && fmt[i] == Ch('h')) {
                    sp.size = Size::HH;
                    ++i;
                }
            } else if (s == Ch('l')) {
                ++i;
                wideHint = true;
                sp.size = Size::L;
                if (i < n && fmt[i] == Ch('l')) {
                    sp.size = Size::LL;
                    ++i;
                }
            } else if (s == Ch('w')) {
                ++i;
                wideHint = true;
            } else if (s == Ch('I')) {
                ++i;
                if (i + 1 < n && fmt[i] == Ch('6') && fmt[i + 1] == Ch('4')) {
                    sp.size = Size::I64;
                    i += 2;
                } else if (i + 1 < n && fmt[i] == Ch('3') && fmt[i + 1] == Ch('2')) {
                    sp.size = Size::I32;
                    i += 2;
                } else {
                    sp.size = Size::Ptr;
                }
            } else if (s == Ch('z') || s == Ch('t') || s == Ch('j')) {
                ++i;
                sp.size = Size::Ptr;
            } else if (s == Ch('L')) {
                ++i;
            }
        }
        if (i >= n) break;
        Ch conv = fmt[i++];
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
            case Ch('A'): {
                sp.conv = static_cast<char>(conv);
                AppendAscii(out, FormatNumber(sp, take()));
                break;
            }
            case Ch('c'):
            case Ch('C'): {
                const FormatArg* a = take();
                auto unit = static_cast<uint64_t>(AsSigned(a));
                // %c is the format's own width and %C the other one, unless a size prefix says.
                bool narrow;
                if constexpr (std::is_same_v<Ch, char16_t>) {
                    narrow = conv == Ch('C') ? !wideHint : narrowHint;
                } else {
                    narrow = conv == Ch('C') ? narrowHint : !wideHint;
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
                AppendPadded(out, body, sp);
                break;
            }
            case Ch('s'):
            case Ch('S'): {
                std::basic_string<Ch> body = StringText<Ch>(take());
                if (sp.precision >= 0 && body.size() > static_cast<size_t>(sp.precision)) {
                    body.resize(static_cast<size_t>(sp.precision));
                }
                AppendPadded(out, body, sp);
                break;
            }
            case Ch('p'): {
                const FormatArg* a = take();
                char buf[32];
                std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(AsSigned(a)));
                std::basic_string<Ch> body;
                AppendAscii(body, buf);
                AppendPadded(out, body, sp);
                break;
            }
            case Ch('n'):
                take();  // never written through
                break;
            default:
                out.push_back(conv);
                break;
        }
    }
    return out;
}

}  // namespace

std::u16string FormatWide(std::u16string_view fmt, const FormatArg* args, size_t count) {
    return Run<char16_t>(fmt, args, count);
}

std::string FormatNarrow(std::string_view fmt, const FormatArg* args, size_t count) {
    return Run<char>(fmt, args, count);
}
