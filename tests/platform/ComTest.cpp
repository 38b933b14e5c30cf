// The component layer: GUID text both ways, program ids, the class registry behind CoCreateInstance
// (classes of the program before the built-in components, which live in modules beside the platform
// library), BSTRs and VARIANTs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/ComComponents.h"

namespace {

// {5E3A1C2B-7D4F-4A60-9B1E-2C3D4E5F6071}
constexpr CLSID kTestClass = {0x5E3A1C2B, 0x7D4F, 0x4A60, {0x9B, 0x1E, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71}};

// An object that counts its references and answers IUnknown only.
struct Counted final : IUnknown {
    HRESULT QueryInterface(REFIID riid, void** object) override {
        *object = nullptr;
        if (riid != IID_IUnknown) return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    ULONG refs = 1;
};

TEST(ComTest, ClassTextAndProgramIds) {
    struct Case {
        const char16_t* text;
        HRESULT result;
        CLSID clsid;
    };
    const Case cases[] = {
        {u"{8856F961-340A-11D0-A96B-00C04FD705A2}", S_OK, CLSID_WebBrowser},
        {u"{8856f961-340a-11d0-a96b-00c04fd705a2}", S_OK, CLSID_WebBrowser},  // either case
        {u"{6BF52A52-394A-11D3-B153-00C04F79FAA6}", S_OK, CLSID_WindowsMediaPlayer},
        {u"{5E3A1C2B-7D4F-4A60-9B1E-2C3D4E5F6071}", S_OK, kTestClass},  // any GUID, registered or not
        // Without braces the text is a program id, and no program has that one.
        {u"8856F961-340A-11D0-A96B-00C04FD705A2", CO_E_CLASSSTRING, GUID_NULL},
        {u"{8856F961-340A-11D0-A96B-00C04FD705A}", CO_E_CLASSSTRING, GUID_NULL},    // too short
        {u"{8856F961-340A-11D0-A96B-00C04FD705A2F}", CO_E_CLASSSTRING, GUID_NULL},  // too long
        {u"{8856F961-340A-11D0-A96B-00C04FD705A2", CO_E_CLASSSTRING, GUID_NULL},    // no closing brace
        {u"{8856F961+340A-11D0-A96B-00C04FD705A2}", CO_E_CLASSSTRING, GUID_NULL},   // a dash out of place
        {u"{8856F96G-340A-11D0-A96B-00C04FD705A2}", CO_E_CLASSSTRING, GUID_NULL},   // not a digit
        {u"Shell.Explorer.2", S_OK, CLSID_WebBrowser},
        {u"shell.explorer.2", S_OK, CLSID_WebBrowser},  // program ids are case-blind
        {u"WMPlayer.OCX", S_OK, CLSID_WindowsMediaPlayer},
        {u"ShockwaveFlash.ShockwaveFlash", CO_E_CLASSSTRING, GUID_NULL},  // no Flash player here
        {u"Shell.Explorer", CO_E_CLASSSTRING, GUID_NULL},
        {u"", CO_E_CLASSSTRING, GUID_NULL},
    };
    for (const Case& c : cases) {
        CLSID clsid = kTestClass;
        EXPECT_EQ(CLSIDFromString(c.text, &clsid), c.result) << CString(c.text).ToUtf8();
        EXPECT_EQ(clsid, c.clsid) << CString(c.text).ToUtf8();
    }
    CLSID clsid = kTestClass;
    EXPECT_EQ(CLSIDFromProgID(u"No.Such.Program", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(clsid, GUID_NULL);

    LPOLESTR text = nullptr;
    ASSERT_EQ(StringFromCLSID(CLSID_WebBrowser, &text), S_OK);
    EXPECT_EQ(CString(text), CString(u"{8856F961-340A-11D0-A96B-00C04FD705A2}"));
    CoTaskMemFree(text);
    OLECHAR small[38];
    EXPECT_EQ(StringFromGUID2(kTestClass, small, 38), 0);
    OLECHAR buffer[39];
    EXPECT_EQ(StringFromGUID2(kTestClass, buffer, 39), 39);
    EXPECT_EQ(CLSIDFromString(buffer, &clsid), S_OK);
    EXPECT_EQ(clsid, kTestClass);
}

TEST(ComTest, RegisteredClassesComeFirstAndUnregisteredOnesAreRefused) {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);

    Counted instance;
    int made = 0;
    platform::RegisterComClass(kTestClass, u"Test.Counted", [&](REFIID riid, void** out) {
        ++made;
        return instance.QueryInterface(riid, out);
    });
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(CLSIDFromProgID(u"TEST.COUNTED", &clsid), S_OK);
    EXPECT_EQ(clsid, kTestClass);
    ASSERT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object), S_OK);
    EXPECT_EQ(object, &instance);
    EXPECT_EQ(instance.refs, 2u);
    instance.Release();
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IDispatch, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CoCreateInstance(kTestClass, &instance, CLSCTX_ALL, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(made, 2);

    // A class of the program takes the place of a built-in one while it is registered.
    platform::RegisterComClass(CLSID_WebBrowser, CString(),
                               [&](REFIID riid, void** out) { return instance.QueryInterface(riid, out); });
    ASSERT_EQ(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_ALL, IID_IUnknown, &object), S_OK);
    EXPECT_EQ(object, &instance);
    instance.Release();
    EXPECT_EQ(CLSIDFromProgID(u"Shell.Explorer.2", &clsid), S_OK);  // its program id stays
    EXPECT_EQ(clsid, CLSID_WebBrowser);

    platform::UnregisterComClass(CLSID_WebBrowser);
    platform::UnregisterComClass(kTestClass);
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CLSIDFromProgID(u"Test.Counted", &clsid), CO_E_CLASSSTRING);
}

TEST(ComTest, BuiltInComponentsLiveBesideThePlatformLibrary) {
    std::filesystem::path browser = platform::BuiltinComponentModulePath(CLSID_WebBrowser).ToUtf8();
    std::filesystem::path player = platform::BuiltinComponentModulePath(CLSID_WindowsMediaPlayer).ToUtf8();
    EXPECT_EQ(browser.filename(), "libwebbrowser.so");
    EXPECT_EQ(player.filename(), "libmediaplayer.so");
    EXPECT_TRUE(std::filesystem::exists(browser.parent_path() / "libplatform.so"));
    EXPECT_TRUE(platform::BuiltinComponentModulePath(CLSID_ShockwaveFlash).IsEmpty());
}

TEST(ComTest, StringsAndVariants) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    BSTR text = SysAllocString(u"臺北 101");
    EXPECT_EQ(SysStringLen(text), 6u);
    EXPECT_EQ(CString(text), CString(u"臺北 101"));
    BSTR part = SysAllocStringLen(u"abcdef", 3);
    EXPECT_EQ(CString(part), CString(u"abc"));
    SysFreeString(part);
    SysFreeString(nullptr);

    VARIANT v;
    EXPECT_EQ(v.vt, VT_EMPTY);
    v.vt = VT_BSTR;
    v.bstrVal = text;  // the variant owns it now
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);

    Counted object;
    v.vt = VT_UNKNOWN;
    v.punkVal = &object;
    object.AddRef();
    VariantClear(&v);
    EXPECT_EQ(object.refs, 1u);
    // A reference does not own what it points at.
    VARIANT_BOOL flag = VARIANT_TRUE;
    v.vt = VT_BYREF | VT_BOOL;
    v.pboolVal = &flag;
    VariantClear(&v);
    EXPECT_EQ(flag, VARIANT_TRUE);
}

}  // namespace
