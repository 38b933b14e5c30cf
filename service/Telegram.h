// The telegram function registry: service requests that other parts of the process (the plug-in
// modules, through the main window) ask for by function id. A request names the id, carries its
// parameters in a utility::CStream and names a callback for the answer; the dispatcher runs on a
// worker of the timer pool, so the function may block on a service request.
#pragma once

#include <functional>
#include <memory>

#include "platform/Types.h"
#include "service/Stream.h"

// A telegram function: reads `params`, writes its answer into `answer`, returns its result.
using TelegramFunction = std::function<bool(const utility::CStream& params, utility::CStream& answer)>;

// A request handed to the dispatcher, which owns it from then on.
struct SZRNTCPMessageInfo {
    int functionId = 0;
    utility::CStream params;
    // Called on the dispatcher's thread with the function's result and answer; may be empty.
    std::function<void(bool result, utility::CStream& answer)> callback;
};

// Registers `function` under `id`. An id that is registered already keeps its first function.
void RegisterTelegramFunction(int id, TelegramFunction function);

// Runs a request on the calling thread. An unknown id is logged ("電文Function未註冊 id = %d", 'E')
// and its callback is not called; a function that throws counts as failed. The request is freed in
// every case but one: after CloseTelegramDispatch a request with a callback is left alone.
void DispatchTelegram(std::unique_ptr<SZRNTCPMessageInfo> request);
// Runs DispatchTelegram on a worker of the timer pool, which owns the request.
bool StartTelegramDispatch(std::unique_ptr<SZRNTCPMessageInfo> request);

// Before the plug-in modules are freed: no dispatch calls a callback any more (a request dispatched
// later is left alone, callback and all), and the dispatches running now are waited for, at most
// `timeoutMs` of process-clock time. False when one is still running: the modules must stay loaded.
bool CloseTelegramDispatch(DWORD timeoutMs);
// Dispatches call their callbacks again (modules were loaded).
void OpenTelegramDispatch();

// For tests: empties the registry.
void ClearTelegramFunctionsForTesting();
