#include "shell/PluginModules.h"

#include "dui/core/DuiSystem.h"
#include "foundation/SingletonManager.h"
#include "platform/LastError.h"
#include "platform/MessageBox.h"

namespace {

void ReportModuleFailure(const char16_t* format, const CString& path) {
    CString text;
    text.Format(format, path, static_cast<int>(GetLastError()));
    AfxMessageBox(text, MB_OK);
}

// One export of a module: its name and how its address is kept in the module's record, as the
// interface's table gives them, so that an address is only ever stored as its own export's type.
template <class Api>
struct ExportSlot {
    const char* name;
    void (*keep)(Api& api, FARPROC address);
};

#define QV_EXPORT_SLOT(Api, symbol, field) \
    ExportSlot<Api>{#symbol,               \
                    [](Api& api, FARPROC address) { api.field = reinterpret_cast<decltype(&symbol)>(address); }},
#define QV_QUOTE_SLOT(symbol, field) QV_EXPORT_SLOT(QuoteModuleApi, symbol, field)
#define QV_TRADE_SLOT(symbol, field) QV_EXPORT_SLOT(TradeModuleApi, symbol, field)
const ExportSlot<QuoteModuleApi> kQuoteSlots[] = {QV_QUOTE_MODULE_EXPORTS(QV_QUOTE_SLOT)};
const ExportSlot<TradeModuleApi> kTradeSlots[] = {QV_TRADE_MODULE_EXPORTS(QV_TRADE_SLOT)};
#undef QV_QUOTE_SLOT
#undef QV_TRADE_SLOT
#undef QV_EXPORT_SLOT

// Loads the library of `api.path` and keeps every export of `slots`, in order, in `api`. A library
// that cannot be loaded, or lacks an export, is reported, freed and leaves `api` without a module.
template <class Api, size_t N>
bool LoadAndResolve(Api& api, const ExportSlot<Api> (&slots)[N]) {
    HMODULE module = LoadLibrary(api.path);
    if (!module) {
        ReportModuleFailure(u"ERROR: unable to load %s (%d)", api.path);
        return false;
    }
    for (const ExportSlot<Api>& slot : slots) {
        FARPROC address = GetProcAddress(module, slot.name);
        if (!address) {
            ReportModuleFailure(u"ERROR: unable to find %s function (%d)", api.path);
            FreeLibrary(module);
            return false;
        }
        slot.keep(api, address);
    }
    api.module = module;
    return true;
}

}  // namespace

BOOL LoadQuoteModuleFrom(QuoteModuleApi& api, IDuiDialogBuilder* builder) {
    QuoteModuleApi resolved{api.path};
    if (!LoadAndResolve(resolved, kQuoteSlots)) return FALSE;
    api = resolved;
    api.SetDuiSystem(DuiSystem::Instance(), DuiSystem::GetDialogTemplateId());
    api.SetDlgBuilder(builder);
    api.SetSingletonManagerInstance(CSingletonManager::Instance());
    return TRUE;
}

BOOL LoadTradeModuleFrom(TradeModuleApi& api) {
    TradeModuleApi resolved{api.path};
    if (!LoadAndResolve(resolved, kTradeSlots)) return FALSE;
    api = resolved;
    api.SetSingletonManagerInstance(CSingletonManager::Instance());
    return TRUE;
}

void FreeQuoteModule(QuoteModuleApi& api) {
    if (api.module) FreeLibrary(api.module);
    api = QuoteModuleApi{api.path};
}

void FreeTradeModule(TradeModuleApi& api) {
    if (api.module) FreeLibrary(api.module);
    api = TradeModuleApi{api.path};
}
