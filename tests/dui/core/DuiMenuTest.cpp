// Menus on the headless display: the order, ids and width of simple items, scrolling past the
// maximum height, what a click on each kind of item reports and whether the menu stays, check and
// radio items, cascading sub-menus (a choice there closes the whole cascade without pressing anything
// of the owner; Escape closes it), and the tray menu's placement.
#include "dui/controls/DuiScroll.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiMenu.h"
#include "dui/core/MenuItem.h"
#include "platform/HeadlessDisplay.h"
#include "platform/Windowing.h"

#include <sstream>
#include "tests/dui/core/PopupTestSupport.h"

namespace {

namespace hd = platform::headless;

// The keysyms of the keys the menus take.
constexpr unsigned kUp = 0xff52, kDown = 0xff54, kLeft = 0xff51, kRight = 0xff53, kHome = 0xff50, kEnd = 0xff57,
                   kReturn = 0xff0d, kEscape = 0xff1b;

class DuiMenuTest : public PopupTest {
protected:
    void SetUp() override {
        PopupTest::SetUp();
        handler_ =
            DuiSystem::RegisterHandler(owner(), std::make_unique<RecordingHandler>(&handled_, "h"), CString(), FALSE);
    }

    COwnerDialog* owner() {
        if (!owner_) owner_ = OpenOwner();
        return owner_;
    }
    // A menu of the XML opened as every opener does, at a screen point, by the owner's "opener".
    CDuiMenu* OpenMenu(const std::string& xml, CPoint at = CPoint(600, 300)) {
        WriteXml("menu_test.xml", xml);
        DuiMenuRequest request;
        request.xml = u"menu_test.xml";
        request.opener = owner()->GetControl(CString(u"opener"));
        request.owner = owner();
        request.point = at;
        CDuiMenu* menu = DuiOpenMenu(request);
        Pump();
        handled_.clear();
        ProbeLog().clear();
        return menu;
    }
    static std::vector<std::string> Names(CDuiMenu* menu) {
        std::vector<std::string> names;
        for (const auto& control : menu->GetControls()) {
            if (control->IsClass(u"menuitem")) {
                names.push_back(static_cast<CControlBaseFont*>(control.get())->GetTitle().ToUtf8() + "#" +
                                std::to_string(control->GetID()));
            } else if (control->GetID() == DUI_MENU_SEPARATOR_ID) {
                names.push_back("---");
            }
        }
        return names;
    }
    static CMenuItem* Item(CDuiMenu* menu, const char16_t* name) {
        return dynamic_cast<CMenuItem*>(menu->GetControl(CString(name)));
    }
    // The tops of the items and separator lines, in the order of the controls.
    static std::vector<int> Tops(CDuiMenu* menu) {
        std::vector<int> tops;
        for (const auto& control : menu->GetControls()) {
            if (control->IsClass(u"menuitem") || control->GetID() == DUI_MENU_SEPARATOR_ID)
                tops.push_back(control->GetRect().top);
        }
        return tops;
    }
    // How wide a title is in the default face at a pixel size, measured as the menu measures it.
    static int TitleWidth(const char16_t* title, int size) {
        Gdiplus::FontFamily family(DuiSystem::GetFontFace(CString()));
        Gdiplus::Font font(&family, static_cast<Gdiplus::REAL>(size), 0, Gdiplus::UnitPixel);
        Gdiplus::StringFormat format;
        format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
        Gdiplus::Size measured;
        GetTextSize(measured, font, &format, CString(title));
        return measured.Width;
    }
    // A menu of a plain item and an item that opens a sub-menu of two, opened with the pointer over that
    // item; its sub-menu null when it did not open.
    struct Cascade {
        CDuiMenu* menu = nullptr;
        CDuiMenu* sub = nullptr;
    };
    Cascade OpenCascade() {
        Cascade cascade;
        cascade.menu = OpenMenu(
            "<menu width=\"150\"><menuitem name=\"plain\" title=\"Plain\"/>"
            "<menuitem name=\"sub\" title=\"More\"><menuitem name=\"inner\" title=\"Inner\"/>"
            "<menuitem name=\"inner2\" title=\"Inner 2\"/></menuitem></menu>");
        if (!cascade.menu) return cascade;
        CMenuItem* sub = Item(cascade.menu, u"sub");
        CPoint point = ScreenOf(cascade.menu, sub->GetRect().CenterPoint().x, sub->GetRect().CenterPoint().y);
        MoveTo(point.x, point.y);
        cascade.sub = sub->GetSubMenu();
        return cascade;
    }
    // Clicks the middle of a menu item.
    void ClickItem(CDuiMenu* menu, CMenuItem* item) {
        CPoint point = ScreenOf(menu, item->GetRect().CenterPoint().x, item->GetRect().CenterPoint().y);
        MoveTo(point.x, point.y);
        ClickAt(point.x, point.y);
    }
    // The DUI messages of the menu's items the handler saw: "name msg wParam".
    // A choice as Choices() lists it.
    static std::string Choice(const char* name, UINT msg, WPARAM wParam) {
        return std::string(name) + " " + std::to_string(msg) + " " + std::to_string(wParam);
    }
    std::vector<std::string> Choices() {
        std::vector<std::string> choices;
        for (const std::string& line : handled_) {
            std::istringstream in(line);
            std::string label, id, name, msg, wParam;
            in >> label >> id >> name >> msg >> wParam;
            if (name.rfind("owner", 0) == 0 || name == "opener") continue;
            choices.push_back(name + " " + msg + " " + wParam);
        }
        handled_.clear();
        return choices;
    }

    COwnerDialog* owner_ = nullptr;
    RecordingHandler* handler_ = nullptr;
    std::vector<std::string> handled_;
};

TEST_F(DuiMenuTest, SimpleItemsStackInReverseWithIdsFrom100AndTheMenuFitsTheWidestTitle) {
    CDuiMenu* menu = OpenMenu(
        "<menu><item title=\"Alpha\" id=\"7\" name=\"ignored\"/><item title=\"Bravo item\"/>"
        "<item type=\"separator\"/><item title=\"C\"/></menu>");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Names(menu), (std::vector<std::string>{"C#102", "---", "Bravo item#101", "Alpha#100"}));
    // Stacked from the top margin: C, the line, Bravo, Alpha.
    EXPECT_EQ(Tops(menu), (std::vector<int>{2, 33, 36, 66}));
    EXPECT_EQ(menu->GetContentHeight(), 2 + 30 + 4 + 30 + 30 + 2);

    const int width = TitleWidth(u"Bravo item", 14);
    EXPECT_EQ(menu->GetMenuWidth(), width + 30 + 4);
    CRect rc;
    menu->GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(600, 300, 600 + width + 34, 300 + menu->GetContentHeight()));
}

TEST_F(DuiMenuTest, AMenuOfMenuItemsWithoutWidthIsZeroWide) {
    CDuiMenu* menu = OpenMenu("<menu><menuitem name=\"a\" title=\"A\"/></menu>");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetMenuWidth(), 0);
}

TEST_F(DuiMenuTest, PastTheMaximumHeightTheMenuScrollsAWheelNotchAt120) {
    std::string items;
    for (int i = 0; i < 7; ++i) items += "<menuitem name=\"m" + std::to_string(i) + "\" title=\"Item\"/>";
    CDuiMenu* menu = OpenMenu("<menu width=\"150\" max-height=\"100\">" + items + "</menu>");
    ASSERT_NE(menu, nullptr);
    CRect rc;
    menu->GetWindowRect(&rc);
    EXPECT_EQ(rc.Height(), 100);
    EXPECT_EQ(menu->GetContentHeight(), 214);
    EXPECT_TRUE(menu->GetScrollBar()->GetVisible());
    EXPECT_EQ(menu->GetScrollBar()->GetRect(), CRect(141, 1, 149, 99));
    EXPECT_EQ(Item(menu, u"m0")->GetRect().right, 150 - 8 - 2);

    struct Step {
        int delta;
        int position;
    };
    for (Step step : {Step{-120, 120}, Step{-120, 214}, Step{-120, 214}, Step{120, 94}, Step{360, 0}}) {
        menu->SendMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELONG(0, step.delta)),
                          MAKELPARAM(rc.left + 5, rc.top + 5));
        EXPECT_EQ(menu->GetScrollBar()->m_nCurrentPos, step.position) << step.delta;
    }
    // Drawn at position 120: the items move up by (214 - 100) * 120 / 214 = 63.
    menu->SendMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELONG(0, -120)), MAKELPARAM(rc.left + 5, rc.top + 5));
    menu->RedrawNow();
    EXPECT_EQ(Item(menu, u"m0")->GetRect().top, 2 - 63);
}

// On a display at twice 96 DPI every size of the menu is twice the skin's: margins, rows, separators,
// the scroll bar, the fonts, the width and the wheel's step.
TEST_F(DuiMenuTest, AtTwiceTheDpiEverySizeOfTheMenuDoubles) {
    InitDpi(192, 192);
    struct RestoreDpi {
        ~RestoreDpi() { InitDpi(96, 96); }
    } restore;

    CDuiMenu* simple = OpenMenu(
        "<menu><item title=\"Alpha\"/><item title=\"Bravo item\"/><item type=\"separator\"/>"
        "<item title=\"C\"/></menu>");
    ASSERT_NE(simple, nullptr);
    EXPECT_EQ(Tops(simple), (std::vector<int>{4, 66, 72, 132}));
    EXPECT_EQ(simple->GetContentHeight(), 2 * (2 + 30 + 4 + 30 + 30 + 2));
    EXPECT_EQ(simple->GetMenuWidth(), TitleWidth(u"Bravo item", 28) + 60 + 8);
    ::DestroyWindow(simple->GetSafeHwnd());
    Pump();

    std::string items;
    for (int i = 0; i < 7; ++i) items += "<menuitem name=\"m" + std::to_string(i) + "\" title=\"Item\"/>";
    CDuiMenu* menu = OpenMenu("<menu width=\"150\" max-height=\"100\">" + items + "</menu>");
    ASSERT_NE(menu, nullptr);
    CRect rc;
    menu->GetWindowRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(300, 200));
    EXPECT_EQ(menu->GetContentHeight(), 2 * 214);
    EXPECT_EQ(menu->GetScrollBar()->GetRect(), CRect(282, 2, 298, 198));
    EXPECT_EQ(Item(menu, u"m0")->GetRect(), CRect(4, 4, 300 - 16 - 4, 64));
    EXPECT_EQ(Item(menu, u"m0")->GetFontSize(), 28);
    menu->SendMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELONG(0, -120)), MAKELPARAM(rc.left + 5, rc.top + 5));
    EXPECT_EQ(menu->GetScrollBar()->m_nCurrentPos, 240);
}

TEST_F(DuiMenuTest, WhatAClickReportsAndWhetherTheMenuStays) {
    struct Case {
        const char* item;
        std::vector<std::string> reported;
        bool stays;
    };
    const Case cases[] = {
        {"check", {Choice("check", DUI_MSG_MENU_CHECK, 0)}, true},
        {"plain", {Choice("plain", DUI_MSG_CLICKED, 0)}, false},
        {"sub", {Choice("sub", DUI_MSG_CLICKED, 0)}, true},
    };
    for (const Case& c : cases) {
        CDuiMenu* menu = OpenMenu(
            "<menu width=\"150\"><menuitem name=\"check\" title=\"Check\" select=\"1\"/>"
            "<menuitem name=\"plain\" title=\"Plain\"/>"
            "<menuitem name=\"sub\" title=\"More\"><menuitem name=\"inner\" title=\"Inner\"/></menuitem></menu>");
        ASSERT_NE(menu, nullptr);
        HWND window = menu->GetSafeHwnd();
        owner()->received.clear();
        ClickItem(menu, Item(menu, CString::FromUtf8(c.item)));
        EXPECT_EQ(Choices(), c.reported) << c.item;
        EXPECT_EQ(::IsWindow(window) != FALSE, c.stays) << c.item;
        if (!c.stays) {
            EXPECT_TRUE(owner()->Received(DUI_WM_MENU_CLOSED, 1)) << c.item;
        } else {
            if (std::string(c.item) == "check") {
                EXPECT_TRUE(Item(menu, u"check")->GetCheck());
            }
            ::DestroyWindow(window);
            Pump();
        }
    }
}

TEST_F(DuiMenuTest, CheckAndRadioItems) {
    CDuiMenu* menu = OpenMenu(
        "<menu width=\"150\" autoclose=\"0\"><menuitem name=\"late\" title=\"Late\" check=\"true\" select=\"1\"/>"
        "<menuitem name=\"r1\" title=\"One\" select=\"1\" group=\"g\" check=\"true\"/>"
        "<menuitem name=\"r2\" title=\"Two\" select=\"1\" group=\"g\"/>"
        "<menuitem name=\"plain\" title=\"Plain\"/></menu>");
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(Item(menu, u"late")->GetCheck()) << "\"check\" before \"select\" does nothing";
    EXPECT_TRUE(Item(menu, u"r1")->GetCheck());

    ClickItem(menu, Item(menu, u"r2"));
    EXPECT_TRUE(Item(menu, u"r2")->GetCheck());
    EXPECT_FALSE(Item(menu, u"r1")->GetCheck());
    EXPECT_EQ(Choices(), (std::vector<std::string>{Choice("r2", DUI_MSG_MENU_CHECK, 0)}));
    ClickItem(menu, Item(menu, u"r2"));
    EXPECT_TRUE(Item(menu, u"r2")->GetCheck()) << "a radio item stays checked";
    EXPECT_EQ(Item(menu, u"r2")->GetState(), DUI_MENUITEM_HOVER_CHECKED);
    EXPECT_EQ(Choices(), (std::vector<std::string>{Choice("r2", DUI_MSG_MENU_CHECK, 1)}));

    // A press on a plain item released outside it reports nothing.
    CMenuItem* plain = Item(menu, u"plain");
    CPoint inside = ScreenOf(menu, plain->GetRect().CenterPoint().x, plain->GetRect().CenterPoint().y);
    MoveTo(inside.x, inside.y);
    hd::PressButton(1);
    Pump();
    MoveTo(inside.x, inside.y - 60);
    hd::ReleaseButton(1);
    Pump();
    EXPECT_EQ(Choices(), std::vector<std::string>{});
    EXPECT_EQ(plain->GetState(), DUI_MENUITEM_NORMAL);
    EXPECT_TRUE(::IsWindow(menu->GetSafeHwnd()));

    Item(menu, u"r1")->SetDisable(TRUE);
    EXPECT_EQ(Item(menu, u"r1")->SetCheck(TRUE), FALSE) << "a disabled item keeps its state";
    EXPECT_EQ(Item(menu, u"r1")->GetState(), DUI_MENUITEM_DISABLED);
    EXPECT_EQ(plain->SetCheck(TRUE), FALSE);
}

TEST_F(DuiMenuTest, AChoiceInASubMenuClosesTheCascadeAndPressesNothingOfTheOwner) {
    auto [menu, subMenu] = OpenCascade();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(subMenu, nullptr);
    CMenuItem* sub = Item(menu, u"sub");
    EXPECT_EQ(subMenu->GetParentMenu(), menu);
    CRect rcMenu, rcSub;
    menu->GetWindowRect(&rcMenu);
    subMenu->GetWindowRect(&rcSub);
    EXPECT_EQ(rcSub.TopLeft(), CPoint(rcMenu.left + sub->GetRect().right, rcMenu.top + sub->GetRect().top));
    EXPECT_FALSE(menu->GetAutoClose());

    HWND menuWindow = menu->GetSafeHwnd();
    HWND subWindow = subMenu->GetSafeHwnd();
    CRect rcOwner;
    owner()->GetWindowRect(&rcOwner);
    owner()->received.clear();
    ClickItem(subMenu, Item(subMenu, u"inner"));
    // The one press the user made is announced once (a second one would be a click sent to the owner).
    int presses = 0;
    const std::string press = " " + std::to_string(DUI_MSG_DLG_LBUTTON_DOWN) + " ";
    for (const std::string& line : handled_) presses += line.find(press) != std::string::npos ? 1 : 0;
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(Choices(), (std::vector<std::string>{Choice("inner", DUI_MSG_CLICKED, 0)}));
    EXPECT_FALSE(::IsWindow(subWindow));
    EXPECT_FALSE(::IsWindow(menuWindow));
    EXPECT_EQ(owner()->received,
              (std::vector<std::pair<UINT, WPARAM>>{{DUI_WM_MENU_CLOSED, 1}, {DUI_WM_MENU_CLOSED, 1}}));
    // Nothing of the owner was pressed, no press was announced and the window did not move.
    EXPECT_EQ(ProbeLog(), std::vector<std::string>{});
    CRect rcAfter;
    owner()->GetWindowRect(&rcAfter);
    EXPECT_EQ(rcAfter, rcOwner);
    EXPECT_EQ(::GetActiveWindow(), owner()->GetSafeHwnd());
}

// A choice in a sub-menu whose handler opens a dialog (which takes the activation from the menus while
// the user answers it) closes the whole cascade, as a choice of the top-level menu closes that menu:
// once the dialog is answered no menu stays on the screen, whatever the pointer does next.
TEST_F(DuiMenuTest, AChoiceThatOpensADialogClosesTheWholeCascade) {
    AddDialog("dlg_asked", "<dlg width=\"300\" height=\"150\"><body></body></dlg>");
    ReloadSkin();
    for (const bool answeredFromTheKeyboard : {false, true}) {
        SCOPED_TRACE(answeredFromTheKeyboard ? "answered from the keyboard" : "answered with the pointer");
        auto [menu, subMenu] = OpenCascade();
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(subMenu, nullptr);
        HWND menuWindow = menu->GetSafeHwnd();
        HWND subWindow = subMenu->GetSafeHwnd();
        bool asked = false;
        handler_->onMessage = [&](UINT, CString name, UINT msg, WPARAM, LPARAM) {
            if (name != u"inner" || msg != DUI_MSG_CLICKED) return;
            asked = true;
            // The dialog runs its own loop over the owner until the user answers it.
            CProbeDialog* dialog = Open("dlg_asked", owner());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(::GetActiveWindow(), dialog->GetSafeHwnd());
            if (answeredFromTheKeyboard) {
                hd::TapKey(kEscape);
            } else {
                CRect rc;
                dialog->GetWindowRect(&rc);
                MoveTo(rc.CenterPoint().x, rc.CenterPoint().y);
                hd::Click(rc.CenterPoint().x, rc.CenterPoint().y);
            }
            Pump();
            system_->RemoveDuiDialog(dialog);
            Pump();
        };
        ClickItem(subMenu, Item(subMenu, u"inner"));
        handler_->onMessage = nullptr;
        EXPECT_TRUE(asked);
        // Later clicks on the owner, away from where the menus were.
        CRect rcOwner;
        owner()->GetWindowRect(&rcOwner);
        ClickAt(rcOwner.left + 20, rcOwner.bottom - 20);
        EXPECT_FALSE(::IsWindow(subWindow));
        EXPECT_FALSE(::IsWindow(menuWindow));
        if (::IsWindow(menuWindow)) {
            ::DestroyWindow(menuWindow);
            Pump();
        }
    }
}

// Escape typed while a sub-menu has the keyboard closes that menu only, as a desktop's menus do: the
// menu holding it has the keyboard again, and a second Escape closes it. The owner is told of each
// and is active again at the end. The menus' windows are menus to the display: no window manager
// handles them.
TEST_F(DuiMenuTest, EscapeClosesOneLevelAndTheDisplayKnowsTheWindowsForMenus) {
    CDuiMenu* menu = OpenMenu(
        "<menu width=\"150\"><menuitem name=\"plain\" title=\"Plain\"/>"
        "<menuitem name=\"sub\" title=\"More\"><menuitem name=\"inner\" title=\"Inner\"/></menuitem></menu>");
    ASSERT_NE(menu, nullptr);
    CMenuItem* sub = Item(menu, u"sub");
    CPoint point = ScreenOf(menu, sub->GetRect().CenterPoint().x, sub->GetRect().CenterPoint().y);
    MoveTo(point.x, point.y);
    CDuiMenu* subMenu = sub->GetSubMenu();
    ASSERT_NE(subMenu, nullptr);
    HWND menuWindow = menu->GetSafeHwnd();
    HWND subWindow = subMenu->GetSafeHwnd();
    EXPECT_TRUE(platform::IsTransientPopup(menuWindow));
    EXPECT_TRUE(platform::IsTransientPopup(subWindow));
    EXPECT_FALSE(platform::IsTransientPopup(owner()->GetSafeHwnd()));
    ASSERT_EQ(::GetActiveWindow(), subWindow);
    // The pointer rests in the sub-menu, off the item that opened it.
    CRect rcSub;
    subMenu->GetWindowRect(&rcSub);
    MoveTo(rcSub.CenterPoint().x, rcSub.CenterPoint().y);
    owner()->received.clear();

    hd::TapKey(kEscape);
    Pump();
    EXPECT_FALSE(::IsWindow(subWindow));
    ASSERT_TRUE(::IsWindow(menuWindow));
    EXPECT_EQ(::GetActiveWindow(), menuWindow);
    EXPECT_EQ(sub->GetSubMenu(), nullptr);
    EXPECT_EQ(menu->GetCurrentItem(), sub) << "the item that opened the closed menu stays current";
    EXPECT_EQ(owner()->received, (std::vector<std::pair<UINT, WPARAM>>{{DUI_WM_MENU_CLOSED, 1}}));

    hd::TapKey(kEscape);
    Pump();
    EXPECT_FALSE(::IsWindow(menuWindow));
    EXPECT_EQ(owner()->received,
              (std::vector<std::pair<UINT, WPARAM>>{{DUI_WM_MENU_CLOSED, 1}, {DUI_WM_MENU_CLOSED, 1}}));
    EXPECT_EQ(::GetActiveWindow(), owner()->GetSafeHwnd());
}

// The keys of the menu that has the keyboard, from the keyboard alone (the pointer stays away): Up and
// Down move the current item over separators, hidden and disabled items and round the ends, Home and
// End go to the ends; Right and Enter open a sub-menu at its first item, Left closes it with its
// opener still current; Enter chooses an item as a click does, and the choice closes every menu.
TEST_F(DuiMenuTest, TheKeysMoveOpenCloseAndChooseAsADesktopsMenus) {
    struct Case {
        const char* name;
        std::vector<unsigned> keys;
        const char* current;  // the current item of the menu with the keyboard after the keys ("" none)
        bool subOpen;         // the sub-menu is open (and has the keyboard)
        std::vector<std::string> choices;
    };
    const Case cases[] = {
        {"down from nothing is the first", {kDown}, "first", false, {}},
        {"down passes the separator, the hidden and the disabled item", {kDown, kDown}, "sub", false, {}},
        {"down from the last is the first", {kDown, kDown, kDown}, "first", false, {}},
        {"up from nothing is the last", {kUp}, "sub", false, {}},
        {"up from the first is the last", {kDown, kUp}, "sub", false, {}},
        {"end and home", {kEnd, kHome}, "first", false, {}},
        {"right opens the sub-menu at its first item", {kUp, kRight}, "inner", true, {}},
        {"enter opens the sub-menu too", {kUp, kReturn, kDown}, "inner2", true, {}},
        {"left closes the sub-menu, its opener current", {kUp, kRight, kLeft}, "sub", false, {}},
        {"left in the top menu does nothing", {kDown, kLeft}, "first", false, {}},
        {"right on an item without a sub-menu does nothing", {kDown, kRight}, "first", false, {}},
        {"enter chooses", {kDown, kReturn}, "", false, {Choice("first", DUI_MSG_CLICKED, 0)}},
        {"enter chooses in the sub-menu",
         {kEnd, kRight, kDown, kReturn},
         "",
         false,
         {Choice("inner2", DUI_MSG_CLICKED, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hd::MovePointer(50, 50);
        CDuiMenu* menu = OpenMenu(
            "<menu width=\"150\"><menuitem name=\"first\" title=\"First\"/>"
            "<menuitem name=\"line\" separator=\"1\"/>"
            "<menuitem name=\"hidden\" title=\"Hidden\" show=\"0\"/>"
            "<menuitem name=\"off\" title=\"Off\" disable=\"1\"/>"
            "<menuitem name=\"sub\" title=\"More\"><menuitem name=\"inner\" title=\"Inner\"/>"
            "<menuitem name=\"inner2\" title=\"Inner 2\"/></menuitem></menu>");
        ASSERT_NE(menu, nullptr);
        DuiObjectRef<CDuiMenu> top(menu);
        ASSERT_EQ(::GetActiveWindow(), menu->GetSafeHwnd());
        for (unsigned key : c.keys) {
            hd::TapKey(key);
            Pump();
        }
        CMenuItem* sub = top.Get() ? Item(top.Get(), u"sub") : nullptr;
        CDuiMenu* subMenu = sub ? sub->GetSubMenu() : nullptr;
        EXPECT_EQ(subMenu != nullptr, c.subOpen);
        CDuiMenu* keyboard = subMenu ? subMenu : top.Get();
        if (keyboard) EXPECT_EQ(::GetActiveWindow(), keyboard->GetSafeHwnd());
        CMenuItem* current = keyboard ? keyboard->GetCurrentItem() : nullptr;
        EXPECT_EQ(current ? current->GetName().ToUtf8() : "", c.current);
        if (keyboard) {
            int highlighted = 0;
            for (const auto& control : keyboard->GetControls()) {
                auto* item = dynamic_cast<CMenuItem*>(control.get());
                highlighted += item && item->IsHighlighted() ? 1 : 0;
            }
            EXPECT_LE(highlighted, 1) << "one item shows as current";
        }
        EXPECT_EQ(Choices(), c.choices);
        EXPECT_EQ(top.Get() == nullptr, !c.choices.empty()) << "a choice closes the menus, and only a choice";
        // Whatever is still open closes.
        for (int i = 0; i < 2 && top.Get(); ++i) {
            hd::TapKey(kEscape);
            Pump();
        }
        EXPECT_EQ(top.Get(), nullptr);
    }
}

TEST_F(DuiMenuTest, ASubMenuThatWouldPassTheScreenEdgeOpensToTheLeft) {
    CDuiMenu* menu = OpenMenu(
        "<menu width=\"150\"><menuitem name=\"sub\" title=\"More\"><menuitem name=\"inner\" title=\"Inner\"/>"
        "</menuitem></menu>",
        CPoint(1920 - 160, 300));
    CMenuItem* sub = Item(menu, u"sub");
    CPoint point = ScreenOf(menu, sub->GetRect().CenterPoint().x, sub->GetRect().CenterPoint().y);
    MoveTo(point.x, point.y);
    ASSERT_NE(sub->GetSubMenu(), nullptr);
    CRect rcMenu, rcSub;
    menu->GetWindowRect(&rcMenu);
    sub->GetSubMenu()->GetWindowRect(&rcSub);
    EXPECT_EQ(rcSub.left, rcMenu.left + sub->GetRect().right - rcSub.Width() - sub->GetRect().Width());
    EXPECT_LE(rcSub.right, 1920);

    // Moving to another item of the holding menu closes the sub-menu and re-arms the holder.
    CMenuItem* other = nullptr;
    ASSERT_EQ(menu->AddMenuItem(u"Other", 300, CString(), FALSE, 1000) > 0, true);
    other = dynamic_cast<CMenuItem*>(menu->GetControl(300u));
    ASSERT_NE(other, nullptr);
    HWND subWindow = sub->GetSubMenu()->GetSafeHwnd();
    point = ScreenOf(menu, other->GetRect().CenterPoint().x, other->GetRect().CenterPoint().y);
    MoveTo(point.x, point.y);
    EXPECT_EQ(sub->GetSubMenu(), nullptr);
    EXPECT_FALSE(::IsWindow(subWindow));
    EXPECT_TRUE(menu->GetAutoClose());
    EXPECT_TRUE(::IsWindow(menu->GetSafeHwnd()));
}

TEST_F(DuiMenuTest, ImagesAreCutIntoTheirFramesWithoutDividingByZero) {
    WriteBytes("strip.bmp", Bmp(120, 16, [](int, int) { return 0x808080u; }));
    CDuiMenu* menu = OpenMenu(
        "<menu width=\"150\"><menuitem name=\"check\" select=\"1\" image=\"strip.bmp\"/>"
        "<menuitem name=\"plain\" image=\"strip.bmp\"/>"
        "<menuitem name=\"three\" img-count=\"3\" image=\"strip.bmp\"/>"
        "<menuitem name=\"none\" img-count=\"0\" image=\"strip.bmp\"/>"
        "<menuitem name=\"sub\" image=\"strip.bmp\"><menuitem name=\"x\"/></menuitem></menu>");
    ASSERT_NE(menu, nullptr);
    struct Case {
        const char16_t* item;
        int frame;
        int cells;
    };
    for (Case c : {Case{u"check", 20, 6}, Case{u"plain", 30, 4}, Case{u"three", 40, 4}, Case{u"none", 120, 4},
                   Case{u"sub", 60, 4}}) {
        CMenuItem* item = Item(menu, c.item);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetImageFrameWidth(), c.frame) << CString(c.item).ToUtf8();
        EXPECT_EQ(item->GetCellCount(), c.cells) << CString(c.item).ToUtf8();
    }
    menu->RedrawNow();  // every kind draws
}

TEST_F(DuiMenuTest, AttributesAndTheirResults) {
    CDuiMenu menu;
    EXPECT_EQ(menu.SetAttribute(u"crback", u"", TRUE), E_FAIL);
    EXPECT_FALSE(menu.FillsBackground());
    EXPECT_EQ(menu.SetAttribute(u"crback", u"FF0000", TRUE), TRUE);
    EXPECT_TRUE(menu.FillsBackground());
    EXPECT_EQ(menu.SetAttribute(u"img-rowhover", u"skin:missing", TRUE), E_FAIL);
    EXPECT_EQ(menu.SetAttribute(u"item-height", u"24", TRUE), TRUE);
    EXPECT_EQ(menu.GetItemHeight(), 24);
    EXPECT_EQ(menu.SetAttribute(u"width", u"90", TRUE), 1) << "the popup's";
    EXPECT_EQ(menu.SetAttribute(u"nothing", u"1", TRUE), E_FAIL);
}

TEST_F(DuiMenuTest, ItemValuesApplyWhenTheWindowIsMadeAndAMenuNamingItselfEnds) {
    WriteXml("menu_values.xml",
             "<menu width=\"150\"><menuitem name=\"a\" title=\"A\"/><menuitem name=\"b\" title=\"B\" select=\"1\"/>"
             "<menuitem name=\"c\" title=\"C\"/></menu>");
    auto* menu = new CDuiMenu;
    menu->SetItemValues(
        {{u"a", u"Renamed", TRUE, FALSE, -1}, {u"b", CString(), TRUE, TRUE, 1}, {u"c", CString(), FALSE}});
    ASSERT_TRUE(menu->LoadXmlFile(u"menu_values.xml", owner(), 600, 300, DUI_WM_MENU_CLOSED));
    EXPECT_EQ(Item(menu, u"a")->GetTitle(), u"Renamed");
    EXPECT_TRUE(Item(menu, u"b")->GetDisable());
    EXPECT_EQ(Item(menu, u"b")->GetState(), DUI_MENUITEM_DISABLED) << "disabled first: the check stays";
    EXPECT_FALSE(Item(menu, u"c")->GetVisible());
    EXPECT_TRUE(Item(menu, u"c")->GetRect().IsRectNull());
    menu->Discard();
    Pump();

    WriteXml("menu_self.xml",
             "<menu width=\"150\"><menuitem name=\"loop\" title=\"Loop\" menu=\"menu_self.xml\"/></menu>");
    auto* self = new CDuiMenu;
    ASSERT_TRUE(self->LoadXmlFile(u"menu_self.xml", owner(), 600, 300, DUI_WM_MENU_CLOSED));
    EXPECT_LE(self->GetControls().size(), 12u);
    self->Discard();
    Pump();
}

TEST_F(DuiMenuTest, TheTrayMenuOpensAboveTheCursorOnTheScreen) {
    WriteXml("menu_tray.xml", "<menu width=\"150\"><menuitem name=\"t\" title=\"Tray\"/></menu>");
    extraResources_ = "<res type=\"xml\" name=\"menu_tray\" file=\"menu_tray.xml\"/>\n";
    ReloadSkin();
    MoveTo(1900, 20);
    owner()->SendMessage(DUI_WM_TRAY, 1, WM_RBUTTONUP);
    Pump();
    CDlgPopup* menu = dynamic_cast<CDlgPopup*>(CWnd::FromHandlePermanent(::GetActiveWindow()));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->IsClass(u"menu"));
    CRect rc;
    menu->GetWindowRect(&rc);
    // Above the cursor (then pushed down to 10 from the top) and left of it (the right edge passed).
    EXPECT_EQ(rc, CRect(1900 - 150, 10, 1900, 10 + 34));
}

}  // namespace
