// The native-window host: inert until a window is handed over, then keeps it at its "pos", shows and
// hides it with itself, passes only Enter and Escape to it, and destroys (or asks to close) it when a
// new window comes or the control goes.
#include <memory>

#include "dui/controls/NativeWnd.h"
#include "tests/dui/controls/ControlTestSupport.h"

namespace {

// A hosted window that records what it receives and when its object is deleted.
class CHostedWnd : public CWnd {
public:
    // The counter behind deleted is borrowed and must outlive this object; null means no counting.
    // charAnswer is the result given for WM_CHAR: 1 for a key taken, 0 for one declined.
    explicit CHostedWnd(int* deleted = nullptr, LRESULT charAnswer = 1)
        : m_deleted(deleted), m_charAnswer(charAnswer) {}
    // Counts the end of the C++ object, which is a separate event from the end of its HWND; the
    // tests check both.
    ~CHostedWnd() override {
        if (m_deleted) ++*m_deleted;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CHAR) {
            chars.push_back(static_cast<UINT>(wParam));
            return m_charAnswer;
        }
        // The default handling of WM_CLOSE destroys the window. Answering here without the base
        // class keeps it alive, so a request to close can be told from a destruction.
        if (message == WM_CLOSE) {
            ++closes;
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<UINT> chars;
    int closes = 0;

private:
    int* m_deleted;
    LRESULT m_charAnswer;
};

// The using-declarations stand under public, so the tests can construct the host and call
// SetUserDelete whatever its access in the base class.
class CTestNativeWnd : public CDuiNativeWnd {
public:
    using CDuiNativeWnd::CDuiNativeWnd;
    using CDuiNativeWnd::SetUserDelete;
};

class NativeWndTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // The owner must be visible itself: IsWindowVisible reports a child as hidden while its
        // parent is hidden, and the visibility checks would then prove nothing.
        ASSERT_TRUE(owner_.CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    }
    void TearDown() override {
        owner_.DestroyWindow();
        ControlTest::TearDown();
    }
    // The new window starts visible, 5 by 5 at the origin, so a later change of place or
    // visibility must come from the host. The caller passes the object on by attaching it, or
    // deletes it itself where the host is told to leave it alone.
    CHostedWnd* MakeHosted(int* deleted = nullptr, LRESULT charAnswer = 1) {
        auto* wnd = new CHostedWnd(deleted, charAnswer);
        EXPECT_TRUE(wnd->CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, owner_.GetSafeHwnd(), nullptr));
        return wnd;
    }
    // GetWindowRect answers in screen coordinates. Each corner is converted in place as a POINT,
    // which works because a RECT holds left, top and then right, bottom.
    static CRect ClientRectInOwner(HWND hwnd, HWND owner) {
        CRect rc;
        ::GetWindowRect(hwnd, &rc);
        ::ScreenToClient(owner, reinterpret_cast<POINT*>(&rc.left));
        ::ScreenToClient(owner, reinterpret_cast<POINT*>(&rc.right));
        return rc;
    }
    CWnd owner_;
    CRecordingParent parent_;
};

TEST_F(NativeWndTest, InertUntilAWindowIsAttachedThenPlacedAtPos) {
    CTestNativeWnd host(owner_.GetSafeHwnd(), &parent_);
    host.SetPos(u"10,20,110,70");
    // The position is already set, but the rectangle stays empty until there is a window to place.
    EXPECT_TRUE(host.GetRect().IsRectEmpty());
    EXPECT_FALSE(host.AttachNativeWnd(nullptr));
    CWnd unmade;
    // A CWnd object without an HWND is turned down just like null, and neither attempt leaves
    // anything attached.
    EXPECT_FALSE(host.AttachNativeWnd(&unmade));
    EXPECT_EQ(host.GetNativeHWnd(), nullptr);

    CHostedWnd* wnd = MakeHosted();
    ASSERT_TRUE(host.AttachNativeWnd(wnd));
    EXPECT_EQ(host.GetNativeWnd(), wnd);
    EXPECT_EQ(host.GetRect(), CRect(10, 20, 110, 70));
    EXPECT_EQ(ClientRectInOwner(wnd->GetSafeHwnd(), owner_.GetSafeHwnd()), CRect(10, 20, 110, 70));
    // Attached hidden; the control's visibility decides.
    EXPECT_FALSE(::IsWindowVisible(wnd->GetSafeHwnd()));
    host.SetControlVisible(TRUE);
    EXPECT_TRUE(::IsWindowVisible(wnd->GetSafeHwnd()));
    host.SetControlVisible(FALSE);
    EXPECT_FALSE(::IsWindowVisible(wnd->GetSafeHwnd()));
    // The window follows the control's rectangle.
    host.SetRect(CRect(0, 0, 50, 40));
    EXPECT_EQ(ClientRectInOwner(wnd->GetSafeHwnd(), owner_.GetSafeHwnd()), CRect(0, 0, 50, 40));
}

TEST_F(NativeWndTest, ASecondWindowReplacesTheFirst) {
    // Declared outside the block because the host's destructor, at the block's end, still deletes
    // a window that adds to it.
    int deleted = 0;
    {
        CTestNativeWnd host(owner_.GetSafeHwnd(), &parent_);
        CHostedWnd* first = MakeHosted(&deleted);
        HWND firstHwnd = first->GetSafeHwnd();
        ASSERT_TRUE(host.AttachNativeWnd(first));
        // Attaching the second window destroys the first one's HWND and deletes its object at
        // once, so the count is 1 while the host still lives.
        ASSERT_TRUE(host.AttachNativeWnd(MakeHosted(&deleted)));
        EXPECT_FALSE(::IsWindow(firstHwnd));
        EXPECT_EQ(deleted, 1);
    }
    // The control going away takes its window with it.
    EXPECT_EQ(deleted, 2);
}

TEST_F(NativeWndTest, UserDeleteAsksTheWindowToCloseAndKeepsIt) {
    int deleted = 0;
    CHostedWnd* wnd = MakeHosted(&deleted);
    {
        CTestNativeWnd host(owner_.GetSafeHwnd(), &parent_);
        // Set before attaching, so the host's end leads to WM_CLOSE instead of destruction and wnd
        // stays valid after the block.
        host.SetUserDelete(true);
        ASSERT_TRUE(host.AttachNativeWnd(wnd));
    }
    // Runs the message queue before the count is read, so that a posted close request has been
    // delivered.
    Pump();
    EXPECT_EQ(wnd->closes, 1);
    EXPECT_TRUE(::IsWindow(wnd->GetSafeHwnd()));
    EXPECT_EQ(deleted, 0);
    // The window was left to the test, so the test ends it: first the HWND, then the object.
    wnd->DestroyWindow();
    delete wnd;
}

TEST_F(NativeWndTest, OnlyEnterAndEscapeReachTheWindow) {
    CTestNativeWnd host(owner_.GetSafeHwnd(), &parent_);
    CHostedWnd* wnd = MakeHosted(nullptr, 1);
    ASSERT_TRUE(host.AttachNativeWnd(wnd));
    EXPECT_TRUE(host.OnControlKeyDown(VK_RETURN, 1, 0x11));
    EXPECT_TRUE(host.OnControlKeyDown(VK_ESCAPE, 1, 0));
    EXPECT_FALSE(host.OnControlKeyDown(VK_TAB, 1, 0));
    EXPECT_FALSE(host.OnControlKeyDown('A', 1, 0));
    // The keys arrive as WM_CHAR with the key code as the character. The exact list also shows
    // that Tab and 'A' were held back.
    EXPECT_EQ(wnd->chars, (std::vector<UINT>{VK_RETURN, VK_ESCAPE}));

    CTestNativeWnd declining(owner_.GetSafeHwnd(), &parent_);
    ASSERT_TRUE(declining.AttachNativeWnd(MakeHosted(nullptr, 0)));
    // The window answers WM_CHAR with 0, and the host passes that on as an unhandled key.
    EXPECT_FALSE(declining.OnControlKeyDown(VK_RETURN, 1, 0));
}

TEST_F(NativeWndTest, Attributes) {
    CTestNativeWnd host(owner_.GetSafeHwnd(), &parent_);
    EXPECT_GE(host.SetAttribute(u"title", u"[mark]視窗", TRUE), 0);
    EXPECT_EQ(host.GetTitle().ToUtf8(), "同意視窗");
    EXPECT_GE(host.SetAttribute(u"delaycreate", u"true", TRUE), 0);
    EXPECT_TRUE(host.IsDelayCreate());
    // A result of 0 or more means accepted, below 0 refused. The value is compared with case:
    // "True" is accepted but reads as false, while an empty value is refused.
    EXPECT_GE(host.SetAttribute(u"delaycreate", u"True", TRUE), 0);
    EXPECT_FALSE(host.IsDelayCreate());
    EXPECT_LT(host.SetAttribute(u"delaycreate", u"", TRUE), 0);
    EXPECT_LT(host.SetAttribute(u"unknown", u"1", TRUE), 0);
    EXPECT_TRUE(host.IsClass(u"nativewnd"));
    EXPECT_TRUE(host.IsClass(u"control"));
    EXPECT_FALSE(host.IsClass(u"controlfont"));
    // Goes through the factory by name; the cast shows that "nativewnd" yields this class and not
    // merely some control.
    std::unique_ptr<CControlBase> made = DuiSystem::CreateControlByName(u"nativewnd", nullptr, &parent_);
    EXPECT_NE(dynamic_cast<CDuiNativeWnd*>(made.get()), nullptr);
}

}  // namespace
