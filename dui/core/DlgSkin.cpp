#include "dui/core/DlgSkin.h"

#include <memory>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiSystem.h"

namespace {

// How far the marker under the page buttons moves between the two pages, in pixels at 96 DPI.
constexpr int kMarkerShift = 40;
// Where the chooser opens: this far left of the skin button, in pixels at 96 DPI.
constexpr int kLeftOfButton = 95;

}  // namespace

CDlgSkin::CDlgSkin(CDlgBase* pDialog) : m_dialog(pDialog) {}
CDlgSkin::~CDlgSkin() = default;

void CDlgSkin::ShowPage(int nPage, int nMarkerShift, const char16_t* strShow, const char16_t* strHide) {
    m_nCurrentPage = nPage;
    if (CControlBase* marker = GetControl(CString(u"skin.pic.select"))) {
        CRect rc = marker->GetRect();
        rc.OffsetRect(nMarkerShift, 0);
        SetControlRect(marker, rc);
    }
    if (CControlBase* hide = GetControl(CString(strHide))) hide->ShowControl(FALSE);
    if (CControlBase* show = GetControl(CString(strShow))) show->ShowControl(TRUE);
}

bool CDlgSkin::OnControlEvent(CControlBase& sender, const DuiEvent& event) {
    const CString name = sender.GetName();
    if (name == u"skin.button.image") {
        if (event.IsClick() && m_nCurrentPage == DUI_SKIN_PAGE_COLORS) {
            ShowPage(DUI_SKIN_PAGE_PICTURES, -DpiScaled(kMarkerShift), u"skin.box.image", u"skin.box.color");
        }
    } else if (name == u"skin.button.color") {
        if (event.IsClick() && m_nCurrentPage == DUI_SKIN_PAGE_PICTURES) {
            ShowPage(DUI_SKIN_PAGE_COLORS, DpiScaled(kMarkerShift), u"skin.box.color", u"skin.box.image");
        }
    } else if (name == u"skin.box.color" || name == u"skin.box.image") {
        // The pick is made: the window shows its new background at once, and the chooser closes.
        if (event.Is(DuiEventKind::Pressed)) {
            const auto* choice = std::get_if<DuiSkinChoice>(&event.Payload());
            if (CDlgBase* dialog = m_dialog.Get(); dialog && choice) dialog->ChooseSkin(*choice);
            CloseWindow();
        }
    } else if (name == u"skin.button.customize") {
        // The file dialog opens once this press is over, in place of the chooser.
        if (event.Is(DuiEventKind::Pressed)) {
            if (HWND owner = GetOwnerWindow()) ::PostMessage(owner, m_uMessageID, DUI_SKIN_OPEN_FILE, 0);
            CloseWindow();
        }
    }
    return true;
}

LRESULT CDlgSkin::OnKeyDownHook(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (nChar != VK_ESCAPE) return CDlgPopup::OnKeyDownHook(nChar, nRepCnt, nFlags);
    CloseWindow();
    return 1;
}

BOOL DuiOpenSkinChooser(CDlgBase* pDialog) {
    if (!pDialog || !pDialog->GetSafeHwnd()) return FALSE;
    CControlBase* button = pDialog->GetBaseControl(CString(u"button.skin"));
    if (!button) return FALSE;
    CRect rc = button->GetRect();
    rc.OffsetRect(-DpiScaled(kLeftOfButton), rc.Height());
    pDialog->ClientToScreen(&rc);
    auto popup = std::make_unique<CDlgSkin>(pDialog);
    popup->SetParentObject(pDialog);
    if (DuiSystem* system = DuiSystem::GetInstancePointer()) popup->LoadXmlFile(system->GetXmlFile(u"dlg_skin"));
    if (!popup->Create(pDialog, rc, DUI_WM_SKIN)) return FALSE;
    // The window is made: the popup deletes itself when it closes.
    CDlgSkin* shown = popup.release();
    shown->ShowWindow(SW_SHOW);
    return TRUE;
}
