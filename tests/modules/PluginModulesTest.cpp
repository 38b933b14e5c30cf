// The two plug-in modules as the shell sees them: found by their file names in the program's library
// folder, every export of the interface resolvable, and the answers that tell the shell a request is
// not the module's.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <span>
#include <string>
#include <vector>

#include "dui/core/DuiDpi.h"
#include "dui/core/DuiEvents.h"
#include "dui/core/DuiHandler.h"
#include "modules/PluginInterface.h"
#include "platform/HeadlessDisplay.h"
#include "platform/Module.h"
#include "platform/Paths.h"
#include "platform/Windowing.h"
#include "platform/Wnd.h"

namespace {

struct ModuleCase {
    const char16_t* file;
    std::span<const char* const> exports;
    std::span<const char* const> foreignExports;  // the other module's, which this one must not have
};

const ModuleCase kModules[] = {
    {u"QVQuote.dll", kQuoteModuleExports, kTradeModuleExports},
    {u"Ordrix.dll", kTradeModuleExports, kQuoteModuleExports},
};

class PluginModulesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SetDllDirectory(platform::ToWindowsPath(QV_STAGE_DIR "/SYS/DLL") + u"\\")); }
    void TearDown() override {
        for (HMODULE module : loaded_) FreeLibrary(module);
        SetDllDirectory(nullptr);
    }
    HMODULE Load(const char16_t* file) {
        HMODULE module = LoadLibrary(file);
        if (module) loaded_.push_back(module);
        return module;
    }
    template <class Function>
    Function Resolve(HMODULE module, const char* name) {
        return platform::GetProcAddressAs<Function>(module, name);
    }
    std::vector<HMODULE> loaded_;
};

TEST_F(PluginModulesTest, BothModulesLoadTogetherAndResolveEveryExport) {
    for (const ModuleCase& c : kModules) {
        HMODULE module = Load(c.file);
        ASSERT_NE(module, nullptr) << CString(c.file).ToUtf8() << ": " << platform::LastModuleError();
        for (const char* name : c.exports) {
            EXPECT_NE(GetProcAddress(module, name), nullptr) << name << ": " << platform::LastModuleError();
        }
        for (const char* name : c.foreignExports) EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
    }
}

// What the shell takes as "not the module's": no view, no handler, an unhandled message, no
// accounts, no market type.
TEST_F(PluginModulesTest, ModulesDeclineWhatTheyDoNotProvide) {
    HMODULE quote = Load(u"QVQuote.dll");
    HMODULE trade = Load(u"Ordrix.dll");
    ASSERT_NE(quote, nullptr) << platform::LastModuleError();
    ASSERT_NE(trade, nullptr) << platform::LastModuleError();

    using GetView = decltype(&QVDlg_GetView);
    using GetPanelHandler = decltype(&QVDlg_GetPanelHandler);
    using WindowProc = decltype(&QVDlg_DefWindowProc);
    for (auto [module, prefix] : {std::pair{quote, std::string("QVDlg_")}, std::pair{trade, std::string("Ordrix_")}}) {
        SCOPED_TRACE(prefix);
        auto getView = Resolve<GetView>(module, (prefix + "GetView").c_str());
        auto getHandler = Resolve<GetPanelHandler>(module, (prefix + "GetPanelHandler").c_str());
        auto defWindowProc = Resolve<WindowProc>(module, (prefix + "DefWindowProc").c_str());
        ASSERT_TRUE(getView && getHandler && defWindowProc);
        EXPECT_EQ(getView(nullptr, u"quote", u"2330"), nullptr);
        EXPECT_EQ(getHandler(nullptr, u"DuiHandlerUnknown"), nullptr);
        // A pointer-sized parameter arrives whole.
        EXPECT_EQ(defWindowProc(0x0400 + 900, static_cast<WPARAM>(-1), static_cast<LPARAM>(0x7FFF'FFFF'FFFFLL)), 0);
    }
    auto createDialog = Resolve<decltype(&QVDlg_CreateDialog)>(quote, "QVDlg_CreateDialog");
    ASSERT_NE(createDialog, nullptr);
    EXPECT_EQ(createDialog(0x0400 + 900, 0, 0), 0);

    auto marketType = Resolve<decltype(&QVDlg_GetStockMarketType)>(quote, "QVDlg_GetStockMarketType");
    ASSERT_NE(marketType, nullptr);
    EXPECT_TRUE(marketType(u"2330").IsEmpty());

    auto getAccount = Resolve<decltype(&Ordrix_GetAccount)>(trade, "Ordrix_GetAccount");
    ASSERT_NE(getAccount, nullptr);
    std::vector<CUserDetailInfo> accounts;
    getAccount(accounts);
    EXPECT_TRUE(accounts.empty());
}

// The stand-in modules' views: the quote module's "QuoteBoard" and the trading module's "OrderPanel" are
// child windows of the parent they are asked for, owned by the caller; other types, and a parent without
// a window, give none. Each says on screen that it shows no market data or sends no order: the board
// below its name (text in its lower half), the order panel from its top.
TEST_F(PluginModulesTest, TheModulesViewsAreChildrenThatSayWhatTheyDoNotDo) {
    ASSERT_TRUE(platform::InitWindowing(platform::WindowBackendKind::Headless));
    struct Case {
        const char16_t* file;
        const char* getView;
        const char16_t* type;
        uint32_t background;
        int textTop;  // where the sentence is looked for, from the view's top
        bool edged;   // a board's edge is a line of its own, so that boards side by side stand apart
    } cases[] = {
        {u"QVQuote.dll", "QVDlg_GetView", u"QuoteBoard", 0x101820, 108, true},
        {u"Ordrix.dll", "Ordrix_GetView", u"OrderPanel", 0xFFFFFF, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.getView);
        HMODULE module = Load(c.file);
        ASSERT_NE(module, nullptr) << platform::LastModuleError();
        auto getView = Resolve<decltype(&QVDlg_GetView)>(module, c.getView);
        ASSERT_NE(getView, nullptr);
        CWnd parent;
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, u"dialog", WS_POPUP | WS_VISIBLE, 100, 100, 400, 200, nullptr, nullptr));

        CWnd* view = getView(&parent, c.type, u"自選股");
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(::IsWindow(view->GetSafeHwnd()));
        EXPECT_EQ(::GetParent(view->GetSafeHwnd()), parent.GetSafeHwnd());
        EXPECT_EQ(::GetWindowLong(view->GetSafeHwnd(), GWL_STYLE) & WS_CHILD, WS_CHILD);
        view->MoveWindow(0, 0, 400, 200);
        view->ShowWindow(SW_SHOW);
        view->UpdateWindow();
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        int written = 0;
        for (int y = 100 + c.textTop; y < 100 + 190; ++y) {
            for (int x = 110; x < 490; ++x) {
                if ((platform::headless::ScreenPixel(x, y) & 0xFFFFFF) != c.background) ++written;
            }
        }
        EXPECT_GT(written, 50) << "the view says nothing of what it does not do";
        if (c.edged) {
            for (CPoint edge : {CPoint(100, 150), CPoint(499, 150), CPoint(300, 100), CPoint(300, 299)}) {
                EXPECT_NE(platform::headless::ScreenPixel(edge.x, edge.y) & 0xFFFFFF, c.background)
                    << edge.x << "," << edge.y;
            }
        }
        view->DestroyWindow();
        delete view;

        EXPECT_EQ(getView(&parent, u"quoteboard", u""), nullptr);
        CWnd unmade;
        EXPECT_EQ(getView(&unmade, c.type, u""), nullptr);
        parent.DestroyWindow();
    }
    platform::ShutdownWindowing();
}

// The views write at the display's scale as the skin windows around them do: a view at 144 DPI, given a
// window one and a half times as large as at 96, shows its texts one and a half times as large (the ink
// of its texts spans 1.5 times the rows and columns, within a tenth).
TEST_F(PluginModulesTest, TheModulesViewsWriteAtTheDisplayScale) {
    ASSERT_TRUE(platform::InitWindowing(platform::WindowBackendKind::Headless));
    const struct {
        const char16_t* file;
        const char* getView;
        const char16_t* type;
        uint32_t background;
    } cases[] = {
        {u"QVQuote.dll", "QVDlg_GetView", u"QuoteBoard", 0x101820},
        {u"Ordrix.dll", "Ordrix_GetView", u"OrderPanel", 0xFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.getView);
        HMODULE module = Load(c.file);
        ASSERT_NE(module, nullptr) << platform::LastModuleError();
        auto getView = Resolve<decltype(&QVDlg_GetView)>(module, c.getView);
        ASSERT_NE(getView, nullptr);
        CSize ink96;
        for (int dpi : {96, 144}) {
            SCOPED_TRACE(dpi);
            InitDpi(dpi, dpi);
            const int width = MulDiv(400, dpi, 96), height = MulDiv(200, dpi, 96);
            CWnd parent;
            ASSERT_TRUE(parent.CreateEx(0, nullptr, u"dialog", WS_POPUP | WS_VISIBLE, 100, 100, width, height, nullptr,
                                        nullptr));
            CWnd* view = getView(&parent, c.type, u"自選股");
            ASSERT_NE(view, nullptr);
            view->MoveWindow(0, 0, width, height);
            view->ShowWindow(SW_SHOW);
            view->UpdateWindow();
            MSG msg;
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
            // The box of every pixel written inside the board's edge.
            CRect ink(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
            for (int y = 2; y < height - 2; ++y) {
                for (int x = 2; x < width - 2; ++x) {
                    if ((platform::headless::ScreenPixel(100 + x, 100 + y) & 0xFFFFFF) == c.background) continue;
                    ink.left = std::min<LONG>(ink.left, x);
                    ink.top = std::min<LONG>(ink.top, y);
                    ink.right = std::max<LONG>(ink.right, x + 1);
                    ink.bottom = std::max<LONG>(ink.bottom, y + 1);
                }
            }
            view->DestroyWindow();
            delete view;
            parent.DestroyWindow();
            ASSERT_LT(ink.left, ink.right) << "the view wrote nothing";
            if (dpi == 96) {
                ink96 = ink.Size();
                continue;
            }
            EXPECT_NEAR(ink.Width(), ink96.cx * 1.5, ink96.cx * 0.15) << ink96.cx << " wide at 96";
            EXPECT_NEAR(ink.Height(), ink96.cy * 1.5, ink96.cy * 0.15) << ink96.cy << " high at 96";
        }
    }
    InitDpi(96, 96);
    platform::ShutdownWindowing();
}

// The shell's product reload ends with its notices to the main window (1178, then 1310); the quote
// module, whose products are the tree files, then says that its products are reloaded (1246), which is
// what tells the user the reload has ended.
TEST_F(PluginModulesTest, TheQuoteModuleSaysItsProductsAreReloadedAfterTheReloadsLastNotice) {
    ASSERT_TRUE(platform::InitWindowing(platform::WindowBackendKind::Headless));
    HMODULE quote = Load(u"QVQuote.dll");
    ASSERT_NE(quote, nullptr) << platform::LastModuleError();
    auto setMain = Resolve<decltype(&QVDlg_SetAppMainWnd)>(quote, "QVDlg_SetAppMainWnd");
    auto defWindowProc = Resolve<decltype(&QVDlg_DefWindowProc)>(quote, "QVDlg_DefWindowProc");
    ASSERT_TRUE(setMain && defWindowProc);
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, u"main", WS_POPUP | WS_VISIBLE, 100, 100, 400, 200, nullptr, nullptr));
    setMain(&main);
    constexpr UINT kProductsReloaded = 0x0400 + 222;  // 1246
    auto reported = [&] {
        MSG msg;
        return PeekMessage(&msg, main.GetSafeHwnd(), kProductsReloaded, kProductsReloaded, PM_REMOVE) != FALSE;
    };
    defWindowProc(0x0400 + 154, 0, 0);  // 1178: the files are in, the notices go on
    EXPECT_FALSE(reported());
    defWindowProc(0x0400 + 286, 0, 0);  // 1310: the last notice
    EXPECT_TRUE(reported());
    EXPECT_FALSE(reported()) << "reported once";
    setMain(nullptr);
    defWindowProc(0x0400 + 286, 0, 0);  // no main window: nothing to tell
    main.DestroyWindow();
    platform::ShutdownWindowing();
}

// The trading module supplies the login window's panel handler by its skin name, and only that name.
TEST_F(PluginModulesTest, TradeModuleSuppliesTheLoginPanelHandler) {
    HMODULE quote = Load(u"QVQuote.dll");
    HMODULE trade = Load(u"Ordrix.dll");
    ASSERT_TRUE(quote && trade) << platform::LastModuleError();
    auto tradeHandler = Resolve<decltype(&Ordrix_GetPanelHandler)>(trade, "Ordrix_GetPanelHandler");
    auto quoteHandler = Resolve<decltype(&QVDlg_GetPanelHandler)>(quote, "QVDlg_GetPanelHandler");
    ASSERT_TRUE(tradeHandler && quoteHandler);

    std::unique_ptr<CDuiHandler> handler(tradeHandler(nullptr, u"DuiHandlerTradeLogin"));
    ASSERT_NE(handler, nullptr);
    handler->OnInit();
    // The login button is the handler's: without an account it logs nothing in.
    EXPECT_EQ(handler->OnDuiMessage(1, u"Login.btn.Login", DUI_MSG_CLICKED, 0, 0), 1);
    EXPECT_EQ(tradeHandler(nullptr, u"duihandlertradelogin"), nullptr);
    EXPECT_EQ(quoteHandler(nullptr, u"DuiHandlerTradeLogin"), nullptr);
}

// Each module states the product version of the build, as a version resource would.
TEST_F(PluginModulesTest, ModulesStateTheProductVersion) {
    for (const ModuleCase& c : kModules) {
        HMODULE module = Load(c.file);
        ASSERT_NE(module, nullptr) << platform::LastModuleError();
        EXPECT_EQ(platform::GetModuleProductVersionText(module), CString(u"" QV_PRODUCT_VERSION))
            << CString(c.file).ToUtf8();
    }
    // The test program states none.
    EXPECT_TRUE(platform::GetModuleProductVersionText(nullptr).IsEmpty());
}

}  // namespace
