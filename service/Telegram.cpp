#include "service/Telegram.h"

#include <exception>
#include <map>
#include <memory>
#include <mutex>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "platform/Tasks.h"

namespace {

// TelegramFunctionMap: filled at start-up, read by the dispatchers. The lock is never held while a
// function runs.
std::mutex g_mapMutex;
std::map<int, TelegramFunction>& TelegramFunctionMap() {
    static auto* map = new std::map<int, TelegramFunction>;
    return *map;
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
    TelegramFunction function;
    {
        std::lock_guard<std::mutex> lock(g_mapMutex);
        auto it = TelegramFunctionMap().find(request->functionId);
        if (it != TelegramFunctionMap().end()) function = it->second;
    }
    if (!function) {
        WriteLog(FormatString(u"電文Function未註冊 id = %d", request->functionId), u'E');
        return;
    }
    utility::CStream answer;
    bool result = false;
    try {
        result = function(request->params, answer);
    } catch (const std::exception& error) {
        // Nothing may escape a worker: the request fails.
        WriteLog(FormatString(u"電文Function id = %d: %S", request->functionId, error.what()), u'E');
        result = false;
    }
    if (!request->callback) return;
    try {
        request->callback(result, answer);
    } catch (const std::exception& error) {
        WriteLog(FormatString(u"電文Function id = %d: %S", request->functionId, error.what()), u'E');
    }
}

void ClearTelegramFunctionsForTesting() {
    std::lock_guard<std::mutex> lock(g_mapMutex);
    TelegramFunctionMap().clear();
}
