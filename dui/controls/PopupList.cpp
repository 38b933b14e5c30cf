/*
 * Fills, lays out, paints and drives a drop-down list of items. Items come in through Load() or
 * AddItem(), after which Relayout() gives them rectangles in content coordinates, places the
 * delete button and sets up the scroll bar. The heights depend on the current index, m_nHoverItem,
 * so a change of that index has to be followed by Relayout() before the rectangles are drawn or
 * hit-tested. Painting subtracts GetScrollOffset() from those rectangles and the mouse handlers
 * add it to the pointer, so scrolling needs a repaint but no new layout. A choice or a deletion is
 * not applied here: its index goes to the parent, which may close the list during that call.
 */
#include "dui/controls/PopupList.h"

#include <algorithm>

#include "dui/controls/DuiScroll.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiEvents.h"
#include "dui/core/DuiPanel.h"
#include "dui/core/SkinAccess.h"
#include "dui/core/SkinParsers.h"

namespace {

// Item heights in pixels at 96 DPI, scaled for the display where they are used.
constexpr int kItemHeight = 24;
constexpr int kCurrentHeight = 44;    // the current item while any item has a description
constexpr int kNeighbourHeight = 33;  // the items beside it then
constexpr int kListMargin = 2;        // above the first item, below the last and beside them

void ReplaceKeys(CString& text) { DuiReplaceSkinStrings(text); }

Gdiplus::RectF LayoutRect(int x, int y, int width, int height) {
    return Gdiplus::RectF(static_cast<Gdiplus::REAL>(x), static_cast<Gdiplus::REAL>(y),
                          static_cast<Gdiplus::REAL>(width), static_cast<Gdiplus::REAL>(height));
}

}  // namespace

CPopupList::CPopupList() : m_strFont(DuiFontFace(CString())) {
    SetID(DUI_ID_COMBO_POPUP);
    auto scroll = std::make_unique<CDuiScrollVertical>(m_hWnd, this, DUI_ID_SCROLL_VERTICAL, CRect(), TRUE);
    // The raw pointer is taken before the move, which leaves `scroll` empty. It stays valid for as
    // long as m_vecControl keeps the control, so the bar must not be removed from there.
    m_pScroll = scroll.get();
    m_vecControl.push_back(std::move(scroll));
}

CPopupList::~CPopupList() = default;

// ---- Attributes and loading ----------------------------------------------------------------------------

HRESULT CPopupList::SetScrollImage(const CString& strValue) {
    return DuiSetScrollBarImage(m_pScroll, strValue) ? 0 : E_FAIL;
}

HRESULT CPopupList::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CDlgPopup::SetAttribute(strName, strValue, bLoading);
    // The base class gets the first say; the table below is consulted only for attributes it fails
    // on.
    if (hr >= 0) return hr;
    using A = DuiAttributes<CPopupList>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Custom(u"img-scroll",
                  [](CPopupList& list, const CString& value, BOOL) { return list.SetScrollImage(value); }),
        A::Int<&CPopupList::m_nScrollWidth, kLoading>(u"scroll-width"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

ListItemSpec ReadListItem(DuiXmlNode node) {
    ListItemSpec item;
    item.strName = node.Attribute(u"name").Value();
    item.strDesc = node.Attribute(u"desc").Value();
    item.strValue = node.Attribute(u"value").Value();
    ReplaceKeys(item.strName);
    ReplaceKeys(item.strDesc);
    ReplaceKeys(item.strValue);
    item.clrText = ParseColor(node.Attribute(u"crtext").Value(), 0xFF001423).GetColor();
    item.clrDesc = ParseColor(node.Attribute(u"crdesc").Value(), 0xFFFFFFFF).GetColor();
    CString image = node.Attribute(u"image").Value();
    // The key is looked up before the test for a dot, so a skin value may itself be either a file
    // name or a resource id.
    if (image.Left(5) == u"skin:") {
        image = DuiSkinValue(image);
    }
    // An empty value takes the file branch and leaves both the id at 0 and the file name empty,
    // which AddItem() treats as an item without a picture.
    if (!image.IsEmpty() && image.Find(u'.') < 0) {
        item.nResourceID = static_cast<UINT>(wtoi16(image));
    } else {
        item.strImageFile = image;
    }
    return item;
}

std::vector<ListItemSpec> ReadListItemsOfFile(const CString& strXmlFile) {
    std::vector<ListItemSpec> items;
    DuiXmlDocument doc;
    if (strXmlFile.IsEmpty() || !DuiLoadSkinXml(doc, strXmlFile)) return items;
    DuiXmlNode popup = doc.Child(u"popup");
    // Items come out in document order, the same order in which Load() appends them, so the
    // positions in both agree for the same elements.
    for (DuiXmlNode item = popup.Child(u"item"); item.IsValid(); item = item.NextSibling(u"item")) {
        items.push_back(ReadListItem(item));
    }
    return items;
}

// The items are appended whatever the base load returned, and its result is passed on unchanged.
BOOL CPopupList::Load(DuiXmlNode node, BOOL bLoadSubControl) {
    BOOL result = CDlgPopup::Load(node, bLoadSubControl);
    for (DuiXmlNode element = node.Child(u"item"); element.IsValid(); element = element.NextSibling(u"item")) {
        const ListItemSpec item = ReadListItem(element);
        AddItem(item.strName, item.strDesc, item.strValue, item.nResourceID, item.strImageFile, item.clrText,
                item.clrDesc);
    }
    return result;
}

// ---- Images ----------------------------------------------------------------------------------------------

BOOL CPopupList::TakeFrameImage(FrameImage& target, std::unique_ptr<Gdiplus::Image> image, int frames) {
    // The target is cleared first, so a failed load also removes the previous picture and its
    // sizes, and HasDelImage() then reports FALSE.
    target = FrameImage{};
    if (!image || image->GetLastStatus() != Gdiplus::Ok) return FALSE;
    target.frameWidth = static_cast<int>(image->GetWidth()) / frames;
    target.frameHeight = static_cast<int>(image->GetHeight());
    target.image = std::move(image);
    return TRUE;
}

namespace {

// The loader's own result is ignored here and in LoadResource(). Callers judge the image by a null
// test and GetLastStatus().
std::unique_ptr<Gdiplus::Image> LoadFile(const CString& strFile) {
    std::unique_ptr<Gdiplus::Image> image;
    DuiLoadSkinImage(strFile, FALSE, image);
    return image;
}

std::unique_ptr<Gdiplus::Image> LoadResource(UINT nResourceID, const CString& strType) {
    std::unique_ptr<Gdiplus::Image> image;
    LoadImageFromResource(nResourceID, strType, FALSE, image);
    return image;
}

}  // namespace

BOOL CPopupList::SetHeadImage(const CString& strFile) { return TakeFrameImage(m_headImage, LoadFile(strFile), 2); }
BOOL CPopupList::SetHeadImageFromResource(UINT nResourceID, const CString& strType) {
    return TakeFrameImage(m_headImage, LoadResource(nResourceID, strType), 2);
}
// Relayout() sizes the delete button's rectangle from this frame size and nothing here calls it,
// so a picture set after the items takes its proper place only with the next layout.
BOOL CPopupList::SetDelImage(const CString& strFile) { return TakeFrameImage(m_delImage, LoadFile(strFile), 4); }
BOOL CPopupList::SetDelImageFromResource(UINT nResourceID, const CString& strType) {
    return TakeFrameImage(m_delImage, LoadResource(nResourceID, strType), 4);
}

void CPopupList::SetFont(CString strFont, int nFontSize, int nFontStyle) {
    m_strFont = strFont;
    m_nFontSize = nFontSize;
    m_nFontStyle = nFontStyle;
}

// ---- Items -----------------------------------------------------------------------------------------------

int CPopupList::AddItem(CString strName, CString strDesc, CString strNote, CString strValue, UINT nResourceID,
                        CString strImageFile, ARGB32 clrText, ARGB32 clrDesc, ARGB32 clrNote) {
    Item item;
    item.nResourceID = nResourceID;
    item.strImageFile = strImageFile;
    item.strName = strName;
    item.strDesc = strDesc;
    item.strNote = strNote;
    item.strValue = strValue;
    item.clrText = clrText;
    item.clrDesc = clrDesc;
    item.clrNote = clrNote;
    if (!strImageFile.IsEmpty()) item.image = LoadFile(strImageFile);
    // The file has priority, and the resource is tried when there is no file or it did not load.
    // If both fail the pointer ends up null, so the drawing code needs to test only the pointer
    // and not the image status.
    if (!item.image || item.image->GetLastStatus() != Gdiplus::Ok) {
        item.image = nResourceID != 0 ? LoadResource(nResourceID, u"PNG") : nullptr;
        if (item.image && item.image->GetLastStatus() != Gdiplus::Ok) item.image.reset();
    }
    if (item.image) {
        item.nImageWidth = static_cast<int>(item.image->GetWidth());
        item.nImageHeight = static_cast<int>(item.image->GetHeight());
    }
    m_vecItem.push_back(std::move(item));
    // -1 means that the list had no current item; the first one added takes that role, and later
    // ones leave the choice alone.
    if (m_nHoverItem == -1) m_nHoverItem = 0;
    Relayout(TRUE);
    return GetItemCount();
}

// Passes an empty note, which lets DrawWindow() show the description; an item with a note never
// shows one.
int CPopupList::AddItem(CString strName, CString strDesc, CString strValue, UINT nResourceID, CString strImageFile,
                        ARGB32 clrText, ARGB32 clrDesc) {
    return AddItem(strName, strDesc, CString(), strValue, nResourceID, strImageFile, clrText, clrDesc, 0xFF000000);
}

BOOL CPopupList::DeleteItem(int nIndex) {
    if (nIndex < 0 || nIndex >= GetItemCount()) return FALSE;
    m_vecItem.erase(m_vecItem.begin() + nIndex);
    // The index is kept, not the item: deleting the current item makes the one after it current.
    // Deleting the last item while it is current falls back to the new last one, and an emptied
    // list gives 0 - 1 = -1, which HasCurrent() reads as none.
    if (m_nHoverItem >= GetItemCount()) m_nHoverItem = GetItemCount() - 1;
    Relayout(TRUE);
    return TRUE;
}

// On FALSE the caller's string is left as it was; GetItemValue() does the same.
BOOL CPopupList::GetItemName(int nIndex, CString& strName) const {
    if (nIndex < 0 || nIndex >= GetItemCount()) return FALSE;
    strName = m_vecItem[static_cast<size_t>(nIndex)].strName;
    return TRUE;
}

BOOL CPopupList::GetItemValue(int nIndex, CString& strValue) const {
    if (nIndex < 0 || nIndex >= GetItemCount()) return FALSE;
    strValue = m_vecItem[static_cast<size_t>(nIndex)].strValue;
    return TRUE;
}

void CPopupList::SelectByValue(const CString& strValue) {
    for (int i = 0; i < GetItemCount(); ++i) {
        if (m_vecItem[static_cast<size_t>(i)].strValue != strValue) continue;
        m_nHoverItem = i;
        Relayout(TRUE);
        InvalidateAll();
        return;
    }
}

void CPopupList::InvalidateAll() {
    // The opener can fill the list and select an item before the window exists, and there is
    // nothing to repaint then.
    if (m_hWnd && ::IsWindow(m_hWnd)) CWnd::Invalidate();
}

// ---- Layout ----------------------------------------------------------------------------------------------

int CPopupList::GetScrollOffset() const {
    const int range = m_pScroll->m_nMaxRange;
    if (range <= 0 || !m_pScroll->GetVisible()) return 0;
    // Until the window exists the configured list height stands in for the client height.
    int clientHeight = m_nListHeight;
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        CRect rcClient;
        const_cast<CPopupList*>(this)->GetClientRect(&rcClient);
        clientHeight = rcClient.Height();
    }
    // The product is formed in 64 bits because a tall list times a large position could exceed an
    // int.
    return static_cast<int>(int64_t{m_nContentHeight - clientHeight} * m_pScroll->m_nCurrentPos / range);
}

void CPopupList::Relayout(BOOL bScrollToCurrent) {
    const int count = GetItemCount();
    const int itemHeight = DpiScaled(kItemHeight);
    const int currentHeight = DpiScaled(kCurrentHeight);
    const int neighbourHeight = DpiScaled(kNeighbourHeight);
    const int margin = DpiScaled(kListMargin);
    m_nContentHeight = count * itemHeight + 2 * margin;
    m_bSingleLine = TRUE;
    for (const Item& item : m_vecItem) {
        if (item.strDesc.IsEmpty()) continue;
        m_bSingleLine = FALSE;
        // One description anywhere makes room for one enlarged item and two neighbours, once for
        // the whole list, hence the break. Five items at 96 DPI give 5 * 24 + 4 = 124, plus 20,
        // plus 2 * 9, so 162. Both neighbours are counted even when the current item is first or
        // last, so the window height and scroll range do not change as the highlight moves.
        m_nContentHeight += currentHeight - itemHeight;
        if (count >= 2) m_nContentHeight += 2 * (neighbourHeight - itemHeight);
        break;
    }
    int y = margin;
    for (int i = 0; i < count; ++i) {
        int height = itemHeight;
        if (!m_bSingleLine && i == m_nHoverItem) height = currentHeight;
        if (!m_bSingleLine && (i == m_nHoverItem - 1 || i == m_nHoverItem + 1)) height = neighbourHeight;
        Item& item = m_vecItem[static_cast<size_t>(i)];
        item.rcItem = CRect(margin, y, m_nListWidth - margin, y + height);
        if (i == m_nHoverItem) {
            // The button is placed from the list's right edge and not from the item's, which may
            // be narrowed for the scroll bar. At 96 DPI with the default widths and a 16-pixel
            // frame it spans 166 to 182 of 191, ending where the bar begins (191 - 8 - 1).
            const int left = m_nListWidth - m_delImage.frameWidth - DpiScaled(9);
            const int top = y + (height - m_delImage.frameHeight) / 2 + 1;
            m_rcDelete = CRect(left, top, left + m_delImage.frameWidth, top + m_delImage.frameHeight);
        }
        y += height;
    }

    const bool scrolling = m_nListHeight != 0 && m_nListHeight < m_nContentHeight;
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        // Only the size changes: the opener's placement and the z-order are kept, and the list is
        // not activated by being laid out.
        SetWindowPos(static_cast<const CWnd*>(nullptr), 0, 0, m_nListWidth,
                     m_nListHeight != 0 ? m_nListHeight : m_nContentHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (scrolling && bScrollToCurrent && HasCurrent()) {
        for (Item& item : m_vecItem) item.rcItem.right = m_nListWidth - m_nScrollWidth - 2;
        m_pScroll->SetRect(CRect(m_nListWidth - m_nScrollWidth - 1, 1, m_nListWidth - 1, m_nListHeight - 1));
        const CRect& current = m_vecItem[static_cast<size_t>(m_nHoverItem)].rcItem;
        // `m` turns a content offset into a bar position, roughly the reverse of
        // GetScrollOffset(). `g` is the smallest view top that still shows the current item's
        // bottom with 2 pixels to spare. With content 244, list height 100 and the sixth item at
        // 122 to 146, g is 48 and m about 1.67, so from position 0 the bar moves to 80. That is an
        // offset of 47, and the item's bottom lands at 99.
        const double m = static_cast<double>(m_nContentHeight) / (m_nContentHeight - m_nListHeight + 2);
        const int g = current.bottom - m_nListHeight + 2;
        const double viewTop = m_pScroll->m_nCurrentPos / m;
        if (g >= viewTop) {
            m_pScroll->SetCurPos(static_cast<int>(g * m));
        } else if (viewTop >= current.top) {
            m_pScroll->SetCurPos(static_cast<int>(current.top * m));
        }
    }
    m_pScroll->ShowControl(scrolling ? TRUE : FALSE);
    // The range is the content height in pixels: GetScrollOffset() divides by it, and the page
    // keys compare it with the list height.
    m_pScroll->SetMaxRange(m_nContentHeight);
}

// ---- Drawing ---------------------------------------------------------------------------------------------

void CPopupList::DrawWindow(CDC& dc, CRect rcClient) {
    CRect rcBack = rcClient;
    // With a frame, the outermost pixel on each side is left unpainted here.
    if (!m_bNoFrame) rcBack.DeflateRect(1, 1);
    dc.FillSolidRect(&rcBack, m_clrBack);

    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontSize, m_nFontStyle);
    Gdiplus::Font noteFont = MakeControlFont(m_strFont, m_nNoteFontSize, m_nFontStyle);
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    format.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    Gdiplus::StringFormat noteFormat;
    noteFormat.SetAlignment(Gdiplus::StringAlignmentFar);
    noteFormat.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::SolidBrush hover{Gdiplus::Color(m_clrHover)};
    const int offset = GetScrollOffset();

    for (int i = 0; i < GetItemCount(); ++i) {
        const Item& item = m_vecItem[static_cast<size_t>(i)];
        const CRect& rc = item.rcItem;
        const int h = rc.Height();
        // The indent depends on the kind of list and not on the item's own height, so the names do
        // not shift sideways when an item grows or shrinks. 47 clears the picture of a 44-pixel
        // current item, which is 40 wide and starts 1 pixel in.
        const int indent = DpiScaled(!item.image ? 5 : (m_bSingleLine ? 25 : 47));
        const bool current = i == m_nHoverItem;
        Gdiplus::SolidBrush text{Gdiplus::Color(item.clrText)};
        if (current) graphics.FillRectangle(&hover, rc.left, rc.top - offset, rc.Width(), h);
        const Gdiplus::RectF line = LayoutRect(rc.left + indent, rc.top - offset, rc.Width() - indent - 2, h);
        // A note shares the full line with the name, the name at the left and the note at the
        // right. This test comes first, so a note suppresses the description.
        if (!item.strNote.IsEmpty()) {
            Gdiplus::SolidBrush note{Gdiplus::Color(item.clrNote)};
            graphics.DrawString(item.strNote, item.strNote.GetLength(), &noteFont, line, &noteFormat, &note);
            graphics.DrawString(item.strName, item.strName.GetLength(), &font, line, &format, &text);
        } else if (current && !item.strDesc.IsEmpty()) {
            // The two lines split the item's height. For a 44-pixel item the name starts 1 pixel
            // below the top and the description 22 pixels further down. Other items show their
            // name only.
            const Gdiplus::RectF top =
                LayoutRect(rc.left + indent, rc.top + 1 - offset, rc.Width() - indent - 2, h / 2);
            Gdiplus::RectF bottom = top;
            bottom.Y += static_cast<Gdiplus::REAL>(h / 2);
            Gdiplus::SolidBrush desc{Gdiplus::Color(item.clrDesc)};
            graphics.DrawString(item.strName, item.strName.GetLength(), &font, top, &format, &text);
            graphics.DrawString(item.strDesc, item.strDesc.GetLength(), &font, bottom, &format, &desc);
        } else {
            graphics.DrawString(item.strName, item.strName.GetLength(), &font, line, &format, &text);
        }
    }
}

void CPopupList::DrawWindowTop(CDC& dc, CRect) {
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    const int offset = GetScrollOffset();
    for (int i = 0; i < GetItemCount(); ++i) {
        const Item& item = m_vecItem[static_cast<size_t>(i)];
        const CRect& rc = item.rcItem;
        // The button is drawn before the picture test below skips the item, so items without a
        // picture get it too.
        if (i == m_nHoverItem && m_delImage.image) {
            CRect del = m_rcDelete;
            del.OffsetRect(0, -offset);
            // The delete state doubles as the frame number. With an 80-pixel strip a pressed
            // button (2) is copied from x = 2 * 20 = 40. The clamp keeps the source inside the
            // four frames.
            const int frame = std::clamp(m_nDeleteState, 0, 3);
            graphics.DrawImage(m_delImage.image.get(), Gdiplus::Rect(del.left, del.top, del.Width(), del.Height()),
                               frame * m_delImage.frameWidth, 0, m_delImage.frameWidth, m_delImage.frameHeight,
                               Gdiplus::UnitPixel);
        }
        if (!item.image) continue;
        const int side = rc.Height() - 4;
        graphics.DrawImage(item.image.get(), Gdiplus::Rect(rc.left + 1, rc.top + 2 - offset, side, side), 0, 0,
                           item.nImageWidth, item.nImageHeight, Gdiplus::UnitPixel);
        if (m_headImage.image) {
            const int frame = i == m_nHoverItem ? 1 : 0;
            // This is the same square as the picture's, with a side of the item height less 4, so
            // the head image lies exactly over it.
            CRect head(rc.left + 1, rc.top + 2, rc.left + rc.Height() - 3, rc.bottom - 2);
            head.OffsetRect(0, -offset);
            DrawImageFrame(graphics, m_headImage.image.get(), head, frame * m_headImage.frameWidth, 0,
                           m_headImage.frameWidth, m_headImage.frameHeight, 5);
        }
    }
}

// ---- Input -----------------------------------------------------------------------------------------------

BOOL CPopupList::OnMouseMoveHook(CPoint point) {
    CRect rcClient;
    GetClientRect(&rcClient);
    // The client test must come before the scroll offset is added, because the client rectangle is
    // in window coordinates and the item rectangles are not.
    if (!rcClient.PtInRect(point)) {
        m_nDeleteState = 0;
        return TRUE;
    }
    point.y += GetScrollOffset();
    const int oldDelete = m_nDeleteState;
    bool inCurrent = false;
    if (HasCurrent() && m_vecItem[static_cast<size_t>(m_nHoverItem)].rcItem.PtInRect(point)) {
        inCurrent = true;
        m_nDeleteState = m_delImage.image && m_rcDelete.PtInRect(point) ? 1 : 0;
    }
    // While the pointer is on the scroll bar the highlight stays put, although items may lie at
    // the same height. An empty list has nothing to track either.
    if ((m_pScroll->GetVisible() && m_pScroll->IsHover()) || !HasCurrent()) {
        if (!HasCurrent()) return FALSE;
        return inCurrent ? (oldDelete != m_nDeleteState) : TRUE;
    }
    for (int i = 0; i < GetItemCount(); ++i) {
        // A point in the margins hits no item, and the current one is then kept.
        if (!m_vecItem[static_cast<size_t>(i)].rcItem.PtInRect(point)) continue;
        m_nHoverItem = i;
        break;
    }
    // The new current item changes the heights around it. With five items and descriptions, moving
    // from item 0 to a point at y = 110 picks item 3, whose rectangle goes from 103..127 to
    // 83..127. FALSE keeps the list from scrolling away under the pointer.
    Relayout(FALSE);
    // Relayout() has just moved the delete button to the new current item, so the state found
    // above no longer applies.
    m_nDeleteState = m_delImage.image && m_rcDelete.PtInRect(point) ? 1 : 0;
    return TRUE;
}

BOOL CPopupList::OnLButtonDownHook(CPoint) {
    // The point is not examined: the last mouse move has already left state 1 if the pointer was
    // over the button.
    if (m_nDeleteState != 1) return FALSE;
    m_nDeleteState = 2;
    return TRUE;
}

BOOL CPopupList::OnLButtonUpHook(CPoint point) {
    point.y += GetScrollOffset();
    const bool inCurrent = HasCurrent() && m_vecItem[static_cast<size_t>(m_nHoverItem)].rcItem.PtInRect(point);
    // The opener may close the drop-down on either message: nothing of it is touched afterwards.
    if (m_nDeleteState != 2) {
        if (inCurrent) SendMessageToParent(DuiEvent(DuiEventKind::ComboItemChosen, DUI_ID_COMBO_POPUP, m_nHoverItem));
        return FALSE;
    }
    if (m_delImage.image && m_rcDelete.PtInRect(point) && HasCurrent()) {
        // The item is not removed here; the parent receives its index and decides.
        SendMessageToParent(DuiEvent(DuiEventKind::ComboItemDeleted, DUI_ID_COMBO_POPUP, m_nHoverItem));
        return TRUE;
    }
    // The button was pressed but released elsewhere, which cancels the deletion.
    m_nDeleteState = 0;
    return TRUE;
}

void CPopupList::MoveCurrent(int nIndex) {
    // The list must not be empty, since std::clamp needs its upper bound not to lie below 0. The
    // key handler checks HasCurrent() before it calls this.
    m_nHoverItem = std::clamp(nIndex, 0, GetItemCount() - 1);
    Relayout(TRUE);
    InvalidateAll();
}

LRESULT CPopupList::OnKeyDownHook(UINT nChar, UINT, UINT) {
    const int count = GetItemCount();
    const bool scrolling = m_nListHeight < m_pScroll->m_nMaxRange;
    // Items a page holds: the list's rows over the bar's pages (the bar's own length when it has no page
    // range of its own). A bar without pages pages through the whole list.
    int n = count;
    const int page = m_pScroll->m_nPageRange > 0 ? m_pScroll->m_nPageRange : m_pScroll->GetRect().Height();
    // The inner quotient is tested first because a range shorter than a page gives 0 and cannot be
    // divided by. Ten items with a range of 244 and a bar 98 long give 244 / 98 = 2 pages, so n =
    // 5 and a page key moves by 4.
    if (page > 0 && m_pScroll->m_nMaxRange / page > 0) n = count / (m_pScroll->m_nMaxRange / page);
    // A page key moves by the items of a page less the one kept in view, and by one at least: a page
    // of one item (or of none) still moves.
    const int step = std::max(n - 1, 1);
    switch (nChar) {
        case VK_RETURN:
            // An empty drop-down chooses "no item" (-1): the opener clears its text and closes it.
            SendMessageToParent(
                DuiEvent(DuiEventKind::ComboItemChosen, DUI_ID_COMBO_POPUP, HasCurrent() ? m_nHoverItem : -1));
            return TRUE;
        case VK_UP:
            if (!HasCurrent()) return FALSE;
            // Up on the first item closes the drop-down rather than wrapping round to the end.
            if (m_nHoverItem == 0) {
                CloseWindow();
            } else {
                MoveCurrent(m_nHoverItem - 1);
            }
            return TRUE;
        case VK_DOWN:
            if (!HasCurrent() || m_nHoverItem >= count - 1) return FALSE;
            MoveCurrent(m_nHoverItem + 1);
            return TRUE;
        case VK_PRIOR:
            if (!HasCurrent()) return FALSE;
            // Without scrolling the page keys go straight to the first or last item.
            MoveCurrent(scrolling ? std::max(m_nHoverItem - step, 0) : 0);
            return FALSE;
        case VK_NEXT:
            if (!HasCurrent()) return FALSE;
            MoveCurrent(scrolling ? std::min(m_nHoverItem + step, count - 1) : count - 1);
            return FALSE;
        default:
            return FALSE;
    }
}

bool CPopupList::OnControlEvent(CControlBase& sender, const DuiEvent&) {
    // The sender is recognised by its address. A repaint is enough, since drawing reads the bar's
    // position afresh.
    if (&sender != m_pScroll) return false;
    InvalidateAll();
    return true;
}

LRESULT CPopupList::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MOUSEWHEEL && m_pScroll->GetVisible()) {
        const int delta = static_cast<short>(GET_WHEEL_DELTA_WPARAM(wParam));
        // The wheel delta is applied in units of the bar's range, not in content pixels. A notch
        // of 120 towards the top takes position 200 to 80, and the clamp stops it at either end.
        // The inner max keeps the bounds in order should the range be negative.
        m_pScroll->SetCurPos(std::clamp(m_pScroll->m_nCurrentPos - delta, 0, std::max(0, m_pScroll->m_nMaxRange)));
        m_pScroll->UpdateControl(TRUE, TRUE);
        InvalidateAll();
        return 0;
    }
    return CDlgPopup::HandleMessage(message, wParam, lParam);
}
