#include "platform/Paths.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/CaseFold.h"

namespace platform {

namespace {

struct ProgramLocation {
    std::mutex mutex;
    std::string realFolder;  // from /proc/self/exe
    std::string exeName;
    std::string testFolder;  // replaces realFolder when not empty
};

std::atomic<uint64_t> g_folderGeneration{0};

ProgramLocation& Location() {
    static ProgramLocation* location = [] {
        auto* l = new ProgramLocation;  // never destroyed: paths are resolved until the process ends
        std::string exe;
        std::vector<char> buffer(4096);
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
        if (n > 0) exe.assign(buffer.data(), static_cast<size_t>(n));
        size_t slash = exe.rfind('/');
        if (slash != std::string::npos) {
            l->realFolder = exe.substr(0, slash);
            l->exeName = exe.substr(slash + 1);
        }
        return l;
    }();
    return *location;
}

// Resolve at load time, while /proc/self/exe still names the file we were started from.
[[maybe_unused]] const bool g_resolvedAtLoad = (Location(), true);

std::string NativeProgramFolder() {
    ProgramLocation& l = Location();
    std::lock_guard<std::mutex> lock(l.mutex);
    return l.testFolder.empty() ? l.realFolder : l.testFolder;
}

bool EntryExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `name` without case; the first in byte order when
// several do. Empty when there is none.
std::string FindEntryNoCase(const std::string& folder, std::u16string_view name) {
    DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir) return {};
    std::string best;
    while (dirent* e = readdir(dir)) {
        std::string_view entry(e->d_name);
        if (entry == "." || entry == "..") continue;
        if (!EqualsNoCase(Utf8ToWide(entry), name)) continue;
        if (best.empty() || entry < best) best = entry;
    }
    closedir(dir);
    return best;
}

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// A path split into its drive ("C:" or empty), whether it starts at the root, and its components
// after the lexical rules: empty and "." components vanish, ".." takes the component before it away,
// vanishes at the root and is kept at the start of a relative path (which climbs out of the folder
// the path is taken in).
struct LexicalPath {
    std::u16string_view drive;
    bool rooted = false;
    std::vector<std::u16string_view> parts;
};

LexicalPath SplitLexically(std::u16string_view path) {
    LexicalPath out;
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == u':') {
        out.drive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    out.rooted = !path.empty() && IsSeparator(path[0]);
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = pos;
        while (next < path.size() && !IsSeparator(path[next])) ++next;
        std::u16string_view part = path.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty() || part == u".") continue;
        if (part == u"..") {
            if (!out.parts.empty() && out.parts.back() != u"..") {
                out.parts.pop_back();
            } else if (!out.rooted) {
                out.parts.push_back(part);
            }
            continue;
        }
        out.parts.push_back(part);
    }
    return out;
}

}  // namespace

CString NormalizePath(std::u16string_view path) {
    if (path.empty()) return CString();
    LexicalPath lexical = SplitLexically(path);
    std::u16string out(lexical.drive);
    if (lexical.rooted) out += u'\\';
    for (size_t i = 0; i < lexical.parts.size(); ++i) {
        if (i) out += u'\\';
        out += lexical.parts[i];
    }
    // A relative path that names its folder itself stays a path.
    if (out.empty()) out = u".";
    return CString(std::move(out));
}

CString GetProgramFolder() { return ToWindowsPath(NativeProgramFolder()); }

CString GetProgramPath() {
    std::string exeName;
    {
        ProgramLocation& l = Location();
        std::lock_guard<std::mutex> lock(l.mutex);
        exeName = l.exeName;
    }
    return ToWindowsPath(NativeProgramFolder() + "/" + exeName);
}

void SetProgramFolderForTesting(const CString& folder) {
    std::string resolved;
    if (!folder.IsEmpty()) {
        std::u16string text = folder.Str();
        std::replace(text.begin(), text.end(), u'\\', u'/');
        resolved = WideToUtf8(text);
        while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
        if (resolved == "/") resolved.clear();
    }
    ProgramLocation& l = Location();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.testFolder = resolved;
    ++g_folderGeneration;
}

uint64_t ProgramFolderGeneration() { return g_folderGeneration.load(); }

namespace {

std::mutex g_userDataMutex;
std::string g_testUserData;

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The account's home folder from the password database, for a process started without $HOME.
std::string AccountHome() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) {
        return {};
    }
    return found->pw_dir;
}

}  // namespace

std::string UserDataFolder() {
    {
        std::lock_guard<std::mutex> lock(g_userDataMutex);
        if (!g_testUserData.empty()) return g_testUserData;
    }
    // A relative value is not a folder of the user's (the XDG rule: it is ignored).
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return WithoutTrailingSlashes(data);
    const char* homeVariable = std::getenv("HOME");
    std::string home = homeVariable && homeVariable[0] == '/' ? std::string(homeVariable) : AccountHome();
    if (home.empty() || home[0] != '/') return {};
    home = WithoutTrailingSlashes(home);
    return (home == "/" ? std::string() : home) + "/.local/share";
}

void SetUserDataFolderForTesting(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_userDataMutex);
    g_testUserData = folder.empty() ? std::string() : WithoutTrailingSlashes(folder);
}

std::string ResolvePath(std::u16string_view path) {
    if (path.empty()) return {};
    LexicalPath lexical = SplitLexically(path);

    // The program folder is already real, so only the caller's components need the case-blind
    // lookup; a relative path's leading ".." components climb out of it.
    std::vector<std::string> parts;
    std::vector<std::u16string> wideParts;
    size_t callerStart = 0;
    if (!lexical.rooted) {
        std::string base = NativeProgramFolder();
        size_t pos = 0;
        while (pos < base.size()) {
            size_t next = base.find('/', pos);
            if (next == std::string::npos) next = base.size();
            if (next > pos) parts.emplace_back(base.substr(pos, next - pos));
            pos = next + 1;
        }
        while (callerStart < lexical.parts.size() && lexical.parts[callerStart] == u"..") {
            if (!parts.empty()) parts.pop_back();
            ++callerStart;
        }
        wideParts.resize(parts.size());
    }
    size_t firstCallerPart = parts.size();
    for (size_t i = callerStart; i < lexical.parts.size(); ++i) {
        parts.emplace_back(WideToUtf8(lexical.parts[i]));
        wideParts.emplace_back(lexical.parts[i]);
    }

    std::string exact;
    for (const std::string& part : parts) exact += "/" + part;
    if (exact.empty()) return "/";
    if (EntryExists(exact)) return exact;

    // Walk down: keep what exists, look up the rest without case, keep the caller's spelling from
    // the first component that does not exist in any case.
    std::string resolved;
    size_t i = 0;
    for (; i < parts.size(); ++i) {
        std::string candidate = resolved + "/" + parts[i];
        if (EntryExists(candidate)) {
            resolved = std::move(candidate);
            continue;
        }
        if (i < firstCallerPart) break;
        std::string match = FindEntryNoCase(resolved, wideParts[i]);
        if (match.empty()) break;
        resolved += "/" + match;
    }
    for (; i < parts.size(); ++i) resolved += "/" + parts[i];
    return resolved;
}

CString ToWindowsPath(std::string_view nativePath) {
    std::u16string wide = Utf8ToWide(nativePath);
    std::replace(wide.begin(), wide.end(), u'/', u'\\');
    return CString(std::move(wide));
}

std::string_view NativeParent(std::string_view nativePath) {
    size_t slash = nativePath.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return nativePath.substr(0, slash);
}

std::string_view NativeFileName(std::string_view nativePath) {
    size_t slash = nativePath.rfind('/');
    return slash == std::string_view::npos ? nativePath : nativePath.substr(slash + 1);
}

}  // namespace platform
