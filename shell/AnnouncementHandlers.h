// The login window's two announcement dialogs: the important announcement it shows when it opens
// ("dlg_announcement_important") and an announcement's details ("dlg_announcement_detail"), each run
// modally with its handler. Both read the announcement texts of the service record: "t" title, "d"
// content, "sdt" publication date and "url" link.
#pragma once

#include <memory>

#include "dui/core/DuiHandler.h"

class CDlgBase;

// The handlers' common part: the owner dialog, a DUI timer the handler may own (removed with the
// handler), the message trace, and the close buttons "detail.exit" and "detail.close", which end the
// dialog with 7.
class CDuiHandlerAnnouncementBase : public CDuiHandler {
public:
    ~CDuiHandlerAnnouncementBase() override;

    void SetOwnerDialog(CDlgBase* pDialog) { m_pOwnerDialog = pDialog; }
    CDlgBase* GetOwnerDialog() const { return m_pOwnerDialog; }

protected:
    // `className` names the handler in the message trace.
    explicit CDuiHandlerAnnouncementBase(const char16_t* className);
    // "text.title" the title, "text.date" the publication date.
    void ShowTitleAndDate();
    // The control of that name in the owner dialog as a text control, or null.
    class CControlBaseFont* TextControl(const char16_t* name) const;

    CDlgBase* m_pOwnerDialog = nullptr;  // not owned
    UINT m_uTimerId = 0;
    bool m_bFlag = false;

private:
    LRESULT OnCloseClicked();
};

// The important announcement: title, date and content.
class CDuiHandlerAnnouncementInportant : public CDuiHandlerAnnouncementBase {
public:
    CDuiHandlerAnnouncementInportant() : CDuiHandlerAnnouncementBase(u"CDuiHandlerAnnouncementInportant") {}
    void OnInit() override;
};

// An announcement's details: title and date; "detail.more" (shown when there is a link) opens the
// link in the browser; the panel "Annencement.panel" is shown and its handler (a module's) receives the
// link and the content. A panel no handler is bound to shows the content itself, in its scrolling text
// "Annencement.content" (made when the skin has none).
class CDuiHandlerAnnouncementDetail : public CDuiHandlerAnnouncementBase {
public:
    CDuiHandlerAnnouncementDetail();
    void OnInit() override;

private:
    LRESULT OnMoreClicked();
};

// Builds the skin dialog of that XML name modally with the handler bound to it, runs it, then removes
// both from the runtime. Nothing when the dialog cannot be built (the handler is dropped).
void RunAnnouncementDialog(const char16_t* xmlName, std::unique_ptr<CDuiHandlerAnnouncementBase> handler);
