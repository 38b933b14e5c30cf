#include "platform/DropFiles.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

struct HDROP__ {
    std::vector<std::u16string> paths;
    POINT point{};
    BOOL inClient = FALSE;
};

namespace {

// Drop handles that exist: a handle already finished is refused, not followed.
std::mutex g_dropsLock;
std::set<HDROP> g_drops;

bool IsLiveDrop(HDROP drop) {
    std::lock_guard<std::mutex> lock(g_dropsLock);
    return drop && g_drops.count(drop) != 0;
}

}  // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept) {
    LONG exStyle = GetWindowLong(hwnd, GWL_EXSTYLE);
    exStyle = accept ? (exStyle | static_cast<LONG>(WS_EX_ACCEPTFILES)) : (exStyle & ~static_cast<LONG>(WS_EX_ACCEPTFILES));
    SetWindowLong(hwnd, GWL_EXSTYLE, exStyle);
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size) {
    if (!IsLiveDrop(drop)) return 0;
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->paths.size());
    if (index >= drop->paths.size()) return 0;
    const std::u16string& path = drop->paths[index];
    if (!buffer) return static_cast<UINT>(path.size());
    if (size == 0) return 0;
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
    drop->inClient = clientPoint.x >= client.left && clientPoint.x < client.right && clientPoint.y >= client.top &&
                     clientPoint.y < client.bottom;
    HDROP handle = drop.release();
    {
        std::lock_guard<std::mutex> lock(g_dropsLock);
        g_drops.insert(handle);
    }
    SendMessage(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(handle), 0);
    DragFinish(handle);
    return true;
}

}  // namespace platform
