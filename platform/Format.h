// printf-style formatting with MSVC's rules for wide strings, made type-safe: every argument is
// captured with its type, so a conversion that does not match its argument gives a defined result
// instead of undefined behaviour.
//
//   %s  a wide string (CString, const char16_t*, std::u16string); a narrow argument is read as ANSI
//   %S  a narrow string in the ANSI code page (a wide argument is taken as it is)
//   %c  a UTF-16 unit;  %d %i %u %x %X %o  32-bit unless sized by h, hh, l (32-bit), ll, I64, I32, I, z
//   %f %e %g %a (and upper case)  doubles;  %p  a pointer as 16 upper-case hex digits;  %%
// Widths, precisions ('*' too) and the flags - + space # 0 apply as in MSVC's printf; string widths
// count UTF-16 units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

struct FormatArg {
    enum class Kind { Signed, Unsigned, Double, Wide, Narrow, Pointer };
    Kind kind = Kind::Signed;
    union {
        int64_t i;
        uint64_t u;
        double d;
        const void* p;
    };
    const char16_t* wide = nullptr;  // Wide: may be null ("(null)")
    const char* narrow = nullptr;    // Narrow: may be null
    size_t length = SIZE_MAX;        // of wide or narrow; SIZE_MAX = null-terminated

    FormatArg() : i(0) {}
};

// Formats `fmt` with the captured arguments.
std::u16string FormatWide(std::u16string_view fmt, const FormatArg* args, size_t count);
// The same rules on a narrow (UTF-8 or ANSI) format; %s and %S then give narrow text in the same
// encoding as the format: wide arguments are converted to UTF-8.
std::string FormatNarrow(std::string_view fmt, const FormatArg* args, size_t count);

template <class T>
FormatArg MakeFormatArg(const T& value);

// Overloads for the plain types; the string class adds its own beside its declaration.
namespace format_detail {
template <class T>
inline constexpr bool kAlwaysFalse = false;
}

template <class T>
FormatArg MakeFormatArg(const T& value) {
    FormatArg a;
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, bool>) {
        a.kind = FormatArg::Kind::Signed;
        a.i = value ? 1 : 0;
    } else if constexpr (std::is_same_v<D, char16_t> || std::is_same_v<D, char32_t> || std::is_same_v<D, wchar_t>) {
        a.kind = FormatArg::Kind::Unsigned;
        a.u = static_cast<uint64_t>(value);
    } else if constexpr (std::is_enum_v<D>) {
        a.kind = FormatArg::Kind::Signed;
        a.i = static_cast<int64_t>(value);
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
        a.kind = FormatArg::Kind::Signed;
        a.i = static_cast<int64_t>(value);
    } else if constexpr (std::is_integral_v<D>) {
        a.kind = FormatArg::Kind::Unsigned;
        a.u = static_cast<uint64_t>(value);
    } else if constexpr (std::is_floating_point_v<D>) {
        a.kind = FormatArg::Kind::Double;
        a.d = static_cast<double>(value);
    } else if constexpr (std::is_same_v<D, const char16_t*> || std::is_same_v<D, char16_t*>) {
        a.kind = FormatArg::Kind::Wide;
        a.wide = value;
    } else if constexpr (std::is_same_v<D, std::u16string> || std::is_same_v<D, std::u16string_view>) {
        a.kind = FormatArg::Kind::Wide;
        a.wide = value.data();
        a.length = value.size();
    } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
        a.kind = FormatArg::Kind::Narrow;
        a.narrow = value;
    } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
        a.kind = FormatArg::Kind::Narrow;
        a.narrow = value.data();
        a.length = value.size();
    } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
        a.kind = FormatArg::Kind::Pointer;
        a.p = nullptr;
    } else if constexpr (std::is_pointer_v<D>) {
        a.kind = FormatArg::Kind::Pointer;
        a.p = static_cast<const void*>(value);
    } else {
        static_assert(format_detail::kAlwaysFalse<T>, "this type cannot be formatted");
    }
    return a;
}

// Type-safe entry points used by CString::Format and the swprintf-like helpers.
template <class... A>
std::u16string FormatWideArgs(std::u16string_view fmt, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return FormatWide(fmt, nullptr, 0);
    } else {
        const FormatArg list[] = {MakeFormatArg(args)...};
        return FormatWide(fmt, list, sizeof...(A));
    }
}

template <class... A>
std::string FormatNarrowArgs(std::string_view fmt, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return FormatNarrow(fmt, nullptr, 0);
    } else {
        const FormatArg list[] = {MakeFormatArg(args)...};
        return FormatNarrow(fmt, list, sizeof...(A));
    }
}
