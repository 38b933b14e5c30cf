// The base types of the platform layer: the Windows names, with the widths the program relies on.
// 32-bit integers stay 32-bit; values that carry pointers through messages are pointer-sized.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int32_t;
using INT = int32_t;
using UINT = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using CHAR = char;
using UCHAR = unsigned char;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using LONG64 = int64_t;
using INT64 = int64_t;
using UINT64 = uint64_t;
using DWORD64 = uint64_t;
using HRESULT = int32_t;
using FLOAT = float;

using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;

using WCHAR = char16_t;
using TCHAR = char16_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using LPTSTR = char16_t*;
using LPCTSTR = const char16_t*;
using LPVOID = void*;
using LPCVOID = const void*;
using PBYTE = BYTE*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;

using COLORREF = DWORD;

// Kernel-object handles (find handles, threads, events, ...). What a handle points at belongs to the
// function that made it; INVALID_HANDLE_VALUE is the failure value of the functions that return it.
using HANDLE = void*;
using PHANDLE = HANDLE*;
// A const and not a constexpr, since a reinterpret_cast to a pointer is not allowed in a constant
// expression. It differs from null, so a test for null does not catch it.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
using PVOID = void*;
using BOOLEAN = BYTE;
// Left undefined on purpose of typing: a pointer to it is distinct from the void* of HANDLE, so a
// HANDLE does not convert to it without a cast.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using FARPROC = void (*)();
// A memory block (a loaded resource).
using HGLOBAL = void*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// The sign bit of an HRESULT marks failure, so the 0x8 codes below become negative when cast to 32
// signed bits.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
// S_FALSE is 1 and passes as success, so comparing with S_OK is a stricter test than this one.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// As a wait time this means no time limit, not a very long one.
constexpr DWORD INFINITE = 0xFFFFFFFFu;
// Counts the terminating null, which leaves 259 characters for the path itself.
constexpr int MAX_PATH = 260;

// The members start at zero, and the struct can still be filled in order, as in POINT{x, y}.
struct POINT {
    LONG x = 0;
    LONG y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
    friend bool operator==(const SIZE&, const SIZE&) = default;
};

// The width is right - left and the height bottom - top, as right and bottom lie just outside. The
// member order matters: Types.cpp fills it by position.
struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    friend bool operator==(const RECT&, const RECT&) = default;
};

// Holds coordinates at the 16-bit width in which messages pack them; MAKEPOINTS fills it.
struct POINTS {
    SHORT x = 0;
    SHORT y = 0;
};

using LPPOINT = POINT*;
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPSIZE = SIZE*;

// The fields add up to 16 bytes with no padding between them. Equality compares all of them,
// including each byte of Data4.
struct GUID {
    DWORD Data1 = 0;
    WORD Data2 = 0;
    WORD Data3 = 0;
    BYTE Data4[8] = {};
    friend bool operator==(const GUID&, const GUID&) = default;
};

// The two halves of one 64-bit count of 100 ns steps since 1601. Join them by shifting the high
// half; the struct is only 4-byte aligned, so a cast to a 64-bit pointer is not equivalent.
struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

// Months count from 1 and weekdays from 0 for Sunday, so the all-zero default is not a valid date.
struct SYSTEMTIME {
    WORD wYear = 0;
    WORD wMonth = 0;
    WORD wDayOfWeek = 0;
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};

// Colours: 0x00BBGGRR.
constexpr COLORREF RGB(int r, int g, int b) {
    // Each channel is cut to 8 bits, not clamped, so 256 becomes 0. RGB(255, 128, 0) gives
    // 0x000080FF.
    return static_cast<COLORREF>((static_cast<BYTE>(r)) | (static_cast<DWORD>(static_cast<BYTE>(g)) << 8) |
                                 (static_cast<DWORD>(static_cast<BYTE>(b)) << 16));
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// Word and message-parameter packing. The coordinate macros sign-extend 16-bit values.
constexpr WORD LOWORD(DWORD_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
// Takes bits 16 to 31 and ignores the upper half of a 64-bit value. The result is unsigned; for
// coordinates use the GET_ functions below.
constexpr WORD HIWORD(DWORD_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(DWORD_PTR v) { return static_cast<BYTE>(v & 0xFF); }
constexpr BYTE HIBYTE(DWORD_PTR v) { return static_cast<BYTE>((v >> 8) & 0xFF); }
constexpr WORD MAKEWORD(int lo, int hi) {
    // The low byte comes first: MAKEWORD(0x34, 0x12) is 0x1234.
    return static_cast<WORD>((static_cast<BYTE>(lo)) | (static_cast<WORD>(static_cast<BYTE>(hi)) << 8));
}
constexpr LONG MAKELONG(int lo, int hi) {
    // Cutting lo to 16 bits first keeps a negative value out of the high half: MAKELONG(-1, 2) is
    // 0x0002FFFF.
    return static_cast<LONG>(static_cast<DWORD>(static_cast<WORD>(lo)) |
                             (static_cast<DWORD>(static_cast<WORD>(hi)) << 16));
}
// The step through DWORD stops sign extension where LPARAM has 64 bits: MAKELPARAM(0, -1) is
// 0xFFFF0000 with the upper 32 bits clear.
constexpr LPARAM MAKELPARAM(int lo, int hi) { return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(lo, hi))); }
constexpr WPARAM MAKEWPARAM(int lo, int hi) { return static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(lo, hi))); }
constexpr LRESULT MAKELRESULT(int lo, int hi) { return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(lo, hi))); }
// The cast to SHORT restores negative coordinates, as on a monitor left of the primary one: 0xFFF6
// becomes -10, where LOWORD alone gives 65526.
constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lp))); }
constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lp))); }
// Signed, as the wheel turns both ways: a high word of 0xFF88 is -120, one notch towards the user.
constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM wp) { return static_cast<SHORT>(HIWORD(wp)); }
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM wp) { return LOWORD(wp); }
// Both halves are sign-extended, as in GET_X_LPARAM and GET_Y_LPARAM.
constexpr POINTS MAKEPOINTS(LPARAM lp) {
    return POINTS{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lp))),
                  static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lp)))};
}

// a * b / c with a 64-bit intermediate, rounded half away from zero; -1 when c is 0 or the result
// does not fit in 32 bits.
int MulDiv(int number, int numerator, int denominator);

// Rectangle helpers as the Win32 functions give them.
BOOL SetRect(RECT* rc, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rc);
BOOL IsRectEmpty(const RECT* rc);
// A point on the right or bottom edge is outside: a span from 0 to 10 holds 9 but not 10.
BOOL PtInRect(const RECT* rc, POINT pt);
BOOL OffsetRect(RECT* rc, int dx, int dy);
// Moves every side outwards, so the width grows by 2 * dx and the height by 2 * dy.
BOOL InflateRect(RECT* rc, int dx, int dy);
// FALSE with all pointers valid means no overlap, and dst is then set to zeros. Rectangles that
// only share an edge do not overlap.
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);
// Gives the smallest rectangle around both, which can cover area that lies in neither.
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL CopyRect(RECT* dst, const RECT* src);
