// What the main window asks of the application object: a restart once the program has closed, the end
// of the login stage's open dialogs (the login window, the start-up notes) when an error restarts the
// program, and the product reload the user confirmed, which is kept across a rebuild of the main
// window until the reload is reported. CQVApp implements it; the main window reaches it as
// AppService<IMainWindowRequests>() (shell/AppServices.h).
#pragma once

#include "platform/Types.h"

class IMainWindowRequests {
public:
    virtual void SetRestart(BOOL restart) = 0;
    // Posts 1029 with 7 to the login-stage dialog, or the start-up notes dialog, when one is open.
    virtual void AbortLoginStage() = 0;
    virtual void CloseBillboardDialog() = 0;
    virtual bool IsProductReloadRequested() const = 0;
    virtual void SetProductReloadRequested(bool requested) = 0;

protected:
    ~IMainWindowRequests() = default;
};
