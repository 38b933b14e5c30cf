#include "shell/AnnouncementHandlers.h"

#include <utility>

#include "dui/core/ControlBaseFont.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiPanel.h"
#include "dui/core/DuiSystem.h"
#include "service/ZRN.h"

namespace {

struct AnnouncementTexts {
    CString title;
    CString content;
    CString date;
    CString url;
};

// The text in the details' panel that shows the content when no module's handler shows it.
constexpr char16_t kContentText[] = u"Annencement.content";

AnnouncementTexts ReadAnnouncement() {
    return ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        return AnnouncementTexts{records.info.t, records.info.d, records.info.sdt, records.info.url};
    });
}

// The panel's text for the content: the skin's own, else a scrolling text made for it that fills the
// panel (within its frame), so that every skin with the panel shows the content.
CControlBaseFont* ContentTextOf(CDuiPanel& panel) {
    if (auto* text = dynamic_cast<CControlBaseFont*>(panel.GetControl(CString(kContentText)))) return text;
    std::unique_ptr<CControlBase> made = DuiSystem::CreateControlByName(u"text", panel.GetHWND(), &panel);
    if (!made) return nullptr;
    made->SetName(kContentText);
    const std::pair<const char16_t*, const char16_t*> kLook[] = {
        {u"pos", u"8,8,-8,-8"}, {u"font", u"default"}, {u"crtext", u"333333"}, {u"normal_scroll_skin", u"1"}};
    for (const auto& [attribute, value] : kLook) made->SetAttribute(attribute, value, TRUE);
    CControlBase* text = panel.AddControl(std::move(made));
    text->RefreshPosition();
    return dynamic_cast<CControlBaseFont*>(text);
}

}  // namespace

CDuiHandlerAnnouncementBase::~CDuiHandlerAnnouncementBase() {
    if (m_uTimerId != 0) DuiSystem::RemoveDuiTimer(m_uTimerId);
}

CControlBaseFont* CDuiHandlerAnnouncementBase::TextControl(const char16_t* name) const {
    if (!m_pOwnerDialog) return nullptr;
    return dynamic_cast<CControlBaseFont*>(m_pOwnerDialog->GetControl(CString(name)));
}

void CDuiHandlerAnnouncementBase::ShowTitleAndDate() {
    AnnouncementTexts texts = ReadAnnouncement();
    if (CControlBaseFont* title = TextControl(u"text.title")) title->SetTitleAndRedraw(texts.title);
    if (CControlBaseFont* date = TextControl(u"text.date")) {
        // An announcement without a date shows no date line rather than an empty one.
        CString text;
        if (!texts.date.IsEmpty()) text.Format(u"刊登日期：%s", texts.date);
        date->SetTitleAndRedraw(text);
    }
}

CDuiHandlerAnnouncementBase::CDuiHandlerAnnouncementBase(const char16_t* className) {
    TraceAs(className);
    BindEvent(u"detail.exit", DUI_MSG_CLICKED, &CDuiHandlerAnnouncementBase::OnCloseClicked);
    BindEvent(u"detail.close", DUI_MSG_CLICKED, &CDuiHandlerAnnouncementBase::OnCloseClicked);
}

LRESULT CDuiHandlerAnnouncementBase::OnCloseClicked() {
    if (m_pOwnerDialog) m_pOwnerDialog->PostMessage(DUI_WM_END_DIALOG, IDNO, 0);
    return 1;
}

void CDuiHandlerAnnouncementInportant::OnInit() {
    ShowTitleAndDate();
    if (CControlBaseFont* content = TextControl(u"text.content"))
        content->SetTitleAndRedraw(ReadAnnouncement().content);
}

void CDuiHandlerAnnouncementDetail::OnInit() {
    ShowTitleAndDate();
    AnnouncementTexts texts = ReadAnnouncement();
    if (!texts.url.IsEmpty()) {
        if (CControlBase* more = m_pOwnerDialog ? m_pOwnerDialog->GetControl(CString(u"detail.more")) : nullptr) {
            more->ShowControl(TRUE);
        }
    }
    auto* panel =
        m_pOwnerDialog ? dynamic_cast<CDuiPanel*>(m_pOwnerDialog->GetControl(CString(u"Annencement.panel"))) : nullptr;
    if (panel) {
        panel->ShowControl(TRUE);
        // A module's handler bound to the panel shows the content; without one the shell does.
        if (CDuiHandler* shower = panel->GetDuiHandler()) {
            shower->SetTextPair(texts.url, texts.content);
        } else if (CControlBaseFont* content = ContentTextOf(*panel)) {
            content->SetTitleAndRedraw(texts.content);
        }
    }
}

CDuiHandlerAnnouncementDetail::CDuiHandlerAnnouncementDetail()
    : CDuiHandlerAnnouncementBase(u"CDuiHandlerAnnouncementDetail") {
    BindEvent(u"detail.more", DUI_MSG_CLICKED, &CDuiHandlerAnnouncementDetail::OnMoreClicked);
}

LRESULT CDuiHandlerAnnouncementDetail::OnMoreClicked() {
    // Only http and https links are opened (the platform refuses anything else); a desktop without a
    // browser is told in a box.
    DuiSystem::OpenLink(ReadAnnouncement().url);
    return 1;
}

void RunAnnouncementDialog(const char16_t* xmlName, std::unique_ptr<CDuiHandlerAnnouncementBase> handler) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    if (!system || !handler) return;
    CString xml = system->GetXmlFile(xmlName);
    if (xml.IsEmpty()) return;
    CDlgBase* dialog = DuiSystem::CreateDuiDialog(xml, nullptr, CString(), TRUE, DuiSystem::GetDialogTemplateId(), 1);
    if (!dialog) return;
    handler->SetOwnerDialog(dialog);
    CDuiHandlerAnnouncementBase* bound = DuiSystem::RegisterHandler(dialog, std::move(handler), CString(), FALSE);
    dialog->DoModal();
    system->RemoveDuiDialog(dialog);
    system->RemoveDuiHandler(bound);
}
