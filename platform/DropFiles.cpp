/*
 * Delivers dropped files to a window and turns a dragged URI list into paths. DropFilesOnWindow
 * builds a drop, enters its handle in a locked table, sends WM_DROPFILES and then finishes the
 * handle; the receiver's queries run in between and look the handle up in that table first.
 * FilesFromUriList stands apart from the handles: it cuts the list into lines and keeps the local
 * files.
 */
#include "platform/DropFiles.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "platform/Paths.h"

// Filled completely before its handle enters g_drops and only read from then on, so the queries
// read the fields without holding the lock.
struct HDROP__ {
    std::vector<std::u16string> paths;
    POINT point{};
    BOOL inClient = FALSE;
};

namespace {

// Drop handles that exist: a handle already finished is refused, not followed.
std::mutex g_dropsLock;
std::set<HDROP> g_drops;

// Compares the pointer without following it. The lock is gone when this returns, so a handle must
// not be finished on one thread while another still queries it.
bool IsLiveDrop(HDROP drop) {
    std::lock_guard<std::mutex> lock(g_dropsLock);
    return drop && g_drops.count(drop) != 0;
}

}  // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept) {
    LONG exStyle = GetWindowLong(hwnd, GWL_EXSTYLE);
    exStyle =
        accept ? (exStyle | static_cast<LONG>(WS_EX_ACCEPTFILES)) : (exStyle & ~static_cast<LONG>(WS_EX_ACCEPTFILES));
    SetWindowLong(hwnd, GWL_EXSTYLE, exStyle);
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size) {
    if (!IsLiveDrop(drop)) return 0;
    // Tested before the range check, which would otherwise answer 0 for this index.
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->paths.size());
    if (index >= drop->paths.size()) return 0;
    const std::u16string& path = drop->paths[index];
    if (!buffer) return static_cast<UINT>(path.size());
    if (size == 0) return 0;
    // One unit is kept for the terminator: with size 5 and a path of 10 units, 4 are copied and 4
    // is returned, not the full length.
    size_t n = std::min(path.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, path.data(), n * sizeof(char16_t));
    buffer[n] = 0;
    return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
    if (!IsLiveDrop(drop) || !point) return FALSE;
    *point = drop->point;
    return drop->inClient;
}

// A null, unknown or already finished handle is not in the set, so the call does nothing. `owned`
// is declared before the lock and so destroyed after it: the drop is freed with the mutex
// released.
void DragFinish(HDROP drop) {
    std::unique_ptr<HDROP__> owned;
    std::lock_guard<std::mutex> lock(g_dropsLock);
    if (g_drops.erase(drop)) owned.reset(drop);
}

namespace platform {

bool DropFilesOnWindow(HWND hwnd, POINT clientPoint, const std::vector<std::u16string>& paths) {
    if (!IsWindow(hwnd) || !(GetWindowLong(hwnd, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_ACCEPTFILES))) return false;
    auto drop = std::make_unique<HDROP__>();
    drop->paths = paths;
    drop->point = clientPoint;
    RECT client;
    GetClientRect(hwnd, &client);
    // The right and bottom edges are exclusive: in a client area 100 wide, x = 99 is inside and x
    // = 100 is not.
    drop->inClient = clientPoint.x >= client.left && clientPoint.x < client.right && clientPoint.y >= client.top &&
                     clientPoint.y < client.bottom;
    HDROP handle = drop.release();
    {
        // The handle must be in the table before the message goes out, since the receiver's
        // queries refuse unknown handles.
        std::lock_guard<std::mutex> lock(g_dropsLock);
        g_drops.insert(handle);
    }
    SendMessage(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(handle), 0);
    DragFinish(handle);
    return true;
}

namespace {

// Folds only `text`, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The local path of one "file:" URI, empty when it is not one.
std::string LocalPathOf(std::string_view uri) {
    if (!StartsWithNoCase(uri, "file:")) return {};
    uri.remove_prefix(5);
    if (uri.starts_with("//")) {
        uri.remove_prefix(2);
        size_t slash = uri.find('/');
        if (slash == std::string_view::npos) return {};
        std::string_view host = uri.substr(0, slash);
        // The length test turns the prefix test into equality, so a longer host that merely begins
        // with "localhost" is refused.
        if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost"))) return {};
        uri.remove_prefix(slash);
    }
    // The query and fragment of a URI are not part of the path.
    uri = uri.substr(0, uri.find_first_of("?#"));
    // Decoded after the cut at '?' and '#', so an escaped "%23" stays part of the file name.
    std::string path = PercentDecode(uri);
    if (!path.starts_with("/") || path.find('\0') != std::string::npos) return {};
    return path;
}

}  // namespace

std::vector<std::u16string> FilesFromUriList(std::string_view uriList) {
    std::vector<std::u16string> files;
    size_t pos = 0;
    while (pos < uriList.size()) {
        size_t end = uriList.find('\n', pos);
        if (end == std::string_view::npos) end = uriList.size();
        std::string_view line = uriList.substr(pos, end - pos);
        // A last line without a newline puts `pos` past the end, which ends the loop.
        pos = end + 1;
        auto blank = [](char c) { return c == '\r' || c == ' ' || c == '\t'; };
        while (!line.empty() && blank(line.back())) line.remove_suffix(1);
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        std::string path = LocalPathOf(line);
        if (!path.empty()) files.push_back(ToWindowsPath(path).Str());
    }
    return files;
}

}  // namespace platform
