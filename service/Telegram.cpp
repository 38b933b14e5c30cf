#include "service/Telegram.h"

#include <exception>
#include <map>
#include <memory>
#include <mutex>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "platform/ModuleGate.h"
#include "platform/Tasks.h"

namespace {

// TelegramFunctionMap: filled at start-up, read by the dispatchers. The lock is never held while a
// function runs.
std::mutex g_mapMutex;
std::map<int, TelegramFunction>& TelegramFunctionMap() {
    static auto* map = new std::map<int, TelegramFunction>;
    return *map;
}

// The callbacks (and the requests that hold them) are the plug-in modules' code: every dispatch runs
// inside this gate, which the modules' unloading closes first.
platform::ModuleCallGate& DispatchGate() {
    static auto* gate = new platform::ModuleCallGate;
    return *gate;
}

// Runs the request's function and hands its answer to the callback.
void RunRequest(SZRNTCPMessageInfo& request) {
    TelegramFunction function;
    {
        std::lock_guard<std::mutex> lock(g_mapMutex);
        auto it = TelegramFunctionMap().find(request.functionId);
        if (it != TelegramFunctionMap().end()) function = it->second;
    }
    if (!function) {
        WriteLog(FormatString(u"電文Function未註冊 id = %d", request.functionId), u'E');
        return;
    }
    utility::CStream answer;
    bool result = false;
    try {
        result = function(request.params, answer);
    } catch (const std::exception& error) {
        // Nothing may escape a worker: the request fails.
        WriteLog(FormatString(u"電文Function id = %d: %S", request.functionId, error.what()), u'E');
        result = false;
    }
    if (!request.callback) return;
    try {
        request.callback(result, answer);
    } catch (const std::exception& error) {
        WriteLog(FormatString(u"電文Function id = %d: %S", request.functionId, error.what()), u'E');
    }
}

}  // namespace

void RegisterTelegramFunction(int id, TelegramFunction function) {
    std::lock_guard<std::mutex> lock(g_mapMutex);
    TelegramFunctionMap().emplace(id, std::move(function));
}

bool StartTelegramDispatch(std::unique_ptr<SZRNTCPMessageInfo> request) {
    if (!request) return false;
    return platform::PostWorkerTask([request = std::move(request)]() mutable { DispatchTelegram(std::move(request)); });
}

void DispatchTelegram(std::unique_ptr<SZRNTCPMessageInfo> request) {
    if (!request) return;
    platform::ModuleCallGate::Pass pass = DispatchGate().Enter();
    if (!pass) {
        // The modules are being freed: the callback is not called, and the request is left as it is,
        // since even destroying its callback would run a module's code.
        if (request->callback) static_cast<void>(request.release());
        return;
    }
    RunRequest(*request);
    // Destroyed inside the gate: its callback belongs to a module.
    request.reset();
}

bool CloseTelegramDispatch(DWORD timeoutMs) { return DispatchGate().Close(timeoutMs); }

void OpenTelegramDispatch() { DispatchGate().Open(); }

void ClearTelegramFunctionsForTesting() {
    std::lock_guard<std::mutex> lock(g_mapMutex);
    TelegramFunctionMap().clear();
}
