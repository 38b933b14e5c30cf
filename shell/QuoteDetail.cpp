/*
 * Opens a modal quote pop-up beside the control that asked for it. RunQuoteDetail picks the
 * layout, turns the owner's rectangle into a screen placement, hands the symbol to a CDialogPrice
 * handler and blocks in DoModal; the handler's OnInit writes the symbol into the title and moves
 * the window.
 */
#include "shell/QuoteDetail.h"

#include "dui/core/ControlBaseFont.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiPanel.h"
#include "dui/core/DuiSystem.h"

CDialogPrice::CDialogPrice(CDlgBase* pDialog, const RECT& placement) : m_pDialog(pDialog), m_rcPlacement(placement) {
    TraceAs(u"CDialogPrice");
}

CDialogPrice::~CDialogPrice() = default;

void CDialogPrice::OnInit() {
    if (!m_pDialog) return;
    // The dialog's controls exist from its window's creation on: the symbol's title is set here.
    if (auto* title = dynamic_cast<CControlBaseFont*>(m_pDialog->GetControl(CString(u"view_adstkref_stkID")))) {
        title->SetTitleAndRedraw(m_strSymbol);
    }
    const CRect rc(m_rcPlacement);
    if (rc.IsRectEmpty() || !m_pDialog->GetSafeHwnd()) return;
    m_pDialog->MoveWindow(rc.left, rc.top, rc.Width(), rc.Height(), TRUE);
}

namespace shell {

// On a 1920 by 1080 screen with the client origin at (100, 100), an owner of (50, 200)-(150, 220)
// starts at (150, 300), in the upper left quarter. A width of 800 then gives (150, 320)-(950,
// 740).
RECT PlaceQuoteDetail(const RECT& owner, POINT clientOrigin, SIZE screen, int width) {
    const POINT topLeft{owner.left + clientOrigin.x, owner.top + clientOrigin.y};
    const int y = topLeft.y < screen.cy / 2 ? owner.bottom : owner.top - kQuoteDetailHeight;
    const int x = topLeft.x < screen.cx / 2 ? owner.left : owner.right - width;
    const int left = x + clientOrigin.x;
    const int top = y + clientOrigin.y;
    return RECT{left, top, left + width, top + kQuoteDetailHeight};
}

void RunQuoteDetail(CControlBase* owner, const CString& market, const CString& symbol) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    if (!system) return;
    const bool futures = market == u"F";
    const int width = futures ? kFuturesDetailWidth : kStockDetailWidth;
    const CString xml = system->GetXmlFile(futures ? u"dlg_fo_quotesdetail" : u"dlg_quotesdetail");
    CDlgBase* dialog = DuiSystem::CreateDuiDialog(xml, owner, CString(), TRUE, DuiSystem::GetDialogTemplateId());
    if (!dialog) return;

    // Stays empty without an owner or a live owner window, and OnInit then does not move the
    // dialog.
    RECT placement{};
    if (owner) {
        CRect rc = owner->GetRect();
        if (auto* panel = dynamic_cast<CDuiPanel*>(owner->GetParent())) {
            const int vertical = panel->GetVScrollOffset();
            const int horizontal = panel->GetHScrollOffset();
            // The rectangle ignores scrolling, so the offset comes off: a control at top 500 in a
            // panel scrolled by 120 shows at 380.
            if (vertical > 0) rc.OffsetRect(0, -vertical);
            if (horizontal > 0) rc.OffsetRect(-horizontal, 0);
        }
        CDlgBase* ownerDialog = owner->GetParentDialog(TRUE);
        if (ownerDialog && ownerDialog->GetSafeHwnd()) {
            POINT origin{0, 0};
            ownerDialog->ClientToScreen(&origin);
            placement = PlaceQuoteDetail(
                rc, origin, SIZE{::GetSystemMetrics(SM_CXFULLSCREEN), ::GetSystemMetrics(SM_CYFULLSCREEN)}, width);
        }
    }

    CString text;
    text.Format(u"%s", symbol);
    // The dialog's second text (after its XML file): where the quote module's screens in the dialog look
    // for the symbol.
    dialog->SetXmlContent(text);

    auto* handler =
        DuiSystem::RegisterHandler(dialog, std::make_unique<CDialogPrice>(dialog, placement), CString(), FALSE);
    handler->SetSymbol(text);
    handler->SetName(text);
    dialog->DoModal();
    // DoModal returns once the dialog has closed; neither pointer may be used after these two
    // removals.
    system->RemoveDuiDialog(dialog);
    system->RemoveDuiHandler(handler);
}

}  // namespace shell
