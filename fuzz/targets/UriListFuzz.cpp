// A "text/uri-list" dragged onto a window (files from a file manager), read as the window reads the
// drop before it hands the files to the skin's control.
//
// What must hold: every file taken is an absolute path of this machine in the program's form, without
// a zero character.
//
// Input: the list's bytes.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/DropFiles.h"
#include "platform/Paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const std::u16string& file : platform::FilesFromUriList(fuzz::AsText(data, size))) {
        if (file.find(u'\0') != std::u16string::npos) fuzz::Fail("a dropped file's path holds a zero character");
        const std::string native = platform::ResolvePath(file);
        if (native.empty() || native.front() != '/') fuzz::Fail("a dropped file is no absolute path: " + native);
    }
    return 0;
}
