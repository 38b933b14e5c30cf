// CPopupList: the drop-down window of a combo box, built in code each time the combo box opens. It
// stacks its items (name, optional description, note and picture) from the top, highlights the item
// under the pointer or chosen with the arrow keys, scrolls with its own vertical scroll bar when a list
// height is set and the items need more, and gives a choice (Enter, or a release over the highlighted
// item) and a press on the highlighted item's delete button back to its opener as messages 16 and 17
// (wParam 1030, lParam the item index).
//
// Layout: items are 24 pixels high; the current item 44 and its neighbours 33 while any item has a
// description. Content coordinates run from the top of the first item; the scroll position moves them.
#pragma once

#include <memory>
#include <vector>

#include "dui/core/DlgPopup.h"
#include "foundation/ColorCenter.h"
#include "platform/GdiPlus.h"

class CDuiScrollVertical;

// The drop-down's control id, and the close message it sends to its owner window.
constexpr UINT DUI_ID_COMBO_POPUP = 1030;

// One "item" element of a combo box or of its drop-down's XML file: the name, description and value
// with the skin's [key] strings replaced, the colours, and the picture (a "skin:" key is looked up; a
// value without "." is a resource id).
struct ListItemSpec {
    UINT nResourceID = 0;
    CString strImageFile;
    CString strName;
    CString strDesc;
    CString strNote;  // none from XML
    CString strValue;
    ARGB32 clrText = 0xFF001423;
    ARGB32 clrDesc = 0xFFFFFFFF;
    ARGB32 clrNote = 0xFF000000;
};
ListItemSpec ReadListItem(DuiXmlNode node);
// The items of a drop-down's XML file (the "item" elements of its "popup"), as the drop-down loads them;
// none when the file cannot be read.
std::vector<ListItemSpec> ReadListItemsOfFile(const CString& strXmlFile);

class CPopupList : public CDlgPopup {
    DUI_DECLARE_CLASS(u"popuplist", CDlgPopup)

public:
    struct Item {
        UINT nResourceID = 0;
        CString strImageFile;
        std::unique_ptr<Gdiplus::Image> image;
        int nImageWidth = 0;
        int nImageHeight = 0;
        CString strName;
        CString strDesc;
        CString strNote;
        CString strValue;
        CRect rcItem;  // content coordinates
        ARGB32 clrText = 0xFF001423;
        ARGB32 clrDesc = 0xFFFFFFFF;
        ARGB32 clrNote = 0xFF000000;
    };

    CPopupList();
    ~CPopupList() override;

    // ---- CDlgPopup ----
    // "img-scroll" and "scroll-width" after the popup's own attributes.
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // The popup's load, then one item per "item" child.
    BOOL Load(DuiXmlNode node, BOOL bLoadSubControl = TRUE) override;
    void DrawWindow(CDC& dc, CRect rcClient) override;
    void DrawWindowTop(CDC& dc, CRect rcClient) override;
    BOOL OnMouseMoveHook(CPoint point) override;
    BOOL OnLButtonDownHook(CPoint point) override;
    BOOL OnLButtonUpHook(CPoint point) override;
    LRESULT OnKeyDownHook(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    // A move of the scroll bar moves the whole list; the bar's events end here.
    bool OnControlEvent(CControlBase& sender, const DuiEvent& event) override;

    // ---- Items ----
    // Appends an item, loading its picture (the file, else the resource id as "PNG"); the first item
    // becomes current. Returns the item count.
    int AddItem(CString strName, CString strDesc, CString strNote, CString strValue, UINT nResourceID,
                CString strImageFile, ARGB32 clrText, ARGB32 clrDesc, ARGB32 clrNote);
    int AddItem(CString strName, CString strDesc, CString strValue, UINT nResourceID, CString strImageFile,
                ARGB32 clrText, ARGB32 clrDesc);
    // FALSE for an index outside the list.
    BOOL DeleteItem(int nIndex);
    BOOL GetItemName(int nIndex, CString& strName) const;
    BOOL GetItemValue(int nIndex, CString& strValue) const;
    // The first item of that value becomes current and shows; nothing when none has it.
    void SelectByValue(const CString& strValue);

    // ---- Settings from the opener ----
    void SetFont(CString strFont, int nFontSize, int nFontStyle);
    void SetHoverColor(ARGB32 clrHover) { m_clrHover = clrHover; }
    void SetListWidth(int nWidth) { m_nListWidth = nWidth; }
    void SetListHeight(int nHeight) { m_nListHeight = nHeight; }
    void SetBackColor(COLORREF clrBack) { m_clrBack = clrBack; }
    void SetNoFrame(BOOL bNoFrame) { m_bNoFrame = bNoFrame; }
    HRESULT SetScrollImage(const CString& strValue);
    BOOL SetHeadImage(const CString& strFile);
    BOOL SetHeadImageFromResource(UINT nResourceID, const CString& strType);
    BOOL SetDelImage(const CString& strFile);
    BOOL SetDelImageFromResource(UINT nResourceID, const CString& strType);
    BOOL HasDelImage() const { return m_delImage.image != nullptr; }

    // Stacks the items (see the class comment), sizes the window to the list height or the content and,
    // with `bScrollToCurrent`, narrows the items beside the scroll bar and scrolls the current item into
    // view.
    void Relayout(BOOL bScrollToCurrent);

    // ---- What tests and the opener read ----
    int GetItemCount() const { return static_cast<int>(m_vecItem.size()); }
    const Item& GetItem(int nIndex) const { return m_vecItem[static_cast<size_t>(nIndex)]; }
    int GetCurrentItem() const { return m_nHoverItem; }
    int GetContentHeight() const { return m_nContentHeight; }
    BOOL IsSingleLine() const { return m_bSingleLine; }
    CRect GetDeleteRect() const { return m_rcDelete; }
    int GetDeleteState() const { return m_nDeleteState; }
    CDuiScrollVertical* GetScrollBar() const { return m_pScroll; }
    int GetListWidth() const { return m_nListWidth; }
    int GetListHeight() const { return m_nListHeight; }
    // The content's shift for the scroll position.
    int GetScrollOffset() const;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct FrameImage {
        std::unique_ptr<Gdiplus::Image> image;
        int frameWidth = 0;
        int frameHeight = 0;
    };
    BOOL TakeFrameImage(FrameImage& target, std::unique_ptr<Gdiplus::Image> image, int frames);
    void InvalidateAll();
    bool HasCurrent() const { return m_nHoverItem >= 0 && m_nHoverItem < GetItemCount(); }
    // The current item after a key, held within the list; relayout and repaint.
    void MoveCurrent(int nIndex);

    CRect m_rcDelete;
    int m_nDeleteState = 0;  // 0 normal, 1 hot, 2 pressed
    std::vector<Item> m_vecItem;
    int m_nHoverItem = -1;
    int m_nListWidth = 191;
    int m_nListHeight = 0;  // 0: as tall as the content
    CString m_strFont;
    int m_nFontSize = 14;
    int m_nNoteFontSize = 12;
    int m_nFontStyle = 0;
    ARGB32 m_clrHover = 0xE10093D1;
    BOOL m_bSingleLine = TRUE;
    int m_nContentHeight = 0;
    CDuiScrollVertical* m_pScroll = nullptr;  // the first of the popup's controls, owned there
    int m_nScrollWidth = 8;
    COLORREF m_clrBack = RGB(255, 255, 255);
    FrameImage m_headImage;  // two frames: around each picture, the current item's second
    FrameImage m_delImage;   // four frames: the delete button's looks
};
