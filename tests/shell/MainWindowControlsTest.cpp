// Every control of the main window's three layouts does something (on the real skin, the headless
// display, controls clicked where they stand): the system bar's buttons open the news, the member
// centre, the product reload question and the help and video pages (a link button whose page is not
// set is not shown), 連線狀態 tells the connections' state, the skin button opens the skin chooser
// and a pick stays on the window, the order bar's close button can be seen and closes the bar, and
// the split toolbar's 儲存 and 自訂 keep and bring back a custom page.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dui/controls/DuiButton.h"
#include "dui/controls/DuiEdit.h"
#include "dui/controls/DuiListCtrl.h"
#include "dui/controls/DuiTextButton.h"
#include "dui/core/ControlBaseFont.h"
#include "dui/core/DlgSkin.h"
#include "dui/core/DuiEvent.h"
#include "dui/core/DuiEvents.h"
#include "dui/core/DuiMessageBox.h"
#include "dui/core/DuiPanel.h"
#include "dui/core/DuiSystem.h"
#include "platform/HeadlessDisplay.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Tasks.h"
#include "service/CheckConnect.h"
#include "service/ZRN.h"
#include "shell/AppControls.h"
#include "shell/CustomViews.h"
#include "shell/HtmlViewCtrl.h"
#include "shell/MainMessages.h"
#include "shell/MainWindowStage.h"
#include "shell/MemberCenter.h"
#include "shell/NewsDialog.h"
#include "shell/QVDlg.h"
#include "shell/QVMainDlg.h"
#include "shell/QVMainHandler.h"
#include "shell/ToolbarSplit.h"
#include "shell/UserFiles.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

namespace hl = platform::headless;

constexpr char16_t kSettings[] = u"SYS\\SET\\SystemSetting.ini";

// What the test does with each dialog the runtime builds, once it runs (inside its modal loop for a
// modal one); empty: nothing.
std::function<void(CDlgBase*)> g_onDialog;

// A shell dialog that hands itself to the test once it has been initialised.
class CWatchedDialog : public CQVDlg {
public:
    using CQVDlg::CQVDlg;
    BOOL OnInitDialog() override {
        BOOL result = CQVDlg::OnInitDialog();
        const HWND window = GetSafeHwnd();
        platform::PostUiTask(window, [window] {
            auto* dialog = dynamic_cast<CDlgBase*>(CWnd::FromHandlePermanent(window));
            if (dialog && g_onDialog) g_onDialog(dialog);
        });
        return result;
    }
};

class CWatchingApp : public CQVApp {
public:
    CDlgBase* BuildDialog(UINT nIDTemplate, CWnd* pParentWnd, int flag) override {
        return new CWatchedDialog(nIDTemplate, pParentWnd, flag);
    }
};
constexpr char16_t kHelp[] = u"https://help.example.test/guide.html";
constexpr char16_t kVideo[] = u"https://help.example.test/videos.html";

class MainWindowControlsTest : public ShellProgramTest {
protected:
    void SetUp() override {
        ShellProgramTest::SetUp();
        g_onDialog = nullptr;
        shell::ResetMainWindowStateForTesting();
        WritePrivateProfileString(u"Links", u"HelpUrl", kHelp, kSettings);
        WritePrivateProfileString(u"Links", u"VideoUrl", kVideo, kSettings);
        ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) {
            records.info.uid = u"A123456789";
            records.info.pid = u"PLNX";
            // The news site refuses at once: the news window never waits for the network here.
            records.info.news_urls.RemoveAll();
            CString site = u"https://127.0.0.1:1";
            records.info.news_urls.Add(site);
        });
        DuiSystem::Start(nullptr, nullptr, 0, u".\\SYS\\SET\\QV.ui", kAppMessageId, kDefaultDialogTemplate, CString());
        DuiSystem::SetDlgBuilder(&app_);
        RegisterAppControlTypes(*DuiSystem::Instance());
        SetDuiMessageBoxRunner([this](const DuiMessageBoxRequest& request) {
            std::string text, icon;
            for (const DuiDialogValue& v : request.values) {
                if (v.control == u"msgbox.text") text = v.value.ToUtf8();
                if (v.control == u"msgbox.icon") icon = v.value.ToUtf8();
            }
            boxes_.push_back(text);
            icons_.push_back(icon);
            return IDCANCEL;
        });
        DuiShellOps ops = DuiSystem::DefaultShellOps();
        ops.openLink = [this](const CString& url) -> BOOL {
            links_.push_back(url);
            return TRUE;
        };
        DuiSystem::SetShellOps(ops);
    }
    void TearDown() override {
        g_onDialog = nullptr;
        SetDuiMessageBoxRunner(nullptr);
        DuiSystem::SetShellOps(DuiSystem::DefaultShellOps());
        app_.m_pMainWnd = nullptr;
        ShellProgramTest::TearDown();
    }

    // Away from the screen's corner, at the layout's own size.
    CQVMainDlg* Build(int mode) {
        CQVMainDlg* dialog = BuildMainWindowForTesting(app_, mode, false);
        dialog->MoveWindow(40, 40, mode == kMainModeLite ? 360 : 1280, mode == kMainModeLite ? 760 : 800);
        Pump();
        return dialog;
    }
    void Close(CQVMainDlg* dialog) { CloseMainWindowForTesting(app_, dialog); }
    static void Pump() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    }
    static CControlBase* Find(CDlgBase* dialog, const char16_t* name) {
        CControlBase* control = dialog->GetControl(CString(name));
        return control ? control : dialog->GetBaseControl(CString(name));
    }
    // A click where the control stands on the screen, as a user's.
    static void ClickOn(CDlgBase* dialog, const char16_t* name) {
        CControlBase* control = Find(dialog, name);
        ASSERT_NE(control, nullptr) << CString(name).ToUtf8();
        CPoint point = control->GetRect().CenterPoint();
        dialog->ClientToScreen(&point);
        hl::MovePointer(point.x, point.y);
        Pump();
        hl::Click(point.x, point.y);
        Pump();
    }
    // The skin chooser that the caption's skin button opened (the active window).
    static CDlgSkin* OpenChooser(CQVMainDlg* dialog) {
        ClickOn(dialog, u"button.skin");
        return dynamic_cast<CDlgSkin*>(CWnd::FromHandlePermanent(::GetActiveWindow()));
    }
    // A click, as a user's, at a point of the chooser's client area.
    static void ClickChooserAt(CDlgSkin* chooser, CPoint point) {
        chooser->ClientToScreen(&point);
        hl::MovePointer(point.x, point.y);
        Pump();
        hl::Click(point.x, point.y);
        Pump();
    }
    // A click on cell `cell` of the chooser's select box `name`, a grid of `columns` by `rows` cells.
    static void ClickCell(CDlgSkin* chooser, const char16_t* name, int cell, int columns, int rows) {
        const CRect box = chooser->GetControl(CString(name))->GetRect();
        const int cw = box.Width() / columns, ch = box.Height() / rows;
        ClickChooserAt(chooser, CPoint(box.left + box.Width() % columns / 2 + cell % columns * cw + cw / 2,
                                       box.top + box.Height() % rows / 2 + cell / columns * ch + ch / 2));
    }
    // Every dialog built from now on whose handler is a `Handler` goes to `look` once it runs.
    template <class Handler>
    static void WhenOpens(std::function<void(CDlgBase*)> look) {
        g_onDialog = [look](CDlgBase* dialog) {
            if (dynamic_cast<Handler*>(dialog->GetDuiHandler())) look(dialog);
        };
    }

    CWatchingApp app_;
    std::vector<std::string> boxes_;
    std::vector<std::string> icons_;
    std::vector<CString> links_;
};

// Each system-bar button of each layout; a button that did not fit is reached through its item of the
// "more" menu, which carries its name.
TEST_F(MainWindowControlsTest, SystemBarButtonsOpenWhatTheMainWindowOpens) {
    for (int mode : {kMainModeFull, kMainModeSingleLine, kMainModeLite}) {
        SCOPED_TRACE(mode);
        CQVMainDlg* dialog = Build(mode);
        if (mode != kMainModeLite) dialog->OnMaximize();
        Pump();
        auto press = [&](const char16_t* name) {
            CControlBase* button = dialog->GetControl(CString(name));
            ASSERT_NE(button, nullptr) << CString(name).ToUtf8();
            if (button->GetVisible()) {
                ClickOn(dialog, name);
            } else {
                ASSERT_TRUE(dialog->GetSystemBarMenuXml().Find(CString(u"name=\"") + name + u"\"") >= 0);
                dialog->GetMainHandler()->OnDuiMessage(0, name, DUI_MSG_CLICKED, 0, 0);
                Pump();
            }
        };

        press(u"systembar_news");
        CDlgBase* news = DuiSystem::Instance()->GetDuiDialogByName(u"dlg_news");
        ASSERT_NE(news, nullptr);
        EXPECT_NE(dynamic_cast<CDuiHandlerNews*>(news->GetDuiHandler()), nullptr);
        EXPECT_TRUE(news->IsWindowVisible());
        // It stands over the main window: the point in its middle is the news window's.
        CRect newsRect;
        news->GetWindowRect(&newsRect);
        EXPECT_EQ(::GetAncestor(::WindowFromPoint(newsRect.CenterPoint()), GA_ROOT), news->GetSafeHwnd());
        news->PostMessage(DUI_WM_END_DIALOG, IDCANCEL, 0);
        Pump();
        EXPECT_EQ(DuiSystem::Instance()->GetDuiDialogByName(u"dlg_news"), nullptr);

        bool centre = false;
        WhenOpens<DuiHandlerMemberCenter>([&centre](CDlgBase* opened) {
            centre = true;
            opened->PostMessage(DUI_WM_END_DIALOG, IDCANCEL, 0);
        });
        press(u"systembar_member");
        Pump();
        EXPECT_TRUE(centre);

        boxes_.clear();
        press(u"systembar_reload");
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].rfind("是否要重新下載報價商品檔?", 0), 0u);

        links_.clear();
        press(u"systembar_help");
        press(u"systembar_youtube");
        EXPECT_EQ(links_, (std::vector<CString>{kHelp, kVideo}));
        Close(dialog);
    }
}

// A link button whose page is not set would open nothing: it is not in the bar (nor in its menu).
TEST_F(MainWindowControlsTest, LinkButtonsWithoutAPageAreNotShown) {
    WritePrivateProfileString(u"Links", u"VideoUrl", u"", kSettings);
    for (int mode : {kMainModeFull, kMainModeLite}) {
        CQVMainDlg* dialog = Build(mode);
        EXPECT_NE(dialog->GetControl(CString(u"systembar_help")), nullptr);
        EXPECT_EQ(dialog->GetControl(CString(u"systembar_youtube")), nullptr);
        EXPECT_EQ(dialog->GetSystemBarMenuXml().Find(u"systembar_youtube"), -1);
        Close(dialog);
    }
}

// The lite layout's "more" stands level with the buttons beside it, and 版面模式 offers the modes.
TEST_F(MainWindowControlsTest, TheLiteLayoutsMoreAndModeButtons) {
    CQVMainDlg* dialog = Build(kMainModeLite);
    CControlBase* more = dialog->GetMoreButton();
    CControlBase* news = dialog->GetControl(CString(u"systembar_news"));
    ASSERT_TRUE(more && news);
    EXPECT_TRUE(more->GetVisible());
    EXPECT_NEAR(more->GetRect().CenterPoint().y, news->GetRect().CenterPoint().y, 1);
    EXPECT_EQ(dynamic_cast<CControlBaseFont*>(more)->GetVAlign(), DUI_VALIGN_MIDDLE);
    // The status text ends before 連線狀態 (its ellipsis shows where it is cut).
    EXPECT_LE(dialog->GetControl(CString(u"status.text"))->GetRect().right,
              dialog->GetControl(CString(u"statusbar_btn_active"))->GetRect().left);
    EXPECT_EQ(dialog->GetControl(CString(u"dlg.mode.btn"))->GetAction(), u"menu:menu_mode");
    EXPECT_FALSE(DuiSystem::Instance()->GetXmlFile(u"menu_mode").IsEmpty());
    Close(dialog);
}

// 更多 is one of the system bar's buttons to the eye in every layout and width that needs it: the font
// and the colours of 新聞 beside it (not a larger font, not the grey of a button that cannot be pressed).
TEST_F(MainWindowControlsTest, TheMoreButtonLooksLikeTheBarsOtherButtons) {
    struct Case {
        int mode;
        int width;
    } cases[] = {{kMainModeLite, 360}, {kMainModeLite, 460}, {kMainModeSingleLine, 700}, {kMainModeFull, 700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.width << " wide");
        CQVMainDlg* dialog = Build(c.mode);
        dialog->MoveWindow(40, 40, c.width, 600);
        Pump();
        auto* more = dynamic_cast<CTextButton*>(dialog->GetMoreButton());
        auto* news = dynamic_cast<CTextButton*>(dialog->GetControl(CString(u"systembar_news")));
        ASSERT_TRUE(more && news);
        ASSERT_TRUE(more->GetVisible()) << "the bar overflows at this width";
        EXPECT_FALSE(more->GetDisable());
        EXPECT_EQ(more->GetFontFace(), news->GetFontFace());
        EXPECT_EQ(more->GetFontSize(), news->GetFontSize());
        EXPECT_EQ(more->GetFontStyle(), news->GetFontStyle());
        for (int cell : {CTextButton::kNormal, CTextButton::kHover, CTextButton::kDown}) {
            EXPECT_EQ(more->GetCellColor(cell), news->GetCellColor(cell)) << "cell " << cell;
        }
        Close(dialog);
    }
}

TEST_F(MainWindowControlsTest, ConnectionStateButtonTellsTheConnections) {
    checkconnect::_checkConnect& check = checkconnect::GetCheckConnect();
    checkconnect::SetCheckFlag(check.trade_ok, 1);
    check.trade = u"(**.**.30.40:9000)";
    checkconnect::SetCheckFlag(check.quote_ok, 0);
    CQVMainDlg* dialog = Build(kMainModeFull);
    ClickOn(dialog, u"statusbar_btn_active");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("交易主機：已連線 (**.**.30.40:9000)"), std::string::npos) << boxes_[0];
    EXPECT_NE(boxes_[0].find("報價主機：未連線"), std::string::npos) << boxes_[0];
    Close(dialog);
}

// The caption's skin button opens the chooser; a colour picked there (on its colours page, a cell of
// its select box clicked as a user does) becomes the window's background, is kept in QV.ini as that
// colour, and stays (the window has no fixed background colour of its own that would take it back).
TEST_F(MainWindowControlsTest, TheSkinButtonOpensTheChooserAndAPickStays) {
    CQVMainDlg* dialog = Build(kMainModeFull);
    CDlgSkin* chooser = OpenChooser(dialog);
    ASSERT_NE(chooser, nullptr);
    const HWND window = chooser->GetSafeHwnd();
    ClickChooserAt(chooser, chooser->GetControl(CString(u"skin.button.color"))->GetRect().CenterPoint());
    ASSERT_TRUE(chooser->GetControl(CString(u"skin.box.color"))->GetVisible());
    ClickCell(chooser, u"skin.box.color", 7, 4, 3);  // "DCE6F2"
    EXPECT_FALSE(::IsWindow(window)) << "the chooser stayed after the pick";

    const COLORREF picked = RGB(0xDC, 0xE6, 0xF2);
    EXPECT_EQ(dialog->GetBackgroundColor(), picked);
    const CString settings = MainHandlerOf(dialog)->GetSettingsFile();
    EXPECT_EQ(GetPrivateProfileInt(u"Skin", u"BkType", -1, settings), 1u);
    EXPECT_EQ(GetPrivateProfileInt(u"Skin", u"BkColor", 0, settings), picked);
    dialog->UpdateWindow();
    Pump();
    EXPECT_EQ(dialog->GetBackgroundColor(), picked);
    Close(dialog);
}

// A built-in picture picked in the chooser (a cell of its select box clicked as a user does) shows at
// once where the window's skin lets its background through: the split toolbar's band and the status
// bar take the picture's colour; the chooser closes, and QV.ini keeps the picture's file.
TEST_F(MainWindowControlsTest, APicturePickedInTheChooserShowsOnTheWindowAtOnce) {
    CQVMainDlg* dialog = Build(kMainModeFull);
    // Beside the split toolbar's buttons, and in the status bar's empty text.
    auto pixels = [&] {
        dialog->UpdateWindow();
        Pump();
        std::vector<uint32_t> seen;
        for (CPoint point : {CPoint(700, 56), CPoint(400, 800 - 15)}) {
            dialog->ClientToScreen(&point);
            seen.push_back(hl::ScreenPixel(point.x, point.y) & 0xFFFFFF);
        }
        return seen;
    };
    std::vector<std::vector<uint32_t>> looks;
    for (int picture : {1, 3}) {
        CDlgSkin* chooser = OpenChooser(dialog);
        ASSERT_NE(chooser, nullptr);
        const HWND window = chooser->GetSafeHwnd();
        ClickCell(chooser, u"skin.box.image", picture, 3, 2);  // the cell's index is the picture's number
        EXPECT_FALSE(::IsWindow(window)) << "the chooser stayed after the pick";
        looks.push_back(pixels());
        WCHAR file[512] = {};
        GetPrivateProfileString(u"Skin", u"BkPicFile", u"", file, 512, MainHandlerOf(dialog)->GetSettingsFile());
        EXPECT_NE(CString(file).Find(CString(u"skin_pic_") + CString(picture == 1 ? u"1" : u"3")), -1)
            << CString(file).ToUtf8();
    }
    // The blue wash (1) and the orange one (3): more red with the orange, in both places.
    ASSERT_EQ(looks.size(), 2u);
    for (size_t i = 0; i < looks[0].size(); ++i) {
        EXPECT_NE(looks[0][i], looks[1][i]) << i;
        EXPECT_GT((looks[1][i] >> 16) & 0xFF, (looks[0][i] >> 16) & 0xFF) << i;
    }
    Close(dialog);
}

// A picture of 64 by 64 pixels of noise (so that its data runs to many thousand bytes) saved by
// gdk-pixbuf as `type`.
std::string NoisePicture(const char* type) {
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 64);
    guchar* pixels = gdk_pixbuf_get_pixels(picture);
    uint32_t state = 2463534242u;  // xorshift: bytes that do not compress
    for (int i = 0; i < 64 * gdk_pixbuf_get_rowstride(picture); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        pixels[i] = static_cast<guchar>(state);
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(picture, &buffer, &size, type, nullptr, nullptr));
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(picture);
    return bytes;
}

std::string FileBytes(const CString& file) {
    std::ifstream in(platform::ResolvePath(file), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A picture chosen through the skin button's 自選圖片… is taken only whole: a file that is no picture,
// an empty one, a PNG or JPEG cut short and a PNG with a damaged chunk are refused with a box, and
// QV.ini stays as it was; kept from an earlier run, each gives the skin's own picture at start.
TEST_F(MainWindowControlsTest, OnlyAWholePictureIsTakenAsTheSkinPicture) {
    TempFolder pictures("qv-test-skin-pictures");
    const std::string png = NoisePicture("png"), jpeg = NoisePicture("jpeg");
    ASSERT_GT(png.size(), 6000u);
    std::string damaged = png;
    damaged[damaged.find("IDAT") + 100] ^= 0x5A;
    struct Case {
        const char* name;
        std::string bytes;
        bool taken;
    } cases[] = {
        {"whole.png", png, true},
        {"text.png", "no picture at all", false},
        {"empty.png", "", false},
        {"cut.png", png.substr(0, 3000), false},
        {"cut.jpg", jpeg.substr(0, jpeg.size() / 2), false},
        {"damaged-chunk.png", damaged, false},
    };
    CQVMainDlg* dialog = Build(kMainModeFull);
    const CString settings = MainHandlerOf(dialog)->GetSettingsFile();
    ASSERT_TRUE(dialog->IsSkinPicture());
    const COLORREF skinOwn = dialog->GetBackgroundColor();  // the skin's own picture, nothing chosen yet
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pictures.Write(c.name, c.bytes);
        const CString path = platform::ToWindowsPath(pictures / c.name);
        const std::string before = FileBytes(settings);
        boxes_.clear();
        hl::SetOpenFileDialogResponder(
            [&](const hl::OpenFileDialogShown&) { return hl::OpenFileAnswer::Choose(std::u16string(path.View())); });
        dialog->SendMessage(DUI_WM_SKIN, DUI_SKIN_OPEN_FILE, 0);
        hl::SetOpenFileDialogResponder(nullptr);
        if (c.taken) {
            EXPECT_TRUE(boxes_.empty());
            WCHAR kept[512] = {};
            GetPrivateProfileString(u"Skin", u"BkPicFile", u"", kept, 512, settings);
            EXPECT_EQ(CString(kept), path);
            EXPECT_EQ(GetPrivateProfileInt(u"Skin", u"BkType", -1, settings), 2u);
        } else {
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_EQ(boxes_[0].rfind("無法讀取所選的圖片，背景維持不變。", 0), 0u) << boxes_[0];
            EXPECT_EQ(FileBytes(settings), before);
        }
    }
    Close(dialog);

    for (const Case& c : cases) {
        if (c.taken) continue;
        SCOPED_TRACE(c.name);
        WritePrivateProfileString(u"Skin", u"BkType", u"2", settings);
        WritePrivateProfileString(u"Skin", u"BkPicFile", platform::ToWindowsPath(pictures / c.name), settings);
        CQVMainDlg* later = Build(kMainModeFull);
        EXPECT_TRUE(later->IsSkinPicture());
        EXPECT_EQ(later->GetBackgroundColor(), skinOwn);
        Close(later);
    }
}

// The order bar is white; its close button shows a dark cross there and a click on it closes the bar.
TEST_F(MainWindowControlsTest, TheOrderBarsCloseButtonIsSeenAndClosesTheBar) {
    for (int mode : {kMainModeFull, kMainModeSingleLine}) {
        CQVMainDlg* dialog = Build(mode);
        ClickOn(dialog, u"statusbar_btn_order");
        CControlBase* bar = dialog->GetControl(CString(u"order_bar"));
        ASSERT_TRUE(bar && bar->GetVisible());
        dialog->UpdateWindow();
        Pump();
        CRect close = dialog->GetControl(CString(u"order.main.close"))->GetRect();
        dialog->ClientToScreen(&close);
        int dark = 0;
        for (int y = close.top; y < close.bottom; ++y) {
            for (int x = close.left; x < close.right; ++x) {
                const uint32_t pixel = hl::ScreenPixel(x, y);
                if (((pixel >> 16) & 0xFF) < 0x90 && ((pixel >> 8) & 0xFF) < 0x90 && (pixel & 0xFF) < 0xA0) ++dark;
            }
        }
        EXPECT_GT(dark, 5) << "the close button's cross is not seen on the bar";
        ClickOn(dialog, u"order.main.close");
        EXPECT_FALSE(bar->GetVisible());
        EXPECT_EQ(dynamic_cast<CControlBaseFont*>(dialog->GetControl(CString(u"statusbar_btn_order")))->GetTitle(),
                  u"開啟下單");
        Close(dialog);
    }
}

// 儲存 keeps the page in use as a custom page; 自訂 lists the kept pages and brings one back, page and
// splitters; before anything is kept, 自訂 says how to keep one. 還原 asks its question as a question.
TEST_F(MainWindowControlsTest, SaveAndCustomKeepAndBringBackACustomPage) {
    CQVMainDlg* dialog = Build(kMainModeFull);
    RestoreMainLayout(*dialog, kMainModeFull);

    bool emptyShown = false;
    WhenOpens<CDuiHandlerLoadCustomView>([&emptyShown](CDlgBase* load) {
        emptyShown = load->GetControl(CString(u"custom.empty"))->GetVisible() != FALSE;
        load->PostMessage(DUI_WM_END_DIALOG, IDCANCEL, 0);
    });
    ClickOn(dialog, u"toolbar.split.custom");
    EXPECT_TRUE(emptyShown);

    ClickOn(dialog, u"toolbar.split.03");
    int rows = 0;
    WhenOpens<CDuiHandlerSaveCustomView>([&rows](CDlgBase* save) {
        rows = dynamic_cast<CDuiListCtrl*>(save->GetControl(CString(u"custom.list")))->GetRowCount();
        dynamic_cast<CDuiEdit*>(save->GetControl(CString(u"custom.edit.name")))->SetTitle(u"盤中看盤");
        save->GetDuiHandler()->OnDuiMessage(0, u"custom.btn.save", DUI_MSG_CLICKED, 0, 0);
    });
    ClickOn(dialog, u"toolbar.split.save");
    EXPECT_EQ(rows, kCustomPageCount);
    std::vector<CustomPage> pages = ReadCustomPages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].place, 1);
    EXPECT_EQ(pages[0].name, u"盤中看盤");
    EXPECT_EQ(pages[0].page, u"layout_split_03");

    ClickOn(dialog, u"toolbar.split.05");
    EXPECT_NE(dialog->GetControl(CString(u"view_board_05_1")), nullptr);
    CString listed;
    WhenOpens<CDuiHandlerLoadCustomView>([&listed](CDlgBase* load) {
        auto* list = dynamic_cast<CDuiListCtrl*>(load->GetControl(CString(u"custom.list")));
        if (list->GetRowCount() == 1) listed = list->GetRowInfo(0)->strTitle;
        load->GetDuiHandler()->OnDuiMessage(0, u"custom.btn.load", DUI_MSG_CLICKED, 0, 0);
    });
    ClickOn(dialog, u"toolbar.split.custom");
    EXPECT_EQ(listed, u"盤中看盤");
    EXPECT_NE(dialog->GetControl(CString(u"view_board_03_1")), nullptr);
    EXPECT_TRUE(dynamic_cast<CDuiButton*>(dialog->GetControl(CString(u"toolbar.split.03")))->IsSelected());

    icons_.clear();
    ClickOn(dialog, u"toolbar.split.reset");
    EXPECT_EQ(icons_, std::vector<std::string>{"skin:IDB_ICON_QUESTION"});
    Close(dialog);
}

// In 儲存, Enter in the name's edit keeps the page, as the 儲存 button does.
TEST_F(MainWindowControlsTest, EnterInTheNameOfTheSaveDialogKeepsThePage) {
    CQVMainDlg* dialog = Build(kMainModeFull);
    RestoreMainLayout(*dialog, kMainModeFull);
    ClickOn(dialog, u"toolbar.split.04");
    bool focused = false;
    WhenOpens<CDuiHandlerSaveCustomView>([&focused](CDlgBase* save) {
        auto* name = dynamic_cast<CDuiEdit*>(save->GetControl(CString(u"custom.edit.name")));
        save->SetFocusControl(name);
        focused = save->GetFocusControl() == name;
        name->SetTitle(u"收盤後");
        // Enter, as the program's loops take it (pre-translated first); the dialog's end is left to its
        // own loop, and a dialog that did not take the key is cancelled, so that the test goes on.
        hl::TapKey(0xff0d);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == DUI_WM_END_DIALOG) {
                ::PostMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
                break;
            }
            if (AfxPreTranslateDefault(&msg)) continue;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        if (ReadCustomPages().empty() && save->GetSafeHwnd()) save->PostMessage(DUI_WM_END_DIALOG, IDCANCEL, 0);
    });
    ClickOn(dialog, u"toolbar.split.save");
    EXPECT_TRUE(focused);
    std::vector<CustomPage> pages = ReadCustomPages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].name, u"收盤後");
    EXPECT_EQ(pages[0].page, u"layout_split_04");
    Close(dialog);
}

// In 儲存 the place the page will go to is the one row that looks chosen (the first free place, not
// also the first row), and a name the user typed stays when a place is picked; untouched, the name
// follows the place.
TEST_F(MainWindowControlsTest, TheSaveDialogChoosesOnePlaceAndKeepsATypedName) {
    CQVMainDlg* dialog = Build(kMainModeFull);
    RestoreMainLayout(*dialog, kMainModeFull);
    ClickOn(dialog, u"toolbar.split.03");
    ASSERT_TRUE(SaveCustomPage(1, u"盤中看盤", dynamic_cast<CDuiPanel*>(dialog->GetControl(CString(u"layout_full")))));

    struct Seen {
        int current = -1, hover = -1;
        std::vector<bool> tinted;  // each place's row, at its right end (no text there)
        CString offered, afterPick, afterTyping, afterPicks, untouchedAfterPick;
    } seen;
    int opened = 0;
    WhenOpens<CDuiHandlerSaveCustomView>([&seen, &opened](CDlgBase* save) {
        auto* list = dynamic_cast<CDuiListCtrl*>(save->GetControl(CString(u"custom.list")));
        auto* name = dynamic_cast<CDuiEdit*>(save->GetControl(CString(u"custom.edit.name")));
        auto clickAt = [save](CPoint point) {
            save->ClientToScreen(&point);
            hl::MovePointer(point.x, point.y);
            Pump();
            hl::Click(point.x, point.y);
            Pump();
        };
        auto pickPlace = [&](int place) {
            const CRect rc = list->GetRect();
            clickAt(CPoint(rc.left + 40, rc.top + (place - 1) * 48 + 24));
        };
        if (++opened == 1) {
            save->UpdateWindow();
            Pump();
            seen.current = list->GetCurrentRow();
            seen.hover = list->GetHoverRow();
            const CRect rc = list->GetRect();
            for (int row = 0; row < kCustomPageCount; ++row) {
                CPoint point(rc.right - 12, rc.top + row * 48 + 24);
                save->ClientToScreen(&point);
                seen.tinted.push_back((hl::ScreenPixel(point.x, point.y) & 0xFFFFFF) != 0xFFFFFF);
            }
            seen.offered = name->GetTitle();
            // Typed over the offered name (an input method's commit, as Chinese is typed), then two
            // places picked, the kept one among them.
            clickAt(name->GetRect().CenterPoint());
            hl::KeyboardGivenTo(save->GetSafeHwnd());
            // End and BackSpace, as the program's loops take keys (pre-translated, then translated).
            for (unsigned key : {0xff57u, 0xff08u, 0xff08u, 0xff08u, 0xff08u, 0xff08u, 0xff08u}) {
                hl::TapKey(key);
                MSG msg;
                while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    if (AfxPreTranslateDefault(&msg)) continue;
                    TranslateMessage(&msg);
                    DispatchMessage(&msg);
                }
            }
            hl::CommitText(u"收盤後");
            Pump();
            seen.afterTyping = name->GetTitle();
            pickPlace(4);
            pickPlace(1);
            seen.afterPicks = name->GetTitle();
        } else {
            pickPlace(1);
            seen.untouchedAfterPick = name->GetTitle();
        }
        save->PostMessage(DUI_WM_END_DIALOG, IDCANCEL, 0);
    });
    ClickOn(dialog, u"toolbar.split.save");
    EXPECT_EQ(seen.current, 1);
    EXPECT_EQ(seen.hover, -1);
    EXPECT_EQ(seen.tinted, (std::vector<bool>{false, true, false, false, false})) << "one row looks chosen";
    EXPECT_EQ(seen.offered.ToUtf8(), "自訂版面2");
    EXPECT_EQ(seen.afterTyping.ToUtf8(), "收盤後");
    EXPECT_EQ(seen.afterPicks.ToUtf8(), "收盤後");
    ClickOn(dialog, u"toolbar.split.save");
    EXPECT_EQ(seen.untouchedAfterPick.ToUtf8(), "盤中看盤");
    Close(dialog);
}

// The windows the main window opens by name are in the skin: the hidden notification window is made
// with the main window, and the error box (1286) restarts the program on 重新啟動 and ends it on
// 結束程式.
TEST_F(MainWindowControlsTest, TheNotificationWindowAndTheErrorBoxAreThere) {
    CQVMainDlg* dialog = Build(kMainModeFull);
    CDlgBase* notify = DuiSystem::Instance()->GetNotifyMsgWindow();
    ASSERT_NE(notify, nullptr);
    EXPECT_FALSE(notify->IsWindowVisible());
    EXPECT_NE(notify->GetControl(CString(u"notify.text")), nullptr);

    for (const char16_t* button : {u"button.ok", u"button.cancel"}) {
        bool shown = false;
        g_onDialog = [&shown, button](CDlgBase* box) {
            if (box->GetName() != u"dlg_ErrMsgBox") return;
            shown = true;
            box->GetControl(CString(button))->SendParentMessage(DuiEvent(DuiEventKind::Clicked));
        };
        app_.SetRestart(FALSE);
        dialog->SendMessage(WM_QV_ERROR_RESTART, 0, 0);
        EXPECT_TRUE(shown);
        // Only the answer's own messages are taken from the queue (a pending paint stays queued).
        std::vector<UINT> posted;
        for (const UINT id : {static_cast<UINT>(WM_QV_SET_RESTART), static_cast<UINT>(WM_SYSCOMMAND),
                              static_cast<UINT>(DUI_WM_END_DIALOG)}) {
            MSG msg;
            while (PeekMessage(&msg, dialog->GetSafeHwnd(), id, id, PM_REMOVE)) {
                if (id != WM_SYSCOMMAND || msg.wParam == SC_CLOSE) posted.push_back(id);
            }
        }
        if (CString(button) == u"button.ok") {
            EXPECT_EQ(posted, (std::vector<UINT>{WM_QV_SET_RESTART, WM_SYSCOMMAND}));
        } else {
            EXPECT_EQ(posted, (std::vector<UINT>{DUI_WM_END_DIALOG}));
        }
    }
    g_onDialog = nullptr;
    Close(dialog);
}

// The news window: the site's headlines in its list, the first article shown, another on a press;
// until the article's view has its first page, its place says 載入中 (the view's window, empty until
// then, stays hidden); a site that cannot be reached is said in the status line, and nothing loads.
TEST_F(MainWindowControlsTest, TheNewsWindowListsTheHeadlinesAndShowsTheChosenArticle) {
    CQVMainDlg* dialog = Build(kMainModeFull);
    dialog->SendMessage(WM_QV_OPEN_NEWS, 0, 0);
    CDlgBase* news = DuiSystem::Instance()->GetDuiDialogByName(u"dlg_news");
    ASSERT_NE(news, nullptr);
    auto* handler = dynamic_cast<CDuiHandlerNews*>(news->GetDuiHandler());
    ASSERT_NE(handler, nullptr);
    auto* article = dynamic_cast<CDuiHtmlViewCtrl*>(news->GetControl(CString(u"news.article")));
    auto* loading = dynamic_cast<CControlBaseFont*>(news->GetControl(CString(u"news.article.loading")));
    ASSERT_TRUE(article && article->GetHtmlView() && loading);
    EXPECT_EQ(loading->GetTitle(), u"載入中…");
    const HWND page = article->GetHtmlView()->GetSafeHwnd();
    handler->ShowHeadlines(
        {{u"n1", u"台股收盤", u"2026-12-15 13:45:00"}, {u"n2", u"期交所公告", u"2026-12-15 10:20:00"}}, CString());
    auto* list = dynamic_cast<CDuiListCtrl*>(news->GetControl(CString(u"news.list")));
    ASSERT_EQ(list->GetRowCount(), 2);
    EXPECT_EQ(list->GetRowInfo(0)->strTitle, u"台股收盤");
    EXPECT_EQ(list->GetRowInfo(0)->strTime, u"2026-12-15 13:45:00");
    EXPECT_EQ(handler->ShownArticle(), u"https://127.0.0.1:1/n1.html");
    EXPECT_EQ(list->GetCurrentRow(), 0) << "the row of the article shown looks chosen";
    EXPECT_FALSE(::IsWindowVisible(page)) << "an empty page stands in the article's place";
    EXPECT_TRUE(loading->GetVisible());
    // The view shows its page from now on (as it reports a committed page).
    article->SendParentMessage(
        DuiEvent(DuiEventKind::WebViewEvent, DuiEventText{DUI_WEB_VIEW_URL_CHANGED, handler->ShownArticle()}));
    EXPECT_TRUE(::IsWindowVisible(page));
    EXPECT_FALSE(loading->GetVisible());
    handler->OnDuiMessage(list->GetID(), u"news.list", DUI_MSG_PRESSED, 1, -1);
    EXPECT_EQ(handler->ShownArticle(), u"https://127.0.0.1:1/n2.html");
    EXPECT_TRUE(::IsWindowVisible(page)) << "the article shown stays until the next one is there";
    // Asked again while it is open, the same window comes forward.
    dialog->SendMessage(WM_QV_OPEN_NEWS, 0, 0);
    EXPECT_EQ(DuiSystem::Instance()->GetDuiDialogByName(u"dlg_news"), news);
    news->PostMessage(DUI_WM_END_DIALOG, IDCANCEL, 0);
    Pump();

    dialog->SendMessage(WM_QV_OPEN_NEWS, 0, 0);
    news = DuiSystem::Instance()->GetDuiDialogByName(u"dlg_news");
    ASSERT_NE(news, nullptr);
    dynamic_cast<CDuiHandlerNews*>(news->GetDuiHandler())->ShowHeadlines({}, u"Connection refused");
    EXPECT_EQ(dynamic_cast<CControlBaseFont*>(news->GetControl(CString(u"news.status")))->GetTitle(),
              u"無法取得新聞，請稍後再試。（Connection refused）");
    EXPECT_FALSE(news->GetControl(CString(u"news.article.loading"))->GetVisible()) << "no article is on its way";
    Close(dialog);
}

// What the news site lists: entries without a title or with an id that is no plain name (it becomes
// part of the article's address) are passed over; a refused or broken answer lists nothing.
TEST(NewsListTest, OnlyPlainEntriesOfAnAcceptedAnswerAreListed) {
    struct Case {
        const char* answer;
        std::vector<const char16_t*> ids;
    } cases[] = {
        {R"({"code":"00000","list":[{"id":"a1","t":"一","sdt":"x"},{"id":"b-2_c","t":"二"}]})", {u"a1", u"b-2_c"}},
        {R"({"list":[{"id":"a1","t":"一"}]})", {u"a1"}},
        {R"({"code":"00000","list":[{"id":"../x","t":"一"},{"id":"a b","t":"二"},{"id":"ok","t":""},{"t":"無"},5,{"id":"z","t":"三"}]})",
         {u"z"}},
        {R"({"code":"99999","list":[{"id":"a1","t":"一"}]})", {}},
        {R"({"code":"00000","list":{}})", {}},
        {"not json", {}},
    };
    for (const Case& c : cases) {
        std::vector<CString> ids;
        for (const NewsHeadline& headline : ParseNewsList(c.answer)) ids.push_back(headline.id);
        EXPECT_EQ(ids, std::vector<CString>(c.ids.begin(), c.ids.end())) << c.answer;
    }
    EXPECT_EQ(NewsArticleUrl(u"https://news.test/news", u"a1"), u"https://news.test/news/a1.html");
}

}  // namespace
