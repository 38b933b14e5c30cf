/*
 * Shows the disclosure text, watches by timer how far it has been scrolled and records the
 * consent. OnInit starts the timer and fills the note control from the service records; a tick of
 * OnTimer compares the note's scroll position with its range and enables license.ok; OnOkClicked
 * then writes two values to the profile file at UpdateNotePath, the first of which
 * IsLicenseAccepted reads back. m_pDlg has to be set before OnInit, since a null dialog leaves the
 * text unfilled.
 */
#include "shell/DuiHandlerLicense.h"

#include <vector>

#include "dui/controls/DuiScroll.h"
#include "dui/controls/DuiText.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiSystem.h"
#include "platform/Profile.h"
#include "platform/Time.h"
#include "service/UpdateNotes.h"
#include "service/ZRN.h"

namespace {

constexpr char16_t kSection[] = u"VerInfo";
constexpr char16_t kAcceptedKey[] = u"licenseCheck";
constexpr char16_t kEvidenceKey[] = u"Evidence";
constexpr int kValueLimit = 2048;
constexpr int kEvidenceLimit = 128;

CDuiText* FindNote(CDlgBase* dialog) {
    return dialog ? dynamic_cast<CDuiText*>(dialog->GetControl(CString(u"license.note"))) : nullptr;
}

}  // namespace

bool IsLicenseAccepted() {
    // One zero unit more than the size passed keeps the text terminated. A missing key reads as
    // the empty default and so as not accepted.
    std::vector<char16_t> value(kValueLimit + 1, u'\0');
    GetPrivateProfileString(kSection, kAcceptedKey, u"", value.data(), kValueLimit, UpdateNotePath());
    return value[0] != u'\0';
}

CDuiHandlerLicense::CDuiHandlerLicense() {
    TraceAs(u"CDuiHandlerLicense");
    BindEvent(u"license.exit", DUI_MSG_CLICKED, &CDuiHandlerLicense::OnExitClicked);
    BindEvent(u"license.ok", DUI_MSG_CLICKED, &CDuiHandlerLicense::OnOkClicked);
}

CDuiHandlerLicense::~CDuiHandlerLicense() {
    if (m_uTimer) DuiSystem::RemoveDuiTimer(m_uTimer);
    m_pDlg = nullptr;
}

void CDuiHandlerLicense::OnInit() {
    m_uTimer = DuiSystem::AddDuiTimer(kTimerPeriod, kTimerName, 1);
    CDuiText* note = FindNote(m_pDlg);
    if (!note) return;
    CString content = ZRN::ReadServiceRecords(
        [](const ZRN::ConstServiceRecords& records) { return records.info.disclaimer_content; });
    if (!content.IsEmpty()) note->SetTitleAndRedraw(content);
    if (note->m_pControlScrollV) note->m_pControlScrollV->SetCurPos(0);
    note->UpdateControl(FALSE, FALSE);
}

void CDuiHandlerLicense::OnTimer(UINT uTimerID, CString) {
    // Every named timer reaches every handler; only this handler's own tick is taken.
    if (uTimerID == 0 || uTimerID != m_uTimer) return;
    CDuiText* note = FindNote(m_pDlg);
    if (!note || !note->m_pControlScrollV) return;
    const CDuiScroll& bar = *note->m_pControlScrollV;
    // A page not derived yet (the bar not laid out) says nothing about the text's length.
    bool fits = bar.m_nPageRange > 0 && bar.m_nMaxRange / bar.m_nPageRange == 0;
    // Integer division tells whether the text fits: a range of 300 with a page of 400 gives 0 and
    // enables the button at once, while 900 with 400 gives 2 and needs position 900.
    if (!fits && bar.m_nCurrentPos != bar.m_nMaxRange) return;
    // A tick never disables the button, so scrolling back up leaves it enabled.
    if (CControlBase* ok = m_pDlg->GetControl(CString(u"license.ok"))) ok->SetControlDisable(FALSE);
}

LRESULT CDuiHandlerLicense::OnExitClicked() {
    if (DuiMessageBox(nullptr, u"確認是否要離開程式", u"訊息通知", 0x11) == IDOK && m_pDlg) {
        m_pDlg->PostMessage(DUI_WM_END_DIALOG, IDNO, 0);
    }
    return 1;
}

LRESULT CDuiHandlerLicense::OnOkClicked() {
    // Consent counts only once the text has been read to its end, which is what enables the button.
    CControlBase* ok = m_pDlg ? m_pDlg->GetControl(CString(u"license.ok")) : nullptr;
    if (ok && ok->GetDisable()) return 1;
    CString path = UpdateNotePath();
    WritePrivateProfileString(kSection, kAcceptedKey, u"1", path);
    std::string evidence = platform::FormatLocalTime("同意風險預告書的時間 %Y-%m-%d-%H點%M分%S秒");
    // At most 127 characters are kept.
    CString evidenceText = CString::FromUtf8(evidence).Left(kEvidenceLimit - 1);
    WritePrivateProfileString(kSection, kEvidenceKey, evidenceText, path);
    if (m_pDlg) m_pDlg->PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
    return 1;
}
