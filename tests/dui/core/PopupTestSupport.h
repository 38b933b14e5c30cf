// Helpers of the popup, menu and skin chooser tests: a button that reports presses and clicks as the
// skin's buttons do, an owner dialog that records the private messages it receives, a popup that
// counts its deletions, and a fixture that opens the owner dialog on the headless display.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dui/core/DlgPopup.h"
#include "tests/dui/core/DialogTestSupport.h"

inline void PrintTo(const CRect& rc, std::ostream* os) {
    *os << "(" << rc.left << ", " << rc.top << ", " << rc.right << ", " << rc.bottom << ")";
}

// Reports 1 on a press and 2 on a release over itself, and logs both.
class CTestButton : public CControlBaseFont {
    DUI_DECLARE_CLASS(u"testbtn", CControlBaseFont)

public:
    using CControlBaseFont::CControlBaseFont;
    BOOL OnControlLButtonDown(UINT, CPoint point) override {
        if (!m_rc.PtInRect(point)) return FALSE;
        ProbeLog().push_back(m_strName.ToUtf8() + " press");
        SendParentMessage(DuiEvent(DuiEventKind::Pressed));
        return TRUE;
    }
    BOOL OnControlLButtonUp(UINT, CPoint point) override {
        ProbeLog().push_back(m_strName.ToUtf8() + " release " + std::to_string(point.x) + "," +
                             std::to_string(point.y));
        if (m_rc.PtInRect(point)) SendParentMessage(DuiEvent(DuiEventKind::Clicked));
        return TRUE;
    }
    void DrawControl(CDC& dc, CRect) override { dc.FillSolidRect(&m_rc, m_color); }
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override {
        if (strName == u"color") {
            m_color = static_cast<COLORREF>(wtoi16(strValue));
            return bLoading;
        }
        return CControlBaseFont::SetAttribute(strName, strValue, bLoading);
    }
    COLORREF m_color = RGB(0, 200, 0);
};

// The owner dialog: every private message (WM_USER and up) it receives, as (message, wParam).
class COwnerDialog : public CProbeDialog {
public:
    using CProbeDialog::CProbeDialog;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message >= WM_USER && message < 0xC000) {
            received.emplace_back(message, wParam);
            if (onPrivate) onPrivate(message, wParam, lParam);
        }
        return CProbeDialog::WindowProc(message, wParam, lParam);
    }
    // The application's hook: records the name and how many controls the panel holds by then.
    void BindPanelHandler(CControlBase* pPanel, const CString& strHandlerName) override {
        bindings.push_back(pPanel->GetName().ToUtf8() + " " + strHandlerName.ToUtf8() + " " +
                           std::to_string(pPanel->GetControls().size()));
        if (onBind) onBind(pPanel, strHandlerName);
    }
    bool Received(UINT message, WPARAM wParam) const {
        for (const auto& [m, w] : received) {
            if (m == message && w == wParam) return true;
        }
        return false;
    }
    std::vector<std::pair<UINT, WPARAM>> received;
    std::function<void(UINT, WPARAM, LPARAM)> onPrivate;
    std::vector<std::string> bindings;
    std::function<void(CControlBase*, const CString&)> onBind;
};

class OwnerDialogBuilder : public IDuiDialogBuilder {
public:
    CDlgBase* BuildDialog(UINT nIDTemplate, CWnd* pParentWnd, int flag) override {
        return new COwnerDialog(nIDTemplate, pParentWnd, flag);
    }
};

// Counts its deletions.
class CCountedPopup : public CDlgPopup {
public:
    explicit CCountedPopup(int* deleted) : m_deleted(deleted) {}
    ~CCountedPopup() override { ++*m_deleted; }

private:
    int* m_deleted;
};

class PopupTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        DuiSystem::SetDlgBuilder(&owners_);
        system_->AddControlFactory(DuiFactoryEntry<CTestButton>());
        AddDialog("dlg_owner",
                  "<dlg name=\"owner.dlg\" width=\"400\" height=\"300\" wnd-drag=\"1\"><body>"
                  "<testbtn name=\"owner.btn\" pos=\"0,0,40,40\"/>"
                  "<testbtn name=\"opener\" pos=\"100,100,180,130\"/></body></dlg>");
        ReloadSkin();
    }

    COwnerDialog* OpenOwner() {
        auto* dialog = static_cast<COwnerDialog*>(Open("dlg_owner"));
        dialog->SetWindowPos(HWND(nullptr), 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        Pump();
        ProbeLog().clear();
        return dialog;
    }
    void WriteXml(const std::string& name, const std::string& xml) {
        WriteText(name, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + xml);
    }
    void MoveTo(int x, int y) {
        platform::headless::MovePointer(x, y);
        Pump();
    }
    void ClickAt(int x, int y) {
        platform::headless::Click(x, y);
        Pump();
    }
    static CPoint ScreenOf(CWnd* window, int x, int y) {
        POINT point{x, y};
        ::ClientToScreen(window->GetSafeHwnd(), &point);
        return CPoint(point.x, point.y);
    }

    OwnerDialogBuilder owners_;
};
