// Code-page conversions. The program's "ANSI code page" is CP950 (Big5), as on a Traditional-Chinese
// Windows; every conversion that names ANSI or BIG5 goes through these functions.
#pragma once

#include <string>
#include <string_view>

#include "platform/Types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_BIG5 = 950;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;

// The code page that CP_ACP stands for (950 unless a test changed it).
UINT GetACP();
// Lets a test run under another ANSI code page (for example 65001). 0 restores the default.
void SetAnsiCodePageForTesting(UINT codePage);

// Win32-shaped conversions. With cchWideChar / cbMultiByte of 0 they return the size needed; a source
// length of -1 means "up to and including the terminating null". Invalid input is replaced (U+FFFD for
// UTF-8, '?' for double-byte pages) unless MB_ERR_INVALID_CHARS is given, in which case 0 is returned.
// Characters that the target page cannot hold become '?' (or the given default character), and
// *usedDefaultChar tells whether that happened.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int cbMultiByte, char16_t* dst, int cchWideChar);
int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* src, int cchWideChar, char* dst, int cbMultiByte,
                        const char* defaultChar, BOOL* usedDefaultChar);

// The same conversions on whole strings.
std::u16string MultiByteToWide(std::string_view src, UINT codePage);
std::string WideToMultiByte(std::u16string_view src, UINT codePage, bool* usedDefaultChar = nullptr);

// One code point as UTF-8 at the end of `out`.
void AppendUtf8(std::string& out, char32_t codePoint);

inline std::u16string Utf8ToWide(std::string_view s) { return MultiByteToWide(s, CP_UTF8); }
inline std::string WideToUtf8(std::u16string_view s) { return WideToMultiByte(s, CP_UTF8); }
inline std::u16string AnsiToWide(std::string_view s) { return MultiByteToWide(s, CP_ACP); }
inline std::string WideToAnsi(std::u16string_view s) { return WideToMultiByte(s, CP_ACP); }
// Big5 text (service replies, some module records) to and from UTF-8, exactly as the ANSI page does.
std::string Big5ToUtf8(std::string_view big5);
std::string Utf8ToBig5(std::string_view utf8);

// UTF-16 text as little-endian bytes, the form of UTF-16 files and registry text, and back (an odd
// last byte is dropped).
std::string WideToUtf16LeBytes(std::u16string_view s);
std::u16string Utf16LeBytesToWide(std::string_view bytes);

// Whether the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view s);
