// What the control benchmarks share: the runtime on an empty program folder with the program's fonts,
// a container that repaints like a panel, and a picture to draw on.
#pragma once

#include <malloc.h>
#include <time.h>

#include "dui/core/ControlBase.h"
#include "dui/core/DuiSystem.h"
#include "platform/DC.h"
#include "platform/Fonts.h"
#include "platform/Paths.h"
#include "tests/support/TempFolder.h"

namespace bench {

// A container that marks its control's picture out of date when asked, as a panel does.
class CBenchParent : public CControlBase {
public:
    CBenchParent(int width, int height) : CControlBase(nullptr, nullptr, 500, CRect(0, 0, width, height)) {}
    bool OnChildMessage(CControlBase*, const DuiEvent&) override { return true; }
    LRESULT OnControlUpdate(CRect, BOOL bUpdate, CControlBase* pControl) override {
        if (bUpdate && pControl) pControl->SetUpdate(FALSE);
        return 0;
    }
};

struct Runtime {
    Runtime() {
        platform::SetProgramFolderForTesting(CString::FromUtf8(folder.Path()));
        platform::LoadFontConfiguration(u"" QV_SOURCE_DIR "/platform/fonts/fonts.conf");
        system = &DuiSystem::Start(nullptr, nullptr, 0, CString(), 0, 0, CString());
    }
    ~Runtime() { DuiSystem::Release(); }
    TempFolder folder{"qv-bench"};
    DuiSystem* system = nullptr;
};

// One runtime for the whole benchmark program.
inline Runtime& SharedRuntime() {
    static Runtime runtime;
    return runtime;
}

// Hands the free memory of the heap back to the system (glibc's malloc_trim), so that the next run
// touches fresh pages for all it allocates, as the first build in a program does. Growth benchmarks
// call it before each timed run of both sizes: otherwise the tenth-size run lives in pages that glibc
// kept below its trimming threshold while the full-size run faults its pages in again, and on a
// virtual machine a first touch of a page costs tens of microseconds, so the ratio would compare
// page faults on one side only.
inline void ReturnFreeHeap() { malloc_trim(0); }

// The CPU time of the calling thread in seconds: what a piece of work costs the thread, whatever the
// machine's load (time the thread waits for a core is not counted).
inline double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The id at `row` after `rows` rows with the ids 0, 1, ... were each inserted before the middle row
// (row count / 2): the odd ids first, ascending, then the even ones, descending (an odd id goes right
// after the odd ids before it, an even id right before the even ids already there).
inline int MiddleInsertionId(int rows, int row) { return row < rows / 2 ? 2 * row + 1 : 2 * (rows - 1 - row); }

struct Canvas {
    Canvas(int width, int height) {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, width, height);
        old = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, width, height, RGB(240, 240, 240));
    }
    ~Canvas() { dc.SelectObject(old); }
    CDC dc;
    CBitmap bitmap;
    HBITMAP old = nullptr;
};

}  // namespace bench
