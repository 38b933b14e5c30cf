// CDuiHandlerLicense: the risk-disclosure consent dialog "dlg_license". Start-up shows it until the
// consent is recorded. The dialog shows the disclosure text that the service information delivers;
// its OK button stays disabled until the text has been scrolled to its end (or needs no scrolling), and
// OK records the consent with a time stamp in the user's update notes. "license.exit" leaves the
// program after a confirmation.
#pragma once

#include "dui/core/DuiHandler.h"
#include "platform/String.h"
#include "platform/Types.h"

class CDlgBase;

class CDuiHandlerLicense : public CDuiHandler {
public:
    static constexpr char16_t kTimerName[] = u"CDuiHandlerLicense";
    static constexpr UINT kTimerPeriod = 500;

    CDuiHandlerLicense();
    ~CDuiHandlerLicense() override;

    void OnInit() override;
    void OnTimer(UINT uTimerID, CString strTimerName) override;
    using CDuiHandler::OnTimer;

    UINT GetTimerId() const { return m_uTimer; }

    // Set by the creator.
    CDlgBase* m_pDlg = nullptr;

private:
    // "license.exit" asks before the program ends; "license.ok" records the consent while enabled.
    LRESULT OnExitClicked();
    LRESULT OnOkClicked();

    UINT m_uTimer = 0;
    int m_nReserved = 0;
};

// Whether the consent is recorded: [VerInfo] "licenseCheck" of the update notes is not empty.
bool IsLicenseAccepted();
