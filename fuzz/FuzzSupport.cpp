#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/Log.h"
#include "foundation/SingletonManager.h"
#include "platform/Paths.h"
#include "platform/String.h"

namespace fuzz {
namespace {

std::string MakeFolder() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    std::string pattern = (base / "qv-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror(("cannot make a program folder " + pattern).c_str());
        std::abort();
    }
    return pattern;
}

struct Folder {
    std::string path = MakeFolder();
    Folder() { platform::SetProgramFolderForTesting(CString::FromUtf8(path)); }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const std::string& ProgramFolder() {
    static Folder folder;
    return folder.path;
}

void StartDiscardingLog() {
    static const bool started = [] {
        const CString folder = CString::FromUtf8(ProgramFolder());
        std::shared_ptr<CLog_File> log = CSingletonManager::Instance()->GetInstance<CLog_File>();
        log->m_nWriteEnabled = 0;
        return Log_init(folder, folder + u"\\Log") == 1;
    }();
    (void)started;
}

void WriteProgramFile(const std::string& relative, std::string_view bytes) {
    std::filesystem::path file = std::filesystem::path(ProgramFolder()) / relative;
    std::filesystem::create_directories(file.parent_path());
    // A new file each time (written beside, then renamed over): readers that keep a parsed file while
    // its identity, size and times are unchanged would otherwise take an input written within the
    // same clock tick, at the same size, for the one before.
    std::filesystem::path temporary = file;
    temporary += ".new";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::fprintf(stderr, "cannot write %s: %s\n", file.c_str(), error.message().c_str());
        std::abort();
    }
}

void RemoveProgramFile(const std::string& relative) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(ProgramFolder()) / relative, ignored);
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

std::string_view ExpandedText(const uint8_t* data, size_t size, size_t maxBytes, std::string& storage) {
    if (size == 0 || data[0] != 0) return AsText(data, size);
    // Each piece of the input in turn: its count and its bytes (a piece cut short is taken once).
    auto forEachPiece = [&](auto&& take) {
        InputReader input(data + 1, size - 1);
        while (input.Left() > 0) {
            if (input.Left() < 4) {
                take(1, input.Rest());
                break;
            }
            size_t count = input.Byte();
            count |= static_cast<size_t>(input.Byte()) << 8;
            size_t length = input.Byte();
            length |= static_cast<size_t>(input.Byte()) << 8;
            const std::string_view piece = input.Take(length);
            take(piece.size() < length ? 1 : count, piece);
        }
    };
    // At most this long (each number of a repetition five digits at most), so that the text is made in
    // one block: 64 MiB grown by doubling took seconds under AddressSanitizer.
    size_t bound = 0;
    forEachPiece([&](size_t count, std::string_view piece) {
        const size_t numbers = count > 1 ? static_cast<size_t>(std::count(piece.begin(), piece.end(), '\x01')) : 0;
        bound = std::min(maxBytes, bound + std::min(maxBytes, count * (piece.size() + 4 * numbers)));
    });
    storage.clear();
    storage.reserve(bound);
    forEachPiece([&](size_t count, std::string_view piece) {
        const bool numbered = count > 1 && piece.find('\x01') != std::string_view::npos;
        for (size_t i = 0; i < count && !piece.empty() && storage.size() < maxBytes; ++i) {
            if (!numbered) {
                storage.append(piece.substr(0, maxBytes - storage.size()));
                continue;
            }
            const std::string number = std::to_string(i);
            for (const char c : piece) {
                if (c == '\x01') {
                    storage.append(number);
                } else {
                    storage.push_back(c);
                }
            }
        }
    });
    if (storage.size() > maxBytes) storage.resize(maxBytes);
    return storage;
}

std::vector<std::string_view> Split(std::string_view text, std::string_view separator, size_t maxParts) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < maxParts) {
        size_t at = text.find(separator);
        if (at == std::string_view::npos) break;
        parts.push_back(text.substr(0, at));
        text.remove_prefix(at + separator.size());
    }
    parts.push_back(text);
    return parts;
}

}  // namespace fuzz
