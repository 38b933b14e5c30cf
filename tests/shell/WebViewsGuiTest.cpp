// The application's two web views with the real page engine, in skin dialogs on the X display of the
// test run, against pages of the local service over HTTPS:
// - an "htmlviewctrl" whose page follows a link to "$FORM(... FUN=W9050, ...)" delivers
//   "tp.online.service" to the dialog's handler when the page is one of the broker's sites, and
//   nothing when the same page comes from another origin (the same server on another port);
// - a broker's page holding a frame of that other origin: each pseudo-address the frame sends (as an
//   address of its own site and as one of the broker's) reaches no handler, the page's own does; so
//   does one that the other site's redirect leads to (of the frame's first load, to the broker's site
//   or to its own, or of the view itself sent there), while the page's own through its own site's
//   redirect arrives;
// - an "htmlviewctrl" or a "wkeview" whose first load the network cuts as it starts still shows its
//   page;
// - "htmlviewctrl"s made one after another show their pages from one page process that was running
//   already, and tell their handler of each page they show;
// - a page view zooms its page to the display's scale;
// - a "wkeview" draws its page into the dialog (the page's blue band read back from the screen, a
//   screenshot kept under build/<config>/artifacts/), text typed into the page's field arrives whole
//   (the page puts it into its title), and a click on a link fires the navigation and URL events.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtk/gtk.h>

#include "devservice/HttpsEndpoints.h"
#include "devservice/HttpsServer.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiHandler.h"
#include "platform/Gdi.h"
#include "platform/WebViewSettings.h"
#include "service/ZRN.h"
#include "shell/AppControls.h"
#include "shell/HtmlViewCtrl.h"
#include "shell/WkeView.h"

// Xlib's macros (None, Bool, Status) would clash with the headers above, so it comes last.
#include "tests/dui/GuiDialogSteps.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kBand = 0x2060C0;
constexpr int kLeft = 10, kTop = 10, kWidth = 400, kHeight = 300;

using guitest::Near;

using Request = std::pair<std::string, std::vector<std::string>>;

// What the dialog's handler heard: the pseudo-address messages with their items, and the web view's
// events.
class PageEvents : public CDuiHandler {
public:
    LRESULT OnDuiMessage(UINT, CString strName, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == 0 && strName == u"tp.online.service") {
            std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lParam));
            requests.push_back({strName.ToUtf8(), {*text}});
        } else if (uMsg == 0 && strName.Left(3) == u"tp.") {
            requests.push_back({strName.ToUtf8(), *reinterpret_cast<std::vector<std::string>*>(lParam)});
        } else if (uMsg == DUI_MSG_WEB_VIEW_EVENT) {
            if (wParam == DUI_WEB_VIEW_LOADING_FINISHED) {
                auto* record = reinterpret_cast<DuiWebViewLoadResult*>(lParam);
                web.push_back({wParam, CString(record->url).ToUtf8()});
                if (record->result != 0) failedLoads++;
                std::free(record);
            } else if (wParam != DUI_WEB_VIEW_DOCUMENT_READY) {
                web.push_back({wParam, CString(reinterpret_cast<const char16_t*>(lParam)).ToUtf8()});
            }
        }
        return 0;
    }
    bool Saw(WPARAM event, const std::string& part) const {
        for (const auto& [e, text] : web) {
            if (e == event && text.find(part) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<Request> requests;
    std::vector<std::pair<WPARAM, std::string>> web;
    int failedLoads = 0;  // loads whose end was reported as failed or cancelled
};

class WebViewsGuiTest : public guitest::GtkDialogTest {
protected:
    void SetUp() override {
        GtkDialogTest::SetUp();
        if (!Ready()) return;
        server_ = StartServer();
        other_ = StartServer();
        platform::SetWebViewTrustedCaFile(QV_DEVSERVICE_CERT_DIR "/ca.crt");
        // The service information names the server as an API server: its pages are the broker's.
        ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) {
            records.info.api_servers.RemoveAll();
            CString api = CString::FromUtf8(server_->BaseUrl() + "/api");
            records.info.api_servers.Add(api);
        });
    }
    void TearDown() override {
        ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) { records.info.api_servers.RemoveAll(); });
        for (auto* server : {&server_, &other_}) {
            if (*server) (*server)->Stop();
        }
        GtkDialogTest::TearDown();
    }
    static std::unique_ptr<devservice::HttpsServer> StartServer() {
        devservice::HttpsServer::Options options;
        options.certificateChainFile = QV_DEVSERVICE_CERT_DIR "/server.crt";
        options.privateKeyFile = QV_DEVSERVICE_CERT_DIR "/server.key";
        options.fixtureFolder = QV_DEVSERVICE_FIXTURE_DIR;
        auto server = std::make_unique<devservice::HttpsServer>(options);
        devservice::InstallServiceEndpoints(*server, QV_DEVSERVICE_FIXTURE_DIR);
        std::string error;
        EXPECT_TRUE(server->Start(&error)) << error;
        return server;
    }

    void WriteSkin(const std::string& body) {
        WriteBytes("xml/dlg_web.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<dlg name=\"web\" title=\"網頁\" width=\"420\" height=\"320\"><base></base><body>" +
                       body + "</body></dlg>");
        WriteBytes("xml/resource.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>"
                   "<res type=\"xml\" name=\"dlg_web\" file=\"xml/dlg_web.xml\"/></root>\n");
        system_ = &DuiSystem::Start(nullptr, nullptr, 0, CString(), 1116, 102, CString());
        RegisterAppControlTypes(*system_);
    }

    // Runs the dialog modally with `events_` as its handler; `step` runs every 50 ms (the dialog placed
    // away from the screen's corner first) until it returns true, which ends the dialog with IDOK; 99
    // after `limit`.
    int RunDialog(const std::function<bool(CDlgBase*)>& step, std::chrono::seconds limit = 60s) {
        guitest::DialogSteps steps(display_, system_, {40, 60, false}, limit);
        auto bindEvents = [this](CDlgBase& dialog) { dialog.SetDuiHandler(&events_); };
        steps.Start(
            [&](CDlgBase& dialog) {
                if (step(&dialog)) dialog.PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
            },
            bindEvents);
        return DuiSystem::ShowDuiDialog(u"dlg_web", nullptr, CString(), TRUE, 999, nullptr);
    }

    // Runs an "htmlviewctrl" on the page until the page has gone on to its next page.
    // `beforeNavigate` runs once the view exists, just before it is sent to `url`. With `thenUrl`, the
    // view is sent on there once `ready` says so (for a first page that does not go on by itself).
    void RunServicePage(const std::string& url, const std::function<void()>& beforeNavigate = nullptr,
                        const std::string& thenUrl = std::string(), const std::function<bool()>& ready = nullptr) {
        WriteSkin("<htmlviewctrl name=\"html\" pos=\"10,10,410,310\"/>");
        bool navigated = false, sentOn = thenUrl.empty();
        int result = RunDialog([&](CDlgBase* dialog) {
            auto* control = dynamic_cast<CDuiHtmlViewCtrl*>(dialog->GetControl(u"html"));
            CHtmlWebView* view = control ? control->GetHtmlView() : nullptr;
            if (!view || !view->HasBrowser()) return false;
            if (!navigated) {
                if (beforeNavigate) beforeNavigate();
                view->Navigate2(CString::FromUtf8(url));
                navigated = true;
                return false;
            }
            if (!sentOn) {
                if (!ready()) return false;
                view->Navigate2(CString::FromUtf8(thenUrl));
                sentOn = true;
                return false;
            }
            return view->GetLocationURL().Find(u"next.html") >= 0 && view->GetLocationName() == u"第二頁";
        });
        ASSERT_EQ(result, IDOK) << "the page never went on to its next page";
    }

    // The next dialog starts on a fresh runtime.
    static void ResetRuntime() {
        if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->ClearDialogsAndHandlers();
        DuiSystem::Release();
    }
    // A text as a value of a URL's query.
    static std::string Escaped(const std::string& text) {
        static const char kHex[] = "0123456789ABCDEF";
        std::string out;
        for (unsigned char ch : text) {
            if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
                out += static_cast<char>(ch);
            } else {
                out += '%';
                out += kHex[ch >> 4];
                out += kHex[ch & 15];
            }
        }
        return out;
    }

    // The engine's own view among the windows' widgets.
    static GtkWidget* FindEngineView() {
        GtkWidget* found = nullptr;
        std::function<void(GtkWidget*)> visit = [&](GtkWidget* widget) {
            if (found) return;
            if (std::string(G_OBJECT_TYPE_NAME(widget)) == "WebKitWebView") {
                found = widget;
            } else if (GTK_IS_CONTAINER(widget)) {
                gtk_container_forall(
                    GTK_CONTAINER(widget),
                    [](GtkWidget* child, gpointer walk) {
                        (*static_cast<std::function<void(GtkWidget*)>*>(walk))(child);
                    },
                    &visit);
            }
        };
        GList* windows = gtk_window_list_toplevels();
        for (GList* l = windows; l; l = l->next) visit(GTK_WIDGET(l->data));
        g_list_free(windows);
        return found;
    }

    // Reports the engine view's first load as cut by the network layer, as the engine reports it, when
    // the load starts; counts the loads started in `loadStarts_`.
    void CutFirstLoad(GtkWidget* engine) {
        // WEBKIT_LOAD_STARTED is 0.
        g_signal_connect(engine, "load-changed", G_CALLBACK(+[](GtkWidget* view, int event, int* starts) {
                             if (event != 0 || (*starts)++ != 0) return;
                             gchar* uri = nullptr;
                             g_object_get(view, "uri", &uri, nullptr);
                             GError* cut =
                                 g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "Operation was cancelled");
                             gboolean handled = FALSE;
                             g_signal_emit_by_name(view, "load-failed", 0, uri, cut, &handled);
                             g_error_free(cut);
                             g_free(uri);
                         }),
                         &loadStarts_);
    }

    // Counts in `awayEnded_` the loads of the engine view's own page that end on a pseudo-address (the
    // view refuses every one, whether or not its handler hears of it).
    void CountLoadsEndingOnPseudoAddresses(GtkWidget* engine) {
        g_signal_connect(engine, "load-failed",
                         G_CALLBACK(+[](GtkWidget*, int, const char* uri, GError*, int* ended) -> gboolean {
                             if (uri && (std::strchr(uri, '$') || std::strstr(uri, "%24"))) ++*ended;
                             return FALSE;
                         }),
                         &awayEnded_);
    }

    // The engine's page processes this test's process runs now (its children of that name).
    static std::set<int> PageProcesses() {
        std::set<int> found;
        const std::string parent = std::to_string(::getpid());
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string pid = entry.path().filename().string();
            if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            // "pid (comm) state ppid ...": the name may hold spaces, so it is read between its brackets.
            const size_t open = line.find('('), close = line.rfind(')');
            if (open == std::string::npos || close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 1));
            std::string state, ppid;
            rest >> state >> ppid;
            if (ppid == parent && line.substr(open + 1, close - open - 1).rfind("WebKitWebProces", 0) == 0) {
                found.insert(std::stoi(pid));
            }
        }
        return found;
    }

    std::unique_ptr<devservice::HttpsServer> server_;
    std::unique_ptr<devservice::HttpsServer> other_;
    int loadStarts_ = 0;  // loads started in the engine's view; outlives the view
    int awayEnded_ = 0;   // the view's own loads that ended on a pseudo-address; outlives the view
    PageEvents events_;
    std::string debug_;
};

TEST_F(WebViewsGuiTest, HtmlViewDeliversTheOnlineServiceOnlyFromTheBrokersPages) {
    if (!Ready()) return;
    RunServicePage(server_->BaseUrl() + "/web/service.html");
    EXPECT_EQ(events_.requests, (std::vector<Request>{{"tp.online.service", {"W9050"}}}));

    events_.requests.clear();
    ResetRuntime();
    RunServicePage(other_->BaseUrl() + "/web/service.html");
    EXPECT_TRUE(events_.requests.empty());
}

TEST_F(WebViewsGuiTest, HtmlViewRefusesPseudoAddressesFromAForeignFrameInsideABrokersPage) {
    if (!Ready()) return;
    // "WHO" in the address becomes "frame" where the other site asks and "top" in the broker's page.
    enum class Way {
        kFrameSends,           // the frame's page sends the address, as its own site's and the broker's
        kFrameRedirectedHome,  // the other site answers the frame's first load with a redirect to the
                               // address on the broker's site
        kFrameRedirected,      // ... with a redirect to the address relative to itself
        kViewRedirected,       // the broker's page sends the view to the other site, which answers
                               // with a redirect to the address relative to itself
    };
    struct Case {
        const char* address;
        Request delivered;  // what the broker's page itself asks for
        Way way = Way::kFrameSends;
    } cases[] = {
        {"$INFO(WHO)", {"tp.e.statement.showMessage", {"top", "INFO"}}},
        {"$FORM(EMAIL=WHO,C006=1,C007=2,C008=3,FUN=W30202,)", {"tp.e.statement", {"top", "1", "2", "3"}}},
        {"$FORM(ACCT=WHO,FUN=W9050,)", {"tp.online.service", {"W9050"}}},
        {"$FORM(TYPE=WHO,SIGN=S1,FUN=W7001,NO=55)", {"tp.online.signature", {"top", "S1", "55", "W7001"}}},
        {"$GEN(WHO,2,3,4)", {"tp.online.signature.trade", {"top", "2", "3", "4"}}},
        // Redirects keep the referrer of the navigation's start, the broker's page; the page's own
        // request goes through its own site's redirect.
        {"$FORM(ACCT=WHO,FUN=W9050,)", {"tp.online.service", {"W9050"}}, Way::kFrameRedirectedHome},
        {"$FORM(TYPE=WHO,SIGN=2,FUN=W7001,NO=3)",
         {"tp.online.signature", {"top", "2", "3", "W7001"}},
         Way::kFrameRedirected},
        {"$GEN(WHO,2,3,4)", {"tp.online.signature.trade", {"top", "2", "3", "4"}}, Way::kViewRedirected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        SCOPED_TRACE(static_cast<int>(c.way));
        events_.requests.clear();
        awayEnded_ = 0;
        ResetRuntime();
        std::string framed = c.address;
        framed.replace(framed.find("WHO"), 3, "frame");
        const std::string page = server_->BaseUrl() + "/web/redirected.html?address=" + Escaped(c.address);
        const std::string redirect = other_->BaseUrl() + "/web/redirect?to=";
        switch (c.way) {
            case Way::kFrameSends:
                RunServicePage(server_->BaseUrl() + "/web/frames.html?frame=" +
                               Escaped(other_->BaseUrl() + "/web/frame.html") + "&address=" + Escaped(c.address));
                break;
            case Way::kFrameRedirectedHome:
                RunServicePage(page + "&frame=" + Escaped(redirect + Escaped(server_->BaseUrl() + "/web/" + framed)));
                break;
            case Way::kFrameRedirected:
                RunServicePage(page + "&frame=" + Escaped(redirect + Escaped(framed)));
                break;
            case Way::kViewRedirected:
                // The page stays once the view's load has ended on the address; then its second stage.
                RunServicePage(
                    page + "&away=" + Escaped(redirect + Escaped(framed)),
                    [this] {
                        GtkWidget* engine = FindEngineView();
                        ASSERT_NE(engine, nullptr);
                        CountLoadsEndingOnPseudoAddresses(engine);
                    },
                    page, [this] { return awayEnded_ > 0; });
                break;
        }
        // The other site asked before the page did; only the page's own request arrives.
        EXPECT_EQ(events_.requests, std::vector<Request>{c.delivered});
    }
}

// On a busy machine the network layer sometimes cuts a view's first HTTPS load (GIO's cancellation)
// where the page's certificate would have been reported, and the engine would put its own "Operation
// was cancelled" page in its place: the view makes the load once more instead. The cut is reported
// here as the engine reports it, as the first load starts.
TEST_F(WebViewsGuiTest, HtmlViewLoadsThePageAgainWhenTheNetworkCutsItsFirstLoad) {
    if (!Ready()) return;
    RunServicePage(server_->BaseUrl() + "/web/service.html", [this] {
        GtkWidget* engine = FindEngineView();
        ASSERT_NE(engine, nullptr);
        CutFirstLoad(engine);
    });
    EXPECT_GE(loadStarts_, 2) << "the first load was not cut, or not made again";
    EXPECT_EQ(events_.requests, (std::vector<Request>{{"tp.online.service", {"W9050"}}}));
}

// A window with a page, opened again and again, shows its page from a page process already running:
// the engine started a process for each new view, and the view stood empty until it ran (2 s and more
// on a busy machine). The view tells its handler of each page it shows from then on.
TEST_F(WebViewsGuiTest, HtmlViewsMadeOneAfterAnotherShowTheirPagesFromOneRunningPageProcess) {
    if (!Ready()) return;
    std::set<int> before, after;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ResetRuntime();
        events_.web.clear();
        before = PageProcesses();
        RunServicePage(server_->BaseUrl() + "/web/service.html");
        after = PageProcesses();
        EXPECT_TRUE(events_.Saw(DUI_WEB_VIEW_URL_CHANGED, "service.html"));
        EXPECT_TRUE(events_.Saw(DUI_WEB_VIEW_URL_CHANGED, "next.html"));
    }
    ASSERT_FALSE(after.empty()) << "no page process was seen";
    // The last window's page came from a process that ran before the window was made.
    for (int process : after) EXPECT_TRUE(before.count(process)) << "page process " << process << " started for it";
}

// A page follows the display's scale as the windows around it do: the view's zoom level is the
// display's DPI over 96.
TEST_F(WebViewsGuiTest, HtmlViewZoomsItsPageToTheDisplayScale) {
    if (!Ready()) return;
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        ResetRuntime();
        platform::SetDisplayDpi(dpi);
        WriteSkin("<htmlviewctrl name=\"html\" pos=\"10,10,410,310\"/>");
        double zoom = 0;
        const int result = RunDialog([&](CDlgBase*) {
            GtkWidget* engine = FindEngineView();
            if (!engine) return false;
            g_object_get(engine, "zoom-level", &zoom, nullptr);
            return true;
        });
        platform::SetDisplayDpi(96);
        ASSERT_EQ(result, IDOK) << "the dialog showed no page view";
        EXPECT_DOUBLE_EQ(zoom, dpi / 96.0);
    }
}

// The same for a "wkeview": its page comes, and the cut load's end is not reported as a failure.
TEST_F(WebViewsGuiTest, WkeViewLoadsThePageAgainWhenTheNetworkCutsItsFirstLoad) {
    if (!Ready()) return;
    WriteSkin("<wkeview name=\"wke\" pos=\"10,10,410,310\"/>");
    bool loading = false;
    int result = RunDialog([&](CDlgBase* dialog) {
        auto* view = dynamic_cast<CDuiWkeView*>(dialog->GetControl(u"wke"));
        if (!view || !view->GetWebView()) return false;
        if (!loading) {
            GtkWidget* engine = FindEngineView();
            if (!engine) return false;
            CutFirstLoad(engine);
            view->LoadURL(CString::FromUtf8(server_->BaseUrl() + "/web/wke.html"));
            loading = true;
            return false;
        }
        return events_.Saw(DUI_WEB_VIEW_TITLE_CHANGED, "網頁元件") &&
               events_.Saw(DUI_WEB_VIEW_LOADING_FINISHED, "wke.html");
    });
    ASSERT_EQ(result, IDOK) << "the page never came";
    EXPECT_GE(loadStarts_, 2) << "the first load was not cut, or not made again";
    EXPECT_EQ(events_.failedLoads, 0);
}

TEST_F(WebViewsGuiTest, WkeViewDrawsThePageTakesTypedTextAndFollowsALink) {
    if (!Ready()) return;
    WriteSkin("<wkeview name=\"wke\" pos=\"10,10,410,310\" url=\"" + server_->BaseUrl() + "/web/wke.html\"/>");
    enum { kDrawn, kTyping, kKeysTyped, kTyped, kClicked } stage = kDrawn;
    std::vector<uint32_t> shot;
    CRect rcControl;
    int result = RunDialog([&](CDlgBase* dialog) {
        CRect rcWindow;
        dialog->GetWindowRect(&rcWindow);
        rcControl = CRect(rcWindow.left + kLeft, rcWindow.top + kTop, rcWindow.left + kLeft + kWidth,
                          rcWindow.top + kTop + kHeight);
        auto* view = dynamic_cast<CDuiWkeView*>(dialog->GetControl(u"wke"));
        if (!view || !view->GetWebView()) return false;
        switch (stage) {
            case kDrawn: {
                std::vector<uint32_t> probe =
                    Grab(CRect(rcControl.left + 30, rcControl.top + 30, rcControl.left + 31, rcControl.top + 31));
                if (probe.empty() || !Near(probe[0], kBand)) {
                    const auto* pixels = static_cast<const uint32_t*>(view->GetRender().GetPixels());
                    debug_ = "screen " + std::to_string(probe.empty() ? 0 : probe[0]) + " buffer " +
                             std::to_string(pixels ? pixels[30 * view->GetRender().GetWidth() + 30] : 0) + " size " +
                             std::to_string(view->GetRender().GetWidth()) + "x" +
                             std::to_string(view->GetRender().GetHeight()) + " engine " +
                             std::to_string(wkeGetWidth(view->GetWebView())) + "x" +
                             std::to_string(wkeGetHeight(view->GetWebView()));
                    return false;
                }
                shot = Grab(rcControl);
                // Into the field, then the keys of "ab1", and two Chinese characters as an input
                // method delivers them.
                guitest::Click(display_, rcControl.left + 100, rcControl.top + 155);
                stage = kTyping;
                return false;
            }
            case kTyping: {
                // The page names its field's focus in its title: keys sent before the engine has moved
                // its focus into the field would go to the page's body.
                if (::GetFocus() != view->GetNativeHWnd() || !events_.Saw(DUI_WEB_VIEW_TITLE_CHANGED, "輸入:")) {
                    return false;
                }
                // The keys go through the program's loop, which makes each key's character.
                for (UINT key : {UINT('A'), UINT('B'), UINT('1')}) {
                    ::PostMessage(view->GetNativeHWnd(), WM_KEYDOWN, key, 1);
                    ::PostMessage(view->GetNativeHWnd(), WM_KEYUP, key, 0xC0000001);
                }
                stage = kKeysTyped;
                return false;
            }
            case kKeysTyped:
                if (!events_.Saw(DUI_WEB_VIEW_TITLE_CHANGED, "輸入:ab1")) return false;
                ::PostMessage(view->GetNativeHWnd(), WM_IME_CHAR, u'臺', 0);
                ::PostMessage(view->GetNativeHWnd(), WM_IME_CHAR, u'灣', 0);
                stage = kTyped;
                return false;
            case kTyped:
                if (!events_.Saw(DUI_WEB_VIEW_TITLE_CHANGED, "輸入:ab1臺灣")) return false;
                guitest::Click(display_, rcControl.left + 50, rcControl.top + 100);
                stage = kClicked;
                return false;
            case kClicked:
                return events_.Saw(DUI_WEB_VIEW_NAVIGATION, "next.html") &&
                       events_.Saw(DUI_WEB_VIEW_URL_CHANGED, "next.html");
        }
        return false;
    });
    if (!shot.empty()) guitest::SaveArtifact(shot, kWidth, kHeight, "WebViewsGuiTest.WkeView.png");
    std::string heard;
    for (const auto& [event, text] : events_.web) heard += std::to_string(event) + " " + text + "; ";
    ASSERT_EQ(result, IDOK) << "stopped at stage " << static_cast<int>(stage) << "; heard " << heard << "; " << debug_;
    auto at = [&](int x, int y) { return shot[static_cast<size_t>(y * kWidth + x)]; };
    EXPECT_TRUE(Near(at(200, 30), kBand));
    EXPECT_TRUE(Near(at(100, 100), 0xC00000));
    EXPECT_TRUE(events_.Saw(DUI_WEB_VIEW_URL_CHANGED, "wke.html"));
    EXPECT_TRUE(events_.Saw(DUI_WEB_VIEW_TITLE_CHANGED, "網頁元件"));
    EXPECT_TRUE(events_.Saw(DUI_WEB_VIEW_LOADING_FINISHED, "wke.html"));
    // Every character arrived once: the title never held a doubled one.
    for (const auto& [event, text] : events_.web) {
        if (event == DUI_WEB_VIEW_TITLE_CHANGED) {
            EXPECT_EQ(text.find("aa"), std::string::npos) << text;
        }
    }
}

}  // namespace
