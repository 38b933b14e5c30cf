// The progress notes of the update dialog and of the start-up billboard: time-stamped lines, the newest
// seven kept, shown in the dialog's text controls "PatchNote.Line1" to "PatchNote.Line7".
#pragma once

#include <vector>

#include "platform/String.h"

class CDlgBase;

namespace shell {

class NoteLines {
public:
    static constexpr size_t kMaxNotes = 7;

    // Prefixes the local date and time ("%4d/%02d/%02d %02d:%02d:%02d %s"), keeps the newest seven
    // notes and writes note i into "PatchNote.Line<i>" of `dialog` (controls that are missing are
    // skipped; no dialog, nothing shown).
    void Add(CDlgBase* dialog, const CString& text);
    const std::vector<CString>& Notes() const { return notes_; }

private:
    std::vector<CString> notes_;
};

}  // namespace shell
