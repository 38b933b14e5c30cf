// The ActiveX host with a recording component registered in the platform's component registry, under
// the headless display: creation at once, delayed to the first layout and again for a new class;
// windowed controls in their own child window, windowless ones drawn by the host, invisible ones
// created but not activated; the site's answers; release in order (the event connection first, then
// the close); a "modulename" factory found only through the module rules. Then the three fixed
// controls: their path resolution, the browser's events with and without "invoke", and Flash, which
// the factory makes only where the player is installed.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dui/controls/ActiveXSite.h"
#include "dui/controls/ActiveXWnd.h"
#include "dui/controls/DuiActiveX.h"
#include "dui/controls/DuiActiveXControls.h"
#include "dui/core/DuiEvents.h"
#include "dui/core/DuiLog.h"
#include "platform/ComComponents.h"
#include "platform/Module.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "tests/dui/controls/ControlTestSupport.h"
#include "tests/dui/controls/RecordingComponent.h"

namespace {

// {5E3A1C2B-7D4F-4A60-9B1E-2C3D4E5F6071} and a second class for re-creation.
constexpr CLSID kRecorderA = {0x5E3A1C2B, 0x7D4F, 0x4A60, {0x9B, 0x1E, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71}};
// Differs from kRecorderA in the last byte, 0x72 against 0x71, so a class text ending in "6072"
// names this one and "6071" the other.
constexpr CLSID kRecorderB = {0x5E3A1C2B, 0x7D4F, 0x4A60, {0x9B, 0x1E, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x72}};

using Log = std::vector<std::string>;

// Gives each test an open dialog with an empty body. Hosts are made straight on it with Make, or a
// test writes a new dialog XML and opens that. The components write the calls they receive into a
// log the test passes at registration, and the tests compare that log with the expected order.
class ActiveXTest : public ControlTest {
protected:
    // Replaces the base's list: "dlg_controls" stays because SetUp opens it, the strings go, and
    // the image entry "intro" is there for the "skin:" lookups of the media path test.
    std::string SkinList() const override {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n"
               "<res type=\"xml\" name=\"dlg_controls\" file=\"dlg_controls.xml\"/>\n"
               "<res type=\"img\" name=\"intro\" file=\"media\\intro.ogv\"/>\n"
               "</root>\n";
    }
    // The base comes first, since the dialog XML is written into the program folder and opened
    // through the runtime.
    void SetUp() override {
        ControlTest::SetUp();
        WriteDialog(400, 300, "");
        dialog_ = OpenDialog();
        ASSERT_NE(dialog_, nullptr);
    }
    // Registrations carry the address of a log that belongs to one test, so they must not last
    // into the next. The loop goes over the same four classes after each test, whether or not that
    // test registered them.
    void TearDown() override {
        for (const CLSID& clsid : {kRecorderA, kRecorderB, CLSID_WebBrowser, CLSID_WindowsMediaPlayer}) {
            platform::UnregisterComClass(clsid);
        }
        ControlTest::TearDown();
    }
    // The test owns the host and it does not come from the dialog's XML, so a test can destroy it
    // with reset() and read the release calls from the log.
    template <class T = CDuiActiveX>
    std::unique_ptr<T> Make() {
        return std::make_unique<T>(dialog_->GetSafeHwnd(), dialog_);
    }
    // The two corners are converted one by one: left and top lie next to each other in a RECT, as
    // do right and bottom, so each pair can be passed as a POINT.
    static CRect WindowRectInDialog(HWND hwnd, HWND dialog) {
        CRect rc;
        ::GetWindowRect(hwnd, &rc);
        ::ScreenToClient(dialog, reinterpret_cast<POINT*>(&rc.left));
        ::ScreenToClient(dialog, reinterpret_cast<POINT*>(&rc.right));
        return rc;
    }

    CDlgBase* dialog_ = nullptr;
};

TEST_F(ActiveXTest, DelayedControlComesToLifeAtItsFirstLayoutInItsOwnWindow) {
    Log log;
    CRecordingComponent::Register(kRecorderA, u"Test.Recorder", &log, {});
    auto host = Make();
    // Must come before "clsid": without the delay, setting the class creates the control at once,
    // as the next test shows.
    EXPECT_EQ(host->SetAttribute(u"delaycreate", u"true", TRUE), TRUE);
    host->SetAttribute(u"clsid", u"Test.Recorder", TRUE);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(host->IsCreated());
    // The program name is already resolved to its class while the creation still waits.
    EXPECT_EQ(host->GetClsid(), kRecorderA);

    // HIMETRIC has 2540 units to the inch: 200 * 2540 / 96 = 5291.7, rounded to 5292, and 100 *
    // 2540 / 96 = 2645.8, rounded to 2646. The log has the rects twice, first right after the
    // activation and again after the extent is set.
    host->SetControlRect(CRect(10, 20, 210, 120));
    // 200 by 100 pixels at 96 dots per inch in HIMETRIC; a windowed control's rects at the origin.
    EXPECT_EQ(log, (Log{"InitNew", "SetClientSite", "SetHostNames UIActiveX", "DoVerb -5", "SetObjectRects 0,0,200,100",
                        "SetSite", "SetExtent 5292x2646", "SetObjectRects 0,0,200,100"}));
    EXPECT_TRUE(host->IsCreated());
    // Borrowed from the host, with no reference added, so it is valid only as long as the host
    // keeps it.
    CActiveXCtrl* site = host->GetSite();
    ASSERT_NE(site, nullptr);
    EXPECT_FALSE(site->IsWindowless());
    EXPECT_TRUE(site->IsInPlaceActive());
    HWND window = host->GetNativeHWnd();
    ASSERT_TRUE(::IsWindow(window));
    // The component and the host have to agree on one window, which is a child of the dialog's.
    EXPECT_EQ(CRecordingComponent::Current()->Window(), window);
    EXPECT_EQ(::GetParent(window), dialog_->GetSafeHwnd());
    EXPECT_EQ(WindowRectInDialog(window, dialog_->GetSafeHwnd()), CRect(10, 20, 210, 120));
    WCHAR className[32] = {};
    ::GetClassNameW(window, className, 32);
    EXPECT_EQ(CString(className), CString(u"ActiveXWnd"));

    // The window moves with the control and hides with it.
    host->SetControlRect(CRect(30, 40, 130, 90));
    EXPECT_EQ(WindowRectInDialog(window, dialog_->GetSafeHwnd()), CRect(30, 40, 130, 90));
    host->SetControlVisible(FALSE);
    EXPECT_FALSE(::IsWindowVisible(window));
    host->SetControlVisible(TRUE);
    EXPECT_TRUE(::IsWindowVisible(window));

    // Emptied so that the comparison below sees the release calls alone.
    log.clear();
    host.reset();
    // "released" as the last entry shows that the host held the last reference: one left over
    // elsewhere would keep the component alive and the entry out of the log.
    EXPECT_EQ(log, (Log{"SetSite null", "Close", "InPlaceDeactivate", "SetClientSite null", "released"}));
    EXPECT_FALSE(::IsWindow(window));
}

TEST_F(ActiveXTest, ClassGivenAsGuidTextCreatesAtOnceAndANewClassRecreates) {
    // Declared before the host, so destroyed after it: the component still writes its release
    // lines while the host is going away.
    Log logA, logB;
    // Registered without a program name, so the class can be reached by its GUID text alone.
    CRecordingComponent::Register(kRecorderA, CString(), &logA, {OLEMISC_SETCLIENTSITEFIRST});
    CRecordingComponent::Register(kRecorderB, CString(), &logB, {});
    auto host = Make();
    // The digits are in lower case and still match. No delay was set, so the control is made here,
    // before any layout.
    host->SetAttribute(u"clsid", u"{5e3a1c2b-7d4f-4a60-9b1e-2c3d4e5f6071}", TRUE);
    EXPECT_TRUE(host->IsCreated());
    // Guards the two indexed reads below, which would run past the end of a shorter log.
    ASSERT_GE(logA.size(), 2u);
    EXPECT_EQ(logA[0], "SetClientSite");  // before its initialisation, as its status asks
    EXPECT_EQ(logA[1], "InitNew");

    // A class text that yields no class changes nothing.
    logA.clear();
    // In order: a program name nobody registered, a GUID whose last group has 11 digits instead of
    // 12, and a GUID without braces. The last one spells kRecorderB, which is registered, so
    // accepting it would show as a new class.
    for (const char16_t* value :
         {u"No.Such.Program", u"{5E3A1C2B-7D4F-4A60-9B1E-2C3D4E5F607}", u"5E3A1C2B-7D4F-4A60-9B1E-2C3D4E5F6072"}) {
        host->SetAttribute(u"clsid", value, TRUE);
    }
    // An empty text is reported as a failure, and like the others it leaves the running control
    // alone.
    EXPECT_EQ(host->SetAttribute(u"clsid", u"", TRUE), E_FAIL);
    EXPECT_TRUE(logA.empty());
    EXPECT_EQ(host->GetClsid(), kRecorderA);

    // The same host changes its class: the old control goes through the whole release and the new
    // one is created at once. kRecorderB has no special status, so its initialisation comes before
    // its client site.
    host->SetAttribute(u"clsid", u"{5E3A1C2B-7D4F-4A60-9B1E-2C3D4E5F6072}", TRUE);
    EXPECT_EQ(logA, (Log{"SetSite null", "Close", "InPlaceDeactivate", "SetClientSite null", "released"}));
    EXPECT_FALSE(logB.empty());
    EXPECT_EQ(logB.front(), "InitNew");
    EXPECT_EQ(host->GetClsid(), kRecorderB);
}

TEST_F(ActiveXTest, InvisibleAtRuntimeIsCreatedButNotActivated) {
    Log log;
    CRecordingComponent::Register(kRecorderA, u"Test.Recorder", &log, {OLEMISC_INVISIBLEATRUNTIME});
    auto host = Make();
    host->SetControlRect(CRect(0, 0, 50, 50));  // nothing yet: no class
    // IsCreated says that the creation step has been gone through, not that there is a control.
    // Code that needs the control has to test GetControlObject. A class given later is still
    // created, as the next lines show.
    EXPECT_TRUE(host->IsCreated());
    EXPECT_EQ(host->GetControlObject(), nullptr);
    host->SetAttribute(u"clsid", u"Test.Recorder", TRUE);
    EXPECT_NE(host->GetControlObject(), nullptr);
    // Searches for the bare word because the log line goes on with the verb's number.
    for (const std::string& line : log) EXPECT_EQ(line.find("DoVerb"), std::string::npos) << line;
    EXPECT_FALSE(host->GetSite()->IsInPlaceActive());
    // The child window comes with the activation, so a control that is not activated has none.
    EXPECT_EQ(host->GetNativeHWnd(), nullptr);
}

TEST_F(ActiveXTest, WindowlessControlIsDrawnByTheHost) {
    Log log;
    // The first field holds the status bits, the second makes the component ask for windowless
    // activation.
    CRecordingComponent::Register(kRecorderA, u"Test.Recorder", &log, {0, true});
    auto host = Make();
    host->SetAttribute(u"clsid", u"Test.Recorder", TRUE);
    host->SetControlRect(CRect(10, 20, 60, 50));
    CActiveXCtrl* site = host->GetSite();
    ASSERT_TRUE(site->IsWindowless());
    // A windowed control in the same place would get 0,0,50,30, relative to its own window.
    EXPECT_EQ(log.back(), "SetObjectRects 10,20,60,50");  // in the dialog's coordinates
    // Its window is there for device contexts only and stays at the origin.
    EXPECT_EQ(WindowRectInDialog(host->GetNativeHWnd(), dialog_->GetSafeHwnd()), CRect(0, 0, 0, 0));

    Canvas canvas(100, 100, RGB(255, 255, 255));
    // The canvas is larger than the control: (30, 30) lies inside 10,20,60,50 and takes the
    // component's colour, while (5, 5) lies outside and must keep the white background.
    host->DrawControl(canvas.dc(), CRect(0, 0, 100, 100));
    EXPECT_EQ(log.back(), "Draw 10,20,60,50");
    EXPECT_TRUE(Near(canvas.Pixel(30, 30), RGB(0, 128, 255)));
    EXPECT_TRUE(Near(canvas.Pixel(5, 5), RGB(255, 255, 255)));
    // The next rectangle starts at 70, beyond the control's right edge 60 and bottom edge 50, so
    // nothing overlaps and the component must not be called.
    log.clear();
    host->DrawControl(canvas.dc(), CRect(70, 70, 100, 100));  // outside the control
    EXPECT_TRUE(log.empty());
}

TEST_F(ActiveXTest, SiteAnswersFocusCaptureDrawingAndTheDocumentHost) {
    Log log;
    // Windowless, because capture, focus and device contexts are what such a control has to ask
    // its site for, having no window of its own.
    CRecordingComponent::Register(kRecorderA, u"Test.Recorder", &log, {0, true});
    auto host = Make();
    host->SetAttribute(u"clsid", u"Test.Recorder", TRUE);
    host->SetControlRect(CRect(10, 10, 110, 60));
    CActiveXCtrl* site = host->GetSite();

    EXPECT_EQ(site->GetCapture(), S_FALSE);
    EXPECT_EQ(site->SetCapture(TRUE), S_OK);
    EXPECT_EQ(site->GetCapture(), S_OK);
    // The capture is taken by the host's window on the control's behalf.
    EXPECT_EQ(::GetCapture(), host->GetNativeHWnd());
    site->SetCapture(FALSE);
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(site->SetFocus(TRUE), S_OK);
    EXPECT_EQ(site->GetFocus(), S_OK);
    HDC dc = nullptr;
    EXPECT_EQ(site->GetDC(nullptr, OLEDC_PAINTBKGND, &dc), S_OK);
    EXPECT_NE(dc, nullptr);
    // Each device context the site lends has to be given back. The refused request further down
    // lends none and so has no counterpart.
    site->ReleaseDC(dc);

    // Hidden, drawing and focus requests are refused.
    host->SetVisible(FALSE);
    // The focus was granted before; hiding the host is enough to make the site deny it.
    EXPECT_EQ(site->GetFocus(), S_FALSE);
    EXPECT_EQ(site->SetFocus(TRUE), S_FALSE);
    EXPECT_EQ(site->GetDC(nullptr, 0, &dc), S_FALSE);
    EXPECT_EQ(site->InvalidateRect(nullptr, FALSE), S_FALSE);
    host->SetVisible(TRUE);

    // The document host: context menu and scroll bars as the skin says; the external object answers
    // every name and does nothing.
    DOCHOSTUIINFO info;
    EXPECT_EQ(site->ShowContextMenu(0, nullptr, nullptr, nullptr), S_FALSE);
    site->GetHostInfo(&info);
    EXPECT_EQ(info.dwFlags, DOCHOSTUIFLAG_NO3DBORDER);
    host->SetAttribute(u"show-contextmenu", u"0", TRUE);
    host->SetAttribute(u"show-scroll", u"false", TRUE);
    // S_OK tells the browser that the host has dealt with the menu, so none appears; S_FALSE above
    // left the browser to show its own.
    EXPECT_EQ(site->ShowContextMenu(0, nullptr, nullptr, nullptr), S_OK);
    // Cleared so that both flags must come from the second call and not be left over from the
    // first.
    info.dwFlags = 0;
    site->GetHostInfo(&info);
    EXPECT_EQ(info.dwFlags, DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO);
    IDispatch* external = nullptr;
    ASSERT_EQ(site->GetExternal(&external), S_OK);
    // An array and not a literal, since LPOLESTR points to writable characters.
    OLECHAR name[] = u"openWindow";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    EXPECT_EQ(external->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(external->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), S_OK);
    // GetExternal hands out a reference that the caller has to release.
    external->Release();

    // The container's one object, once; the frame is the dialog.
    IEnumUnknown* objects = nullptr;
    ASSERT_EQ(site->EnumObjects(0, &objects), S_OK);
    IUnknown* item = nullptr;
    ULONG fetched = 0;
    // Each item got with S_OK carries a reference to release. At the end Next answers S_FALSE and
    // gives no item, so nothing is released until Reset has started the enumeration again.
    EXPECT_EQ(objects->Next(1, &item, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    item->Release();
    EXPECT_EQ(objects->Next(1, &item, &fetched), S_FALSE);
    objects->Reset();
    EXPECT_EQ(objects->Next(1, &item, &fetched), S_OK);
    item->Release();
    objects->Release();
    IOleInPlaceFrame* frame = nullptr;
    IOleInPlaceUIWindow* doc = nullptr;
    RECT pos, clip;
    OLEINPLACEFRAMEINFO frameInfo;
    ASSERT_EQ(site->GetWindowContext(&frame, &doc, &pos, &clip, &frameInfo), S_OK);
    // In the dialog's coordinates, as the control is windowless.
    EXPECT_EQ(CRect(pos), CRect(10, 10, 110, 60));
    EXPECT_EQ(frameInfo.hwndFrame, dialog_->GetSafeHwnd());
    HWND frameWindow = nullptr;
    frame->GetWindow(&frameWindow);
    EXPECT_EQ(frameWindow, dialog_->GetSafeHwnd());
    // The frame offers no room for a control's tool bars.
    EXPECT_EQ(frame->RequestBorderSpace(nullptr), INPLACE_E_NOTOOLSPACE);
    frame->Release();

    // A site whose control was released answers that it has lost its owner.
    site->AddRef();
    // The extra reference taken above keeps the site object alive after the host has let go of it,
    // so the calls below reach a site without an owner.
    host->ReleaseControl();
    HWND window = nullptr;
    EXPECT_EQ(site->GetWindow(&window), E_UNEXPECTED);
    // `objects` was released earlier and serves only as the place for a result here. The call is
    // refused, so there is nothing to release.
    EXPECT_EQ(site->EnumObjects(0, &objects), E_UNEXPECTED);
    EXPECT_EQ(site->ShowContextMenu(0, nullptr, nullptr, nullptr), E_NOTIMPL);
    site->Release();
}

TEST_F(ActiveXTest, FailedCreationIsTriedAgainOnlyForANewClass) {
    int attempts = 0;
    // A factory that counts its calls and fails, so `attempts` is the number of times a creation
    // was tried.
    platform::RegisterComClass(kRecorderA, u"Test.Failing", [&](REFIID, void** object) -> HRESULT {
        ++attempts;
        *object = nullptr;
        return E_FAIL;
    });
    auto host = Make();
    host->SetAttribute(u"delaycreate", u"true", TRUE);
    host->SetAttribute(u"clsid", u"Test.Failing", TRUE);
    host->SetControlRect(CRect(0, 0, 10, 10));
    host->SetControlRect(CRect(0, 0, 20, 20));
    // Two layouts, one attempt: a failure counts as a creation gone through, so layouts do not
    // repeat it.
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(host->IsCreated());
    EXPECT_EQ(host->GetControlObject(), nullptr);
    // Turning the delay off creates at once for a class not yet tried.
    host->SetAttribute(u"clsid", u"Test.Failing", TRUE);
    // Setting the class, even the same text, allows another attempt, but the delay is still on and
    // nothing happens yet. Switching the delay off makes the second attempt without waiting for a
    // layout.
    EXPECT_EQ(attempts, 1);
    host->SetAttribute(u"delaycreate", u"false", TRUE);
    EXPECT_EQ(attempts, 2);

    // A control whose initialisation fails is neither placed nor activated.
    Log log;
    // The fourth field is the result that InitNew returns.
    CRecordingComponent::Register(kRecorderB, u"Test.BadInit", &log, {0, false, false, E_FAIL});
    auto bad = Make();
    bad->SetAttribute(u"clsid", u"Test.BadInit", TRUE);
    // After the failed InitNew the component gets no client site, no rects and no verb. The host
    // still has a site object, which the next line asks.
    EXPECT_EQ(log, (Log{"InitNew"}));
    EXPECT_FALSE(bad->GetSite()->IsInPlaceActive());
}

TEST_F(ActiveXTest, WithoutAClassNothingIsCreatedAndTheSkinIsToldOnce) {
    MakeFolder("Log");
    DuiLogManager::Instance().SetLogFile(DuiSystem::GetPlatPath() + u"Log\\dui.log");
    DuiLogManager::Instance().SetLevel(DUI_LOG_DEBUG);
    int attempts = 0;
    // A host without a class holds the null GUID. Registering a counting factory under it makes an
    // attempt to create that class visible.
    platform::RegisterComClass(GUID_NULL, u"Test.Null", [&](REFIID, void** object) -> HRESULT {
        ++attempts;
        *object = nullptr;
        return E_FAIL;
    });
    // Overwrites the empty dialog that SetUp wrote. The control comes from the XML this time, so
    // it has a name that the log message can give.
    WriteDialog(400, 300, "<activex name=\"nothing\" pos=\"10,10,110,60\" url=\"https://127.0.0.1/\"/>");
    CDlgBase* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    auto* host = dynamic_cast<CDuiActiveX*>(dialog->GetControl(CString(u"nothing")));
    ASSERT_NE(host, nullptr);
    // Laid out again and again, and the delay switched off: still nothing made, nothing tried.
    host->SetControlRect(CRect(0, 0, 50, 50));
    host->SetControlRect(CRect(0, 0, 60, 60));
    host->SetAttribute(u"delaycreate", u"false", FALSE);
    EXPECT_EQ(host->GetControlObject(), nullptr);
    EXPECT_EQ(host->GetNativeHWnd(), nullptr);
    EXPECT_EQ(attempts, 0);
    // TearDown does not cover this class, and the factory refers to the local `attempts`, so it
    // must go before the test ends.
    platform::UnregisterComClass(GUID_NULL);
    const std::string log = ReadBytes("Log/dui.log");
    EXPECT_EQ(log.find("CoCreateInstance"), std::string::npos) << log;
    size_t told = 0;
    // Counts the occurrences by searching again from one character after each hit. The dialog's
    // layout, two more layouts and the switched-off delay must together leave a single message.
    for (size_t at = log.find("no \"clsid\""); at != std::string::npos; at = log.find("no \"clsid\"", at + 1)) ++told;
    EXPECT_EQ(told, 1u) << log;
    // The message gives the control's name, so the place in the skin can be found.
    EXPECT_NE(log.find("nothing"), std::string::npos) << log;
}

TEST_F(ActiveXTest, ModuleFactoryIsLoadedOnlyThroughTheModuleRules) {
    Log log;
    CRecordingComponent::Register(kRecorderA, u"Test.Recorder", &log, {});
    // A plain name is looked for in the program's library folder only, never in the system's: the
    // C library is not taken, and creation falls through to the registry.
    ::SetDllDirectory(u"SYS\\DLL");
    auto host = Make();
    host->SetAttribute(u"modulename", u"libc.so.6", TRUE);
    host->SetAttribute(u"clsid", u"Test.Recorder", TRUE);
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "InitNew");

    // A module of the program folder makes the control through its own class factory.
    std::filesystem::create_directories(root_ / "SYS" / "DLL");
    // The folder has to be made first, as copy_file does not create it. The module's path is a
    // macro set outside this code.
    std::filesystem::copy_file(QV_ACTIVEX_TEST_MODULE, root_ / "SYS" / "DLL" / "activex_test_module.so");
    log.clear();
    auto fromModule = Make();
    fromModule->SetAttribute(u"modulename", u"activex_test_module.so", TRUE);
    // The same program name is still registered with the recorder, so an empty `log` shows that
    // the module's factory was used in preference to the registry.
    fromModule->SetAttribute(u"clsid", u"Test.Recorder", TRUE);
    EXPECT_TRUE(log.empty());  // not the registry's class
    // Loading a module that is already loaded gives the same instance, so ModuleLog returns the
    // very log the control wrote to. This adds a reference, which FreeLibrary below gives back;
    // the log is read before that.
    HMODULE module = ::LoadLibraryW(u"activex_test_module.so");
    ASSERT_NE(module, nullptr);
    auto moduleLog = platform::GetProcAddressAs<Log* (*)()>(module, "ModuleLog");
    ASSERT_NE(moduleLog, nullptr);
    ASSERT_FALSE(moduleLog()->empty());
    EXPECT_EQ(moduleLog()->front(), "InitNew");
    ::FreeLibrary(module);
    fromModule.reset();
    ::SetDllDirectory(nullptr);
}

// A plain TEST, because the function is static and works on text: no dialog is opened and none of
// the named files exists.
TEST(ActiveXPathTest, BrowserAndMediaSourcesResolveAsTheSkinMeansThem) {
    const CString plat = DuiSystem::GetPlatPath();
    struct Case {
        const char16_t* url;
        CString browser;
    };
    const Case browserCases[] = {
        {u"file://web/index.html", plat + u"web/index.html"},  // a name of the program folder
        {u"file://C:/pages/a.html", u"C:/pages/a.html"},       // a drive path, without the prefix
        {u"https://localhost/index.html", u"https://localhost/index.html"},
        {u"about:blank", u"about:blank"},
        {u"web/index.html", u"web/index.html"},  // without "file://", as it is
    };
    for (const Case& c : browserCases) {
        EXPECT_EQ(CDuiWebBrowserCtrl::ResolveBrowserUrl(c.url), c.browser) << CString(c.url).ToUtf8();
    }
}

// Needs the fixture, since "skin:" names are looked up in the table that SkinList fills.
TEST_F(ActiveXTest, MediaSourcesResolveThroughTheImageTableAndTheProgramFolder) {
    const CString plat = DuiSystem::GetPlatPath();
    struct Case {
        const char16_t* value;
        CString resolved;
    };
    // A '.' marks a file name: "media\clip.ogv" gets the program folder and "clip" does not. Drive
    // paths and web addresses contain a '.' too but are complete as they stand. A missing skin
    // entry gives an empty path, not the bare folder.
    const Case cases[] = {
        {u"skin:intro", plat + u"media\\intro.ogv"},  // the image table's entry, then the folder
        {u"skin:missing", u""},                       // no entry: no path
        {u"media\\clip.ogv", plat + u"media\\clip.ogv"},
        {u"clip", u"clip"},  // no '.': as it is
        {u"C:\\media\\clip.ogv", u"C:\\media\\clip.ogv"},
        {u"https://localhost/clip.ogv", u"https://localhost/clip.ogv"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CDuiActiveX::ResolveMediaPath(c.value), c.resolved) << CString(c.value).ToUtf8();
    }
}

// ---- The web browser control ----

class WebBrowserHostTest : public ActiveXTest {
protected:
    // Registered under the class the browser host uses by itself, so these tests set no "clsid".
    // The third field gives the component its browser side, with Advise and Navigate.
    void SetUp() override {
        ActiveXTest::SetUp();
        CRecordingComponent::Register(CLSID_WebBrowser, CString(), &log_, {0, false, true});
    }
    // A member, so it outlives the browsers that are local to the test bodies and log their
    // release.
    Log log_;
};

TEST_F(WebBrowserHostTest, NavigatesToItsUrlAndReleasesTheConnectionBeforeClosing) {
    auto browser = Make<CDuiWebBrowserCtrl>();
    // Given before there is a control, so the host has to keep it until the first layout. The
    // navigation then follows Advise, which lets the events of the first page be heard.
    browser->SetAttribute(u"url", u"file://web/index.html", TRUE);
    browser->SetControlRect(CRect(0, 0, 300, 200));
    std::string navigate = "Navigate " + (DuiSystem::GetPlatPath() + u"web/index.html").ToUtf8();
    // 300 pixels are 300 * 2540 / 96 = 7937.5, rounded up to 7938.
    EXPECT_EQ(log_,
              (Log{"InitNew", "SetClientSite", "SetHostNames UIActiveX", "DoVerb -5", "SetObjectRects 0,0,300,200",
                   "SetSite", "Advise", navigate, "SetExtent 7938x5292", "SetObjectRects 0,0,300,200"}));
    // With a living control a new url is a single Navigate; nothing is created again.
    log_.clear();
    browser->SetAttribute(u"url", u"https://localhost/next.html", TRUE);
    EXPECT_EQ(log_, (Log{"Navigate https://localhost/next.html"}));

    log_.clear();
    browser.reset();
    EXPECT_EQ(log_, (Log{"Unadvise", "SetSite null", "Close", "InPlaceDeactivate", "SetClientSite null", "released"}));
}

// One event's arguments: a BYREF Cancel first (rgvarg[0]) and one more value.
struct EventArguments {
    // Starts at TRUE, so a handler that lets a download go ahead shows by changing it to FALSE.
    VARIANT_BOOL cancel = VARIANT_TRUE;
    VARIANT args[2];
    // Points into this object, as does args[0], so the object must not be copied and has to live
    // until the event has been handled.
    DISPPARAMS params;
    EventArguments() {
        // COM passes arguments last first, so index 0 is the event's last parameter, which is
        // Cancel for the navigation and download events.
        args[0].vt = VT_BYREF | VT_BOOL;
        args[0].pboolVal = &cancel;
        args[1].vt = VT_BOOL;
        args[1].boolVal = VARIANT_TRUE;
        params.rgvarg = args;
        params.cArgs = 2;
    }
};

TEST_F(WebBrowserHostTest, WithoutInvokeDownloadsGoAheadAndKnownEventsAreAccepted) {
    auto browser = Make<CDuiWebBrowserCtrl>();
    browser->SetControlRect(CRect(0, 0, 300, 200));
    // Fetched after the layout, because the component does not exist before it.
    CRecordingComponent* component = CRecordingComponent::Current();
    ASSERT_NE(component, nullptr);
    struct Case {
        DISPID id;
        HRESULT result;
    };
    const Case cases[] = {
        {DISPID_STATUSTEXTCHANGE, S_OK},
        {DISPID_DOWNLOADCOMPLETE, S_OK},
        {DISPID_COMMANDSTATECHANGE, S_OK},
        {DISPID_DOWNLOADBEGIN, S_OK},
        {DISPID_PROGRESSCHANGE, S_OK},
        {DISPID_PROPERTYCHANGE, S_OK},
        {DISPID_TITLECHANGE, S_OK},
        {DISPID_BEFORENAVIGATE2, S_OK},
        {DISPID_NEWWINDOW2, S_OK},
        {DISPID_NAVIGATECOMPLETE2, S_OK},
        {DISPID_ONQUIT, S_OK},
        {DISPID_DOCUMENTCOMPLETE, S_OK},
        {DISPID_NEWWINDOW3, S_OK},
        {DISPID_FILEDOWNLOAD, S_OK},
        {DISPID_WINDOWCLOSING, E_NOTIMPL},
        {999, E_NOTIMPL},
    };
    for (const Case& c : cases) {
        // New arguments for each event, so an answer to one cannot be taken for an answer to the
        // next.
        EventArguments event;
        EXPECT_EQ(component->Raise(c.id, &event.params, nullptr), c.result) << c.id;
        // Only a download's Cancel is answered: it goes ahead.
        EXPECT_EQ(event.cancel, c.id == DISPID_FILEDOWNLOAD ? VARIANT_FALSE : VARIANT_TRUE) << c.id;
    }
}

TEST_F(WebBrowserHostTest, WithInvokeTheHandlerDecidesEveryEvent) {
    // "duimsg" set to "invoke" sends the events to the dialog's handler. The control is made from
    // the XML so that it belongs to the dialog that passes them on.
    WriteDialog(400, 300, "<webbrowser name=\"web\" duimsg=\"invoke\" pos=\"0,0,300,200\"/>");
    CDlgBase* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    auto* browser = dynamic_cast<CDuiWebBrowserCtrl*>(dialog->GetControl(u"web"));
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->IsInvoke());
    Log handlerLog;
    auto* handler =
        DuiSystem::RegisterHandler(dialog, std::make_unique<RecordingHandler>(&handlerLog), CString(), FALSE);
    std::vector<std::pair<WPARAM, LPARAM>> received;
    handler->onMessage = [&](UINT, CString, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        if (uMsg < DUI_MSG_BROWSER_EVENT_FIRST) return;  // the dialog's own messages
        // wParam is the address of the event's DISPPARAMS and lParam that of its result; uMsg is
        // the event's DISPID itself.
        received.emplace_back(wParam, lParam);
        // Null when the event came through the task queue, hence the checks before the arguments
        // are touched.
        auto* params = reinterpret_cast<DISPPARAMS*>(wParam);
        if (uMsg == DISPID_BEFORENAVIGATE2 && params && params->cArgs > 0) *params->rgvarg[0].pboolVal = VARIANT_TRUE;
        if (uMsg == DISPID_FILEDOWNLOAD && params && params->cArgs > 0) *params->rgvarg[0].pboolVal = VARIANT_TRUE;
    };
    CRecordingComponent* component = CRecordingComponent::Current();
    ASSERT_NE(component, nullptr);

    for (DISPID id : {DISPID_BEFORENAVIGATE2, DISPID_FILEDOWNLOAD, DISPID_WINDOWCLOSING, 999}) {
        EventArguments event;
        // The reverse of the starting value in the test above: here the handler answers TRUE, and
        // for the two events it leaves alone the value must stay FALSE.
        event.cancel = VARIANT_FALSE;
        VARIANT result;
        received.clear();
        // The dialog passes every event to its handler and answers S_OK: the handler decides
        // through the arguments.
        EXPECT_EQ(component->Raise(id, &event.params, &result), S_OK) << id;
        ASSERT_EQ(received.size(), 1u) << id;
        EXPECT_EQ(received[0].first, reinterpret_cast<WPARAM>(&event.params));
        EXPECT_EQ(received[0].second, reinterpret_cast<LPARAM>(&result));
        EXPECT_EQ(event.cancel,
                  id == DISPID_BEFORENAVIGATE2 || id == DISPID_FILEDOWNLOAD ? VARIANT_TRUE : VARIANT_FALSE);
    }
    // The handler heard it as the control's own message.
    const std::string prefix = "h " + std::to_string(browser->GetID()) + " web 250 ";
    // A test for the beginning of the line: 250 is the number of DISPID_BEFORENAVIGATE2, and the
    // values after it are addresses that differ from run to run.
    EXPECT_TRUE(std::any_of(handlerLog.begin(), handlerLog.end(),
                            [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));

    // Through the task queue the handler runs after the event has returned and its arguments are
    // gone: the event arrives without them, and the page goes on as if nobody answered.
    browser->SetAttribute(u"taskmsg", u"1", TRUE);
    received.clear();
    EventArguments queued;
    queued.cancel = VARIANT_FALSE;
    EXPECT_EQ(component->Raise(DISPID_BEFORENAVIGATE2, &queued.params, nullptr), S_OK);
    EXPECT_TRUE(received.empty());
    // Waits for the queued message to be handled; without it the handler's record could not be
    // relied on below.
    ASSERT_TRUE(DrainWorker());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (std::pair<WPARAM, LPARAM>(0, 0)));
    // The handler answers TRUE to this event when it has the arguments, so FALSE shows that it
    // could not reach them.
    EXPECT_EQ(queued.cancel, VARIANT_FALSE);
}

// ---- The media player and Flash ----

TEST_F(ActiveXTest, MediaPlayerOpensItsSourceAndKeepsItsWindowWhenHidden) {
    Log log;
    // The fifth field gives the component its media player side, whose calls appear as "close",
    // "put_URL" and "put_uiMode".
    CRecordingComponent::Register(CLSID_WindowsMediaPlayer, CString(), &log, {0, false, false, S_OK, true});
    auto player = Make<CDuiMediaPlayer>();
    player->SetAttribute(u"url", u"media\\clip.ogv", TRUE);
    player->SetControlRect(CRect(0, 0, 160, 120));
    const std::string url = "put_URL " + (DuiSystem::GetPlatPath() + u"media\\clip.ogv").ToUtf8();
    EXPECT_NE(std::find(log.begin(), log.end(), url), log.end());
    // Even the first source is preceded by a close, directly before it in the log.
    EXPECT_EQ(*(std::find(log.begin(), log.end(), url) - 1), "close");
    HWND window = player->GetNativeHWnd();
    ASSERT_TRUE(::IsWindow(window));

    log.clear();
    // Hiding goes through the player's own mode and leaves the window visible, unlike the plain
    // host, whose window hides with it.
    player->SetControlVisible(FALSE);
    EXPECT_EQ(log, (Log{"put_uiMode Invisible"}));
    EXPECT_TRUE(::IsWindowVisible(window));
    log.clear();
    player->SetControlVisible(TRUE);
    EXPECT_EQ(log, (Log{"put_uiMode full"}));

    // A new source closes the old one first.
    log.clear();
    player->SetAttribute(u"url", u"https://localhost/clip.ogv", TRUE);
    EXPECT_EQ(log, (Log{"close", "put_URL https://localhost/clip.ogv"}));
}

TEST_F(ActiveXTest, FactoryMakesTheHostsAndFlashOnlyWhereThePlayerIsInstalled) {
    // A bare parent without a window or dialog is enough, as the controls are made here but not
    // created as components.
    CControlBase parent(nullptr, nullptr, 1, CRect());
    for (const char16_t* tag : {u"activex", u"webbrowser", u"mediaplayer"}) {
        std::unique_ptr<CControlBase> control = DuiSystem::CreateControlByName(tag, nullptr, &parent);
        ASSERT_NE(control, nullptr) << CString(tag).ToUtf8();
        EXPECT_EQ(CString(control->GetClassName()), CString(tag));
        // Beside its own class name each host answers to "activex", so code can treat the three
        // alike.
        EXPECT_TRUE(control->IsClass(u"activex"));
    }
    EXPECT_EQ(DuiSystem::CreateControlByName(u"flash", nullptr, &parent), nullptr);
    EXPECT_FALSE(CDuiFlashCtrl::IsFlashPlayerInstalled());

    // The registry decides: a "PlayerPath" naming a file that exists.
    const CString key = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Macromedia\\FlashPlayerActiveX";
    // The registry is kept in a file with the key as section name, and text values carry the
    // prefix "sz:". That is why the profile functions can write it.
    const CString store = platform::GetRegistryStorePath();
    MakeFolder("USER");
    EXPECT_FALSE(CDuiFlashCtrl::ReadFlashPlayerInstalled());
    ::WritePrivateProfileString(key, u"PlayerPath", u"sz:SYS\\Flash\\player.ocx", store);
    // The entry is there but the file it names is not, which is not enough.
    EXPECT_FALSE(CDuiFlashCtrl::ReadFlashPlayerInstalled());
    WriteBytes("SYS/Flash/player.ocx", "x");
    // The relative path is taken from the program folder, where the file was just written. The
    // answer changes with each step, so this method reads the registry anew on every call.
    EXPECT_TRUE(CDuiFlashCtrl::ReadFlashPlayerInstalled());
    ::WritePrivateProfileString(key, u"PlayerPath", nullptr, store);
    ::WritePrivateProfileString(key, u"Version", u"sz:32.0.0.465", store);
    // The file still exists, but a version without a "PlayerPath" does not count as installed.
    EXPECT_FALSE(CDuiFlashCtrl::ReadFlashPlayerInstalled());
}

}  // namespace
