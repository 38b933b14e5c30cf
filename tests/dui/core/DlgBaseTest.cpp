// The skin dialog: its initialisation with queued values, placement, size limits, the amount limit,
// ending codes, the resize hit test, saved state, the skin background, and the private messages.
#include <rapidjson/document.h>

#include <optional>

#include "platform/Paths.h"
#include "tests/dui/core/DialogTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

std::string Dlg(const std::string& attributes, const std::string& base = "", const std::string& body = "") {
    return "<dlg " + attributes + "><base>" + base + "</base><body>" + body + "</body></dlg>";
}

// Keeps one skin choice, as the application's handler does; `saved` lists what it was given.
class SkinChoiceHandler : public CDuiHandler {
public:
    BOOL ReadSkinChoice(DuiSkinChoice& choice) override {
        if (!kept) return FALSE;
        choice = *kept;
        return TRUE;
    }
    BOOL KeepSkinChoice(const DuiSkinChoice& choice) override {
        saved.push_back(choice);
        kept = choice;
        return TRUE;
    }
    std::vector<DuiSkinKind> Kinds() const {
        std::vector<DuiSkinKind> kinds;
        for (const DuiSkinChoice& choice : saved) kinds.push_back(choice.kind);
        return kinds;
    }
    std::optional<DuiSkinChoice> kept;
    std::vector<DuiSkinChoice> saved;
};

}  // namespace

// ---- Initialisation ----------------------------------------------------------------------------------

TEST_F(DialogTest, InitialisationRunsItsStepsInOrderWithTheQueuedValues) {
    AddDialog("dlg_probe", Dlg("name=\"probe.dlg\" title=\"[title_key]\" width=\"300\" height=\"200\"",
                               "<probe name=\"base.a\" pos=\"0,0,100,20\"/>",
                               "<probe name=\"body.a\" pos=\"10,30,110,60\" tip=\"hint\"/>"));
    ReloadSkin();
    auto ownedHandler = std::make_unique<RecordingHandler>(&ProbeLog(), "handler");
    auto* handler = ownedHandler.get();
    probes_.onBuild = [&](CProbeDialog* dialog) {
        dialog->SetControlValue(u"", u"width", u"320");
        dialog->SetControlValue(u"body.a", u"title", u"第一");
        dialog->SetControlValue(u"nobody", u"show", u"0");
        dialog->SetControlValue(u"base.a", u"show", u"0");
        dialog->SetControlValue(u"body.a", u"action", u"dlg:x");
        dialog->SetControlValue(u"", u"title", u"佇列標題");
        DuiSystem::RegisterHandler(dialog, std::move(ownedHandler), CString(), FALSE);
    };
    CProbeDialog* dialog = Open("dlg_probe");
    ASSERT_NE(dialog, nullptr);

    const std::vector<std::string> expected = {"dlg attr name=probe.dlg",
                                               "dlg attr title=[title_key]",
                                               "dlg attr width=300",
                                               "dlg attr height=200",
                                               "dlg attr title=佇列標題",
                                               "dlg initui",
                                               "body.a attr tip=hint",
                                               "body.a title 第一",
                                               "body.a attr action=dlg:x",
                                               "dlg skin",
                                               "dlg place",
                                               "dlg shown",
                                               "handler init",
                                               "dlg initialised"};
    EXPECT_EQ(ProbeLog(), expected);

    CString text;
    dialog->GetWindowText(text);
    EXPECT_EQ(text, u"佇列標題");
    CRect rc;
    dialog->GetWindowRect(&rc);
    EXPECT_EQ(rc.Width(), 320);
    EXPECT_EQ(rc.Height(), 200);
    EXPECT_FALSE(Probe(dialog, u"base.a")->GetVisible());
    EXPECT_EQ(Probe(dialog, u"body.a")->GetAction(), u"dlg:x");
    EXPECT_TRUE(dialog->IsInit());
    // Nothing animates: no animation tick.
    EXPECT_EQ(dialog->GetAnimationTimerId(), 0u);
    EXPECT_TRUE(::IsWindow(dialog->GetTooltipWindow()));
    EXPECT_TRUE(::IsWindowVisible(dialog->GetSafeHwnd()));
    // No taskbar button without "appwin".
    EXPECT_TRUE(dialog->GetExStyle() & WS_EX_TOOLWINDOW);
}

TEST_F(DialogTest, FuncWordsAndRefusedAttributes) {
    AddDialog("dlg_func", Dlg("func=\"only_one|amount_limit\" resize=\"\" width=\"10\" height=\"10\""));
    ReloadSkin();
    CProbeDialog* dialog = Open("dlg_func");
    EXPECT_EQ(dialog->GetFuncFlags(), 10u);
    EXPECT_EQ(dialog->SetAttribute(u"func", u"function_dlg", TRUE), TRUE);
    EXPECT_EQ(dialog->GetFuncFlags(), 13u);
    // An empty "resize" is refused and leaves the style as it was.
    DWORD style = dialog->GetStyle();
    EXPECT_EQ(dialog->SetAttribute(u"resize", u"", TRUE), E_FAIL);
    EXPECT_EQ(dialog->GetStyle(), style);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_EQ(dialog->SetAttribute(u"resize", u"1", TRUE), TRUE);
    EXPECT_TRUE(dialog->GetStyle() & WS_THICKFRAME);
    EXPECT_EQ(dialog->SetAttribute(u"img-shadow", u"skin:NO_SUCH_IMAGE", TRUE), E_FAIL);
    EXPECT_EQ(dialog->SetAttribute(u"no-such-attribute", u"1", TRUE), E_FAIL);
}

TEST_F(DialogTest, ADialogWithoutActivationIsShownWithoutTakingIt) {
    AddDialog("dlg_active", Dlg("width=\"100\" height=\"100\""));
    AddDialog("dlg_quiet", Dlg("width=\"100\" height=\"100\""));
    ReloadSkin();
    CProbeDialog* active = Open("dlg_active");
    ASSERT_EQ(::GetActiveWindow(), active->GetSafeHwnd());
    CDlgBase* quiet = DuiSystem::CreateDuiDialog(u"dlg_quiet", nullptr, CString(), FALSE, 0, 0);
    Pump();
    EXPECT_TRUE(::IsWindowVisible(quiet->GetSafeHwnd()));
    EXPECT_EQ(::GetActiveWindow(), active->GetSafeHwnd());
    EXPECT_EQ(quiet->OnInitDialog(), FALSE);
}

TEST_F(DialogTest, AWindowLargerThanTheWorkAreaIsShrunkBeforeItIsShown) {
    platform::headless::SetMonitors({{RECT{0, 0, 800, 600}, RECT{0, 0, 800, 560}}});
    AddDialog("dlg_big", Dlg("width=\"1000\" height=\"700\""));
    ReloadSkin();
    CProbeDialog* dialog = Open("dlg_big");
    CRect rc;
    dialog->GetWindowRect(&rc);
    EXPECT_EQ(rc.Width(), 800);
    EXPECT_EQ(rc.Height(), 560);
    MINMAXINFO info{};
    dialog->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMaxSize.x, 800);
    EXPECT_EQ(info.ptMaxSize.y, 560);
    EXPECT_EQ(info.ptMinTrackSize.x, 800);
    EXPECT_EQ(info.ptMinTrackSize.y, 560);
}

TEST_F(DialogTest, ASmallWorkAreaLimitsTheWindowWhileItLastsAndTheDialogKeepsItsSize) {
    platform::headless::SetMonitors({{RECT{0, 0, 800, 600}, RECT{0, 0, 800, 560}}});
    AddDialog("dlg_big", Dlg("width=\"1000\" height=\"700\""));
    ReloadSkin();
    CProbeDialog* dialog = Open("dlg_big");
    platform::headless::SetMonitors({{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}}});
    Pump();
    MINMAXINFO info{};
    dialog->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 1000);
    EXPECT_EQ(info.ptMinTrackSize.y, 700);
    // A window made smaller than the dialog grows back to its size.
    dialog->SetWindowPos(HWND(nullptr), 0, 0, 600, 400, SWP_NOMOVE | SWP_NOZORDER);
    CRect rc;
    dialog->GetWindowRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(1000, 700));
}

TEST_F(DialogTest, ASkinSizeBeyondAnyScreenIsHeldBeforeTheWindowTakesIt) {
    // 100000 by 100000: before, the window took that size before it was fitted to the work area, and
    // the window core allocated a surface of 40 GB for it.
    LogToFile();
    AddDialog("dlg_vast", Dlg("width=\"100000\" height=\"100000\" Max_width=\"99999\""));
    ReloadSkin();
    CProbeDialog* dialog = Open("dlg_vast");
    ASSERT_NE(dialog, nullptr);
    CRect rc;
    dialog->GetWindowRect(&rc);
    EXPECT_EQ(rc.Width(), 1920);
    EXPECT_EQ(rc.Height(), 1040);
    EXPECT_EQ(dialog->GetMaxSize().cx, 8192);
    EXPECT_TRUE(Logged("Skin size width=100000 refused, held to 8192"));
    EXPECT_TRUE(Logged("Skin size Max_width=99999 refused, held to 8192"));
}

TEST_F(DialogTest, MaxWidthLimitsTracking) {
    AddDialog("dlg_track", Dlg("width=\"200\" height=\"100\" Max_width=\"500\" Max_height=\"400\""));
    ReloadSkin();
    CProbeDialog* dialog = Open("dlg_track");
    MINMAXINFO info{};
    info.ptMaxTrackSize = POINT{9999, 9999};
    dialog->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMaxTrackSize.x, 500);
    EXPECT_EQ(info.ptMinTrackSize.x, 200);
    EXPECT_EQ(dialog->GetMaxSize(), CSize(500, 400));
}

// "Min_width" and "Min_height" are the least size the user may give the window (the window manager is
// told so); the size a window manager gives is the window's and its layout follows it; the maximise
// button follows a maximising by the window manager as it follows the program's own.
TEST_F(DialogTest, TheLeastSizeTheWindowManagersSizeAndItsMaximising) {
    AddDialog(
        "dlg_sized",
        Dlg("width=\"800\" height=\"600\" Min_width=\"400\" Min_height=\"300\" resize=\"1\"",
            "<probe name=\"button.max\" pos=\"-40,0,-0,30\" skin1=\"IDB_MAX\" skin2=\"IDB_RESTORE\" img-change=\"1\"/>",
            "<probe name=\"corner\" pos=\"-50,-50,-0,-0\"/>"));
    ReloadSkin();
    CProbeDialog* dialog = Open("dlg_sized");
    dialog->SetWindowPos(HWND(nullptr), 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Pump();
    CRect rc;
    dialog->GetWindowRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(800, 600));
    MINMAXINFO info{};
    dialog->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 400);
    EXPECT_EQ(info.ptMinTrackSize.y, 300);
    platform::headless::ManagedWindow told;
    ASSERT_TRUE(platform::headless::WindowManagerView(dialog->GetSafeHwnd(), &told));
    EXPECT_EQ(told.minSize.cx, 400);
    EXPECT_EQ(told.minSize.cy, 300);
    // The program keeps it at its least size.
    dialog->SetWindowPos(HWND(nullptr), 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    dialog->GetWindowRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(400, 300));

    // The window manager's size, even below that least size (a manager that minds no limits): the
    // controls stand where the new size puts them.
    platform::headless::PlaceWindowFromOutside(dialog->GetSafeHwnd(), CRect(0, 0, 683, 250));
    Pump();
    dialog->GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(0, 0, 683, 250));
    CRect client;
    dialog->GetClientRect(&client);
    EXPECT_EQ(Probe(dialog, u"corner")->GetRect(),
              CRect(client.right - 50, client.bottom - 50, client.right, client.bottom));

    CControlBase* max = dialog->GetBaseControl(CString(u"button.max"));
    ASSERT_NE(max, nullptr);
    EXPECT_EQ(max->GetImgChange(), 1);
    platform::headless::SetMaximizedFromOutside(dialog->GetSafeHwnd(), true);
    platform::headless::PlaceWindowFromOutside(dialog->GetSafeHwnd(), CRect(0, 0, 1920, 1040));
    Pump();
    EXPECT_TRUE(dialog->IsZoomed());
    EXPECT_EQ(max->GetImgChange(), 0);
    dialog->GetClientRect(&client);
    EXPECT_GT(client.Width(), 1900);
    EXPECT_EQ(Probe(dialog, u"corner")->GetRect().right, client.right);
    platform::headless::SetMaximizedFromOutside(dialog->GetSafeHwnd(), false);
    platform::headless::PlaceWindowFromOutside(dialog->GetSafeHwnd(), CRect(100, 100, 900, 700));
    Pump();
    EXPECT_FALSE(dialog->IsZoomed());
    EXPECT_EQ(max->GetImgChange(), 1);
}

// A dialog with edits opens with the keyboard in the first one still to fill (the account, or the
// password when the account is filled in): what the user types at once goes there.
TEST_F(DialogTest, TheFirstEditToFillHasTheKeyboardWhenTheDialogOpens) {
    const std::string fields =
        "<probe name=\"label\" pos=\"10,0,200,10\"/>"
        "<div name=\"form\" pos=\"0,10,-0,-0\"><edit name=\"account\" pos=\"10,10,200,34\" %s/>"
        "<edit name=\"password\" pos=\"10,50,200,74\" password=\"1\"/></div>";
    auto form = [&](const std::string& account) {
        std::string body = fields;
        body.replace(body.find("%s"), 2, account);
        return Dlg("width=\"300\" height=\"200\"", "", body);
    };
    AddDialog("dlg_form", form(""));
    AddDialog("dlg_form_filled", form("title=\"A123456789\""));
    AddDialog("dlg_form_choice", Dlg("width=\"300\" height=\"200\"", "",
                                     "<combobox name=\"market\" pos=\"10,10,200,34\"/>"
                                     "<edit name=\"account\" pos=\"10,50,200,74\"/>"));
    ReloadSkin();

    CProbeDialog* empty = Open("dlg_form");
    ASSERT_NE(empty->GetFocusControl(), nullptr);
    EXPECT_EQ(empty->GetFocusControl()->GetName(), u"account");
    for (unsigned key : {'a', '1'}) platform::headless::TapKey(key);
    Pump();
    auto* account = dynamic_cast<CControlBaseFont*>(empty->GetControl(CString(u"account")));
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->GetTitle(), u"a1");
    system_->RemoveDuiDialog(empty);
    Pump();

    CProbeDialog* filled = Open("dlg_form_filled");
    ASSERT_NE(filled->GetFocusControl(), nullptr);
    EXPECT_EQ(filled->GetFocusControl()->GetName(), u"password");
    system_->RemoveDuiDialog(filled);
    Pump();

    // A choice before the fields keeps its list closed: the keyboard goes to the first text field.
    CProbeDialog* choice = Open("dlg_form_choice");
    ASSERT_NE(choice->GetFocusControl(), nullptr);
    EXPECT_EQ(choice->GetFocusControl()->GetName(), u"account");
}

// ---- Placement ---------------------------------------------------------------------------------------

TEST_F(DialogTest, PositionModesPlaceByOwnerParentAndWorkArea) {
    platform::headless::SetMonitors({{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}}});
    AddDialog("dlg_owner", Dlg("width=\"800\" height=\"600\"", "", "<probe name=\"anchor\" pos=\"50,60,150,90\"/>"));
    AddDialog("dlg_placed", Dlg("width=\"200\" height=\"100\""));
    ReloadSkin();
    CProbeDialog* owner = Open("dlg_owner");
    owner->SetWindowPos(HWND(nullptr), 400, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    CProbeControl* anchor = Probe(owner, u"anchor");
    ASSERT_NE(anchor, nullptr);

    struct Case {
        int mode;
        bool withParent;
        POINT expected;
    };
    const Case cases[] = {
        {0, true, {700, 550}},  // centred over the owner
        {1, true, {700, 800}},  // under the owner's bottom edge, centred on it
        {2, true, {700, 200}},  // above the owner's top edge
        {3, true, {450, 340}},  // beside the parent control, centred on its bottom edge
        {4, true, {450, 260}},  // above the parent control
        {5, true, {350, 260}},  // above it, right-aligned
        {6, true, {450, 90}},   // at the parent control's bottom
        {7, true, {450, 325}},  // cascaded on the parent control
        {1, false, {700, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        probes_.onBuild = [&](CProbeDialog* dialog) { dialog->SetPositionMode(c.mode); };
        CProbeDialog* placed = Open("dlg_placed", c.withParent ? static_cast<CDuiObject*>(anchor) : owner);
        ASSERT_NE(placed, nullptr);
        CRect rc;
        placed->GetWindowRect(&rc);
        EXPECT_EQ(rc.left, c.expected.x);
        EXPECT_EQ(rc.top, c.expected.y);
        system_->RemoveDuiDialog(placed);
    }

    // Without an owner the work area stands in: centred horizontally, on the work area's bottom.
    probes_.onBuild = [](CProbeDialog* dialog) { dialog->SetPositionMode(1); };
    CProbeDialog* alone = Open("dlg_placed");
    CRect rc;
    alone->GetWindowRect(&rc);
    EXPECT_EQ(rc.TopLeft(), CPoint(860, 940));
}

// ---- Showing -----------------------------------------------------------------------------------------

TEST_F(DialogTest, TheNinthAmountLimitedDialogIsRefused) {
    AddDialog("dlg_limited", Dlg("width=\"100\" height=\"100\" func=\"amount_limit\""));
    ReloadSkin();
    for (int i = 0; i < 8; ++i) ASSERT_NE(Open("dlg_limited"), nullptr);
    EXPECT_EQ(system_->GetAmountLimitCount(), 8);
    EXPECT_TRUE(boxes_.empty());

    int destroyedBefore = probes_.destroyed;
    ASSERT_NE(Open("dlg_limited"), nullptr);
    EXPECT_EQ(boxes_, std::vector<std::string>{"外開視窗數量已到達上限，請減少外開視窗數量。"});
    // It ended as cancelled and, being modeless, deleted itself.
    EXPECT_EQ(probes_.destroyed, destroyedBefore + 1);
    EXPECT_EQ(system_->GetAmountLimitCount(), 8);
}

TEST_F(DialogTest, AutoOffsetDialogsCascadeBy25) {
    AddDialog("dlg_cascade", Dlg("width=\"100\" height=\"100\" func=\"auto_offset\""));
    ReloadSkin();
    std::vector<int> offsets;
    for (int i = 0; i < 7; ++i) offsets.push_back(Open("dlg_cascade")->GetCascadeOffset());
    EXPECT_EQ(offsets, (std::vector<int>{0, 25, 50, 75, 100, 125, 0}));
}

// ---- Ending ------------------------------------------------------------------------------------------

TEST_F(DialogTest, EndCodesBecomeTheModalResult) {
    AddDialog("dlg_end", Dlg("width=\"100\" height=\"100\""));
    ReloadSkin();
    for (int code : {IDOK, IDCANCEL, IDYES, IDNO, 5}) {
        SCOPED_TRACE(code);
        probes_.onBuild = [code](CProbeDialog* dialog) { dialog->endOnInit = code; };
        EXPECT_EQ(DuiSystem::ShowDuiDialog(u"dlg_end", nullptr, CString(), TRUE, 999, nullptr), code);
    }
}

// A modeless dialog that ends itself deletes itself only when the runtime lists it: an unlisted one
// stays its owner's, whose unique_ptr still holds it.
TEST_F(DialogTest, AnUnlistedModelessDialogThatEndsItselfStaysItsOwners) {
    AddDialog("dlg_own", Dlg("width=\"100\" height=\"100\""));
    ReloadSkin();
    for (int code : {IDOK, IDCANCEL, 5}) {
        SCOPED_TRACE(code);
        int destroyed = probes_.destroyed;
        std::unique_ptr<CDlgBase> dialog = DuiSystem::CreateUnlistedDuiDialog(u"dlg_own", nullptr, CString(), FALSE);
        ASSERT_NE(dialog, nullptr);
        dialog->ShowWindow(SW_SHOW);
        dialog->PostMessage(DUI_WM_END_DIALOG, static_cast<WPARAM>(code), 0);
        Pump();
        EXPECT_EQ(probes_.destroyed, destroyed) << "deleted while its owner still holds it";
        if (probes_.destroyed != destroyed) {
            (void)dialog.release();
            continue;
        }
        EXPECT_EQ(static_cast<CProbeDialog*>(dialog.get())->endCodes, std::vector<int>{code});
        EXPECT_EQ(system_->GetDuiDialogCount(), 0);
        dialog.reset();
        EXPECT_EQ(probes_.destroyed, destroyed + 1);
    }
}

// The animation tick runs only while some control animates: a dialog at rest has no timer at all; a
// control that asks (also while the dialog is being built, or deep in a panel) gets a tick every
// 30 ms, and the tick stops after the one in which the last animating control let go.
TEST_F(DialogTest, TheAnimationTickRunsOnlyWhileAControlAnimates) {
    AddDialog("dlg_anim",
              Dlg("width=\"200\" height=\"100\"", "",
                  "<probe name=\"still\" pos=\"0,0,10,10\"/>"
                  "<div name=\"panel\" pos=\"20,0,120,80\"><probe name=\"deep\" pos=\"0,0,10,10\"/></div>"));
    AddDialog("dlg_anim_built",
              Dlg("width=\"200\" height=\"100\"", "<probe name=\"spin\" animate=\"2\" pos=\"0,0,10,10\"/>"));
    ReloadSkin();
    auto tick = [&](int n) {
        for (int i = 0; i < n; ++i) {
            clock_.AdvanceMs(30);
            Pump();
        }
    };

    CProbeDialog* dialog = Open("dlg_anim");
    ASSERT_NE(dialog, nullptr);
    CProbeControl* still = Probe(dialog, u"still");
    CProbeControl* deep = Probe(dialog, u"deep");
    ASSERT_TRUE(still && deep);
    EXPECT_EQ(dialog->GetAnimationTimerId(), 0u);
    EXPECT_TRUE(dialog->m_vecTimer.empty());
    tick(40);
    EXPECT_EQ(still->ticks, 0);

    deep->AnimateFor(3);
    EXPECT_NE(dialog->GetAnimationTimerId(), 0u);
    tick(2);
    // Every control gets the tick while one animates.
    EXPECT_EQ(deep->ticks, 2);
    EXPECT_EQ(still->ticks, 2);
    still->AnimateFor(3);
    tick(1);
    EXPECT_EQ(deep->ticks, 3);
    EXPECT_FALSE(deep->IsAnimating());
    EXPECT_NE(dialog->GetAnimationTimerId(), 0u) << "another control still animates";
    tick(2);
    EXPECT_FALSE(still->IsAnimating());
    EXPECT_EQ(dialog->GetAnimationTimerId(), 0u);
    EXPECT_TRUE(dialog->m_vecTimer.empty());
    tick(40);
    EXPECT_EQ(still->ticks, 5);
    EXPECT_EQ(deep->ticks, 5);

    // A control that animates from its skin: the tick runs from the dialog's opening.
    CProbeDialog* built = Open("dlg_anim_built");
    ASSERT_NE(built, nullptr);
    EXPECT_NE(built->GetAnimationTimerId(), 0u);
    tick(2);
    EXPECT_EQ(Probe(built, u"spin")->ticks, 2);
    EXPECT_EQ(built->GetAnimationTimerId(), 0u);
}

TEST_F(DialogTest, ARefusedOkKeepsTheDialogAndItsTimers) {
    // A control that animates for long: the dialog's animation tick runs.
    AddDialog("dlg_refuse",
              Dlg("width=\"100\" height=\"100\"", "", "<probe name=\"spin\" animate=\"100000\" pos=\"0,0,10,10\"/>"));
    ReloadSkin();
    class Refusing : public CDuiHandler {
    public:
        BOOL CanCloseOK() override { return ++asked > 1; }
        int asked = 0;
    };

    // Modeless: refused, it stays listed and alive; accepted, it deletes itself.
    auto ownedHandler = std::make_unique<Refusing>();
    auto* handler = ownedHandler.get();
    CProbeDialog* dialog = Open("dlg_refuse");
    DuiSystem::RegisterHandler(dialog, std::move(ownedHandler), CString(), FALSE);
    UINT timer = dialog->GetAnimationTimerId();
    ASSERT_NE(timer, 0u);
    dialog->PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
    Pump();
    EXPECT_EQ(handler->asked, 1);
    ASSERT_TRUE(CDlgBase::IsLiveDialog(dialog));
    EXPECT_EQ(system_->GetDuiDialog(0), dialog);
    EXPECT_TRUE(::IsWindowVisible(dialog->GetSafeHwnd()));
    ASSERT_EQ(dialog->m_vecTimer.size(), 1u);
    EXPECT_EQ(dialog->m_vecTimer[0].uTimerID, timer);

    dialog->PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
    Pump();
    EXPECT_FALSE(CDlgBase::IsLiveDialog(dialog));
    EXPECT_EQ(system_->GetDuiDialogCount(), 0);

    // Modal: the refused OK leaves the loop running; the cancel that follows ends it.
    class RefusingOnce : public CDuiHandler {
    public:
        BOOL CanCloseOK() override {
            ++asked;
            if (CDlgBase* dialog = dynamic_cast<CDlgBase*>(GetDuiObject()))
                dialog->PostMessage(DUI_WM_END_DIALOG, IDCANCEL, 0);
            return FALSE;
        }
        int asked = 0;
    };
    auto ownedModalHandler = std::make_unique<RefusingOnce>();
    auto* modalHandler = ownedModalHandler.get();
    probes_.onBuild = [&](CProbeDialog* built) {
        DuiSystem::RegisterHandler(built, std::move(ownedModalHandler), CString(), FALSE);
        built->endOnInit = IDOK;
    };
    EXPECT_EQ(DuiSystem::ShowDuiDialog(u"dlg_refuse", nullptr, CString(), TRUE, 999, nullptr), IDCANCEL);
    EXPECT_EQ(modalHandler->asked, 1);
}

TEST_F(DialogTest, TheCloseButtonAndWmCloseCancel) {
    AddDialog("dlg_close", Dlg("width=\"100\" height=\"100\"", "<probe name=\"button.close\" pos=\"80,0,100,20\"/>"));
    AddDialog("dlg_hide", Dlg("width=\"100\" height=\"100\"",
                              "<probe name=\"button.close\" action=\"hide-window\" pos=\"80,0,100,20\"/>"));
    ReloadSkin();
    CProbeDialog* dialog = Open("dlg_close");
    Probe(dialog, u"button.close")->SendParentMessage(DuiEvent(DuiEventKind::Pressed));
    Pump();
    EXPECT_TRUE(dialog->endCodes.empty());
    int destroyed = probes_.destroyed;
    dialog->SendMessage(WM_CLOSE);
    Pump();
    EXPECT_EQ(probes_.destroyed, destroyed + 1);

    CProbeDialog* hiding = Open("dlg_hide");
    Probe(hiding, u"button.close")->SendParentMessage(DuiEvent(DuiEventKind::Clicked));
    Pump();
    EXPECT_FALSE(::IsWindowVisible(hiding->GetSafeHwnd()));
    EXPECT_TRUE(hiding->endCodes.empty());
}

TEST_F(DialogTest, AnAutocloseDialogCancelsWhenAnotherWindowIsActivated) {
    AddDialog("dlg_auto", Dlg("width=\"100\" height=\"100\" autoclose=\"1\""));
    AddDialog("dlg_other", Dlg("width=\"100\" height=\"100\""));
    ReloadSkin();
    CProbeDialog* other = Open("dlg_other");
    CProbeDialog* autoclose = Open("dlg_auto");
    ASSERT_EQ(::GetActiveWindow(), autoclose->GetSafeHwnd());
    ProbeLog().clear();
    other->SetActiveWindow();
    Pump();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"dlg end 2", "dlg hidden"}));
    EXPECT_FALSE(CDlgBase::IsLiveDialog(autoclose));
}

// ---- Frame -------------------------------------------------------------------------------------------

TEST_F(DialogTest, ResizeBordersHitTest) {
    AddDialog("dlg_resize", Dlg("width=\"300\" height=\"200\" resize=\"1\""));
    AddDialog("dlg_fixed", Dlg("width=\"300\" height=\"200\""));
    ReloadSkin();
    CProbeDialog* dialog = Open("dlg_resize");
    dialog->SetWindowPos(HWND(nullptr), 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    auto hit = [&](CDlgBase* target, int x, int y) {
        CRect rc;
        target->GetWindowRect(&rc);
        return static_cast<int>(target->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(rc.left + x, rc.top + y)));
    };
    struct Case {
        int x, y, code;
    };
    // Window coordinates; the client area starts 1 pixel in, so client x = window x - 1.
    const Case cases[] = {{1, 1, HTTOPLEFT},    {2, 198, HTBOTTOMLEFT}, {299, 1, HTTOPRIGHT}, {299, 199, HTBOTTOMRIGHT},
                          {2, 100, HTLEFT},     {299, 100, HTRIGHT},    {150, 1, HTTOP},      {150, 199, HTBOTTOM},
                          {150, 100, HTCLIENT}, {298, 1, HTRIGHT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(hit(dialog, c.x, c.y), c.code);
    }
    CRect client;
    dialog->GetClientRect(&client);
    EXPECT_EQ(client.Width(), 298);

    dialog->ShowWindow(SW_MAXIMIZE);
    Pump();
    EXPECT_EQ(hit(dialog, 2, 198), HTCLIENT);
    EXPECT_EQ(hit(Open("dlg_fixed"), 1, 1), HTCLIENT);
}

// ---- Saved state -------------------------------------------------------------------------------------

TEST_F(DialogTest, StateRoundTrip) {
    AddDialog("dlg_state", Dlg("width=\"200\" height=\"100\"", "",
                               "<probe name=\"first\" pos=\"0,0,10,10\" value=\"7\"/>"
                               "<probe name=\"second\" pos=\"0,20,10,30\" value=\"9\"/>"));
    ReloadSkin();
    class StateHandler : public CDuiHandler {
    public:
        void SaveState(rapidjson::Value& value,
                       rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) override {
            value.SetObject();
            value.AddMember("page", page, allocator);
        }
        void LoadState(const rapidjson::Value& value) override { page = value["page"].GetInt(); }
        int page = 0;
    };
    auto ownedSavedHandler = std::make_unique<StateHandler>();
    auto* savedHandler = ownedSavedHandler.get();
    savedHandler->page = 3;
    CProbeDialog* saved = Open("dlg_state");
    DuiSystem::RegisterHandler(saved, std::move(ownedSavedHandler), CString(), FALSE);

    rapidjson::Document doc;
    saved->SaveState(doc, doc.GetAllocator());
    ASSERT_TRUE(doc.IsObject());
    EXPECT_STREQ(doc["xml"].GetString(), saved->GetXmlFile().ToUtf8().c_str());
    EXPECT_EQ(doc["first"]["value"].GetInt(), 7);
    EXPECT_EQ(doc["handler"]["page"].GetInt(), 3);

    auto ownedLoadedHandler = std::make_unique<StateHandler>();
    auto* loadedHandler = ownedLoadedHandler.get();
    CProbeDialog* loaded = Open("dlg_state");
    DuiSystem::RegisterHandler(loaded, std::move(ownedLoadedHandler), CString(), FALSE);
    Probe(loaded, u"first")->m_value = 0;
    Probe(loaded, u"second")->m_value = 0;
    loaded->LoadState(doc);
    EXPECT_EQ(Probe(loaded, u"first")->m_value, 7);
    EXPECT_EQ(Probe(loaded, u"second")->m_value, 9);
    EXPECT_EQ(loadedHandler->page, 3);

    // Anything but an object is ignored.
    rapidjson::Document array;
    array.SetArray();
    loaded->LoadState(array);
    EXPECT_EQ(Probe(loaded, u"first")->m_value, 7);
}

// ---- Skin background and painting --------------------------------------------------------------------

TEST_F(DialogTest, TheSkinPictureFadesItsFarEdgesIntoItsAverageColour) {
    WriteBytes("skin300x200.bmp", Bmp(300, 200, [](int, int) { return 0x406080u; }));
    AddDialog("dlg_wide", Dlg("width=\"600\" height=\"200\" bkimg=\"skin300x200.bmp\""));
    AddDialog("dlg_big", Dlg("width=\"600\" height=\"400\" bkimg=\"skin300x200.bmp\""));
    ReloadSkin();
    CProbeDialog* wide = Open("dlg_wide");
    EXPECT_TRUE(wide->IsSkinPicture());
    EXPECT_EQ(wide->GetSkinSize(), CSize(300, 200));
    EXPECT_EQ(wide->GetSkinStretchMargins(), CPoint(100, 0));
    EXPECT_EQ(wide->GetBackgroundColor(), RGB(0x40, 0x60, 0x80));
    EXPECT_EQ(Open("dlg_big")->GetSkinStretchMargins(), CPoint(100, 100));
}

TEST_F(DialogTest, PaintingCopiesTheSkinAndNeverReadsPastIt) {
    // Left half red, right half green; the last column and row are blue, so a read past the picture
    // would show as blue beyond it.
    WriteBytes("skin.bmp", Bmp(40, 30, [](int x, int y) -> uint32_t {
                   if (x == 39 || y == 29) return 0x0000FF;
                   return x < 20 ? 0xFF0000 : 0x00FF00;
               }));
    AddDialog("dlg_paint", Dlg("width=\"41\" height=\"31\" bkimg=\"skin.bmp\"", "",
                               "<probe name=\"box\" pos=\"30,2,36,8\" color=\"255\"/>"));
    ReloadSkin();
    CProbeDialog* dialog = Open("dlg_paint");
    dialog->UpdateWindow();
    auto pixel = [&](int x, int y) {
        POINT p = Screen(dialog, x, y);
        return platform::headless::ScreenPixel(p.x, p.y) & 0xFFFFFF;
    };
    EXPECT_EQ(pixel(5, 5), 0xFF0000u);
    EXPECT_EQ(pixel(25, 20), 0x00FF00u);
    EXPECT_EQ(pixel(39, 5), 0x0000FFu);
    // Column 40 and row 30 lie past the picture: the background colour, never the picture's edge.
    uint32_t background = dialog->GetBackgroundColor();
    uint32_t backgroundRgb = ((background & 0xFF) << 16) | (background & 0xFF00) | ((background >> 16) & 0xFF);
    EXPECT_EQ(pixel(40, 5), backgroundRgb);
    EXPECT_EQ(pixel(5, 30), backgroundRgb);
    // The control draws over the skin.
    EXPECT_EQ(pixel(32, 4), 0xFF0000u);  // COLORREF 255 is red
}

TEST_F(DialogTest, ASavedChoiceAppliesWhenCrbkIsBlackAndSkinMessagesSaveAndReload) {
    AddDialog("dlg_choice", Dlg("width=\"100\" height=\"100\" crbk=\"000000\""));
    ReloadSkin();
    auto* handler = system_->AddDuiHandler(std::make_unique<SkinChoiceHandler>());
    handler->kept = DuiSkinChoice::OfColor(RGB(1, 2, 3));
    CProbeDialog* dialog = Open("dlg_choice");
    EXPECT_FALSE(dialog->IsSkinPicture());
    EXPECT_EQ(dialog->GetBackgroundColor(), RGB(1, 2, 3));

    dialog->ChooseSkin(DuiSkinChoice::OfColor(RGB(0x10, 0x20, 0x30)));
    EXPECT_EQ(handler->saved, std::vector<DuiSkinChoice>{DuiSkinChoice::OfColor(RGB(0x10, 0x20, 0x30))});
    EXPECT_EQ(dialog->GetBackgroundColor(), RGB(0x10, 0x20, 0x30));
}

TEST_F(DialogTest, DroppedImageFilesBecomeTheSkinByTheConfiguration) {
    WriteBytes("drop.PNG", Bmp(20, 20, [](int, int) { return 0x112233u; }));  // a BMP under a PNG name decodes too
    MakeFolder("folder.png");
    AddDialog("dlg_drop", Dlg("width=\"100\" height=\"100\"", "", "<probe name=\"target\" pos=\"0,0,50,50\"/>"));
    extraResources_ = "<res type=\"cfg\" name=\"enableDragFile\" value=\"2\"/>\n";
    ReloadSkin();
    auto* handler = system_->AddDuiHandler(std::make_unique<SkinChoiceHandler>());
    CProbeDialog* dialog = Open("dlg_drop");
    EXPECT_TRUE(dialog->GetExStyle() & WS_EX_ACCEPTFILES);
    ProbeLog().clear();
    // A folder is skipped; the picture becomes the skin of every dialog without reaching the control.
    platform::DropFilesOnWindow(dialog->GetSafeHwnd(), POINT{10, 10},
                                {std::u16string(CString::FromUtf8(Native("folder.png")).View()),
                                 std::u16string(CString::FromUtf8(Native("drop.PNG")).View())});
    EXPECT_EQ(handler->Kinds(), std::vector<DuiSkinKind>{DuiSkinKind::File});
    EXPECT_TRUE(dialog->IsSkinPicture());
    EXPECT_EQ(dialog->GetBackgroundColor(), RGB(0x11, 0x22, 0x33));
    // Every dialog reloaded its skin; the control was not offered the file.
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"dlg skin"});
}

// The skin chooser's "customize": a picture chosen in the file-open dialog, which lets every other
// window run its timers while it is open and leaves its owner disabled until it is answered.
static int g_otherWindowTicks = 0;
static void CountOtherWindowTick(HWND, UINT, UINT_PTR, DWORD) { ++g_otherWindowTicks; }

TEST_F(DialogTest, TheCustomPictureIsChosenInTheFileDialogWhileOtherTimersRun) {
    WriteBytes("custom.Png", Bmp(20, 20, [](int, int) { return 0x445566u; }));
    AddDialog("dlg_custom", Dlg("width=\"100\" height=\"100\""));
    ReloadSkin();
    auto* handler = system_->AddDuiHandler(std::make_unique<SkinChoiceHandler>());
    CProbeDialog* dialog = Open("dlg_custom");
    const HWND owner = dialog->GetSafeHwnd();
    g_otherWindowTicks = 0;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, &CountOtherWindowTick);

    std::vector<platform::headless::OpenFileDialogShown> shown;
    bool ownerEnabledMeanwhile = true;
    platform::headless::SetOpenFileDialogResponder([&](const platform::headless::OpenFileDialogShown& dialogShown) {
        shown.push_back(dialogShown);
        ownerEnabledMeanwhile = ownerEnabledMeanwhile && ::IsWindowEnabled(owner);
        // The user takes a while to choose: the other timer goes on meanwhile.
        if (g_otherWindowTicks < 2) {
            clock_.AdvanceMs(100);
            return platform::headless::OpenFileAnswer::NotYet();
        }
        return platform::headless::OpenFileAnswer::Choose(
            std::u16string(CString::FromUtf8(Native("custom.Png")).View()));
    });
    dialog->SendMessage(DUI_WM_SKIN, DUI_SKIN_OPEN_FILE, 0);
    ::KillTimer(nullptr, timer);

    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].owner, owner);
    EXPECT_EQ(shown[0].title, u"Open");
    using Filters = std::vector<std::pair<std::u16string, std::vector<std::u16string>>>;
    EXPECT_EQ(shown[0].filters, (Filters{{u"Skin picture(*.bmp;*.png;*.jpg)", {u"*.bmp", u"*.png", u"*.jpg"}}}));
    EXPECT_EQ(shown[0].filterIndex, 0);
    EXPECT_GE(g_otherWindowTicks, 2);
    EXPECT_FALSE(ownerEnabledMeanwhile);
    EXPECT_TRUE(::IsWindowEnabled(owner));
    EXPECT_EQ(handler->Kinds(), std::vector<DuiSkinKind>{DuiSkinKind::File});
    EXPECT_TRUE(dialog->IsSkinPicture());
    EXPECT_EQ(dialog->GetBackgroundColor(), RGB(0x44, 0x55, 0x66));

    // Cancel changes nothing.
    platform::headless::SetOpenFileDialogResponder(
        [](const platform::headless::OpenFileDialogShown&) { return platform::headless::OpenFileAnswer::Cancel(); });
    dialog->SendMessage(DUI_WM_SKIN, DUI_SKIN_OPEN_FILE, 0);
    platform::headless::SetOpenFileDialogResponder(nullptr);
    EXPECT_EQ(handler->Kinds(), std::vector<DuiSkinKind>{DuiSkinKind::File});
}

// The user's own picture lies anywhere: a file outside the program folder (the desktop's /tmp or the
// home folder) is a path, not a name of the skin. It shows at once on every dialog, is kept, and shows
// again on a dialog opened later (after a restart); the skin itself still names only files of its own.
TEST_F(DialogTest, APictureOutsideTheProgramFolderShowsWhenChosenAndAfterARestart) {
    TempFolder outside("qv-test-user-picture");
    outside.Write("my picture.png", Bmp(20, 20, [](int, int) { return 0x6699CCu; }));
    // The file dialog gives the path in the program's form, as the gtk backend does.
    const CString picked = platform::ToWindowsPath(outside / "my picture.png");
    AddDialog("dlg_custom", Dlg("width=\"100\" height=\"100\""));
    AddDialog("dlg_later", Dlg("width=\"100\" height=\"100\""));
    AddDialog("dlg_skin_own", Dlg("width=\"100\" height=\"100\" bkimg=\"" + (outside / "my picture.png") + "\""));
    ReloadSkin();
    auto* handler = system_->AddDuiHandler(std::make_unique<SkinChoiceHandler>());
    CProbeDialog* dialog = Open("dlg_custom");
    CProbeDialog* other = Open("dlg_custom");

    platform::headless::SetOpenFileDialogResponder([&](const platform::headless::OpenFileDialogShown&) {
        return platform::headless::OpenFileAnswer::Choose(std::u16string(picked.View()));
    });
    dialog->SendMessage(DUI_WM_SKIN, DUI_SKIN_OPEN_FILE, 0);
    platform::headless::SetOpenFileDialogResponder(nullptr);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(handler->Kinds(), std::vector<DuiSkinKind>{DuiSkinKind::File});
    EXPECT_EQ(handler->kept->file, picked);
    for (CProbeDialog* shown : {dialog, other}) {
        EXPECT_TRUE(shown->IsSkinPicture());
        EXPECT_EQ(shown->GetBackgroundColor(), RGB(0x66, 0x99, 0xCC));
    }

    // A dialog made later (the member centre, the main window after a restart) reads the kept choice.
    CProbeDialog* later = Open("dlg_later");
    EXPECT_TRUE(later->IsSkinPicture());
    EXPECT_EQ(later->GetBackgroundColor(), RGB(0x66, 0x99, 0xCC));

    // Dropped from outside, the same.
    outside.Write("dropped.png", Bmp(20, 20, [](int, int) { return 0x336633u; }));
    platform::DropFilesOnWindow(other->GetSafeHwnd(), POINT{10, 10},
                                {std::u16string(CString::FromUtf8(outside / "dropped.png").View())});
    EXPECT_EQ(dialog->GetBackgroundColor(), RGB(0x33, 0x66, 0x33));

    // A skin's own picture attribute still names only files of the skin.
    EXPECT_FALSE(Open("dlg_skin_own")->IsSkinPicture());
}

// A picture that cannot be read is refused at the pick with a box, and nothing changes or is kept; a
// kept picture that can no longer be read (moved, deleted, damaged) gives the skin's own picture at
// start, never a black window.
TEST_F(DialogTest, APictureThatCannotBeReadIsRefusedAtThePickAndFallsBackAtStart) {
    TempFolder outside("qv-test-user-picture");
    outside.Write("damaged.png", "not a picture at all");
    WriteBytes("pic0.bmp", Bmp(20, 20, [](int, int) { return 0x208040u; }));
    extraResources_ = "<res type=\"img\" name=\"SKIN_PIC_0\" file=\"pic0.bmp\"/>\n";
    AddDialog("dlg_custom", Dlg("width=\"100\" height=\"100\""));
    ReloadSkin();
    auto* handler = system_->AddDuiHandler(std::make_unique<SkinChoiceHandler>());
    handler->kept = DuiSkinChoice::OfColor(RGB(1, 2, 3));
    CProbeDialog* dialog = Open("dlg_custom");
    ASSERT_EQ(dialog->GetBackgroundColor(), RGB(1, 2, 3));

    for (const std::string& name : {std::string("damaged.png"), std::string("missing.png")}) {
        SCOPED_TRACE(name);
        boxes_.clear();
        const CString picked = platform::ToWindowsPath(outside / name);
        platform::headless::SetOpenFileDialogResponder([&](const platform::headless::OpenFileDialogShown&) {
            return platform::headless::OpenFileAnswer::Choose(std::u16string(picked.View()));
        });
        dialog->SendMessage(DUI_WM_SKIN, DUI_SKIN_OPEN_FILE, 0);
        platform::headless::SetOpenFileDialogResponder(nullptr);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_NE(boxes_[0].find("無法讀取所選的圖片"), std::string::npos) << boxes_[0];
        EXPECT_NE(boxes_[0].find(outside / name), std::string::npos) << boxes_[0];
        EXPECT_TRUE(handler->saved.empty());
        EXPECT_FALSE(dialog->IsSkinPicture());
        EXPECT_EQ(dialog->GetBackgroundColor(), RGB(1, 2, 3));
    }

    // Kept from an earlier run, then damaged: the next dialog shows the skin's own picture.
    handler->kept = DuiSkinChoice::OfFile(platform::ToWindowsPath(outside / "damaged.png"));
    CProbeDialog* later = Open("dlg_custom");
    EXPECT_TRUE(later->IsSkinPicture());
    EXPECT_EQ(later->GetBackgroundColor(), RGB(0x20, 0x80, 0x40));
}

// ---- Private messages --------------------------------------------------------------------------------

TEST_F(DialogTest, TheSecondInstanceRecordReachesTheHandlersThroughTheFirstDialog) {
    AddDialog("dlg_first", Dlg("width=\"100\" height=\"100\""));
    ReloadSkin();
    std::vector<std::string> log;
    auto* handler = system_->AddDuiHandler(std::make_unique<RecordingHandler>(&log));
    CString text;
    handler->onMessage = [&](UINT uID, CString, UINT, WPARAM, LPARAM lParam) {
        if (uID == 100) text = reinterpret_cast<const DuiInterprocessRecord*>(lParam)->text;
    };
    Open("dlg_first");
    Open("dlg_first");
    log.clear();

    DuiInterprocessRecord record{};
    CopyRecordText(record.key, std::size(record.key), u"PLNX");
    record.uID = 100;
    record.wParam = 1116;
    CopyRecordText(record.text, std::size(record.text), u"quote:2330");
    ASSERT_TRUE(system_->DeliverInterprocessRecord(record.ToBytes()));
    Pump();
    EXPECT_EQ(log, std::vector<std::string>{"h 100  0 1116"});
    EXPECT_EQ(text, u"quote:2330");

    // Another key, a short record or another application id reach nobody.
    CopyRecordText(record.key, std::size(record.key), u"OTHER");
    ASSERT_TRUE(system_->DeliverInterprocessRecord(record.ToBytes()));
    std::vector<BYTE> shortRecord = record.ToBytes();
    shortRecord.pop_back();
    EXPECT_FALSE(system_->DeliverInterprocessRecord(shortRecord));
    system_->GetDuiDialog(0)->SendMessage(DuiSystem::GetApplicationMessage(), 1117, 0);
    Pump();
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(DialogTest, TasksTimersAndTheTrayRunThroughTheFirstDialog) {
    AddDialog("dlg_first", Dlg("width=\"100\" height=\"100\""));
    ReloadSkin();
    std::vector<std::string> log;
    auto* handler = system_->AddDuiHandler(std::make_unique<RecordingHandler>(&log));
    CProbeDialog* first = Open("dlg_first");
    EXPECT_EQ(DuiSystem::GetDuiTimerOwner(), static_cast<CTimer*>(first));
    log.clear();

    // A task without an action reaches every handler on the UI thread.
    DuiSystem::AddDuiActionTask(DuiEvent(DuiEventKind::Clicked).From(42, u"task.name"), CString(), nullptr);
    ASSERT_TRUE(DrainWorker());
    // The runtime's named timers tick on the first dialog.
    UINT timer = DuiSystem::AddDuiTimer(100, u"poll", 1);
    ASSERT_NE(timer, 0u);
    clock_.AdvanceMs(100);
    Pump();
    // The tray icon: a left press is the task "tray.icon" 800 with a click.
    first->SendMessage(DUI_WM_TRAY, 1, WM_LBUTTONDOWN);
    ASSERT_TRUE(DrainWorker());
    EXPECT_EQ(log, (std::vector<std::string>{RecordingHandler::Line("h", 42, "task.name", DUI_MSG_CLICKED, 0),
                                             "h timer " + std::to_string(timer) + " poll",
                                             RecordingHandler::Line("h", 800, "tray.icon", DUI_MSG_CLICKED, 0)}));

    // A double click without "trayDbClickMsg" brings a hidden dialog back.
    first->ShowWindow(SW_HIDE);
    first->SendMessage(DUI_WM_TRAY, 1, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(::IsWindowVisible(first->GetSafeHwnd()));
}
