/*
 * Turns the two broadcasts into notes and starts the end timer, whose id is kept so that a
 * subclass can recognise its tick.
 */
#include "shell/DuiHandlerNotes.h"

#include "dui/core/DuiSystem.h"

CDuiHandlerNotes::CDuiHandlerNotes(const char16_t* endTimerName) : m_endTimerName(endTimerName) {
    BindEvent(u"AddPatchNode", DUI_EVENT_ANY, &CDuiHandlerNotes::OnAddNoteBroadcast);
    BindEvent(u"EndPatchNode", DUI_EVENT_ANY, &CDuiHandlerNotes::OnEndNoteBroadcast);
}

LRESULT CDuiHandlerNotes::OnAddNoteBroadcast(const DuiEventArgs& args) {
    // A null wParam adds no note; the answer is 0 either way.
    if (const auto* text = reinterpret_cast<const CString*>(args.wParam)) AddNote(*text);
    return 0;
}

LRESULT CDuiHandlerNotes::OnEndNoteBroadcast() {
    StartEndTimer();
    AddNote(u"結束");
    return 1;
}

void CDuiHandlerNotes::StartEndTimer() { m_uEndTimer = DuiSystem::AddDuiTimer(kEndTimerPeriod, m_endTimerName, 1); }
