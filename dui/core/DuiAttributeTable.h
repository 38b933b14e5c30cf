// Skin attributes as declared tables: one row per attribute name, saying what the value sets and by
// which rule it is read, so a class lists its attributes one line each instead of comparing names.
//
//   HRESULT CMyControl::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
//       HRESULT hr = CControlBaseFont::SetAttribute(strName, strValue, bLoading);
//       if (hr >= 0) return hr;
//       using A = DuiAttributes<CMyControl>;
//       static constexpr A::Row kRows[] = {
//           A::Bool<&CMyControl::m_bShowText, DuiAttributeResult::kLoading>(u"showtext"),
//           A::Color<&CMyControl::m_clrText>(u"crtext"),
//           A::Choice<&CMyControl::m_nMode, kModeWords>(u"mode"),
//           A::Call<&CMyControl::SetImageAttribute>(u"image"),
//       };
//       return A::Apply(kRows, *this, strName, strValue, bLoading);
//   }
//
// The base class is asked first, as the chain of SetAttribute overrides always did, and a name that
// no row holds answers E_FAIL, so the caller above can still try its own. The table lives inside the
// member function, where the class's protected and private members may be named.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>

#include "dui/core/DuiDpi.h"
#include "dui/core/SkinLimits.h"
#include "dui/core/SkinParsers.h"
#include "platform/String.h"
#include "platform/Types.h"

// A boolean attribute: an integer greater than 0 or exactly "true".
BOOL DuiAttributeBool(const CString& strValue);

// An attribute name as a template argument, for the rules that report a value under its name.
template <size_t N>
struct DuiAttributeName {
    char16_t text[N];
    constexpr DuiAttributeName(const char16_t (&name)[N]) { std::copy_n(name, N, text); }  // NOLINT: a literal
};

// A skin size: a decimal integer held to the skin's bound (LimitSkinExtent), a value past it reported
// under the attribute's name.
template <DuiAttributeName Name, int Bound = DUI_MAX_SKIN_EXTENT>
int DuiSkinExtent(const CString& value) {
    return LimitSkinExtent(wtoi16(value), Name.text, Bound);
}

// A skin size in pixels at 96 DPI (a row's height, a tab's, a padding), held to the skin's bound and
// scaled for the display as positions are, so rows and items keep room for their scaled fonts.
template <DuiAttributeName Name, int Bound = DUI_MAX_SKIN_EXTENT>
int DuiScaledSkinExtent(const CString& value) {
    return DpiScaled(DuiSkinExtent<Name, Bound>(value));
}

// What a row answers once it has set its value: 0, 1 or the loading flag it was given. The skin
// loader and the callers of SetControlValue read these as before.
enum class DuiAttributeResult { kZero, kOne, kLoading };

template <class T>
class DuiAttributes {
public:
    using Setter = HRESULT (*)(T& object, const CString& value, BOOL loading);
    struct Row {
        const char16_t* name;
        Setter set;
    };

    // The row of `name` sets the value and answers; E_FAIL when no row has the name.
    static HRESULT Apply(std::span<const Row> rows, T& object, const CString& name, const CString& value,
                         BOOL loading) {
        for (const Row& row : rows) {
            if (name == row.name) return row.set(object, value, loading);
        }
        return E_FAIL;
    }

    // DuiAttributeBool: an integer greater than 0 or exactly "true".
    template <auto Member, DuiAttributeResult R = DuiAttributeResult::kZero>
    static constexpr Row Bool(const char16_t* name) {
        return {name, [](T& object, const CString& value, BOOL loading) -> HRESULT {
                    Assign(object.*Member, DuiAttributeBool(value));
                    return Result(R, loading);
                }};
    }
    // A decimal integer (wtoi16: leading blanks and sign, digits up to the first other character).
    template <auto Member, DuiAttributeResult R = DuiAttributeResult::kZero>
    static constexpr Row Int(const char16_t* name) {
        return {name, [](T& object, const CString& value, BOOL loading) -> HRESULT {
                    Assign(object.*Member, wtoi16(value));
                    return Result(R, loading);
                }};
    }
    // An integer that the object must follow at once: `After()` runs once it is set.
    template <auto Member, auto After, DuiAttributeResult R = DuiAttributeResult::kZero>
    static constexpr Row IntThen(const char16_t* name) {
        return {name, [](T& object, const CString& value, BOOL loading) -> HRESULT {
                    Assign(object.*Member, wtoi16(value));
                    (object.*After)();
                    return Result(R, loading);
                }};
    }
    // A flag: any decimal integer but 0 sets it (TRUE or FALSE).
    template <auto Member, DuiAttributeResult R = DuiAttributeResult::kZero>
    static constexpr Row Flag(const char16_t* name) {
        return {name, [](T& object, const CString& value, BOOL loading) -> HRESULT {
                    Assign(object.*Member, wtoi16(value) != 0 ? TRUE : FALSE);
                    return Result(R, loading);
                }};
    }
    // A colour (ParseColor); an empty text gives `Default`.
    template <auto Member, DuiAttributeResult R = DuiAttributeResult::kLoading, ARGB32 Default = 0>
    static constexpr Row Color(const char16_t* name) {
        return {name, [](T& object, const CString& value, BOOL loading) -> HRESULT {
                    object.*Member = ParseColor(value, Default);
                    return Result(R, loading);
                }};
    }
    // A colour kept as its ARGB value, resolved once as it is read.
    template <auto Member, DuiAttributeResult R = DuiAttributeResult::kLoading, ARGB32 Default = 0>
    static constexpr Row ColorValue(const char16_t* name) {
        return {name, [](T& object, const CString& value, BOOL loading) -> HRESULT {
                    object.*Member = ParseColor(value, Default).GetColor();
                    return Result(R, loading);
                }};
    }
    // The text as it is.
    template <auto Member, DuiAttributeResult R = DuiAttributeResult::kOne>
    static constexpr Row Text(const char16_t* name) {
        return {name, [](T& object, const CString& value, BOOL loading) -> HRESULT {
                    object.*Member = value;
                    return Result(R, loading);
                }};
    }
    // The text with its [key] references replaced from the skin's string table.
    template <auto Member, DuiAttributeResult R = DuiAttributeResult::kOne>
    static constexpr Row KeyedText(const char16_t* name) {
        return {name, [](T& object, const CString& value, BOOL loading) -> HRESULT {
                    CString& text = object.*Member;
                    text = value;
                    ReplaceStringKeys(text);
                    return Result(R, loading);
                }};
    }
    // A value read by a rule of the class's own: `Parse(value)` assigned to the member.
    template <auto Member, auto Parse, DuiAttributeResult R = DuiAttributeResult::kLoading>
    static constexpr Row Parsed(const char16_t* name) {
        return {name, [](T& object, const CString& value, BOOL loading) -> HRESULT {
                    object.*Member = Parse(value);
                    return Result(R, loading);
                }};
    }
    // One word of a constant list (`Words`, an array of DuiWord): the member gets the word's value.
    // The word must match exactly (DuiWordValue: case and blanks count); any other text, the empty one
    // too, is refused with E_FAIL and the member keeps its value.
    template <auto Member, const auto& Words, DuiAttributeResult R = DuiAttributeResult::kLoading>
    static constexpr Row Choice(const char16_t* name) {
        return {name, [](T& object, const CString& value, BOOL loading) -> HRESULT {
                    const auto* chosen = DuiWordValue(Words, value);
                    if (!chosen) return E_FAIL;
                    Assign(object.*Member, *chosen);
                    return Result(R, loading);
                }};
    }
    // A skin size (DuiSkinExtent) under the attribute's own name.
    template <DuiAttributeName Name, auto Member, DuiAttributeResult R = DuiAttributeResult::kLoading,
              int Bound = DUI_MAX_SKIN_EXTENT>
    static constexpr Row Extent() {
        return Parsed<Member, DuiSkinExtent<Name, Bound>, R>(Name.text);
    }
    // A skin size scaled for the display (DuiScaledSkinExtent) under the attribute's own name.
    template <DuiAttributeName Name, auto Member, DuiAttributeResult R = DuiAttributeResult::kLoading,
              int Bound = DUI_MAX_SKIN_EXTENT>
    static constexpr Row ScaledExtent() {
        return Parsed<Member, DuiScaledSkinExtent<Name, Bound>, R>(Name.text);
    }
    // An attribute that does more than set a member: a member function of the class
    // `HRESULT (const CString& value, BOOL loading)` answers for itself.
    template <auto Method>
    static constexpr Row Call(const char16_t* name) {
        return {name, [](T& object, const CString& value, BOOL loading) -> HRESULT {
                    return (object.*Method)(value, loading);
                }};
    }
    // The same for a setter written in place (a lambda without captures).
    static constexpr Row Custom(const char16_t* name, Setter set) { return {name, set}; }

    static HRESULT Result(DuiAttributeResult result, BOOL loading) {
        switch (result) {
            case DuiAttributeResult::kZero:
                return 0;
            case DuiAttributeResult::kOne:
                return 1;
            case DuiAttributeResult::kLoading:
                break;
        }
        return loading;
    }

private:
    // Integers and flags go to members of any integral or enumeration type, as the assignments they
    // replace converted them.
    template <class M, class V>
    static void Assign(M& member, V value) {
        member = static_cast<M>(value);
    }
};
