// WM_NOTIFY: the header of every notification a common control sends its parent (lParam), followed by
// the notification's own fields. The parent's window object offers it to the control's own object
// first (CWnd::OnChildNotify), as the framework reflects it.
#pragma once

#include "platform/WinUser.h"

struct NMHDR {
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};
using LPNMHDR = NMHDR*;
