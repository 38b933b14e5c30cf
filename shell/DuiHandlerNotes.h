// CDuiHandlerNotes: what the handlers of the update dialog and of the start-up billboard share. Both
// show time-stamped progress notes in their dialog, take further notes from the main window's broadcast
// "AddPatchNode" and end one second after its broadcast "EndPatchNode", by their one-shot end timer.
#pragma once

#include <vector>

#include "dui/core/DuiHandler.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "shell/NoteLines.h"

class CDlgBase;

class CDuiHandlerNotes : public CDuiHandler {
public:
    static constexpr UINT kEndTimerPeriod = 1000;

    // Prefixes the local date and time, keeps the newest seven notes and shows note i in the dialog's
    // control "PatchNote.Line<i>".
    void AddNote(const CString& text) { m_notes.Add(m_pDlg, text); }
    const std::vector<CString>& GetNotes() const { return m_notes.Notes(); }
    UINT GetEndTimerId() const { return m_uEndTimer; }

    // Set by the creator.
    CDlgBase* m_pDlg = nullptr;

protected:
    // `endTimerName` names the end timer (a string that outlives the handler). Binds the main
    // window's broadcasts, whatever their message number.
    explicit CDuiHandlerNotes(const char16_t* endTimerName);

    // "AddPatchNode" adds the note wParam points to (the broadcaster's: every handler that shows notes
    // reads it, none frees it) and answers 0; "EndPatchNode" starts the end timer, notes "結束" and
    // answers 1.
    LRESULT OnAddNoteBroadcast(const DuiEventArgs& args);
    LRESULT OnEndNoteBroadcast();
    // The end timer, one second from now.
    void StartEndTimer();

    UINT m_uEndTimer = 0;
    shell::NoteLines m_notes;

private:
    const char16_t* m_endTimerName;
};
