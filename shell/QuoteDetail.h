// The pop-up quote detail of a symbol, which the plug-in modules' screens ask the main window for
// (messages 1537 stocks, 1542 futures and options): a modal skin dialog ("dlg_quotesdetail", 800 wide,
// or "dlg_fo_quotesdetail", 404 wide; 420 high) placed beside the control that asked, below it when
// the control is in the upper half of the screen and above it otherwise, left-aligned with it in the
// left half and right-aligned in the right half. Its handler CDialogPrice moves the window there.
#pragma once

#include "dui/core/DuiHandler.h"
#include "platform/Types.h"
#include "platform/WinUser.h"

class CControlBase;
class CDlgBase;

inline constexpr int kQuoteDetailHeight = 420;
inline constexpr int kStockDetailWidth = 800;
inline constexpr int kFuturesDetailWidth = 404;

class CDialogPrice : public CDuiHandler {
public:
    // `placement` in screen coordinates; an empty one leaves the dialog where the skin puts it.
    CDialogPrice(CDlgBase* pDialog, const RECT& placement);
    ~CDialogPrice() override;

    // Shows the symbol in "view_adstkref_stkID" and moves the dialog window to the placement.
    void OnInit() override;

    void SetSymbol(const CString& strSymbol) { m_strSymbol = strSymbol; }
    const CString& GetSymbol() const { return m_strSymbol; }
    const RECT& GetPlacement() const { return m_rcPlacement; }

private:
    BYTE m_bFlag1 = 0;
    BYTE m_bFlag2 = 0;
    CString m_strText;
    CString m_strSymbol;
    CDlgBase* m_pDialog = nullptr;  // the runtime owns it
    RECT m_rcPlacement{};
};

namespace shell {

// Where the detail of a control goes, in screen coordinates: `owner` is the control's rectangle in its
// dialog's client coordinates (already moved by its panel's scrolling), `clientOrigin` the screen
// position of that dialog's client area, `screen` the full-screen size (SM_CXFULLSCREEN,
// SM_CYFULLSCREEN).
RECT PlaceQuoteDetail(const RECT& owner, POINT clientOrigin, SIZE screen, int width);

// Opens the quote detail of `symbol` for `owner` ("F" the futures and options layout, anything else the
// stock layout), runs it modally and removes it with its handler. Nothing when the dialog cannot be
// built.
void RunQuoteDetail(CControlBase* owner, const CString& market, const CString& symbol);

}  // namespace shell
