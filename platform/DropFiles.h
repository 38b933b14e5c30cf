// Files dropped on a window (the shell's drag and drop of files): a window that accepts files
// (DragAcceptFiles, WS_EX_ACCEPTFILES) receives WM_DROPFILES with a drop handle that lists the paths
// and the point of the drop; the receiver reads it with DragQueryFile and DragQueryPoint and frees it
// with DragFinish. A backend (or a test) delivers a drop with platform::DropFilesOnWindow.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/WinUser.h"

struct HDROP__;
using HDROP = HDROP__*;

// Sets or clears WS_EX_ACCEPTFILES.
void DragAcceptFiles(HWND hwnd, BOOL accept);
// With index 0xFFFFFFFF the number of files; else copies the path of that file (at most size - 1
// units, terminated) and returns its length, or with a null buffer only the length; 0 for an index
// out of range.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size);
inline UINT DragQueryFile(HDROP drop, UINT index, LPWSTR buffer, UINT size) {
    return DragQueryFileW(drop, index, buffer, size);
}
// The drop point in client coordinates of the window it was dropped on; TRUE when it lies in the
// client area.
BOOL DragQueryPoint(HDROP drop, POINT* point);
void DragFinish(HDROP drop);

namespace platform {

// Drops the files at a client point of the window: sends WM_DROPFILES when the window accepts files
// (the handle is freed afterwards when the receiver has not done so). False when the window does not
// accept files or is not a window.
bool DropFilesOnWindow(HWND hwnd, POINT clientPoint, const std::vector<std::u16string>& paths);

// The files of a dragged "text/uri-list" (one URI a line, "#" lines are comments), as paths in the
// program's form: "file:" URIs of this machine (no host, or "localhost"), percent-decoded. Other
// URIs (other schemes, other hosts), and paths that are not absolute or hold a null character after
// decoding, are left out.
std::vector<std::u16string> FilesFromUriList(std::string_view uriList);

}  // namespace platform
