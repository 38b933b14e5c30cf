#include "shell/DuiHandlerNotes.h"

#include "dui/core/DuiSystem.h"

bool CDuiHandlerNotes::OnNoteBroadcast(const CString& strName, WPARAM wParam, LRESULT& result) {
    if (strName == u"AddPatchNode") {
        if (const auto* text = reinterpret_cast<const CString*>(wParam)) AddNote(*text);
        result = 0;
        return true;
    }
    if (strName == u"EndPatchNode") {
        StartEndTimer();
        AddNote(u"結束");
        result = 1;
        return true;
    }
    return false;
}

void CDuiHandlerNotes::StartEndTimer() { m_uEndTimer = DuiSystem::AddDuiTimer(kEndTimerPeriod, m_endTimerName, 1); }
