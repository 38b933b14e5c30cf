#include "shell/AnnouncementHandlers.h"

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

AnnouncementTexts ReadAnnouncement() {
    return ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        return AnnouncementTexts{records.info.t, records.info.d, records.info.sdt, records.info.url};
    });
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
        if (CDuiHandler* shower = panel->GetDuiHandler()) shower->SetTextPair(texts.url, texts.content);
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
    CDlgBase* dialog =
        DuiSystem::CreateDuiDialog(xml, nullptr, CString(), TRUE, DuiSystem::GetDialogTemplateId(), TRUE, 1);
    if (!dialog) return;
    handler->SetOwnerDialog(dialog);
    CDuiHandlerAnnouncementBase* bound = DuiSystem::RegisterHandler(dialog, std::move(handler), CString(), FALSE);
    dialog->DoModal();
    system->RemoveDuiDialog(dialog);
    system->RemoveDuiHandler(bound);
}
