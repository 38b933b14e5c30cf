/*
 * Stacks a panel's children into a strip, and runs a search field assembled from ordinary
 * controls. The panel writes a position string for each stacked child once the children are
 * loaded, then asks for a position refresh. The search box creates its parts in the constructor
 * and keeps plain pointers to them beside the child list that owns them. While attributes load it
 * mostly just stores colours, texts and the font key, and OnInit hands them to the parts. From
 * then on the parts' events enter through OnChildMessage and searches leave through SendSearch.
 */
#include "shell/StackPanel.h"

#include <memory>
#include <utility>
#include <vector>

#include "dui/controls/DuiEdit.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/SkinParsers.h"

// ---- Stack panel -------------------------------------------------------------------------------------

CDuiStackPanel::CDuiStackPanel(HWND hWnd, CDuiObject* pParent) : CDuiPanel(hWnd, pParent) {}

CDuiStackPanel::~CDuiStackPanel() = default;

HRESULT CDuiStackPanel::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CDuiPanel::SetAttribute(strName, strValue, bLoading);
    // A result of zero or more means the base class took the attribute, so the table below sees
    // just the names the base refused.
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiStackPanel>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        // Another word leaves the direction as it was.
        A::Custom(u"direction",
                  [](CDuiStackPanel& panel, const CString& value, BOOL loading) -> HRESULT {
                      DuiAttributeDirection(value, panel.m_nDirection);
                      // The loading flag doubles as the result: TRUE gives 1 (S_FALSE) and FALSE
                      // gives 0 (S_OK). Neither is negative, so a caller testing for failure sees
                      // success even when the word was not recognised.
                      return loading;
                  }),
        A::Int<&CDuiStackPanel::m_nSpace, kLoading>(u"space"),
        A::Bool<&CDuiStackPanel::m_bLastFill, kLoading>(u"last-fill"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

HRESULT CDuiStackPanel::SetXmlFile(const CString& strXmlFile, BOOL bLoading) {
    return LoadXmlFileRoot(strXmlFile, bLoading, u"stack_panel");
}

BOOL CDuiStackPanel::LoadChildControls(CRect rc, DuiXmlNode node) {
    BOOL result = CDuiPanel::LoadChildControls(rc, node);
    // The children have to exist before they can be measured, and their new position strings have
    // to be set before the refresh. The result stays that of the base class.
    Stack();
    RefreshPosition();
    return result;
}

// Keeps a running offset along the stacking axis and writes it into each child's position string;
// across the axis the child spans the whole panel, from 0 to -0. The children's own heights or
// widths are read, so they must be known by now.
void CDuiStackPanel::Stack() {
    // Calling back() on an empty vector is undefined, so a panel without children leaves first.
    if (m_vecControl.empty()) return;
    const CControlBase* last = m_vecControl.back().get();
    int offset = 0;
    for (const auto& child : m_vecControl) {
        CControlBase* control = child.get();
        if (control->GetRole() == DuiControlRole::ScrollBar) continue;
        // Scroll bars and hidden children keep the position they had and do not advance the
        // offset, so they leave no gap in the strip.
        if (!control->GetVisible()) continue;
        const bool fill = m_bLastFill && control == last;
        CString pos;
        // Zero stacks top to bottom; every other value takes the left-to-right branch.
        if (m_nDirection == 0) {
            const int height = control->GetHeight();
            if (fill) {
                pos.Format(u"0,%d,-0,-0", offset);
            } else {
                // With a space of 5 and heights 20 and 30, the first child gets "0,0,-0,20" and
                // the second "0,25,-0,55"; a third would start at 60.
                pos.Format(u"0,%d,-0,%d", offset, offset + height);
                offset += height + m_nSpace;
            }
        } else {
            const int width = control->GetWidth();
            if (fill) {
                // The filling child runs from the offset to the far edge, so its own width is not
                // used. It ends the list, so the offset need not move on.
                pos.Format(u"%d,0,-0,-0", offset);
            } else {
                pos.Format(u"%d,0,%d,-0", offset, offset + width);
                offset += width + m_nSpace;
            }
        }
        control->SetPosStr(pos);
    }
}

// ---- Search box --------------------------------------------------------------------------------------

namespace {

// The constructor gives the parts these names and Load compares child elements with them. Changing
// one makes existing skin elements create an extra control instead of restyling the part.
constexpr const char16_t* kBackgroundName = u"search_box.bk";
constexpr const char16_t* kEditName = u"search_box.edit";
constexpr const char16_t* kClearButtonName = u"search_box.cancel_btn";
constexpr const char16_t* kDividerName = u"search_box.divide";
constexpr const char16_t* kSearchButtonName = u"search_box.search_btn";

// Writes eight hexadecimal digits with alpha first and leading zeros kept: 0xFF102030 becomes
// "FF102030". The parts take colours as attribute text, hence the conversion.
CString ArgbText(ARGB32 clr) {
    CString text;
    text.Format(u"%08X", static_cast<unsigned>(clr));
    return text;
}

}  // namespace

// Builds the parts from a table, in table order, which is also their order in the child list.
// Names and attributes are set before a part is added.
CDuiSearchBox::CDuiSearchBox(HWND hWnd, CDuiObject* pParent) : CControlBaseFont(hWnd, pParent) {
    struct Part {
        const char16_t* name;
        const char16_t* tag;
        const char16_t* pos;
        std::vector<std::pair<const char16_t*, const char16_t*>> settings;
    };
    // Negative horizontal values count back from the right edge: the edit ends at -79, where the
    // clear button (-79 to -65, 14 wide) begins, followed by the divider and the search button.
    // The clear button starts hidden. The edit's "duimsg" lists three of the messages that
    // OnEditMessage handles.
    const Part parts[] = {
        {kBackgroundName, u"rect", u"0,0,-0,-0", {{u"response", u"0"}, {u"frame-width", u"1"}}},
        {kEditName, u"edit", u"%3.3,0,-79,-0", {{u"duimsg", u"keydown|edittextchange|focuschange"}}},
        {kClearButtonName,
         u"button",
         u"-79,%38,-65,%63",
         {{u"skin", u"IDB_ICON_CLOSE"}, {u"showfocus", u"0"}, {u"img_frame_side", u"0"}, {u"show", u"0"}}},
        {kDividerName, u"rect", u"-49,%32,-48,%68", {{u"response", u"0"}}},
        {kSearchButtonName,
         u"button",
         u"-32,%38,-17,%63",
         {{u"skin", u"IDB_BT_SEARCH"}, {u"showfocus", u"0"}, {u"img_frame_side", u"0"}}},
    };
    for (const Part& part : parts) {
        std::unique_ptr<CControlBase> control = DuiSystem::CreateControlByName(part.tag, hWnd, this);
        // A part that cannot be created is left out and its member stays null, which is why the
        // other methods test the pointers before use.
        if (!control) continue;
        control->SetName(part.name);
        control->SetAttribute(u"pos", part.pos, TRUE);
        for (const auto& [name, value] : part.settings) control->SetAttribute(name, value, TRUE);
        // Ownership passes to the child list here; the members set below only point at the part
        // and must not delete it.
        CControlBase* created = AddControl(std::move(control));
        if (created->GetName() == kBackgroundName) m_pBackground = created;
        // The cast leaves the member null if the "edit" tag yields some other class, and the box
        // then works as if it had no edit.
        if (created->GetName() == kEditName) m_pEdit = dynamic_cast<CDuiEdit*>(created);
        if (created->GetName() == kClearButtonName) m_pClearButton = created;
        if (created->GetName() == kDividerName) m_pDivider = created;
        if (created->GetName() == kSearchButtonName) m_pSearchButton = created;
    }
}

CDuiSearchBox::~CDuiSearchBox() = default;

// Drops the alpha byte and writes red, green and blue in that order: 0xFF1A2B3C becomes "1A2B3C".
CString CDuiSearchBox::BackColorText(ARGB32 clr) {
    CString text;
    text.Format(u"%02X%02X%02X", static_cast<unsigned>((clr >> 16) & 0xFF), static_cast<unsigned>((clr >> 8) & 0xFF),
                static_cast<unsigned>(clr & 0xFF));
    return text;
}

bool CDuiSearchBox::OnChildMessage(CControlBase* pSender, const DuiEvent& event) {
    // Must come before the comparisons: a part that was never created is null too, so a null
    // sender would match it and OnEditMessage would use a null edit.
    if (!pSender) return true;
    if (pSender == m_pEdit) {
        OnEditMessage(event);
    } else if (pSender == m_pClearButton && event.IsClick()) {
        // The edit is left empty here rather than showing the default text, which returns through
        // RestoreDefaultText when focus is lost or Enter is pressed.
        if (m_pEdit) m_pEdit->SetTitleAndRedraw(CString());
        // Back to its normal look: enabling a button resets its state.
        m_pClearButton->SetDisable(TRUE);
        m_pClearButton->SetDisable(FALSE);
    } else if (pSender == m_pSearchButton && event.IsClick()) {
        SendSearch();
    }
    // The part then reports it as its own.
    return false;
}

LRESULT CDuiSearchBox::OnControlUpdate(CRect, BOOL bUpdate, CControlBase* pControl) {
    // The part's own update request is cleared because the whole box, the part included, is
    // invalidated next; the rectangle passed in is not used.
    if (bUpdate && pControl) pControl->SetUpdate(FALSE);
    InvalidateRect(&m_rc, TRUE);
    return TRUE;
}

HRESULT CDuiSearchBox::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBaseFont::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiSearchBox>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::ColorValue<&CDuiSearchBox::m_clrFrame>(u"crframe"),
        A::Custom(u"crback",
                  [](CDuiSearchBox& box, const CString& value, BOOL loading) -> HRESULT {
                      // An empty value is refused and the previous colour stays.
                      if (value.IsEmpty()) return E_FAIL;
                      box.m_clrBack = ParseColor(value, 0).GetColor();
                      // During loading the colour is only stored, since OnInit passes it on later.
                      // A change after loading goes straight to the edit.
                      if (!loading && box.m_pEdit) box.m_pEdit->SetBackColor(box.m_clrBack);
                      return loading;
                  }),
        A::Custom(u"crtext",
                  [](CDuiSearchBox& box, const CString& value, BOOL loading) -> HRESULT {
                      if (value.IsEmpty()) return E_FAIL;
                      box.m_clrText = ParseColor(value, 0).GetColor();
                      if (!loading && box.m_pEdit) box.m_pEdit->SetAttribute(u"crtext", ArgbText(box.m_clrText), FALSE);
                      return loading;
                  }),
        A::KeyedText<&CDuiSearchBox::m_strDefaultText, kLoading>(u"default_txt"),
        A::Int<&CDuiSearchBox::m_nAutoSearch, kLoading>(u"auto_search"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

// Stores the key before asking the base class, so that OnInit can still give it to the edit when
// the base fails to find the font.
HRESULT CDuiSearchBox::SetFontByName(CString strFontKey, BOOL bLoading) {
    m_strFontKey = strFontKey;
    HRESULT hr = CControlBaseFont::SetFontByName(strFontKey, bLoading);
    if (hr < 0) {
        // A key the font table lacks is kept for the edit all the same.
        ReplaceStringKeys(m_strFontKey);
        // Turns the failure into a success value, 0 or 1, so the caller does not see the attribute
        // as refused.
        return bLoading;
    }
    return hr;
}

// Handles the child elements itself, then loads the box's own attributes. That last call names
// CDuiObject and not the direct base, so a Load defined between the two does not run.
BOOL CDuiSearchBox::Load(DuiXmlNode node, BOOL bLoading) {
    DuiSystem::ForEachXmlChild(node, [this](DuiXmlNode child) {
        const CString name = child.Attribute(u"name").Value();
        for (CControlBase* part :
             {m_pBackground, static_cast<CControlBase*>(m_pEdit), m_pClearButton, m_pDivider, m_pSearchButton}) {
            // An element without a name never matches a part. If the named part is null, the
            // element falls through and creates a separate control, which the box's part pointers
            // do not follow.
            if (part && !name.IsEmpty() && part->GetName() == name) {
                part->Load(child, TRUE);
                return;
            }
        }
        // The element's tag selects the class; a tag that yields no control is skipped together
        // with its content.
        std::unique_ptr<CControlBase> control = DuiSystem::CreateControlByName(child.Name(), m_hWnd, this);
        if (!control) return;
        control->Load(child, TRUE);
        AddControl(std::move(control));
    });
    return CDuiObject::Load(node, bLoading);
}

// Passes the stored values on with the loading flag off. The frame colour serves both the
// background's frame and the divider, and the edit takes its back colour without alpha, unlike the
// other colours. Values set here replace what a child element gave the part under the same
// attribute.
BOOL CDuiSearchBox::OnInit() {
    if (m_pBackground) {
        m_pBackground->SetAttribute(u"color", ArgbText(m_clrBack), FALSE);
        m_pBackground->SetAttribute(u"crframe", ArgbText(m_clrFrame), FALSE);
    }
    if (m_pEdit) {
        m_pEdit->SetAttribute(u"crtext", ArgbText(m_clrText), FALSE);
        m_pEdit->SetAttribute(u"crback", BackColorText(m_clrBack), FALSE);
        m_pEdit->SetTitleAndRedraw(m_strDefaultText);
        if (!m_strFontKey.IsEmpty()) m_pEdit->SetAttribute(u"font", m_strFontKey, FALSE);
    }
    if (m_pDivider) m_pDivider->SetAttribute(u"color", ArgbText(m_clrFrame), FALSE);
    RefreshPosition();
    return CControlBaseFont::OnInit();
}

void CDuiSearchBox::SetTitleAndRedraw(CString strTitle) {
    if (m_pEdit) m_pEdit->SetTitleAndRedraw(strTitle);
}

// Returns the default text as well while the edit shows it, so a caller wanting only what the user
// typed has to compare with GetDefaultText.
CString CDuiSearchBox::GetTitle() { return m_pEdit ? m_pEdit->GetTitle() : CString(); }

// Called only for events whose sender is the edit, so m_pEdit is not null here and is used without
// a test.
void CDuiSearchBox::OnEditMessage(const DuiEvent& event) {
    const WPARAM wParam = event.First();
    switch (event.Kind()) {
        case DuiEventKind::EditPart:
            // The comparison is by content, so typed text that happens to equal the default text
            // is cleared too.
            if (m_pEdit->GetTitle() == m_strDefaultText) m_pEdit->SetTitleAndRedraw(CString());
            break;
        case DuiEventKind::KeyDown:
            if (wParam == static_cast<WPARAM>(VK_RETURN)) {
                // Pressing Enter in an empty edit first brings the default text back; SendSearch
                // then reads that as empty and still sends a search, with no text.
                RestoreDefaultText();
                SendSearch();
            }
            break;
        case DuiEventKind::FocusChange:
            if (wParam == 0) RestoreDefaultText();
            break;
        case DuiEventKind::EditTextChange: {
            const CString text = m_pEdit->GetTitle();
            // The value -1 turns searching while typing off; otherwise it is the least length that
            // searches. With 2, "a" sends nothing and "ab" sends a search. Excluding the default
            // text keeps its reappearance from starting one.
            if (m_nAutoSearch != -1 && text != m_strDefaultText && text.GetLength() >= m_nAutoSearch) SendSearch();
            if (m_pClearButton) m_pClearButton->ShowControl(!text.IsEmpty() && text != m_strDefaultText);
            break;
        }
        default:
            break;
    }
}

// Acts only on an empty edit, so text the user typed is never overwritten.
void CDuiSearchBox::RestoreDefaultText() {
    if (m_pEdit && m_pEdit->GetTitle().IsEmpty()) m_pEdit->SetTitleAndRedraw(m_strDefaultText);
}

// Replaces the default text with an empty string before sending, so the handler never receives it
// as a search. Without an edit the search still goes out, with empty text.
void CDuiSearchBox::SendSearch() {
    CString text = m_pEdit ? m_pEdit->GetTitle() : CString();
    if (text == m_strDefaultText) text = CString();
    CallDuiHandler(DuiEvent(DuiEventKind::Search, DuiEventText{0, text}));
}
