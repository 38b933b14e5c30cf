// What the login stage and the main-window loop keep besides the windows themselves: the user's
// dialog-mode file (which layout the main window is built in), the embedded browser's emulation level,
// and the two hidden message-centre windows. The stages themselves are CQVApp::RunLoginDialog,
// CQVApp::RunMainWindow and CQVApp::ReloadDialogMode (LoginStage.cpp).
#pragma once

#include "platform/String.h"

// The layout modes of the main window.
constexpr int kDialogModeFull = 0;        // "dlg_main", maximised
constexpr int kDialogModeSingleLine = 1;  // "dlg_main_single_line", maximised
constexpr int kDialogModeLite = 2;        // "dlg_main_lite", sizes itself
constexpr int kDialogModeNone = 3;        // no mode requested: the main window closes for good

// The per-user dialog-mode file in "USER\SCR" of the program folder.
struct DialogModeFileNames {
    CString userKey;  // the service's user id, else "W" + product code + login id
    CString current;  // "\W%s%s_dialog_mode.ini": product code, last five characters of the key
    CString earlier;  // "\%s_dialog_mode.ini": the whole key (earlier versions)
    bool useCurrent = false;  // the main skin's "IsRenameFile" is "1", or the product is not "VNL"
};
// The names for a user. The key comes from the service: a character that would make it a path
// ("\" or "/") is replaced by "_", so the file stays in its folder.
DialogModeFileNames MakeDialogModeFileNames(const CString& uid, const CString& productCode, const CString& loginId,
                                            const CString& isRenameFile);
// Chooses the file for the current user (from the service record and the main skin), making "USER"
// and "USER\SCR" when missing and moving a file of the earlier name to the current one (a current file
// wins); returns its full path.
CString ChooseDialogModeFile();
// [dialog] "mode" of the file as a decimal number (0 when absent or not a number).
int ReadDialogMode(const CString& file);
void WriteDialogMode(const CString& file, int mode);

// The skin dialog of each layout mode (any other number: the full layout's).
const char16_t* MainSkinOfMode(int mode);

// The embedded browser's emulation level for the program (11000) under the user's
// FEATURE_BROWSER_EMULATION key, when the key exists and holds another value.
void EnsureBrowserEmulation();

// Builds the hidden message-centre windows "win_MessageCenter" (removed from the runtime when it is
// ended with 1029) and "win_messageCenter_msg".
void CreateMessageCenterWindows();
