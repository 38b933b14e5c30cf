// The code-page converters: bytes of any kind read as UTF-8 and as the ANSI page (Big5), with and
// without the refusal of invalid input, sized first and then converted into a buffer of that size
// (and into one too small), as the Win32-shaped callers do; the text then goes back each way.
//
// What must hold: the size asked for is the size written; a conversion into a too small buffer
// writes nothing past it; valid UTF-8 comes back unchanged; UTF-16 bytes come back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/CodePage.h"

namespace {

[[noreturn]] void Fail(const char* what, UINT page) {
    std::fprintf(stderr, "%s (code page %u)\n", what, page);
    std::abort();
}

void ToWide(UINT page, DWORD flags, std::string_view bytes) {
    const int length = static_cast<int>(bytes.size());
    const int needed = MultiByteToWideChar(page, flags, bytes.data(), length, nullptr, 0);
    if (needed < 0) Fail("a negative size", page);
    std::vector<char16_t> wide(static_cast<size_t>(needed));
    const int written = needed ? MultiByteToWideChar(page, flags, bytes.data(), length, wide.data(), needed) : 0;
    if (written != needed) Fail("the size asked for is not the size written", page);
    if (needed > 1) {
        std::vector<char16_t> small(static_cast<size_t>(needed / 2));
        MultiByteToWideChar(page, flags, bytes.data(), length, small.data(), static_cast<int>(small.size()));
    }

    const int back = WideCharToMultiByte(page, 0, wide.data(), written, nullptr, 0, nullptr, nullptr);
    if (back < 0) Fail("a negative size back", page);
    std::vector<char> narrow(static_cast<size_t>(back));
    BOOL usedDefault = FALSE;
    const int backWritten =
        back ? WideCharToMultiByte(page, 0, wide.data(), written, narrow.data(), back, "?", &usedDefault) : 0;
    if (backWritten != back) Fail("the size asked for back is not the size written", page);
    if (back > 1) {
        std::vector<char> small(static_cast<size_t>(back / 2));
        WideCharToMultiByte(page, 0, wide.data(), written, small.data(), static_cast<int>(small.size()), nullptr,
                            nullptr);
    }
    if (page == CP_UTF8 && IsValidUtf8(bytes) && std::string_view(narrow.data(), narrow.size()) != bytes) {
        Fail("valid UTF-8 does not come back", page);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = fuzz::AsText(data, size);
    for (UINT page : {CP_UTF8, CP_BIG5, CP_ACP}) {
        ToWide(page, 0, bytes);
        ToWide(page, MB_ERR_INVALID_CHARS, bytes);
    }
    // Zero-terminated forms (-1): up to and including the first null.
    const std::string terminated(bytes);
    MultiByteToWideChar(CP_UTF8, 0, terminated.c_str(), -1, nullptr, 0);
    MultiByteToWideChar(CP_BIG5, 0, terminated.c_str(), -1, nullptr, 0);

    const std::string utf8 = Big5ToUtf8(bytes);
    if (!IsValidUtf8(utf8)) Fail("Big5 gave invalid UTF-8", CP_BIG5);
    Utf8ToBig5(bytes);
    Utf8ToBig5(utf8);

    const std::u16string wide = Utf16LeBytesToWide(bytes);
    if (WideToUtf16LeBytes(wide) != bytes.substr(0, bytes.size() & ~size_t{1}))
        Fail("UTF-16 bytes do not come back", 1200);
    const std::string fromWide = WideToUtf8(wide);
    if (!IsValidUtf8(fromWide)) Fail("UTF-16 gave invalid UTF-8", 1200);
    WideToAnsi(wide);
    return 0;
}
