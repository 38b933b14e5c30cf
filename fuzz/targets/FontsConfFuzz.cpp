// The program's font file "SYS\SET\fonts.conf" (fontconfig's XML), loaded as the program loads it at
// start-up, then a Windows face of the skins resolved through it.
//
// fontconfig writes its caches into the folders a file names ("cachedir", also through an entity), and
// the home and cache folders it takes from the environment are this run's program folder: inputs that
// name a cache folder or define an entity, or hold a zero byte (a UTF-16 text could spell the name so
// that no check here sees it), are left out, so that a run writes nowhere else.
//
// Input: the file's bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/Fonts.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string& folder = fuzz::ProgramFolder();
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = fuzz::AsText(data, size);
    if (bytes.find("cachedir") != std::string_view::npos || bytes.find("<!ENTITY") != std::string_view::npos ||
        bytes.find('\0') != std::string_view::npos) {
        return 0;
    }
    fuzz::WriteProgramFile("SYS/SET/fonts.conf", bytes);
    platform::LoadFontConfiguration(u"SYS\\SET\\fonts.conf");
    platform::ResolveFontFamily(u"微軟正黑體");
    return 0;
}
