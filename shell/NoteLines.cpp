/*
 * Keeps a short rolling log of time-stamped notes, oldest first, and redraws the dialog's lines
 * from it at each addition.
 */
#include "shell/NoteLines.h"

#include "dui/core/ControlBaseFont.h"
#include "dui/core/DlgBase.h"
#include "platform/Time.h"

namespace shell {

void NoteLines::Add(CDlgBase* dialog, const CString& text) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    CString note;
    note.Format(u"%4d/%02d/%02d %02d:%02d:%02d %s", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                now.wSecond, text);
    notes_.push_back(note);
    // One note is added per call, so dropping one restores the limit. The rest then move up a
    // line, which is why every line is rewritten below.
    if (notes_.size() > kMaxNotes) notes_.erase(notes_.begin());
    if (!dialog) return;
    for (size_t i = 0; i < notes_.size(); ++i) {
        CString name;
        name.Format(u"PatchNote.Line%d", static_cast<int>(i + 1));
        if (auto* line = dynamic_cast<CControlBaseFont*>(dialog->GetControl(name))) line->SetTitleAndRedraw(notes_[i]);
    }
}

}  // namespace shell
