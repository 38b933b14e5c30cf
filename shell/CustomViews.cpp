/*
 * Moves split-page arrangements between the main window's "layout_full" panel and one JSON file
 * per place, and runs the two dialogs that let the user pick a place. Saving goes from
 * OnSaveClicked through Save to SaveCustomPage, which writes the page name and the panel's state.
 * Loading goes from a button or double click through Load to ApplyCustomPage, which shows the page
 * first and restores its state second. Both dialogs fill m_pages once in OnInit, and later events
 * work from that copy rather than from the files. PageNumber decides on both paths whether a name
 * counts as a split page.
 */
#include "shell/CustomViews.h"

#include <rapidjson/document.h>

#include <string>

#include "dui/controls/DuiButton.h"
#include "dui/controls/DuiEdit.h"
#include "dui/controls/DuiListCtrl.h"
#include "dui/core/ControlBaseFont.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiPanel.h"
#include "platform/Time.h"
#include "shell/UserFiles.h"

namespace {

// Both dialogs give their list this same name, so the two handlers share the constant.
constexpr char16_t kList[] = u"custom.list";
constexpr char16_t kPagePrefix[] = u"layout_split_";

// The number 1 to 10 of a split page "layout_split_NN", else 0.
int PageNumber(const CString& page) {
    const CString prefix = kPagePrefix;
    // The length must be exact, as the two digits are read by index below. "layout_split_03" has
    // 13 + 2 characters and gives 3, "layout_split_3" is too short and gives 0, and
    // "layout_split_11" passes the digit test but falls outside the range.
    if (page.GetLength() != prefix.GetLength() + 2 || page.Left(prefix.GetLength()) != prefix) return 0;
    const char16_t tens = page[prefix.GetLength()];
    const char16_t ones = page[prefix.GetLength() + 1];
    if (tens < u'0' || tens > u'9' || ones < u'0' || ones > u'9') return 0;
    const int number = (tens - u'0') * 10 + (ones - u'0');
    return number >= 1 && number <= 10 ? number : 0;
}

CString StringMember(const rapidjson::Value& object, const char* name) {
    auto member = object.FindMember(name);
    // A missing member and one of another type both come back as an empty string, so callers need
    // only one test.
    if (member == object.MemberEnd() || !member->value.IsString()) return CString();
    return CString::FromUtf8(std::string(member->value.GetString(), member->value.GetStringLength()));
}

rapidjson::Value Utf8Value(const CString& text, rapidjson::Document::AllocatorType& allocator) {
    const std::string utf8 = text.ToUtf8();
    // Passing the allocator makes rapidjson copy the characters. Without it the value would point
    // into `utf8`, which is gone once the function returns.
    return rapidjson::Value(utf8.c_str(), static_cast<rapidjson::SizeType>(utf8.size()), allocator);
}

// The file of a place read whole; false when it holds no page.
bool ReadPlace(int place, rapidjson::Document& document, CustomPage& page) {
    const CString path = shell::CustomPageFilePath(place);
    // IsObject must come before HasMember, which may only be asked of an object. Only the presence
    // of "splitXml" is tested here; whether it names a split page is left to PageNumber.
    if (path.IsEmpty() || !ReadJsonFile(document, path) || !document.IsObject() || !document.HasMember("splitXml")) {
        return false;
    }
    page.place = place;
    page.page = StringMember(document, "splitXml");
    page.name = StringMember(document, "name");
    page.time = StringMember(document, "time");
    // A file without a usable name still gets a readable row, such as "自訂版面2" for place 2.
    if (page.name.IsEmpty()) page.name = DefaultCustomPageName(place);
    return true;
}

// "版面3 · 2026-12-15 10:20:00": what a list row says below a page's name.
CString PageDetails(const CustomPage& page) {
    CString details;
    if (const int number = PageNumber(page.page)) details.Format(u"版面%d", number);
    // Either part may be lacking, so the separator is added only after a page number. A file with
    // a time but an unrecognized page shows the time alone.
    if (!page.time.IsEmpty()) details += (details.IsEmpty() ? CString() : CString(u" · ")) + page.time;
    return details;
}

template <class T>
T* Control(CDlgBase* dialog, const char16_t* name) {
    // A control that is missing and one of another class both give null, so callers cover both
    // cases with one check.
    return dialog ? dynamic_cast<T*>(dialog->GetControl(CString(name))) : nullptr;
}

void SetText(CDlgBase* dialog, const char16_t* name, const CString& text) {
    if (auto* control = Control<CControlBaseFont>(dialog, name)) control->SetTitleAndRedraw(text);
}

}  // namespace

CString DefaultCustomPageName(int place) {
    CString name;
    name.Format(u"自訂版面%d", place);
    return name;
}

std::vector<CustomPage> ReadCustomPages() {
    std::vector<CustomPage> pages;
    // Empty places are skipped, so an index in the result is not a place: with files for places 1
    // and 4, index 1 holds place 4. Use CustomPage::place to get back to the file.
    for (int place = 1; place <= kCustomPageCount; ++place) {
        rapidjson::Document document;
        CustomPage page;
        if (ReadPlace(place, document, page)) pages.push_back(page);
    }
    return pages;
}

bool SaveCustomPage(int place, const CString& name, CDuiPanel* layout) {
    // A panel showing something other than a split page is refused before the folder or file is
    // touched, since ApplyCustomPage could not show such a page again.
    if (!layout || place < 1 || place > kCustomPageCount || !PageNumber(layout->GetXmlFile())) return false;
    shell::CreateUserScreenFolder();
    const CString path = shell::CustomPageFilePath(place);
    if (path.IsEmpty()) return false;
    rapidjson::Document document;
    document.SetObject();
    auto& allocator = document.GetAllocator();
    document.AddMember("splitXml", Utf8Value(layout->GetXmlFile(), allocator), allocator);
    document.AddMember("name", Utf8Value(name, allocator), allocator);
    document.AddMember("time", Utf8Value(CString::FromUtf8(platform::FormatLocalTime("%Y-%m-%d %H:%M:%S")), allocator),
                       allocator);
    // The state is built with the document's own allocator because AddMember moves the value
    // instead of copying it. Its memory has to live as long as the document, and `state` is null
    // after the move.
    rapidjson::Value state(rapidjson::kObjectType);
    layout->SaveState(state, allocator);
    document.AddMember("state", state, allocator);
    return WriteJsonFile(document, path);
}

bool ApplyCustomPage(int place, CDlgBase* mainWindow, ShowSplitPage showPage) {
    rapidjson::Document document;
    CustomPage page;
    auto* layout = mainWindow ? dynamic_cast<CDuiPanel*>(mainWindow->GetControl(CString(u"layout_full"))) : nullptr;
    // The number is 0 both when the place has no readable page and when its page name is not a
    // split page. Every such refusal happens before anything in the main window changes.
    const int number = ReadPlace(place, document, page) ? PageNumber(page.page) : 0;
    if (!layout || !number || !showPage) return false;
    CString button, icon;
    // Two digits are needed to match the names in use: page 3 gives "toolbar.split.03" and
    // "IDB_PC_NAVI_ICON_STYLE03", page 10 ends in "10".
    button.Format(u"toolbar.split.%02d", number);
    icon.Format(u"IDB_PC_NAVI_ICON_STYLE%02d", number);
    // The single-line layout shows the page in use on its split-menu button.
    if (CControlBase* menuButton = mainWindow->GetControl(CString(u"dlg.split.btn"))) {
        menuButton->SetAttribute(u"skin", icon, FALSE);
        menuButton->UpdateControl(TRUE);
    }
    showPage(layout, 0, button);
    // `showPage` returns nothing, so the panel's current file tells whether the page really came
    // up. The splitter state belongs to that page and must not be loaded into another one.
    if (layout->GetXmlFile() != page.page) return false;
    auto state = document.FindMember("state");
    // A file without a state object still counts as applied; the page then stays as `showPage`
    // left it.
    if (state != document.MemberEnd() && state->value.IsObject()) {
        layout->LoadState(state->value);
        layout->UpdateControl(TRUE, TRUE);
    }
    return true;
}

// ---- Saving ------------------------------------------------------------------------------------------

void CDuiHandlerSaveCustomView::OnInit() {
    // The pages must be read before ChoosePlace runs at the end, as it looks up the place's name
    // in m_pages.
    m_pages = ReadCustomPages();
    auto* list = Control<CDuiListCtrl>(m_pDialog, kList);
    int firstFree = 0;
    // Every place gets a row, kept or blank, which is what lets the save dialog convert between
    // row and place by adding or subtracting 1.
    for (int place = 1; place <= kCustomPageCount; ++place) {
        const CustomPage* kept = nullptr;
        for (const CustomPage& page : m_pages) {
            if (page.place == place) kept = &page;
        }
        // With places 1 and 2 taken this settles on 3. When all are taken it stays 0 and place 1
        // is preselected below, so saving then replaces that page. It comes before the list check
        // so that a place is found even without a list.
        if (!kept && !firstFree) firstFree = place;
        if (!list) continue;
        CString title;
        title.Format(u"位置%d：%s", place, kept ? kept->name : CString(u"（空白）"));
        list->InsertItem(-1, CString(), title, kept ? PageDetails(*kept) : CString());
    }
    if (list) list->RefreshRows();
    ChoosePlace(firstFree ? firstFree : 1);
}

void CDuiHandlerSaveCustomView::ChoosePlace(int place) {
    m_nPlace = place;
    // Rows count from 0 and places from 1.
    if (auto* list = Control<CDuiListCtrl>(m_pDialog, kList)) list->SetCurrentRow(place - 1);
    CString name = DefaultCustomPageName(place);
    for (const CustomPage& page : m_pages) {
        if (page.place == place) name = page.name;
    }
    // The name offered is the place's; a name the user typed (anything but the name offered last, or
    // nothing) stays whatever place is picked.
    if (auto* edit = Control<CDuiEdit>(m_pDialog, u"custom.edit.name")) {
        CString typed = edit->GetTitle();
        typed.Trim();
        if (typed.IsEmpty() || typed == m_strOfferedName) {
            edit->SetTitleAndRedraw(name);
            m_strOfferedName = name;
            // Kept trimmed because it is compared with trimmed text. A stored name with a space at
            // its end would otherwise look like the user's own typing and stay when another place
            // is picked.
            m_strOfferedName.Trim();
        }
    }
    // Clears the message of a failed save, which no longer applies to the newly picked place.
    SetText(m_pDialog, u"custom.status", CString());
}

CDuiHandlerSaveCustomView::CDuiHandlerSaveCustomView(CDlgBase* pDialog, CDlgBase* pMainWindow)
    : CDuiHandlerCustomPages(pDialog, pMainWindow) {
    TraceAs(u"CDuiHandlerSaveCustomView");
    BindEvent(kList, DUI_MSG_PRESSED, &CDuiHandlerSaveCustomView::OnPlacePressed);
    BindEvent(u"custom.btn.save", DUI_MSG_CLICKED, &CDuiHandlerSaveCustomView::OnSaveClicked);
}

LRESULT CDuiHandlerSaveCustomView::OnPlacePressed(const DuiEventArgs& args) {
    ChoosePlace(static_cast<int>(args.wParam) + 1);
    return 1;
}

LRESULT CDuiHandlerSaveCustomView::OnSaveClicked() {
    Save();
    return 1;
}

void CDuiHandlerSaveCustomView::Save() {
    CString name;
    if (auto* edit = Control<CDuiEdit>(m_pDialog, u"custom.edit.name")) name = edit->GetTitle();
    name.Trim();
    // A name of nothing but spaces is empty after the trim and becomes the default name of the
    // chosen place.
    if (name.IsEmpty()) name = DefaultCustomPageName(m_nPlace);
    auto* layout =
        m_pMainWindow ? dynamic_cast<CDuiPanel*>(m_pMainWindow->GetControl(CString(u"layout_full"))) : nullptr;
    if (!SaveCustomPage(m_nPlace, name, layout)) {
        // On failure the dialog stays open with the typed name intact, so the user can change the
        // layout or place and try again.
        SetText(m_pDialog, u"custom.status", u"無法儲存自訂版面：目前的版面不是分割版面，或使用者資料夾無法寫入。");
        return;
    }
    // A kept page makes the toolbar's custom button useful.
    if (auto* custom = m_pMainWindow
                           ? dynamic_cast<CDuiButton*>(m_pMainWindow->GetControl(CString(u"toolbar.split.custom")))
                           : nullptr) {
        custom->SetControlDisable(FALSE);
        custom->SetTooltipText(u"自訂模式");
    }
    // Posted rather than ended on the spot, so that the click handler returns before the dialog
    // goes away.
    if (m_pDialog) m_pDialog->PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
}

// ---- Loading -----------------------------------------------------------------------------------------

void CDuiHandlerLoadCustomView::OnInit() {
    m_pages = ReadCustomPages();
    auto* list = Control<CDuiListCtrl>(m_pDialog, kList);
    if (list) {
        // Rows are added in the order of m_pages, without gaps. Load relies on this when it uses a
        // row as an index.
        for (const CustomPage& page : m_pages) list->InsertItem(-1, CString(), page.name, PageDetails(page));
        list->RefreshRows();
        if (!m_pages.empty()) list->SetCurrentRow(0);
    }
    // Without pages the notice takes the list's place and the load button is disabled.
    const bool none = m_pages.empty();
    if (CControlBase* empty = Control<CControlBase>(m_pDialog, u"custom.empty"))
        empty->ShowControl(none ? TRUE : FALSE);
    if (list) list->ShowControl(none ? FALSE : TRUE);
    if (CControlBase* load = Control<CControlBase>(m_pDialog, u"custom.btn.load"))
        load->SetControlDisable(none ? TRUE : FALSE);
}

CDuiHandlerLoadCustomView::CDuiHandlerLoadCustomView(CDlgBase* pDialog, CDlgBase* pMainWindow, ShowSplitPage showPage)
    : CDuiHandlerCustomPages(pDialog, pMainWindow), m_showPage(showPage) {
    TraceAs(u"CDuiHandlerLoadCustomView");
    BindEvent(kList, DUI_MSG_ITEM_DBLCLK, &CDuiHandlerLoadCustomView::OnPageDoubleClicked);
    BindEvent(u"custom.btn.load", DUI_MSG_CLICKED, &CDuiHandlerLoadCustomView::OnLoadClicked);
}

LRESULT CDuiHandlerLoadCustomView::OnPageDoubleClicked(const DuiEventArgs& args) {
    Load(static_cast<int>(args.wParam));
    return 1;
}

LRESULT CDuiHandlerLoadCustomView::OnLoadClicked() {
    auto* list = Control<CDuiListCtrl>(m_pDialog, kList);
    // Without a list the row is -1, which Load ignores.
    Load(list ? list->GetCurrentRow() : -1);
    return 1;
}

void CDuiHandlerLoadCustomView::Load(int row) {
    // The range check leaves the dialog open when no valid row is chosen, and must precede the
    // cast to an unsigned index.
    if (row < 0 || row >= static_cast<int>(m_pages.size())) return;
    // The row is turned into the stored place: with pages in places 1 and 4, row 1 applies place
    // 4.
    ApplyCustomPage(m_pages[static_cast<size_t>(row)].place, m_pMainWindow, m_showPage);
    if (m_pDialog) m_pDialog->PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
}
