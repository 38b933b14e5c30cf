// A module with a class factory, as a skin's "modulename" names one: every class it is asked for is
// a recording component that records into the module's own log.
#include <string>
#include <vector>

#include "tests/dui/controls/RecordingComponent.h"

namespace {

std::vector<std::string> g_log;

class CFactory : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_ref; }
    ULONG Release() override {
        ULONG ref = --m_ref;
        if (ref == 0) delete this;
        return ref;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* component = new CRecordingComponent(&g_log, {});
        HRESULT hr = component->QueryInterface(riid, object);
        component->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    virtual ~CFactory() = default;
    ULONG m_ref = 1;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID, REFIID riid, void** object) {
    auto* factory = new CFactory();
    HRESULT hr = factory->QueryInterface(riid, object);
    factory->Release();
    return hr;
}

extern "C" __attribute__((visibility("default"))) std::vector<std::string>* ModuleLog() { return &g_log; }
