// CDlgSkin: the small popup that opens under a dialog's skin button ("button.skin") and lets the user
// pick the skin background of all dialogs: a built-in picture, a colour, or a picture file of their
// own. It switches between its two pages and hands the pick to the dialog that opened it
// (CDlgBase::ChooseSkin), which applies and keeps it; the request for a picture file goes to that
// dialog's window as message 1025.
#pragma once

#include "dui/core/DlgPopup.h"
#include "dui/core/DuiObjectRef.h"

class CDlgBase;

// Pages of the skin chooser.
constexpr int DUI_SKIN_PAGE_COLORS = 0;
constexpr int DUI_SKIN_PAGE_PICTURES = 1;

class CDlgSkin : public CDlgPopup {
public:
    // The chooser of `pDialog`'s skin.
    explicit CDlgSkin(CDlgBase* pDialog);
    ~CDlgSkin() override;

    // The page buttons switch pages; a pick in a box (the box's skin choice) is handed to the dialog
    // before the press returns; the customize button is posted to the owner window (message 1025 with
    // DUI_SKIN_OPEN_FILE), so the file dialog opens after the press is over.
    // A pick (or the customize button) closes the chooser once it has gone to the owner window. The
    // chooser takes every event of its controls.
    bool OnControlEvent(CControlBase& sender, const DuiEvent& event) override;
    // Escape closes the chooser without a pick.
    LRESULT OnKeyDownHook(UINT nChar, UINT nRepCnt, UINT nFlags) override;

    int GetCurrentPage() const { return m_nCurrentPage; }

private:
    void ShowPage(int nPage, int nMarkerShift, const char16_t* strShow, const char16_t* strHide);

    int m_nCurrentPage = DUI_SKIN_PAGE_PICTURES;
    DuiObjectRef<CDlgBase> m_dialog;  // the dialog whose skin is chosen, while it exists
};

// Opens the skin chooser under the dialog's base control "button.skin": 95 pixels (scaled) left of it and one
// button height down. FALSE (nothing opened) without that button or when the window cannot be made.
BOOL DuiOpenSkinChooser(CDlgBase* pDialog);
