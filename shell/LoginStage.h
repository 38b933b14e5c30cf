// What the login stage and the main-window loop keep besides the windows themselves: the embedded
// browser's emulation level and the two hidden message-centre windows. The stages themselves are
// CQVApp::RunLoginDialog, CQVApp::RunMainWindow and CQVApp::ReloadDialogMode (LoginStage.cpp); the
// main window of each pass is shell/MainWindowStage.h's, the user's dialog-mode file is
// shell/UserFiles.h's, the layout modes are QVMainDlg.h's (kMainModeFull to kMainModeNone).
#pragma once

#include "platform/String.h"

// The embedded browser's emulation level for the program (11000) under the user's
// FEATURE_BROWSER_EMULATION key, when the key exists and holds another value.
void EnsureBrowserEmulation();

// Builds the hidden message-centre windows "win_MessageCenter" (removed from the runtime when it is
// ended with 1029) and "win_messageCenter_msg".
void CreateMessageCenterWindows();
