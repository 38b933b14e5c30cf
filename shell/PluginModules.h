// The shell's side of the plug-in interface: the two modules' handles and the entry points the
// application keeps, resolved by name from the files the main skin names (modules/PluginInterface.h
// declares every export). All exports are required: a module missing one is refused whole.
#pragma once

#include "modules/PluginInterface.h"
#include "platform/Module.h"
#include "platform/String.h"

// A module's record: its path, its handle (null while not loaded) and one field per export, named and
// typed by the interface's table of exports.
#define QV_EXPORT_FIELD(symbol, field) decltype(&symbol) field = nullptr;

// The quote module (path from the main skin's "qvquote" entry).
struct QuoteModuleApi {
    CString path;
    HMODULE module = nullptr;
    QV_QUOTE_MODULE_EXPORTS(QV_EXPORT_FIELD)

    bool IsLoaded() const { return module != nullptr; }
};

// The trading module (path from "ordrix").
struct TradeModuleApi {
    CString path;
    HMODULE module = nullptr;
    QV_TRADE_MODULE_EXPORTS(QV_EXPORT_FIELD)

    bool IsLoaded() const { return module != nullptr; }
};
#undef QV_EXPORT_FIELD

// The loaded modules as the windows and stages use them: each module's entry points, and whether the
// trading module is there (the maker's edition runs without it). The application object keeps the
// modules and offers them as AppService<const IPluginModuleHost>() (shell/AppServices.h).
class IPluginModuleHost {
public:
    virtual const QuoteModuleApi& Quote() const = 0;
    virtual const TradeModuleApi& Trade() const = 0;
    virtual bool IsTradeModuleLoaded() const = 0;

protected:
    ~IPluginModuleHost() = default;
};

// Loads the module from `api.path` and resolves every export in the interface's order. On failure the
// application's message box says "ERROR: unable to load %s (%d)" or "ERROR: unable to find %s
// function (%d)" (the module path, not the export's name, and the last error code), a half-loaded
// library is freed, the handle stays null and the result is FALSE. On success the quote module has
// been given the runtime with its default template id, the dialog builder and then the shared
// registry, in that order; the trading module only the shared registry.
BOOL LoadQuoteModuleFrom(QuoteModuleApi& api, IDuiDialogBuilder* builder);
BOOL LoadTradeModuleFrom(TradeModuleApi& api);

// Frees the library and forgets every entry point (the path stays).
void FreeQuoteModule(QuoteModuleApi& api);
void FreeTradeModule(TradeModuleApi& api);
