/*
 * Runs and draws one row of a menu: a plain item, a check item, a separator or an item that opens
 * a sub-menu. Attributes fill the fields, mouse and keyboard calls move m_nState, and DrawControl
 * copies the ready-drawn cell of that state to the window. Presses and choices go to the parent as
 * events, and a keyboard choice runs through the same press and release handlers as the mouse.
 * While a sub-menu opens, the holding menu's auto-close is switched off; it comes back when the
 * opening fails or the item gives the sub-menu up.
 */
#include "dui/core/MenuItem.h"

#include <algorithm>

#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiMenu.h"
#include "dui/core/SkinAccess.h"
#include "dui/core/SkinParsers.h"

// The control factory makes CMenuItem from its tag.
DUI_REGISTER_CONTROL(CMenuItem);

namespace {

// Cells of a separator, a check item and a plain item.
constexpr int kSeparatorCells = 1;
constexpr int kCheckCells = 6;
constexpr int kPlainCells = 4;
// The gap between an arrow and the item's right edge, in skin pixels (scaled by the display's DPI).
constexpr int kArrowMargin = 6;

constexpr ARGB32 kHighlightText = 0xFEFFFFFF;

}  // namespace

CMenuItem::CMenuItem(HWND hWnd, CDuiObject* pParent) : CControlBaseFont(hWnd, pParent) {
    m_uVAlignment = DUI_VALIGN_MIDDLE;
}

CMenuItem::CMenuItem(HWND hWnd, CDuiObject* pParent, UINT uControlID, CRect rc, CString strTitle, int nLeft,
                     BOOL bSelect, BOOL bIsVisible, BOOL bIsDisable)
    : CControlBaseFont(hWnd, pParent, uControlID, rc, std::move(strTitle), bIsVisible, bIsDisable),
      m_bSelect(bSelect),
      m_nLeft(nLeft) {
    m_uVAlignment = DUI_VALIGN_MIDDLE;
}

CMenuItem::~CMenuItem() {
    // An open sub-menu forgets the item that opened it and closes.
    if (CDuiMenu* subMenu = m_subMenu.Get()) {
        // The link is cut before the close, so that nothing the close sets off can reach this
        // half-destroyed item through the sub-menu's parent.
        subMenu->SetParentObject(nullptr);
        subMenu->CloseWindow();
    }
}

// ---- Attributes and loading --------------------------------------------------------------------------

HRESULT CMenuItem::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBaseFont::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    using A = DuiAttributes<CMenuItem>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Flag<&CMenuItem::m_bSelect, kOne>(u"select"),
        A::Flag<&CMenuItem::m_bSeparator, kOne>(u"separator"),
        A::KeyedText<&CMenuItem::m_strMenu>(u"menu"),
        A::Custom(u"check",
                  [](CMenuItem& item, const CString& value, BOOL loading) -> HRESULT {
                      if (value.IsEmpty()) return E_FAIL;
                      // Only a check item that is enabled at this point of the element takes it ("select"
                      // first).
                      if (item.m_bSelect && !item.m_bIsDisable) {
                          BOOL check = value == u"true";
                          BOOL changed = check != item.m_bCheck;
                          item.m_bCheck = check;
                          item.m_nState = check ? DUI_MENUITEM_PRESSED : DUI_MENUITEM_NORMAL;
                          if (changed) {
                              // While an element loads, m_strGroup holds only what an earlier
                              // attribute set, so a "group" written after "check" leaves the
                              // siblings as they are.
                              if (!item.m_strGroup.IsEmpty()) item.ClearGroup();
                              item.UpdateControl(TRUE);
                          }
                      }
                      return loading;
                  }),
        A::KeyedText<&CMenuItem::m_strGroup>(u"group"),
        A::KeyedText<&CMenuItem::m_strValue>(u"value"),
        A::Color<&CMenuItem::m_clrHover, kOne, 0xFE479CEB>(u"crhover"),
        A::Color<&CMenuItem::m_clrDisable, kOne, 0xFE808080>(u"crdisable"),
        // A skin size; a negative value (the text at the menu's text start) stays negative.
        A::Custom(u"left",
                  [](CMenuItem& item, const CString& value, BOOL) -> HRESULT {
                      item.m_nTextLeft = DpiScaled(wtoi16(value));
                      return 1;
                  }),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

BOOL CMenuItem::Load(DuiXmlNode node, BOOL bLoading) {
    BOOL result = CControlBaseFont::Load(node, bLoading);
    // Whether the item opens a sub-menu is taken from the child elements, not from the "menu"
    // attribute.
    m_bHasSubMenu = node.FirstChild().IsValid();
    if (!m_strMenu.IsEmpty()) {
        if (CDuiMenu* menu = GetParentMenu()) menu->LoadMenuItems(m_strMenu, CString());
    }
    return result;
}

void CMenuItem::SetHoverImage(Gdiplus::Image* pImage, int nWidth, int nHeight) {
    m_pImageHover = pImage;
    m_nHoverWidth = nWidth;
    m_nHoverHeight = nHeight;
}

void CMenuItem::SetArrowImage(Gdiplus::Image* pImage, int nFrameWidth, int nHeight) {
    m_pImagePopupArrow = pImage;
    m_nArrowFrameWidth = nFrameWidth;
    m_nArrowHeight = nHeight;
}

// ---- Check state and groups --------------------------------------------------------------------------

BOOL CMenuItem::SetCheck(BOOL bCheck) {
    if (!m_bSelect) return 0;
    if (m_bIsDisable) return m_bCheck;
    // Any nonzero value is folded to TRUE, or the comparison with m_bCheck would report a change
    // where there is none.
    bCheck = bCheck ? TRUE : FALSE;
    BOOL changed = bCheck != m_bCheck;
    m_bCheck = bCheck;
    m_nState = bCheck ? DUI_MENUITEM_PRESSED : DUI_MENUITEM_NORMAL;
    if (changed) {
        if (!m_strGroup.IsEmpty()) ClearGroup();
        UpdateControl(TRUE);
    }
    return m_bCheck;
}

// Unchecks the other check items of this item's group under the same parent. Callers test that
// m_strGroup is not empty first: an empty name would match every visible, enabled sibling item
// without a group.
void CMenuItem::ClearGroup() {
    if (!m_pParent) return;
    auto uncheck = [this](CControlBase* control) {
        auto* item = DuiCast<CMenuItem>(control);
        if (!item || item == this) return;
        if (!item->GetVisible() || item->GetDisable() || item->m_strGroup != m_strGroup) return;
        // The fields are written directly, not through SetCheck. SetCheck on the sibling would see
        // a change, call ClearGroup from there and so uncheck the item that has just been checked.
        item->m_bCheck = FALSE;
        item->m_nState = DUI_MENUITEM_NORMAL;
        item->UpdateControl(TRUE);
    };
    if (const auto* siblings = m_pParent->GetChildControls()) {
        for (const auto& control : *siblings) uncheck(control.get());
    }
}

// ---- The holding menu and the sub-menu ---------------------------------------------------------------

CDuiMenu* CMenuItem::GetParentMenu() const {
    for (CDuiObject* object = m_pParent; object; object = object->GetParentObject()) {
        if (auto* menu = DuiCast<CDuiMenu>(object)) return menu;
    }
    return nullptr;
}

void CMenuItem::RearmHoldingMenu() {
    CDuiMenu* menu = GetParentMenu();
    if (!menu) return;
    menu->SetAutoClose(TRUE);
    // The menu closes when it is deactivated, so it has to be the active window again for a later
    // click elsewhere to close it.
    if (menu->GetSafeHwnd()) menu->SetForegroundWindow();
}

void CMenuItem::ShowSubMenu() {
    // Mouse moves over the item call this again and again; the reference to the open sub-menu
    // keeps a second one from being created.
    if (m_subMenu.Get() || !m_bHasSubMenu) return;
    CDuiMenu* holding = GetParentMenu();
    CDuiMenu* subMenu = NewSelfOwnedMenu();
    m_subMenu = subMenu;
    // Auto-close is off for both menus while windows are loaded and shown, because activation may
    // pass between them and would close one. The sub-menu gets it back at the end; the holding
    // menu stays without it until RearmHoldingMenu runs or the load fails.
    subMenu->SetAutoClose(FALSE);
    subMenu->SetParentObject(this);
    subMenu->RowHoverColor() = m_clrHover;

    CPoint point(m_rc.right, m_rc.top);
    if (holding && holding->GetSafeHwnd()) holding->ClientToScreen(&point);
    CString xml = m_strMenu;
    if (xml.IsEmpty() && holding) xml = holding->GetXmlFile();
    if (holding) {
        holding->SetAutoClose(FALSE);
        subMenu->SetItemValues(holding->GetItemValues());
    }
    CDlgBase* dialog = GetParentDialog(TRUE);
    if (!subMenu->LoadXmlFile(xml, dialog, point.x, point.y, DUI_WM_MENU_CLOSED, m_strName)) {
        m_subMenu.Reset();
        subMenu->Discard();
        // Nothing opened: the holding menu closes on deactivation again.
        if (holding) holding->SetAutoClose(TRUE);
        return;
    }
    CRect rc;
    subMenu->GetWindowRect(&rc);
    // Past the right edge, the sub-menu moves to the other side of the item. With an item from
    // 1750 to 1850, a sub-menu 200 wide starts at 1850 and ends at 2050; on a 1920 wide screen it
    // moves left by 200 + 100 to 1550, ending where the item begins.
    if (rc.right > ::GetSystemMetrics(SM_CXSCREEN)) rc.OffsetRect(-(rc.Width() + m_rc.Width()), 0);
    // Past the bottom edge, the lower edges are lined up instead. A sub-menu 300 high beside an
    // item 30 high with its top at 900 moves up by 270, to 630 to 930, and the item also ends at
    // 930.
    if (rc.bottom > ::GetSystemMetrics(SM_CYSCREEN)) rc.OffsetRect(0, -(rc.Height() - m_rc.Height()));
    subMenu->MoveWindow(&rc, TRUE);
    subMenu->ShowWindow(SW_SHOW);
    subMenu->SetAutoClose(TRUE);
}

// ---- Input -------------------------------------------------------------------------------------------

void CMenuItem::SetState(int nState) {
    if (m_nState == nState) return;
    m_nState = nState;
    UpdateControl(TRUE);
}

BOOL CMenuItem::OnControlMouseMove(UINT, CPoint point) {
    // While the button is held after a press inside, moves are ignored, so the pressed cell stays
    // until the release.
    if (m_bIsDisable || m_bMouseDownInside) return FALSE;
    int old = m_nState;
    if (m_rc.PtInRect(point)) {
        if (m_bSelect) {
            SetState(m_bCheck ? DUI_MENUITEM_HOVER_CHECKED : DUI_MENUITEM_HOVER);
        } else {
            SetState(DUI_MENUITEM_HOVER);
            if (m_bHasSubMenu) ShowSubMenu();
        }
    } else {
        if (m_bHasSubMenu) {
            CDuiMenu* subMenu = m_subMenu.Get();
            CDuiMenu* holding = GetParentMenu();
            CMenuItem* other = holding ? holding->GetItemAt(point) : nullptr;
            // The sub-menu is given up only when the pointer is on another item of the same menu.
            // Leaving the item for anywhere else, such as the sub-menu itself, keeps it open.
            if (subMenu && other && other != this) {
                // The close is posted, so it happens after this handler has returned. The
                // reference is dropped at once, so that coming back to the item can open a new
                // sub-menu.
                if (subMenu->GetSafeHwnd()) subMenu->PostMessage(WM_CLOSE, 0, 0);
                m_subMenu.Reset();
                RearmHoldingMenu();
            }
        }
        SetState(m_bSelect && m_bCheck ? DUI_MENUITEM_PRESSED : DUI_MENUITEM_NORMAL);
    }
    return old != m_nState;
}

BOOL CMenuItem::OnControlLButtonDown(UINT, CPoint point) {
    if (m_bIsDisable || !m_rc.PtInRect(point)) return FALSE;
    int old = m_nState;
    m_bMouseDownInside = TRUE;
    if (m_bSelect) {
        BOOL before = m_bCheck;
        // The press only shows the toggled cell. m_bCheck changes on release, and the event
        // carries the check state from before the press.
        SetState(before ? DUI_MENUITEM_HOVER : DUI_MENUITEM_HOVER_CHECKED);
        SendParentMessage(DuiEvent(DuiEventKind::MenuCheck, before, 1));
    } else {
        SetState(DUI_MENUITEM_PRESSED);
        SendParentMessage(DuiEvent(DuiEventKind::Pressed));
    }
    return old != m_nState;
}

BOOL CMenuItem::OnControlLButtonUp(UINT, CPoint point) {
    if (m_bIsDisable) return FALSE;
    int old = m_nState;
    BOOL pressedInside = m_bMouseDownInside;
    m_bMouseDownInside = FALSE;
    if (!m_rc.PtInRect(point)) {
        if (m_bHasSubMenu) RearmHoldingMenu();
        SetState(m_bSelect && m_bCheck ? DUI_MENUITEM_PRESSED : DUI_MENUITEM_NORMAL);
        return old != m_nState;
    }
    if (m_bSelect) {
        if (pressedInside) {
            // A grouped item works like a radio button: clicking it when it is already checked
            // leaves it checked.
            if (!m_strGroup.IsEmpty()) {
                m_bCheck = TRUE;
                ClearGroup();
            } else {
                m_bCheck = !m_bCheck;
            }
        }
        // The cell follows the check state the release leaves.
        SetState(m_bCheck ? DUI_MENUITEM_HOVER_CHECKED : DUI_MENUITEM_HOVER);
        return old != m_nState;
    }
    // A press on this item leaves the state at pressed, since moves are ignored meanwhile. A hover
    // state here therefore means that the button went down elsewhere and was only let go over this
    // item, which is no choice, so no Clicked is sent.
    if (old == DUI_MENUITEM_HOVER) return FALSE;
    SetState(DUI_MENUITEM_HOVER);
    // The choice the menu handles.
    SendParentMessage(DuiEvent(DuiEventKind::Clicked));
    return TRUE;
}

bool CMenuItem::IsKeyboardItem() const { return m_bIsVisible && !m_bIsDisable && !m_bSeparator; }

// Unlike the mouse, the keyboard highlight does not open a sub-menu. It does not look at
// m_bIsDisable either, so the caller should pass only items for which IsKeyboardItem holds, or a
// disabled item loses its disabled cell.
void CMenuItem::SetHighlighted(bool bHighlighted) {
    if (bHighlighted) {
        SetState(m_bSelect && m_bCheck ? DUI_MENUITEM_HOVER_CHECKED : DUI_MENUITEM_HOVER);
    } else {
        SetState(m_bSelect && m_bCheck ? DUI_MENUITEM_PRESSED : DUI_MENUITEM_NORMAL);
    }
}

void CMenuItem::Choose() {
    // Both handlers test the point against m_rc, and the centre lies inside unless the rectangle
    // is empty; an item without a size is not chosen.
    const CPoint centre = m_rc.CenterPoint();
    DuiObjectRef<CMenuItem> self(this);
    OnControlLButtonDown(0, centre);
    // The press's handler may have removed the item.
    if (CMenuItem* item = self.Get()) item->OnControlLButtonUp(0, centre);
}

void CMenuItem::SetDisable(BOOL bIsDisable) {
    bIsDisable = bIsDisable ? TRUE : FALSE;
    if (bIsDisable == m_bIsDisable) return;
    m_bIsDisable = bIsDisable;
    if (bIsDisable) {
        m_nState = m_bSelect && m_bCheck ? DUI_MENUITEM_DISABLED_CHECKED : DUI_MENUITEM_DISABLED;
    } else {
        m_nState = m_bSelect && m_bCheck ? DUI_MENUITEM_PRESSED : DUI_MENUITEM_NORMAL;
    }
    // The handle is tested because InvalidateRect with a null window repaints every window on the
    // screen.
    if (m_hWnd) ::InvalidateRect(m_hWnd, &m_rc, TRUE);
}

// ---- Drawing -----------------------------------------------------------------------------------------

int CMenuItem::GetCellCount() const {
    if (m_bSeparator) return kSeparatorCells;
    return m_bSelect ? kCheckCells : kPlainCells;
}

// The width of one frame in the item's own image, 0 without an image. The frame count depends on
// the kind of item: a check item's image 96 wide has 6 frames of 16, while an image that serves as
// the sub-menu arrow has 2, so 24 gives 12.
int CMenuItem::GetImageFrameWidth() const {
    if (!m_pImage) return 0;
    int width = static_cast<int>(m_pImage->GetWidth());
    if (m_bSeparator) return width;
    int frames = 0;
    if (!m_bHasSubMenu || m_pImagePopupArrow) {
        frames = m_bSelect ? kCheckCells : m_nImagePicCount;
    } else {
        frames = 2;
    }
    // An image count of 0 or less from the skin draws the image as one frame.
    return frames > 0 ? width / frames : width;
}

// The width left for the title between its start and the arrow, negative when the item is too
// narrow. For a check item 200 wide with m_nTextLeft 10 and frames of 16, the title starts at 26;
// an arrow of 12 with an unscaled margin of 6 ends it at 182, which leaves 156.
int CMenuItem::GetTitleRoom() const {
    int start = m_nLeft;
    if (m_nTextLeft >= 0) start = m_nTextLeft + (m_bSelect ? GetImageFrameWidth() : 0);
    int end = m_rc.Width();
    if (m_bHasSubMenu && m_pImagePopupArrow) {
        end -= m_nArrowFrameWidth + DpiScaled(kArrowMargin);
    } else if (m_bHasSubMenu && m_pImage) {
        end -= GetImageFrameWidth() + DpiScaled(kArrowMargin);
    }
    return end - start;
}

void CMenuItem::DrawControl(CDC& dc, CRect) {
    int width = m_rc.Width();
    int height = m_rc.Height();
    if (width <= 0 || height <= 0) return;
    int cells = GetCellCount();
    if (!IsMemDCCurrent()) {
        // The cells of all states lie side by side in one bitmap, so a check item 200 wide needs
        // 1200. As long as the bitmap is current, a paint is just the copy at the end.
        UpdateMemDC(dc, width * cells, height);
        Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
        int frameWidth = GetImageFrameWidth();
        int imageHeight = m_pImage ? static_cast<int>(m_pImage->GetHeight()) : 0;
        // frameWidth is 0 without an image, so testing it also guards the use of m_pImage.
        int frameCount = frameWidth > 0 ? static_cast<int>(m_pImage->GetWidth()) / frameWidth : 0;
        for (int t = 0; t < cells; ++t) {
            int cell = t * width;
            // Each cell starts as a copy of what lies behind the item, so transparent parts of the
            // images and the text show it.
            m_memDC.BitBlt(cell, 0, width, height, &dc, m_rc.left, m_rc.top, SRCCOPY);
            // For a check item the pressed cell is the resting look of a checked item, so only a
            // plain item is highlighted there.
            bool highlighted =
                t == DUI_MENUITEM_HOVER || t == DUI_MENUITEM_HOVER_CHECKED || (t == DUI_MENUITEM_PRESSED && !m_bSelect);
            if (highlighted && !m_bSeparator) {
                Gdiplus::Rect rcHover(m_nFrameWidth + cell, 0, width - 2 * m_nFrameWidth, height);
                if (m_pImageHover) {
                    graphics.DrawImage(m_pImageHover, rcHover, 0, 0, m_nHoverWidth, m_nHoverHeight, Gdiplus::UnitPixel);
                } else {
                    Gdiplus::SolidBrush brush(Gdiplus::Color(m_clrHover.GetColor()));
                    graphics.FillRectangle(&brush, rcHover);
                }
            }
            if (m_pImage && frameWidth > 0) {
                int y = (height - imageHeight) / 2;
                if (m_bSeparator) {
                    // Tiled along the line.
                    int span = width - 2 * m_nFrameWidth;
                    for (int x = 0; x < span; x += frameWidth) {
                        // The last tile is cut to what is left: a span of 100 with frames of 30
                        // gives 30, 30, 30 and 10.
                        int part = std::min(frameWidth, span - x);
                        graphics.DrawImage(m_pImage.get(), Gdiplus::Rect(cell + x, y, part, imageHeight), 0, 0, part,
                                           imageHeight, Gdiplus::UnitPixel);
                    }
                } else if (m_bSelect) {
                    // Centres the mark in the first m_nLeft pixels and then shifts it by the text
                    // start: with m_nLeft 30, a frame of 16 and m_nTextLeft 10, x is 7 + 10 = 17.
                    int x = (m_nLeft - frameWidth) / 2 + (m_nTextLeft >= 0 ? m_nTextLeft : 0);
                    graphics.DrawImage(m_pImage.get(), Gdiplus::Rect(cell + x, y, frameWidth, imageHeight),
                                       t * frameWidth, 0, frameWidth, imageHeight, Gdiplus::UnitPixel);
                } else if (m_bHasSubMenu && !m_pImagePopupArrow) {
                    // The item's own image is the arrow: two frames.
                    int x = width - frameWidth - DpiScaled(kArrowMargin);
                    graphics.DrawImage(m_pImage.get(), Gdiplus::Rect(cell + x, y, frameWidth, imageHeight),
                                       (t % 2) * frameWidth, 0, frameWidth, imageHeight, Gdiplus::UnitPixel);
                } else {
                    // An image with fewer frames than there are cells shows its first frame in the
                    // remaining cells.
                    int frame = t < frameCount ? t : 0;
                    int x = (m_nLeft - frameWidth) / 2;
                    graphics.DrawImage(m_pImage.get(), Gdiplus::Rect(cell + x, y, frameWidth, imageHeight),
                                       frame * frameWidth, 0, frameWidth, imageHeight, Gdiplus::UnitPixel);
                }
            }
            if (m_bHasSubMenu && m_pImagePopupArrow && m_nArrowFrameWidth > 0) {
                int x = width - m_nArrowFrameWidth - DpiScaled(kArrowMargin);
                int y = (height - m_nArrowHeight) / 2;
                graphics.DrawImage(m_pImagePopupArrow, Gdiplus::Rect(cell + x, y, m_nArrowFrameWidth, m_nArrowHeight),
                                   (t % 2) * m_nArrowFrameWidth, 0, m_nArrowFrameWidth, m_nArrowHeight,
                                   Gdiplus::UnitPixel);
            }
            if (!m_strTitle.IsEmpty()) {
                Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle);
                graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
                Gdiplus::StringFormat format;
                format.SetAlignment(DuiHorizontalAlignment(m_uAlignment));
                format.SetLineAlignment(DuiVerticalAlignment(m_uVAlignment));
                format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap |
                                      Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
                ARGB32 colour = m_clrText.GetColor();
                if (t == DUI_MENUITEM_DISABLED) {
                    colour = m_clrDisable.GetColor();
                } else if (highlighted) {
                    colour = kHighlightText;
                }
                Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
                Gdiplus::RectF layout;
                // The start of the text here must match the one GetTitleRoom works out, or the
                // room it reports is wrong.
                if (m_nTextLeft >= 0) {
                    int x = cell + m_nTextLeft + (m_bSelect ? frameWidth : 0);
                    layout = Gdiplus::RectF(static_cast<Gdiplus::REAL>(x), 0,
                                            static_cast<Gdiplus::REAL>(width - m_nTextLeft),
                                            static_cast<Gdiplus::REAL>(height));
                } else {
                    layout =
                        Gdiplus::RectF(static_cast<Gdiplus::REAL>(cell + m_nLeft), 0,
                                       static_cast<Gdiplus::REAL>(width - m_nLeft), static_cast<Gdiplus::REAL>(height));
                }
                graphics.DrawString(m_strTitle, m_strTitle.GetLength(), &font, layout, &format, &brush);
            }
        }
    }
    // A state without a cell of its own (a separator hovered) shows the first cell.
    int state = m_nState < cells ? m_nState : 0;
    // The state picks the column to copy: state 2 of an item 200 wide is read from x = 400.
    dc.BitBlt(m_rc.left, m_rc.top, width, height, &m_memDC, state * width, 0, SRCCOPY);
}
