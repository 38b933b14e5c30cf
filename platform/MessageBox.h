// The system's own message box (MessageBox, AfxMessageBox): a small modal window of the layer with a
// caption, the text and an OK button, for the few reports the program makes before or outside its
// skin (the log cannot start, a plug-in module cannot be loaded). The program only ever asks for the
// OK button, so that is the one button set there is; Enter, Escape and a click on the button end it
// with IDOK.
#pragma once

#include <functional>

#include "platform/String.h"
#include "platform/Types.h"
#include "platform/WinUser.h"

// Modal over `owner` (null: no owner). Without a running window core the text goes to the system log
// hook and the answer is IDOK at once.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
inline int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    return MessageBoxW(owner, text, caption, type);
}
// The same with the application's name as caption, owned by the application's main window.
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK);

namespace platform {

// The caption of AfxMessageBox: the program's file name without its extension unless set.
void SetApplicationName(const CString& name);
CString GetApplicationName();

// For tests: every box goes to `hook` instead of the screen (null restores the window).
using MessageBoxHook = std::function<int(const CString& text, const CString& caption, UINT type)>;
void SetMessageBoxHookForTesting(MessageBoxHook hook);

}  // namespace platform
