/*
 * Turns locations into URLs and chooses where downloads are saved. The CA file and the test folder
 * sit in one mutex-guarded object, copied in and out by the setters and getters.
 * DownloadDestination joins the rest: it takes the folder, refuses the program's own, cleans the
 * suggested name and numbers it until it is free.
 */
#include "platform/WebViewSettings.h"

#include <glib.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/CodePage.h"
#include "platform/Paths.h"

namespace platform {

namespace {

// A numbering suffix such as " (9999)" comes on top, giving up to 207 bytes.
constexpr size_t kMaxNameBytes = 200;

struct Settings {
    std::mutex mutex;
    std::string trustedCaFile;
    std::string downloadFolderForTesting;
};

Settings& TheSettings() {
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static auto* settings = new Settings;
    return *settings;
}

// Cuts UTF-8 text to at most `bytes` bytes without splitting a character.
std::string CutUtf8(std::string text, size_t bytes) {
    if (text.size() <= bytes) return text;
    // text[end] is the first byte dropped; while it is a continuation byte, the cut moves back.
    // With three-byte characters and a limit of 200, it stops at 198.
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Whether `path` is `folder` or lies inside it (both existing or not, compared after resolving the
// parts that exist).
bool IsInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(path, ec);
    auto f = std::filesystem::weakly_canonical(folder, ec);
    // Compares whole components, so /opt/app2 is not inside /opt/app; a folder counts as inside
    // itself.
    auto [fEnd, pIt] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
    return fEnd == f.end();
}

}  // namespace

std::u16string UrlForLocation(const std::u16string& location) {
    size_t colon = location.find(u':');
    // A colon at index 1 is a drive letter, so "C:\x" is treated as a path.
    bool scheme = colon != std::u16string::npos && colon >= 2;
    for (size_t i = 0; scheme && i < colon; ++i) {
        char16_t c = location[i];
        bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        scheme = letter || (i > 0 && other);
    }
    if (scheme || location.empty()) return location;
    std::string path = ResolvePath(location);
    // Returns null on failure, for instance for a path that isn't absolute; the URL is then empty.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::u16string url = uri ? Utf8ToWide(uri) : std::u16string();
    g_free(uri);
    return url;
}

void SetWebViewTrustedCaFile(const std::string& pemFile) {
    std::lock_guard<std::mutex> lock(TheSettings().mutex);
    TheSettings().trustedCaFile = pemFile;
}

std::string GetWebViewTrustedCaFile() {
    std::lock_guard<std::mutex> lock(TheSettings().mutex);
    return TheSettings().trustedCaFile;
}

void SetDownloadFolderForTesting(const std::string& folder) {
    std::lock_guard<std::mutex> lock(TheSettings().mutex);
    TheSettings().downloadFolderForTesting = folder;
}

std::string GetDownloadFolder() {
    {
        std::lock_guard<std::mutex> lock(TheSettings().mutex);
        if (!TheSettings().downloadFolderForTesting.empty()) return TheSettings().downloadFolderForTesting;
    }
    if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); folder && *folder) return folder;
    return (std::filesystem::path(g_get_home_dir()) / "Downloads").string();
}

std::string SafeDownloadFileName(std::string_view suggested) {
    std::string text(suggested);
    // The last component, whichever separator the page used.
    size_t cut = text.find_last_of("/\\");
    if (cut != std::string::npos) text = text.substr(cut + 1);
    std::string name;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == ':') continue;
        name.push_back(static_cast<char>(c));
    }
    // Must precede the cut: each replacement character takes three bytes, so repair can lengthen
    // the name.
    if (!g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr)) {
        gchar* valid = g_utf8_make_valid(name.c_str(), static_cast<gssize>(name.size()));
        name = valid;
        g_free(valid);
    }
    // A name of only dots and spaces, such as "..", becomes empty here and ends as "download".
    size_t start = name.find_first_not_of(". ");
    name = start == std::string::npos ? std::string() : name.substr(start);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    name = CutUtf8(name, kMaxNameBytes);
    return name.empty() ? std::string("download") : name;
}

std::string DownloadDestination(std::string_view suggested) {
    std::filesystem::path folder = GetDownloadFolder();
    if (folder.empty() || !folder.is_absolute()) return {};
    // Checked before create_directories, so a refused folder is not created.
    if (IsInside(folder, ResolvePath(GetProgramFolder()))) return {};
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) return {};
    std::filesystem::path name = SafeDownloadFileName(suggested);
    std::filesystem::path candidate = folder / name;
    // exists follows links and is false for a dangling one; is_symlink makes that name count as
    // taken.
    for (int n = 2; std::filesystem::exists(candidate, ec) || std::filesystem::is_symlink(candidate, ec); ++n) {
        if (n > 9999) return {};
        // Built from the original name each time, so numbers don't pile up: "a.tar.gz" gives
        // "a.tar (2).gz", then "a.tar (3).gz".
        candidate = folder / (name.stem().string() + " (" + std::to_string(n) + ")" + name.extension().string());
    }
    return candidate.string();
}

}  // namespace platform
