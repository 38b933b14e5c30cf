// The trading module's watch over its trade server, for the main window's status bar: once the account
// has logged in, the main window hears the server's state (1525, as the login window heard it), and
// again whenever the connection drops or comes back. The connection is the service's login-server
// connection, which the shell's keep-alive checks every ten seconds and connects again when it can;
// the client tells the watch of each change, so the watch has no timer of its own.
#pragma once

#include <functional>

#include "platform/String.h"
#include "platform/WinUser.h"

namespace ordrix {

// Starts the watch for `window` (a new window takes the reports from then on, and hears the current
// state at once). `server` is the masked server text 1525 carries.
void StartConnectionWatch(HWND window, const CString& server);
// A main window built again (another layout mode) takes the reports of a running watch, starting with
// the current state; nothing happens when no watch runs.
void RetargetConnectionWatch(HWND window);
// Stops the watch and waits for its thread (the module's finish).
void StopConnectionWatch();
// The server text of the last successful login, for the watch.
void RememberLoginServer(const CString& server);
CString LastLoginServer();

// Where the watch reads the connection's state (default: the login-server client, which tells the
// watch when it changes). Tests replace it, and tell the watch when their state changed.
void SetConnectionStateForTesting(std::function<bool()> connected);
void ConnectionStateChangedForTesting();

}  // namespace ordrix
