// What the windows and stages of the shell know of the application object without depending on it:
// the ids it made the DirectUI runtime with, and the narrow services it offers. Each service is a small
// interface declared beside the code that uses it (the plug-in modules in PluginModules.h, the hosted
// views in MyView.h, the closing's work in CloseDlg.h, the main window's requests in
// MainWindowRequests.h); CQVApp (QVApp.h), high above them, implements every one.
#pragma once

#include "platform/Wnd.h"

// The application message id of the runtime and the default dialog template.
constexpr UINT kAppMessageId = 1116;
constexpr UINT kDefaultDialogTemplate = 102;

// The application object's `Service` (one of the interfaces above), or null when there is no
// application object or it does not offer that service.
template <class Service>
Service* AppService() {
    return dynamic_cast<Service*>(AfxGetApp());
}
