#include "platform/Wke.h"

#include <type_traits>

#include "platform/Module.h"
#include "platform/String.h"

namespace {

const WkeFunctions* g_testing = nullptr;

// The engine library's table, loaded once on the first call; null when it cannot be loaded.
const WkeFunctions* Engine() {
    if (g_testing) return g_testing;
    static const WkeFunctions* loaded = []() -> const WkeFunctions* {
        std::string folder = platform::PlatformLibraryFolder();
        if (folder.empty()) return nullptr;
        HMODULE module = ::LoadLibraryW(CString::FromUtf8(folder + "/libwke.so"));
        auto get = module ? platform::GetProcAddressAs<const WkeFunctions* (*)()>(module, "QvWkeFunctions") : nullptr;
        return get ? get() : nullptr;
    }();
    return loaded;
}

// What a function answers without the engine: nothing, null, false or 0.
template <class T>
T Nothing() {
    if constexpr (!std::is_void_v<T>) return T{};
}

}  // namespace

#define QV_WKE_FORWARD(result, name, params, args)              \
    result name params {                                        \
        const WkeFunctions* engine = Engine();                  \
        if (!engine || !engine->name) return Nothing<result>(); \
        return engine->name args;                               \
    }
QV_WKE_FUNCTIONS(QV_WKE_FORWARD)
#undef QV_WKE_FORWARD

namespace platform {

void SetWkeFunctionsForTesting(const WkeFunctions* functions) { g_testing = functions; }

}  // namespace platform
