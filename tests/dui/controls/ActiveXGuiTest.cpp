// The web browser and media player controls with the platform's real components, in skin dialogs on
// the X display of the test run: a page of the local service over HTTPS shows with its Traditional
// Chinese text (a screenshot is kept under build/<config>/artifacts/); a page's calls through
// window.external return to its script; a handler with "invoke" refuses a navigation and the page
// stays; without "invoke" a download goes to the user's download folder only; the media player reaches the playing
// state with the build's clip, and hidden it turns to the invisible UI mode while its window stays shown.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devservice/HttpsEndpoints.h"
#include "devservice/HttpsServer.h"
#include "dui/controls/DuiActiveXControls.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiHandler.h"
#include "platform/ComComponents.h"
#include "platform/WebViewSettings.h"
#include "tests/support/TempFolder.h"

// Xlib's macros (None, Bool, Status) would clash with the headers above, so it comes last.
#include "tests/dui/GuiDialogSteps.h"

namespace {

using namespace std::chrono_literals;

// Written as 0xRRGGBB, the form Grab returns, and compared through Near, so a shade up to 8 away
// in each channel still counts.
constexpr uint32_t kIndexBand = 0x2060C0;
// The browser's place inside the dialog. The skins below spell the same rectangle as
// pos="10,10,410,310" (10 + 400, 10 + 300), so both must change together.
constexpr int kLeft = 10, kTop = 10, kWidth = 400, kHeight = 300;

using guitest::Near;

// Strong red only: 0xC00000 passes, while white fails because its green and blue are 255. The pale
// edge pixels of smoothed text are left out of the count.
bool IsRed(uint32_t p) { return ((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100; }

// Takes over the string: it copies the text, then frees the BSTR, so the caller must not use it
// afterwards. Null gives an empty string.
std::u16string Text(BSTR text) {
    std::u16string s = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return s;
}

// What the dialog's handler heard from the browser: each event with the URL it carried.
class BrowserEventHandler : public CDuiHandler {
public:
    // Events of controls with another name are ignored. Each one from "web" is recorded, with an
    // empty URL unless it is one of the three navigation events read below.
    LRESULT OnDuiMessage(UINT, CString strName, UINT uMsg, WPARAM wParam, LPARAM) override {
        if (strName != u"web") return 0;
        // COM stores the arguments in reverse, the last parameter at index 0. BeforeNavigate2 has
        // seven, so pDisp is at 6, the URL at 5 and Cancel at 0; the two other events have only
        // pDisp at 1 and the URL at 0.
        auto* params = reinterpret_cast<DISPPARAMS*>(wParam);
        std::u16string url;
        if ((uMsg == DISPID_BEFORENAVIGATE2 || uMsg == DISPID_NAVIGATECOMPLETE2 || uMsg == DISPID_DOCUMENTCOMPLETE) &&
            params && params->cArgs >= 2) {
            // The URL is the argument after pDisp: the last but one (BeforeNavigate2: index 5).
            const VARIANT& arg = params->rgvarg[uMsg == DISPID_BEFORENAVIGATE2 ? 5 : 0];
            // The URL is read only when it comes as a reference to a VARIANT holding a string.
            // With any other shape it stays empty and the event is still recorded.
            if (arg.vt == (VT_BYREF | VT_VARIANT) && arg.pvarVal->vt == VT_BSTR) url = arg.pvarVal->bstrVal;
        }
        // Recorded before the refusal, so a refused navigation still shows up as a BeforeNavigate2
        // that Saw can find.
        events.push_back({uMsg, url});
        // A URL that matches was read from params, so params cannot be null here.
        if (uMsg == DISPID_BEFORENAVIGATE2 && url.find(u"next.html") != std::u16string::npos) {
            *params->rgvarg[0].pboolVal = VARIANT_TRUE;  // refused
        }
        return 0;
    }
    // Matches a part of the URL, so "index.html" also finds "index.html?again"; a test that must
    // tell the two loads apart has to ask for the longer text.
    bool Saw(UINT msg, const std::u16string& part) const {
        for (const auto& [m, url] : events) {
            if (m == msg && url.find(part) != std::u16string::npos) return true;
        }
        return false;
    }
    std::vector<std::pair<UINT, std::u16string>> events;
};

// Each test gets its own HTTPS service and download folder. A test calls WriteSkin first, which
// starts the runtime, and then RunDialog.
class ActiveXGuiTest : public guitest::GtkDialogTest {
protected:
    void SetUp() override {
        GtkDialogTest::SetUp();
        // A skip or failure in the base set-up returns only from that function, so it has to be
        // checked here before the service is started.
        if (!Ready()) return;
        devservice::HttpsServer::Options options;
        options.certificateChainFile = QV_DEVSERVICE_CERT_DIR "/server.crt";
        options.privateKeyFile = QV_DEVSERVICE_CERT_DIR "/server.key";
        options.fixtureFolder = QV_DEVSERVICE_FIXTURE_DIR;
        server_ = std::make_unique<devservice::HttpsServer>(options);
        devservice::InstallServiceEndpoints(*server_, QV_DEVSERVICE_FIXTURE_DIR);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
        // The page's certificate is checked against the local service's own CA, as the program's
        // setting makes it.
        platform::SetWebViewTrustedCaFile(QV_DEVSERVICE_CERT_DIR "/ca.crt");
        // Keeps the downloads of a test run out of the real user's folder.
        platform::SetDownloadFolderForTesting(downloads_.Path());
    }
    // Runs after an incomplete set-up too, when server_ may still be null.
    void TearDown() override {
        platform::SetDownloadFolderForTesting(std::string());
        if (server_) server_->Stop();
        GtkDialogTest::TearDown();
    }

    std::string PageUrl(const std::string& page) const { return server_->BaseUrl() + "/web/" + page; }

    // The body goes into the XML unescaped, so it must be well formed. The 420 by 320 dialog
    // leaves a margin of 10 pixels around a control at 10,10,410,310.
    void WriteSkin(const std::string& body) {
        WriteBytes("xml/dlg_web.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<dlg name=\"web\" title=\"網頁\" width=\"420\" height=\"320\"><base></base><body>" +
                       body + "</body></dlg>");
        WriteBytes("xml/resource.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>"
                   "<res type=\"xml\" name=\"dlg_web\" file=\"xml/dlg_web.xml\"/></root>\n");
        // Not owned here: the base class releases the runtime in its tear-down.
        system_ = &DuiSystem::Start(nullptr, nullptr, 0, CString(), 1116, 102, CString());
    }

    // Runs the dialog modally; `step` runs every 50 ms with the dialog (placed away from the screen's
    // corner first) until it returns true, which ends the dialog with IDOK; 99 after `limit`.
    int RunDialog(const std::function<bool(CDlgBase*)>& step, std::chrono::seconds limit = 90s) {
        // The steps object holds the timer and must live until the modal call below returns. The
        // first tick that finds the dialog only moves it to (40, 60); `step` is called from the
        // next tick on.
        guitest::DialogSteps steps(display_, system_, {40, 60, false}, limit);
        steps.Start([&](CDlgBase& dialog) {
            // Posted, not ended directly, because the step runs inside the dialog's own modal loop
            // and has to return to it first.
            if (step(&dialog)) dialog.PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
        });
        // Blocks until the dialog ends and returns its end code, so the locals the steps capture
        // by reference stay alive throughout.
        return DuiSystem::ShowDuiDialog(u"dlg_web", nullptr, CString(), TRUE, 999, nullptr);
    }

    // Gives null when the control is missing or the call fills in no pointer. Otherwise the caller
    // owns a reference and must Release it.
    template <class T>
    static T* Interface(CDuiActiveX* control, REFIID riid) {
        T* p = nullptr;
        if (control) control->GetControl(riid, reinterpret_cast<void**>(&p));
        return p;
    }

    std::unique_ptr<devservice::HttpsServer> server_;
    TempFolder downloads_;
};

TEST_F(ActiveXGuiTest, WebBrowserShowsALocalServicePageWithItsChineseText) {
    if (!Ready()) return;
    WriteSkin("<webbrowser name=\"web\" pos=\"10,10,410,310\" url=\"" + PageUrl("index.html") + "\"/>");
    std::vector<uint32_t> shot;
    std::u16string title;
    CRect rcControl;
    // Returning false means trying again 50 ms later. The step waits in turn for the browser, for
    // the finished load and for the paint.
    int result = RunDialog([&](CDlgBase* dialog) {
        auto* web = dynamic_cast<CDuiWebBrowserCtrl*>(dialog->GetControl(u"web"));
        IWebBrowser2* browser = Interface<IWebBrowser2>(web, IID_IWebBrowser2);
        if (!browser) return false;
        READYSTATE state = READYSTATE_UNINITIALIZED;
        BSTR name = nullptr;
        browser->get_ReadyState(&state);
        browser->get_LocationName(&name);
        // Released before the state is checked, so the early returns below leak no reference.
        browser->Release();
        // Kept on every tick, so that after a timeout the failure message can show the last title
        // seen.
        title = Text(name);
        if (state != READYSTATE_COMPLETE) return false;
        CRect rcWindow;
        dialog->GetWindowRect(&rcWindow);
        // Screen coordinates: with the window at (40, 60) this is (50, 70) to (450, 370).
        rcControl = CRect(rcWindow.left + kLeft, rcWindow.top + kTop, rcWindow.left + kLeft + kWidth,
                          rcWindow.top + kTop + kHeight);
        // Painted: the page's blue band shows on the screen.
        std::vector<uint32_t> probe =
            Grab(CRect(rcControl.left + 30, rcControl.top + 30, rcControl.left + 31, rcControl.top + 31));
        // A complete document may not be on the screen yet, so the ready state alone is not enough
        // for a screenshot.
        if (probe.empty() || !Near(probe[0], kIndexBand)) return false;
        // Taken while the dialog is still up; once it has ended the screen no longer shows the
        // page.
        shot = Grab(rcControl);
        return true;
    });
    // Has to stop the test on failure: the shot would be empty, and the code below indexes into
    // it.
    ASSERT_EQ(result, IDOK) << "the page never showed; its title was \"" << CString(title).ToUtf8() << "\"";
    guitest::SaveArtifact(shot, kWidth, kHeight, "ActiveXGuiTest.WebBrowser.png");
    EXPECT_EQ(title, u"雲杉七星 公告");
    // The shot is stored row by row: at(200, 30) reads element 30 * 400 + 200 = 12200.
    auto at = [&](int x, int y) { return shot[static_cast<size_t>(y * kWidth + x)]; };
    EXPECT_TRUE(Near(at(200, 30), kIndexBand));
    EXPECT_TRUE(Near(at(200, 140), 0xFFFFFF));  // below the heading
    // Counts over rows 60 to 139, which is 80 * 400 = 32000 pixels; more than 400 of them, about
    // one in eighty, must be red.
    int red = 0;
    for (int y = 60; y < 140; ++y)
        for (int x = 0; x < kWidth; ++x) red += IsRed(at(x, y)) ? 1 : 0;
    EXPECT_GT(red, 400) << "the heading's Chinese text did not show";
}

TEST_F(ActiveXGuiTest, WebBrowserPagesCallTheContainerThroughWindowExternal) {
    if (!Ready()) return;
    WriteSkin("<webbrowser name=\"web\" pos=\"10,10,410,310\" url=\"" + PageUrl("external.html") + "\"/>");
    std::u16string title;
    int result = RunDialog(
        [&](CDlgBase* dialog) {
            auto* web = dynamic_cast<CDuiWebBrowserCtrl*>(dialog->GetControl(u"web"));
            IWebBrowser2* browser = Interface<IWebBrowser2>(web, IID_IWebBrowser2);
            if (!browser) return false;
            BSTR name = nullptr;
            browser->get_LocationName(&name);
            browser->Release();
            title = Text(name);
            // Only the title ends the dialog with IDOK; a finished load does not.
            return title == u"外部呼叫已返回";
        },
        30s);
    // The page's script went on past its calls, which returned nothing.
    ASSERT_EQ(result, IDOK) << "the page stopped at window.external; its title was \"" << CString(title).ToUtf8()
                            << "\"";
}

TEST_F(ActiveXGuiTest, HandlerWithInvokeRefusesANavigationAndThePageStays) {
    if (!Ready()) return;
    WriteSkin("<webbrowser name=\"web\" duimsg=\"invoke\" pos=\"10,10,410,310\" url=\"" + PageUrl("index.html") +
              "\"/>");
    // Registration takes the unique_ptr, so a plain pointer is kept for the checks. They read the
    // handler after the dialog has ended, so it must outlive the dialog.
    auto ownedHandler = std::make_unique<BrowserEventHandler>();
    auto* handler = ownedHandler.get();
    bool registered = false;
    int stage = 0;
    int result = RunDialog([&](CDlgBase* dialog) {
        // Registration needs the dialog, which exists only once the steps run. The flag keeps it
        // to one time, as ownedHandler is empty after the move.
        if (!registered) {
            DuiSystem::RegisterHandler(dialog, std::move(ownedHandler), CString(), FALSE);
            registered = true;
        }
        auto* web = dynamic_cast<CDuiWebBrowserCtrl*>(dialog->GetControl(u"web"));
        if (!web) return false;
        // Stage 0 waits for the first page and asks for next.html, stage 1 waits for the refused
        // attempt and asks for the first page again, and stage 2 waits for that load. The stage
        // makes sure each navigation is requested once.
        if (stage == 0 && handler->Saw(DISPID_DOCUMENTCOMPLETE, u"index.html")) {
            web->SetAttribute(u"url", CString::FromUtf8(PageUrl("next.html")),
                              FALSE);  // refused by the handler
            stage = 1;
        } else if (stage == 1 && handler->Saw(DISPID_BEFORENAVIGATE2, u"next.html")) {
            // The query tells this load from the first one in the recorded events.
            web->SetAttribute(u"url", CString::FromUtf8(PageUrl("index.html?again")), FALSE);
            stage = 2;
        }
        return stage == 2 && handler->Saw(DISPID_DOCUMENTCOMPLETE, u"index.html?again");
    });
    ASSERT_EQ(result, IDOK) << "the browser's events never came";
    EXPECT_FALSE(handler->Saw(DISPID_NAVIGATECOMPLETE2, u"next.html"));
    EXPECT_FALSE(handler->Saw(DISPID_DOCUMENTCOMPLETE, u"next.html"));
    EXPECT_TRUE(handler->Saw(DISPID_NAVIGATECOMPLETE2, u"index.html?again"));
    // The refusal came before any request went out: the service never saw one for the page.
    EXPECT_TRUE(server_->RequestsTo("/web/next.html").empty());
}

TEST_F(ActiveXGuiTest, DownloadWithoutInvokeIsSavedOnlyInTheDownloadFolder) {
    if (!Ready()) return;
    WriteSkin("<webbrowser name=\"web\" pos=\"10,10,410,310\" url=\"" + PageUrl("index.html") + "\"/>");
    std::ifstream in(QV_DEVSERVICE_FIXTURE_DIR "/web/report.csv", std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::filesystem::path saved = std::filesystem::path(downloads_.Path()) / "report.csv";
    bool asked = false;
    int result = RunDialog([&](CDlgBase* dialog) {
        auto* web = dynamic_cast<CDuiWebBrowserCtrl*>(dialog->GetControl(u"web"));
        IWebBrowser2* browser = Interface<IWebBrowser2>(web, IID_IWebBrowser2);
        if (!browser) return false;
        READYSTATE state = READYSTATE_UNINITIALIZED;
        browser->get_ReadyState(&state);
        browser->Release();
        // `web` cannot be null here, since the browser interface was obtained from it.
        if (!asked && state == READYSTATE_COMPLETE) {
            web->SetAttribute(u"url", CString::FromUtf8(PageUrl("report.csv")), FALSE);
            asked = true;
        }
        std::error_code ec;
        // A missing file sets `ec` and yields the largest value instead of throwing, so the
        // comparison fails until the file has its full size.
        return asked && std::filesystem::file_size(saved, ec) == expected.size();
    });
    ASSERT_EQ(result, IDOK) << "the download never arrived in the download folder";
    std::ifstream file(saved, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()), expected);
    // The program folder must not receive a copy.
    EXPECT_FALSE(std::filesystem::exists(root_ / "report.csv"));
}

TEST_F(ActiveXGuiTest, MediaPlayerPlaysTheClipAndHiddenTurnsInvisibleKeepingItsWindow) {
    if (!Ready()) return;
    MakeFolder("media");
    // The skin names the clip by a path relative to the program folder, so it is copied there.
    std::filesystem::copy_file(QV_TEST_MEDIA_CLIP, root_ / "media" / "clip.ogv");
    WriteSkin(
        "<div name=\"box\" pos=\"10,10,180,140\"><mediaplayer name=\"player\" url=\"media\\clip.ogv\" "
        "pos=\"0,0,160,120\"/></div>");
    WMPPlayState state = wmppsUndefined;
    std::u16string mode;
    BOOL windowShown = FALSE;
    bool hidden = false;
    int result = RunDialog([&](CDlgBase* dialog) {
        auto* player = dynamic_cast<CDuiMediaPlayer*>(dialog->GetControl(u"player"));
        IWMPPlayer4* wmp = Interface<IWMPPlayer4>(player, IID_IWMPPlayer4);
        if (!wmp) return false;
        wmp->get_playState(&state);
        if (!hidden && state == wmppsPlaying) {
            // Hides the box around the player, not the player itself, so the test covers a control
            // hidden through its parent.
            dialog->SetControlVisible(dialog->GetControl(u"box"), FALSE);
            hidden = true;
        }
        BSTR text = nullptr;
        // Read in the same tick that hides the box, so the mode must already have changed when
        // SetControlVisible returns.
        wmp->get_uiMode(&text);
        mode = Text(text);
        wmp->Release();
        // Asks the player's native window itself, which has to stay shown although its control is
        // hidden.
        windowShown = ::IsWindowVisible(player->GetNativeHWnd());
        return hidden;
    });
    ASSERT_EQ(result, IDOK) << "the player never played; its state was " << state;
    EXPECT_EQ(mode, u"invisible");
    EXPECT_TRUE(windowShown);
}

}  // namespace
