// CDuiHandlerBillborad: the start-up notes "dlg_billborad", shown modally while the main window is
// brought up and the quote connection is made. It shows time-stamped progress notes, takes further
// notes from the main window ("AddPatchNode") and closes itself with IDOK one second after it is told
// that the work has ended ("EndPatchNode").
//
// When nothing ends it (a module that never reports), it closes itself with IDOK after a guard time,
// so that the program never hangs behind it.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"
#include "shell/DuiHandlerNotes.h"

class CDuiHandlerBillborad : public CDuiHandlerNotes {
public:
    static constexpr char16_t kEndTimerName[] = u"CDuiHandlerBillborad.EndPatch";
    static constexpr char16_t kGuardTimerName[] = u"CDuiHandlerBillborad.Guard";
    // How long the notes wait for "EndPatchNode" before they end by themselves.
    static constexpr UINT kGuardPeriod = 120000;

    CDuiHandlerBillborad() : CDuiHandlerNotes(kEndTimerName) { TraceAs(u"CDuiHandlerBillborad"); }
    ~CDuiHandlerBillborad() override;

    void OnInit() override;
    void OnTimer(UINT uTimerID, CString strTimerName) override;
    using CDuiHandler::OnTimer;

    UINT GetGuardTimerId() const { return m_uGuardTimer; }

private:
    // The guard against a billboard that nothing ends.
    UINT m_uGuardTimer = 0;
    int m_nReserved = 0;
};
