// The drive-and-wait loop of the GUI tests that show a skin dialog modally: the test's steps run from
// the dialog's own modal loop (a StepTimer), each waiting for what the screen or the controls show
// before it acts and moves on.
//
// Include it after every other header, as GuiTestSupport.h (which it includes).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiSystem.h"
#include "tests/dui/GuiTestSupport.h"

namespace guitest {

// Where the dialog under test is moved before the first step: away from (0, 0) and from the screen's
// centre, where other GUI tests put their windows.
struct DialogPlace {
    int x = 0;
    int y = 0;
    bool activate = true;  // false: moved without being activated
};

// Runs `step(dialog)` every 50 ms on the first dialog of the runtime while the dialog shows, once it has
// been moved to its place. The time `limit` counts from the first tick that finds the dialog up (loading
// a large skin under the sanitizers on a busy machine takes a while); past it the dialog ends with 99.
class DialogSteps {
public:
    using Step = std::function<void(CDlgBase& dialog)>;

    DialogSteps(Display* display, DuiSystem*& system, DialogPlace place, std::chrono::seconds limit)
        : m_display(display), m_system(system), m_place(place), m_limit(limit) {}

    // From now on, every tick; `prepare`, where given, once on the first tick that finds the dialog,
    // before it is moved (a handler bound there hears everything the dialog says from then on).
    void Start(Step step, Step prepare = {}) {
        m_step = std::move(step);
        m_prepare = std::move(prepare);
        m_timer = std::make_unique<StepTimer>([this] { Tick(); });
    }

    // The dialog's window on the screen, as of the last step.
    const CRect& Window() const { return m_window; }
    // A point of the dialog's client area on the screen.
    CPoint Screen(CPoint client) const { return CPoint(m_window.left + client.x, m_window.top + client.y); }
    // The colour the screen shows at a point of the dialog; 0 when the server has none.
    uint32_t Pixel(int x, int y) const {
        const CPoint at = Screen(CPoint(x, y));
        std::vector<uint32_t> pixel = Grab(m_display, CRect(at.x, at.y, at.x + 1, at.y + 1));
        return pixel.empty() ? 0u : pixel[0];
    }
    // A click at a point of the dialog; a double click there, the pointer moved there first; the
    // pointer moved there alone.
    void Click(CPoint client) const {
        const CPoint at = Screen(client);
        guitest::Click(m_display, at.x, at.y);
    }
    void DoubleClick(CPoint client) const {
        const CPoint at = Screen(client);
        guitest::MoveTo(m_display, at.x, at.y);
        guitest::Click(m_display, at.x, at.y);
        guitest::Click(m_display, at.x, at.y);
    }
    void MoveTo(CPoint client) const {
        const CPoint at = Screen(client);
        guitest::MoveTo(m_display, at.x, at.y);
    }

private:
    void Tick() {
        CDlgBase* dialog = m_system ? m_system->GetDuiDialog(0) : nullptr;
        if (!dialog || !dialog->GetSafeHwnd()) return;
        const auto now = std::chrono::steady_clock::now();
        if (m_deadline == std::chrono::steady_clock::time_point::max()) m_deadline = now + m_limit;
        if (now > m_deadline) {
            dialog->PostMessage(DUI_WM_END_DIALOG, 99, 0);
            return;
        }
        if (!m_moved) {
            if (m_prepare) m_prepare(*dialog);
            const UINT flags = SWP_NOSIZE | SWP_NOZORDER | (m_place.activate ? 0u : static_cast<UINT>(SWP_NOACTIVATE));
            dialog->SetWindowPos(static_cast<const CWnd*>(nullptr), m_place.x, m_place.y, 0, 0, flags);
            m_moved = true;
            return;
        }
        dialog->GetWindowRect(&m_window);
        m_step(*dialog);
    }

    Display* m_display;
    DuiSystem*& m_system;
    DialogPlace m_place;
    std::chrono::seconds m_limit;
    Step m_step;
    Step m_prepare;
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
    bool m_moved = false;
    CRect m_window;
    std::unique_ptr<StepTimer> m_timer;
};

}  // namespace guitest
