// The user's portfolio (自選股) kept by the service: a module asks the main window to download it
// (1292) or to upload it (1293), and the request runs on a worker, away from the UI thread.
#pragma once

#include <memory>

#include "platform/String.h"

// The download (1354 to the main window with the reply) or the upload (1355, and the error text 1360
// when it failed) of the portfolio on a worker, which owns the request; nothing for a null request.
void StartPortfolioRequest(bool upload, std::unique_ptr<CString> request);
