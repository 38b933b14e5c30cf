// The edit control: the window class "Edit" with Windows' messages and rules, and the caret it keeps
// (MFC's CEdit over it is in Edit.h). The core holds the text, the selection and the rules (limits,
// password characters, read-only, the clipboard, input-method results), so an edit behaves the same
// under every backend; the backend shows it in a native text widget at the window's rectangle (a
// GtkEntry, or a GtkTextView in a scrolled window for ES_MULTILINE) and hosts the input method there,
// or keeps it in memory under the headless display.
//
// Keys reach an edit as WM_KEYDOWN, WM_CHAR and WM_KEYUP through the message loop, so a subclass sees
// every key before the edit does (control characters included: Ctrl+V is WM_CHAR 22, which the edit
// takes as a paste, Ctrl+C 3 and Ctrl+X 24 as copy and cut, Ctrl+A 1 as select all). Keys an input
// method takes arrive as VK_PROCESSKEY and give no character; its results arrive as
// WM_IME_COMPOSITION with GCS_RESULTSTR (platform/Imm.h), which the edit inserts whole.
#pragma once

#include "platform/WinUser.h"

constexpr const char16_t* WC_EDIT = u"Edit";

// Edit styles.
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_NOHIDESEL = 0x0100;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_NUMBER = 0x2000;

// Edit messages.
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_SCROLLCARET = 0x00B7;
constexpr UINT EM_GETMODIFY = 0x00B8;
constexpr UINT EM_SETMODIFY = 0x00B9;
constexpr UINT EM_GETLINECOUNT = 0x00BA;
constexpr UINT EM_REPLACESEL = 0x00C2;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_UNDO = 0x00C7;
constexpr UINT EM_SETPASSWORDCHAR = 0x00CC;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT EM_GETPASSWORDCHAR = 0x00D2;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;
constexpr UINT EM_POSFROMCHAR = 0x00D6;
constexpr UINT EM_CHARFROMPOS = 0x00D7;

// Notifications an edit sends its parent as WM_COMMAND (id, code) with its window in lParam.
constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;
constexpr WORD EN_UPDATE = 0x0400;
constexpr WORD EN_MAXTEXT = 0x0501;

// What an edit asks its parent before it shows itself: (its DC, its window) -> the background brush;
// the parent sets the text colour (and background mode) on the DC. Read-only and disabled edits ask
// with the static-control message.
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_STATIC = 6;

// The text limit before EM_LIMITTEXT, and the limit EM_LIMITTEXT 0 sets.
constexpr UINT kEditDefaultLimit = 32767;
constexpr UINT kEditMaximumLimit = 0x7FFFFFFE;

// The caret: one per thread, owned by the window that made it. Edits make theirs while they have
// the focus and keep it at the insertion point.
BOOL CreateCaret(HWND hwnd, void* bitmap, int width, int height);
BOOL DestroyCaret();
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* point);
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
