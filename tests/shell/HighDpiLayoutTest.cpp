// The main road's skin windows on displays of 96, 120, 144 and 192 DPI (the headless display at each
// DPI, the staged skins, the program's fonts): every visible control stands where it stands at 96,
// scaled by the display's DPI within a pixel, no one-line title is wider than its control, the
// display-scale notice keeps its text clear of its icon, and the pictures are the set drawn for the
// display's scale.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dui/controls/DuiListCtrl.h"
#include "dui/controls/DuiText.h"
#include "dui/core/DlgSkin.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiLog.h"
#include "dui/core/DuiMenu.h"
#include "platform/Clock.h"
#include "platform/Fonts.h"
#include "platform/Gdi.h"
#include "platform/GdiPlus.h"
#include "platform/HeadlessDisplay.h"
#include "platform/Windowing.h"
#include "shell/CustomViews.h"
#include "shell/UserFiles.h"
#include "tests/platform/ProgramFolderFixture.h"
#include "tests/shell/RoadWindows.h"

namespace {

using roadtest::ControlBox;
using roadtest::RoadWindow;

using Layout = roadtest::Look;

class HighDpiLayoutTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        platform::SetClockForTesting(&clock_);
        ASSERT_TRUE(platform::InitWindowing(platform::WindowBackendKind::Headless));
        // A display large enough for the main window at twice its size (a 4K screen).
        platform::headless::SetMonitors({{RECT{0, 0, 3840, 2400}, RECT{0, 0, 3840, 2360}}});
        ASSERT_TRUE(platform::LoadFontConfiguration(u"" QV_SOURCE_DIR "/platform/fonts/fonts.conf"));
        MakeFolder("SYS/SET");
        for (const char* package : {"Patch.ui", "QV.ui"}) {
            std::filesystem::copy_file(std::filesystem::path(QV_STAGE_DIR) / "SYS/SET" / package,
                                       Native(std::string("SYS/SET/") + package));
        }
    }
    void TearDown() override {
        if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->ClearDialogsAndHandlers();
        DuiSystem::Release();
        DuiLogManager::Close();
        platform::headless::SetDpi(96);
        platform::headless::SetMonitors({{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}}});
        platform::ShutdownWindowing();
        platform::SetDisplayDpi(96);
        InitDpi(96, 96);
        platform::SetClockForTesting(nullptr);
        ProgramFolderTest::TearDown();
    }

    // The runtime on a staged skin, on a display of `dpi`.
    static DuiSystem* Open(const char* package, int dpi) {
        if (DuiSystem::GetInstancePointer()) DuiSystem::Release();
        platform::headless::SetDpi(dpi);
        return &DuiSystem::Start(nullptr, nullptr, 0, CString(u".\\SYS\\SET\\") + CString(package), 1116, 102,
                                 CString());
    }

    // Runs what is due and paints the window, so that what its drawing decides (a text's scroll bar
    // shows only when the text needs it) is decided.
    void Settle(CWnd* window) {
        Pump();
        clock_.AdvanceMs(1000);
        Pump();
        window->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        Pump();
    }

    static void Pump() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }

    Layout LayOut(const RoadWindow& window, int dpi) {
        Layout layout;
        DuiSystem* system = Open(window.package, dpi);
        CDlgBase* dialog = window.make();
        EXPECT_NE(dialog, nullptr) << window.name;
        if (!dialog) return layout;
        roadtest::Show(dialog, 100, 100);
        Settle(dialog);
        layout = roadtest::ReadLook(*dialog);
        system->RemoveDuiDialog(dialog);
        Pump();
        return layout;
    }

    platform::FakeClock clock_;
};

TEST_F(HighDpiLayoutTest, RoadWindowsScaleWithTheDisplay) {
    for (const RoadWindow& window : roadtest::RoadWindows()) {
        SCOPED_TRACE(window.name);
        const Layout at96 = LayOut(window, 96);
        EXPECT_FALSE(at96.boxes.empty());
        for (const std::string& cut : at96.cut) ADD_FAILURE() << "at 96: " << cut;
        for (int dpi : {120, 144, 192}) {
            SCOPED_TRACE(dpi);
            const Layout at = LayOut(window, dpi);
            roadtest::ExpectScaled(at96.boxes, at96.client, at.boxes, at.client, dpi);
            for (const std::string& cut : at.cut) ADD_FAILURE() << "at " << dpi << ": " << cut;
        }
    }
}

// The main window in its three layouts, at the same size scaled by the display's DPI.
TEST_F(HighDpiLayoutTest, MainWindowLayoutsScaleWithTheDisplay) {
    for (const roadtest::MainLayout& layout : roadtest::MainLayouts()) {
        SCOPED_TRACE(layout.name);
        Layout at96;
        for (int dpi : {96, 144, 192}) {
            SCOPED_TRACE(dpi);
            Open("QV.ui", dpi);
            Layout at;
            {
                roadtest::QuoteModuleApp app;
                DuiSystem::SetDlgBuilder(&app);
                RegisterAppControlTypes(*DuiSystem::Instance());
                ASSERT_TRUE(app.LoadStagedQuoteModule());
                CQVMainDlg* dialog = roadtest::OpenMainWindow(app, layout, dpi, 40, 40);
                ASSERT_NE(dialog, nullptr);
                Settle(dialog);
                at = roadtest::ReadLook(*dialog);
                roadtest::CloseMainWindow(app, dialog);
                Pump();
                DuiSystem::Instance()->ClearDialogsAndHandlers();
                DuiSystem::SetDlgBuilder(nullptr);
            }
            for (const std::string& cut : at.cut) ADD_FAILURE() << "at " << dpi << ": " << cut;
            if (dpi == 96) {
                EXPECT_FALSE(at.boxes.empty());
                at96 = at;
            } else {
                roadtest::ExpectScaled(at96.boxes, at96.client, at.boxes, at.client, dpi);
            }
        }
    }
}

// The main menu and its sub-menus, opened from the login window as the main window opens it: every
// item, separator and menu stands where it stands at 96, scaled within a pixel, with its font scaled,
// and no title runs past its item's room or out of its row.
TEST_F(HighDpiLayoutTest, TheMainMenuScalesWithTheDisplay) {
    roadtest::MenuLook at96;
    for (int dpi : {96, 144, 192}) {
        SCOPED_TRACE(dpi);
        DuiSystem* system = Open("QV.ui", dpi);
        CDlgBase* owner = roadtest::SkinDialog(u"dlg_login");
        ASSERT_NE(owner, nullptr);
        roadtest::Show(owner, 100, 100);
        Pump();
        CDuiMenu* menu = roadtest::OpenMainMenu(owner, 300, 200);
        ASSERT_NE(menu, nullptr);
        roadtest::MenuLook look;
        roadtest::ReadMenu(*menu, "menu_main", look);
        // Closed before the messages of its closed sub-menus run (the menu is gone after them).
        menu->CloseWindow();
        Pump();
        system->RemoveDuiDialog(owner);
        Pump();

        for (const std::string& cut : look.cut) ADD_FAILURE() << "at " << dpi << ": " << cut;
        if (dpi == 96) {
            // The menu and its three items, the layout modes' menu and its three, the split pages' menu
            // and its thirteen.
            EXPECT_EQ(look.boxes.size(), (1u + 3) + (1 + 3) + (1 + 13));
            at96 = look;
            continue;
        }
        roadtest::ExpectScaled(at96.boxes, CRect(), look.boxes, CRect(), dpi);
        for (const auto& [path, size] : at96.fontSizes) {
            EXPECT_EQ(look.fontSizes[path], MulDiv(size, dpi, 96)) << "the font of " << path;
        }
    }
}

// The windows a user reads rows and texts in, at 96, 144 and 192 DPI: every text lies inside its row
// or control (no one-line title wider or taller than its control, no list line outside its row or
// lower than its text), and a popup's content fills its window. The two custom-page dialogs list a
// kept page with a CJK name (its place, name, page and time on two lines), the news list its
// headlines, the skin chooser opens at its scaled size, and the main menu opens its sub-menus.
TEST_F(HighDpiLayoutTest, EveryTextLiesInsideItsRowOrControl) {
    // Two pages kept: one with a CJK name whose top and bottom strokes are cut first (王, 位置, 空白).
    shell::CreateUserScreenFolder();
    for (const auto& [place, json] :
         {std::pair{1, R"({"splitXml":"layout_split_03","name":"王小明的版面","time":"2026-12-15 10:20:00"})"},
          std::pair{3, R"({"splitXml":"layout_split_07","name":"盤後","time":"2026-12-16 14:05:09"})"}}) {
        rapidjson::Document page;
        page.Parse(json);
        ASSERT_TRUE(WriteJsonFile(page, shell::CustomPageFilePath(place)));
    }
    ASSERT_EQ(ReadCustomPages().size(), 2u);

    // What one window shows, filled as its handler fills it: the texts that do not fit, as the road
    // windows' look reads them.
    using Reader = std::function<std::vector<std::string>()>;
    auto shown = [this](std::function<CDlgBase*()> make, std::function<void(CDlgBase&)> fill) -> Reader {
        return [this, make, fill] {
            CDlgBase* made = make();
            if (!made) return std::vector<std::string>{"no window"};
            roadtest::Show(made, 100, 100);
            if (fill) fill(*made);
            Settle(made);
            std::vector<std::string> cut = roadtest::ReadLook(*made).cut;
            DuiSystem::Instance()->RemoveDuiDialog(made);
            Pump();
            return cut;
        };
    };
    auto skin = [](const char16_t* key) { return [key] { return roadtest::SkinDialog(key); }; };
    const Reader skinChooser = [this] {
        std::vector<std::string> cut;
        CDlgBase* owner = roadtest::SkinDialog(u"dlg_login");
        if (!owner) return std::vector<std::string>{"no owner"};
        roadtest::Show(owner, 100, 100);
        auto made = std::make_unique<CDlgSkin>(owner);
        made->SetParentObject(owner);
        made->LoadXmlFile(DuiSystem::Instance()->GetXmlFile(u"dlg_skin"));
        if (!made->Create(owner, CRect(300, 200, 300, 200), DUI_WM_SKIN)) return std::vector<std::string>{"no popup"};
        CDlgSkin* chooser = made.release();  // the window deletes it
        chooser->ShowWindow(SW_SHOW);
        Pump();
        chooser->RedrawNow();
        CRect client;
        chooser->GetClientRect(&client);
        // The content fills the window: its controls together cover the client area and none runs
        // out of it.
        CRect content;
        for (const auto& control : chooser->GetControls()) {
            if (!control->IsControlVisible()) continue;
            CRect rect = control->GetRect();
            CRect inside;
            inside.IntersectRect(&rect, &client);
            if (inside != rect) cut.push_back(control->GetName().ToUtf8() + " runs out of the chooser");
            content.UnionRect(&content, &rect);
        }
        if (content != client) {
            cut.push_back("the content covers " + std::to_string(content.Width()) + "x" +
                          std::to_string(content.Height()) + " of the chooser's " + std::to_string(client.Width()) +
                          "x" + std::to_string(client.Height()));
        }
        roadtest::CollectCutTitles(chooser->GetControls(), cut);
        chooser->DestroyWindow();
        DuiSystem::Instance()->RemoveDuiDialog(owner);
        Pump();
        return cut;
    };
    const Reader mainMenu = [this] {
        CDlgBase* owner = roadtest::SkinDialog(u"dlg_login");
        if (!owner) return std::vector<std::string>{"no owner"};
        roadtest::Show(owner, 100, 100);
        Pump();
        CDuiMenu* menu = roadtest::OpenMainMenu(owner, 300, 200);
        if (!menu) return std::vector<std::string>{"no menu"};
        roadtest::MenuLook look;
        roadtest::ReadMenu(*menu, "menu_main", look);
        menu->CloseWindow();
        Pump();
        DuiSystem::Instance()->RemoveDuiDialog(owner);
        Pump();
        return look.cut;
    };
    const struct {
        const char* name;
        const char* package;
        Reader read;
    } windows[] = {
        {"save custom page", "QV.ui",
         shown(skin(u"dlg_saveCustomView"),
               [](CDlgBase& save) { CDuiHandlerSaveCustomView(&save, nullptr).OnInit(); })},
        {"custom pages", "QV.ui",
         shown(skin(u"dlg_loadCustomView"),
               [](CDlgBase& load) { CDuiHandlerLoadCustomView(&load, nullptr, nullptr).OnInit(); })},
        {"skin chooser", "QV.ui", skinChooser},
        {"news list", "QV.ui",
         shown(skin(u"dlg_news"),
               [](CDlgBase& news) {
                   auto* list = dynamic_cast<CDuiListCtrl*>(news.GetControl(CString(u"news.list")));
                   if (!list) return;
                   list->InsertItem(-1, u"1", u"台積電法說會釋出營運展望，外資連三日買超", CString(), u"10:20");
                   list->InsertItem(-1, u"2", u"央行理監事會維持利率不變", CString(), u"09:05");
                   list->RefreshRows();
               })},
        {"member centre", "QV.ui",
         shown(skin(u"win_memberCenter"),
               [](CDlgBase& member) {
                   member.SetControlValue(u"member.login.way", u"title", u"簡訊驗證");
                   member.SetControlValue(u"member.phoneNums", u"title", u"0912***678");
                   member.SetControlValue(u"member.memid", u"title", u"M1234567");
                   member.SetControlValue(u"member.uid", u"title", u"uid：A123456789");
                   member.SetControlValue(u"member.hid", u"title", u"硬體識別碼：9F3C-22AB-7D10");
               })},
        {"main menu", "QV.ui", mainMenu},
        {"box", "QV.ui",
         shown(
             [] {
                 return CreateDuiMessageBoxDialog(BuildDuiMessageBox(nullptr, u"是否結束程式?", u"訊息通知",
                                                                     MB_YESNO | MB_ICONQUESTION, 0, 0, u"", u""));
             },
             nullptr)},
    };
    for (const auto& window : windows) {
        SCOPED_TRACE(window.name);
        for (int dpi : {96, 144, 192}) {
            SCOPED_TRACE(dpi);
            Open(window.package, dpi);
            for (const std::string& cut : window.read()) ADD_FAILURE() << cut;
        }
    }
}

// The notice asks for its text at 25 pixels from the left of a box 350 wide; the skin's icon stands
// at 24 to 64: the text starts clear of the icon and keeps the 300 pixels it asked for.
TEST_F(HighDpiLayoutTest, TheScaleNoticeKeepsItsTextClearOfItsIcon) {
    for (int dpi : {96, 144, 192}) {
        SCOPED_TRACE(dpi);
        DuiSystem* system = Open("Patch.ui", dpi);
        CDlgBase* notice = CreateDuiMessageBoxDialog(roadtest::ScaleNotice());
        ASSERT_NE(notice, nullptr);
        roadtest::Show(notice, 100, 100);
        Pump();
        CControlBase* icon = notice->GetControl(CString(u"msgbox.icon"));
        CControlBase* text = notice->GetControl(CString(u"msgbox.text"));
        ASSERT_NE(icon, nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_GE(text->GetRect().left, icon->GetRect().right) << "the text runs into the icon";
        EXPECT_NEAR(text->GetRect().Width(), MulDiv(300, dpi, 96), 1);
        system->RemoveDuiDialog(notice);
        Pump();
    }
}

// A message box grows with its text. The box that says the desktop has no browser (an address and two
// sentences) and the connection state (three lines with their servers) show their whole text, without
// a scroll bar, in a box larger than the skin's 380 x 190; a short question keeps the skin's box; a
// text longer than the box's share of the screen (two thirds of the work area's width, three quarters
// of its height) scrolls in a box that keeps to it.
TEST_F(HighDpiLayoutTest, MessageBoxesGrowWithTheirText) {
    CString noBrowser;
    noBrowser.Format(
        u"無法開啟網頁：\n%s\n\n這台電腦沒有設定開啟網頁的程式。請安裝網頁瀏覽器並設為預設瀏覽器後再試一次。",
        u"https://127.0.0.1:43215/help/index.html");
    const CString connections =
        u"交易主機：已連線 (***.***.***.1:43217)\n報價主機：已連線 (***.***.***.1:43219)\n"
        u"登入主機：已連線 (https://login.broker.example.com.tw:43221/******.**:****)\n";
    CString endless;
    for (int line = 1; line <= 150; ++line) endless.AppendFormat(u"第%d行：維護期間暫停下單服務。\n", line);
    const struct {
        const char* name;
        CString text;
        bool grows;
        bool scrolls;
    } cases[] = {
        {"no browser", noBrowser, true, false},
        {"connections", connections, true, false},
        {"short question", u"是否結束程式?", false, false},
        {"endless", endless, true, true},
    };
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        DuiSystem* system = Open("QV.ui", dpi);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            CDlgBase* box = CreateDuiMessageBoxDialog(
                BuildDuiMessageBox(nullptr, c.text, u"訊息通知", MB_OK | MB_ICONWARNING, 0, 0, u"", u""));
            ASSERT_NE(box, nullptr);
            roadtest::Show(box, 100, 100);
            Settle(box);
            auto* text = dynamic_cast<CDuiText*>(box->GetControl(CString(u"msgbox.text")));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->GetContentHeight() > text->GetRect().Height(), c.scrolls);
            CRect window;
            box->GetWindowRect(&window);
            const CSize skin(MulDiv(380, dpi, 96), MulDiv(190, dpi, 96));
            EXPECT_EQ(window.Width() > skin.cx || window.Height() > skin.cy, c.grows)
                << window.Width() << " x " << window.Height();
            EXPECT_GE(window.Width(), skin.cx);
            EXPECT_GE(window.Height(), skin.cy);
            EXPECT_LE(window.Width(), 3840 * 2 / 3);
            EXPECT_LE(window.Height(), 2360 * 3 / 4);
            system->RemoveDuiDialog(box);
            Pump();
        }
    }
}

// Each display scale takes its own set of pictures, drawn for it: the close button's four looks at
// 150 % are 48 x 42 each, the size of the button at 144 DPI.
TEST_F(HighDpiLayoutTest, PicturesAreTheSetOfTheDisplayScale) {
    const struct {
        int dpi;
        const char16_t* file;
        int lookWidth, lookHeight;
    } cases[] = {
        {96, u"image\\btn_close.png", 32, 28},       {120, u"image\\125\\btn_close.png", 40, 35},
        {144, u"image\\150\\btn_close.png", 48, 42}, {168, u"image\\175\\btn_close.png", 56, 49},
        {192, u"image\\200\\btn_close.png", 64, 56},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        for (const char* package : {"Patch.ui", "QV.ui"}) {
            DuiSystem* system = Open(package, c.dpi);
            EXPECT_EQ(system->GetSkin(u"IDB_BTN_CLOSE"), c.file);
            std::unique_ptr<BYTE[]> bytes;
            DWORD size = 0;
            ASSERT_TRUE(system->LoadFileData(system->GetSkin(u"IDB_BTN_CLOSE"), bytes, size));
            std::unique_ptr<Gdiplus::Image> image(Gdiplus::Image::FromMemory(bytes.get(), size));
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(static_cast<int>(image->GetWidth()), 4 * c.lookWidth);
            EXPECT_EQ(static_cast<int>(image->GetHeight()), c.lookHeight);
        }
    }
}

}  // namespace
