// The headless backend: windows live in memory. Waits block on a condition; input comes from the
// test through platform/HeadlessDisplay.h; presented pixels are kept per window so that tests can
// read what the screen would show.
#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

#include "platform/Gdi.h"
#include "platform/HeadlessDisplay.h"
#include "platform/window/Core.h"

namespace platform::window {

using headless::ImeAnswer;
using headless::ImeKey;
using headless::InputMethod;

namespace {

// Declared ahead because HeadlessEdit keeps a pointer to the backend, while the backend's
// CreateNativeEdit needs the complete HeadlessEdit. The edit's members that reach into the backend
// are therefore defined below both classes.
class HeadlessBackend;
// Needed early by AskTheFileDialogUser, which turns the owner's slot into a window handle for the
// responder.
HWND WindowOfSlot(int slot);

// The test's stand-in for the user of the file-open dialog; none: the user cancels.
std::mutex g_responderMutex;
// Guarded by g_responderMutex and kept outside the backend, so a responder set before a backend
// exists is still found when a dialog is asked about.
headless::OpenFileDialogResponder g_openFileResponder;

// The native edit of the headless display: what the widget would show, kept for the test.
class HeadlessEdit final : public NativeEdit {
public:
    // The constructor enters the edit in the backend's list and the destructor takes it out. The
    // backend pointer is raw, so the backend must outlive its edits.
    HeadlessEdit(HeadlessBackend* backend, HWND hwnd);
    ~HeadlessEdit() override;
    void* Widget() override { return this; }
    void Update(const NativeEditState& state) override;
    void SetFocus(bool focused) override;
    std::u16string Composition() override;
    std::u16string EndComposition() override;
    // No text layout exists here, so both position queries answer nullopt and the caller has to
    // cope without them.
    std::optional<int> CharFromPoint(POINT) override { return std::nullopt; }
    std::optional<POINT> PointFromChar(int) override { return std::nullopt; }

    // Under the backend's lock.
    HWND hwnd;
    NativeEditState state;
    std::u16string composition;
    // This is what EditShown reports. Keys are routed by the backend's FocusedEdit(), not by this
    // flag.
    bool focused = false;

private:
    HeadlessBackend* backend_;
};

// The core drives this class through the Backend overrides, which record state. The test's
// functions at the end read that state back or turn user actions into events for QueueInput. Both
// sides meet under mutex_, which is released before any test callback or QueueInput runs.
class HeadlessBackend final : public Backend {
public:
    const char* Name() const override { return "headless"; }

    // Returns when the file dialog was answered, when Wake was called, or when the deadline has
    // passed; without a deadline only the first two end it. The dialog is asked about before the
    // lock is taken, because that step locks mutex_ itself and runs the test's code.
    void Wait(std::optional<Clock::Monotonic> deadline) override {
        if (AskTheFileDialogUser()) return;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            // The flag outlasts the notification, so a Wake that comes before the wait still ends
            // it. Testing it in a loop also absorbs spurious wake-ups of the condition.
            if (woken_) {
                woken_ = false;
                return;
            }
            Clock& clock = GetClock();
            if (deadline && clock.MonotonicNow() >= *deadline) return;
            // A deadline on a fake clock does not pass with real time, so a timed wait would
            // measure the wrong thing. The loop sleeps until notified and then compares the
            // deadline with the clock again.
            if (clock.IsFake() || !deadline) {
                cv_.wait(lock);  // the core's clock wake-up ends a wait on a fake clock
            } else {
                cv_.wait_until(lock, *deadline);
            }
        }
    }

    // The flag is set under the lock, so it cannot slip in between a waiter's test of it and the
    // start of its sleep.
    void Wake() override {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
        cv_.notify_all();
    }

    void CreateTopLevel(int id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        windows_[id] = Window{};
    }
    void UpdateTopLevel(int id, const TopLevelState& state) override {
        std::lock_guard<std::mutex> lock(mutex_);
        windows_[id].state = state;
    }
    // Clears what refers to the id, so that focus, grab and stacking never name a destroyed
    // window. Native children keep their entries with topLevel -1: Placed still finds them, and
    // NativeChildPlacement then reports a null window.
    void DestroyTopLevel(int id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        windows_.erase(id);
        std::erase(stacking_, id);
        if (focus_ == id) focus_ = -1;
        if (grab_ == id) grab_ = -1;
        for (auto& [widget, p] : children_) {
            if (p.topLevel == id) p.topLevel = -1;
        }
    }
    void Restack(const std::vector<int>& frontToBack) override {
        std::lock_guard<std::mutex> lock(mutex_);
        stacking_ = frontToBack;
    }
    // Keeps a copy of the pixels, since the surface belongs to the caller. Only the dirty part is
    // copied, even after a resize.
    void Present(int id, const Surface& surface, const RECT& dirty) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Window& w = windows_[id];
        if (w.shown.Width() != surface.Width() || w.shown.Height() != surface.Height()) {
            w.shown.Resize(surface.Width(), surface.Height());
        }
        // The dirty rectangle may reach past the surface, so it is clamped, with right and bottom
        // exclusive. On a 16 by 16 surface, a dirty area of left -5, top 0, right 20, bottom 10
        // copies columns 0 to 15 and rows 0 to 9.
        for (int y = std::max<int>(dirty.top, 0); y < std::min<int>(dirty.bottom, surface.Height()); ++y) {
            for (int x = std::max<int>(dirty.left, 0); x < std::min<int>(dirty.right, surface.Width()); ++x) {
                w.shown.SetPixel(x, y, surface.Pixel(x, y));
            }
        }
    }
    void SetKeyboardFocus(int id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        focus_ = id;
    }
    void GrabPointer(int id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        grab_ = id;
    }
    void SetCursor(int id, const CursorDesc& cursor) override {
        std::lock_guard<std::mutex> lock(mutex_);
        cursorWindow_ = id;
        cursor_ = cursor.shape;
    }
    POINT PointerPosition() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return pointer_;
    }
    // Takes the same path as a move by the test, so a warp also queues a PointerMove event.
    void WarpPointer(POINT screen) override { InjectMove(screen); }
    std::vector<MonitorDesc> Monitors() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return monitors_;
    }
    int Dpi() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return dpi_;
    }
    void PlaceNativeChild(void* widget, int topLevel, const RECT& rect, bool visible) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // A negative topLevel removes the child altogether. This differs from DestroyTopLevel,
        // after which the child is still known but has no window.
        if (topLevel < 0) {
            children_.erase(widget);
            return;
        }
        children_[widget] = Placement{topLevel, rect, visible};
    }
    void ShowTooltip(const TooltipDesc& tooltip) override {
        std::lock_guard<std::mutex> lock(mutex_);
        tooltip_ = tooltip;
    }
    // The text in the default GUI font, 4 pixels of margin across and 2 down; wrapped lines share the
    // width evenly (the width asked holds the margins, as under gtk).
    SIZE MeasureTooltip(const std::u16string& text, int maxWidth) override {
        // Takes the two side margins off the width asked. The floor of 1 keeps a tiny width, such
        // as 5, positive, so it still wraps and the division below has a valid divisor. Zero or
        // less means no wrapping.
        if (maxWidth > 0) maxWidth = std::max(maxWidth - 8, 1);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SIZE line{0, 0};
        GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &line);
        // The old font goes back before the DC is deleted, as GDI asks for objects selected into a
        // DC.
        SelectObject(dc, old);
        DeleteDC(dc);
        int lines = 1;
        if (maxWidth > 0 && line.cx > maxWidth) {
            lines = static_cast<int>((line.cx + maxWidth - 1) / maxWidth);
            line.cx = maxWidth;
        }
        return SIZE{line.cx + 8, line.cy * lines + 4};
    }
    std::unique_ptr<NativeEdit> CreateNativeEdit(HWND hwnd) override {
        return std::make_unique<HeadlessEdit>(this, hwnd);
    }
    std::optional<std::u16string> ClipboardText() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return clipboard_;
    }
    void SetClipboardText(const std::u16string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        clipboard_ = text;
    }
    // Only records the request and returns; done runs later, from Wait through
    // AskTheFileDialogUser. The wake-up makes a wait already in progress return, so that the next
    // one asks the responder.
    void ShowOpenFileDialog(const OpenFileDialogDesc& desc, OpenFileDialogDone done) override {
        std::lock_guard<std::mutex> lock(mutex_);
        fileDialog_ = desc;
        fileDialogDone_ = std::move(done);
        // The user answers at the next wait, once the caller runs its loop.
        woken_ = true;
        cv_.notify_all();
    }
    // Drops the callback without calling it. An answer that a responder is still working out is
    // then discarded by the second check in AskTheFileDialogUser.
    void CloseOpenFileDialog() override {
        std::lock_guard<std::mutex> lock(mutex_);
        fileDialog_.reset();
        fileDialogDone_ = nullptr;
    }

    // ---- Native edits ----

    std::mutex& Mutex() { return mutex_; }
    // Under the lock.
    std::vector<HeadlessEdit*>& Edits() { return edits_; }
    // Returns a reference to the member itself, so the lock must be held for as long as the
    // reference is used, for reading as well as for assigning.
    HeadlessEdit*& FocusedEdit() { return focusedEdit_; }
    InputMethod& Method() { return method_; }

    void SetInputMethodFromTest(InputMethod method) {
        std::lock_guard<std::mutex> lock(mutex_);
        method_ = std::move(method);
    }
    // Copies the fields while the lock is held, so the test gets one consistent picture even if
    // the UI thread updates the edit meanwhile. When no edit has this hwnd, shown is left
    // untouched.
    bool EditShown(HWND hwnd, headless::NativeEditShown* shown) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (HeadlessEdit* e : edits_) {
            if (e->hwnd != hwnd) continue;
            const NativeEditState& s = e->state;
            shown->text = s.text;
            shown->composition = e->composition;
            shown->selStart = s.selStart;
            shown->selEnd = s.selEnd;
            shown->caret = s.caret;
            shown->passwordChar = s.passwordChar;
            shown->focused = e->focused;
            shown->multiline = s.multiline;
            shown->readOnly = s.readOnly;
            shown->numbersOnly = s.numbersOnly;
            shown->align = s.align;
            shown->fontFace = s.font.lfFaceName;
            shown->fontHeight = s.font.lfHeight;
            shown->textColor = s.textColor;
            shown->backColor = s.backColor;
            return true;
        }
        return false;
    }
    // A commit of the input method for the focused edit, as the display reports it.
    // ---- The window's own input method ----

    void SetWindowInputMethod(HWND hwnd, int, bool password) override {
        // Points the window's own input method at hwnd; null turns it off. A composition in
        // progress is discarded, not committed, and the method is told to forget it.
        InputMethod method;
        bool composing = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            composing = !windowComposition_.empty();
            windowComposition_.clear();
            windowIme_ = hwnd;
            windowImePassword_ = password;
            method = method_;
        }
        // Called after the lock is released: the method is the test's code and may call back into
        // this backend, and mutex_ is not recursive.
        if (composing && method) method(ImeKey{0, 0, false, true});
    }
    void PlaceWindowInputMethod(const RECT& rect) override {
        std::lock_guard<std::mutex> lock(mutex_);
        windowImePlace_ = rect;
    }
    // Takes the composition and clears it in one step, then resets the method if there was any
    // text. The text goes back to the caller and no commit event is queued here.
    std::u16string EndWindowComposition() override {
        std::u16string text;
        InputMethod method;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            text = std::exchange(windowComposition_, std::u16string());
            method = method_;
        }
        if (method && !text.empty()) method(ImeKey{0, 0, false, true});
        return text;
    }
    bool WindowInputMethodShown(HWND* hwnd, RECT* place, bool* password) {
        std::lock_guard<std::mutex> lock(mutex_);
        *hwnd = windowIme_;
        *place = windowImePlace_;
        *password = windowImePassword_;
        // The outputs are filled in either way; the result only says whether a window has the
        // input method.
        return windowIme_ != nullptr;
    }

    // Queues the text directly, without consulting the test's InputMethod. A focused native edit
    // comes before the window's own input method, and with neither the text is dropped.
    void CommitFromTest(const std::u16string& text) {
        // Made before the lock is taken, because MakeEvent locks mutex_ itself.
        InputEvent e = MakeEvent(InputEvent::Kind::ImeCommit);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!focusedEdit_ && !windowIme_) return;
            e.window = focusedEdit_ ? focusedEdit_->hwnd : windowIme_;
        }
        e.text = text;
        QueueInput(e);
    }

    // ---- The test's side ----

    void SetMonitorsFromTest(const std::vector<MonitorDesc>& monitors) {
        std::lock_guard<std::mutex> lock(mutex_);
        monitors_ = monitors;
    }
    void SetDpiFromTest(int dpi) {
        std::lock_guard<std::mutex> lock(mutex_);
        dpi_ = dpi;
    }

    // Stamps an event with the time, pointer, modifiers and grab as they are now. The caller must
    // not hold mutex_. topLevel is the grabbing window or -1; events meant for a particular window
    // overwrite it afterwards.
    InputEvent MakeEvent(InputEvent::Kind kind) {
        InputEvent e;
        e.kind = kind;
        e.time = GetClock().MonotonicNow();
        std::lock_guard<std::mutex> lock(mutex_);
        e.screen = pointer_;
        e.shift = shift_ > 0;
        e.control = control_ > 0;
        e.alt = alt_ > 0;
        e.topLevel = grab_;
        return e;
    }

    void InjectMove(POINT p) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Stored before the event is made, since MakeEvent copies pointer_ into it.
            pointer_ = p;
        }
        QueueInput(MakeEvent(InputEvent::Kind::PointerMove));
    }

    // Offers the key to the input method, then queues the key event, any commits and any changed
    // composition, in that order. The modifier counts change last, so a Shift press itself carries
    // shift false, and its release carries shift true.
    void InjectKey(bool down, unsigned keyval, unsigned unshifted, char32_t character) {
        InputEvent e = MakeEvent(down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp);
        e.keyval = keyval;
        // Zero means that the unshifted key is the same key. The modifier test at the end relies
        // on this value being filled in.
        e.unshiftedKeyval = unshifted ? unshifted : keyval;
        e.character = down ? character : 0;
        // The input method sees the key first, while a native edit has the focus.
        InputMethod method;
        HWND editWindow = nullptr;
        bool ownMethod = false;  // the window's own input method, for a windowless text field
        std::u16string before;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A focused native edit takes precedence over the window's own input method. The
            // method and the text before the key are copied here so that the method can run
            // without the lock.
            if (focusedEdit_ && method_) {
                method = method_;
                editWindow = focusedEdit_->hwnd;
                before = focusedEdit_->composition;
            } else if (windowIme_ && method_) {
                method = method_;
                editWindow = windowIme_;
                ownMethod = true;
                before = windowComposition_;
            }
        }
        std::vector<std::u16string> commits;
        std::optional<std::u16string> composed;
        if (method) {
            // The lock is free during this call, so focus, edits and compositions may change under
            // it. That is why the code below looks the target up again by its handle and does not
            // keep a HeadlessEdit pointer.
            ImeAnswer answer = method(ImeKey{keyval, e.character, down});
            std::u16string after = before;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (ownMethod) {
                    // The method may have been moved to another window during the call; its answer
                    // must not then overwrite that window's composition.
                    if (answer.composition && windowIme_ == editWindow) {
                        windowComposition_ = *answer.composition;
                        // Only a real change leads to an ImeComposition event. A native edit gets
                        // no such event: its composition is stored in the edit and read through
                        // Composition().
                        if (windowComposition_ != before) composed = windowComposition_;
                    }
                    after = windowComposition_;
                }
                for (HeadlessEdit* edit : edits_) {
                    if (ownMethod || edit->hwnd != editWindow) continue;
                    if (answer.composition) edit->composition = *answer.composition;
                    after = edit->composition;
                }
            }
            // The decision needs the composition from both before and after the key. If the key
            // passed through, the method's commits are dropped and the event goes on as an
            // ordinary key; otherwise a consumed key is marked imeProcessed and the commits follow
            // it.
            bool through = ImeKeyPassedThrough(answer.consumed, e.character, before, after, answer.commits);
            e.imeProcessed = answer.consumed && !through;
            if (!through) commits = std::move(answer.commits);
        }
        QueueInput(e);
        for (std::u16string& text : commits) {
            InputEvent commit = MakeEvent(InputEvent::Kind::ImeCommit);
            commit.window = editWindow;
            commit.text = std::move(text);
            QueueInput(commit);
        }
        if (composed) {
            InputEvent composition = MakeEvent(InputEvent::Kind::ImeComposition);
            composition.window = editWindow;
            composition.text = *composed;
            // For this kind of event, button carries the length of the composition in UTF-16
            // units, for example 3 for three units.
            composition.button = static_cast<int>(composed->size());
            QueueInput(composition);
        }
        // The modifiers that later events carry.
        std::lock_guard<std::mutex> lock(mutex_);
        // Counts rather than flags: with both Shift keys down the count is 2, and releasing one
        // leaves shift on. The floor at 0 absorbs a release without a press. Each press needs its
        // own release to bring the count back.
        int delta = down ? 1 : -1;
        unsigned k = e.unshiftedKeyval;
        if (k == 0xffe1 || k == 0xffe2) shift_ = std::max(0, shift_ + delta);
        if (k == 0xffe3 || k == 0xffe4) control_ = std::max(0, control_ + delta);
        if (k == 0xffe9 || k == 0xffea) alt_ = std::max(0, alt_ + delta);
    }

    bool StateOf(int id, TopLevelState* out) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = windows_.find(id);
        if (it == windows_.end()) return false;
        *out = it->second.state;
        return true;
    }

    // The keyboard leaves for another program: the window that had it hears so, and the keys held
    // then are released over there, where this program never sees it.
    void KeyboardLeaves() {
        // Made before the lock, so it starts with the grab window and the old modifiers; both are
        // replaced below.
        InputEvent e = MakeEvent(InputEvent::Kind::FocusOut);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            e.topLevel = focus_;
            focus_ = -1;
            // The releases will not arrive here, so without this the modifiers would stay on in
            // every later event.
            shift_ = control_ = alt_ = 0;
        }
        e.shift = e.control = e.alt = false;
        QueueInput(e);
    }
    // The display gives the keyboard to a window of the program (a window manager's choice).
    void KeyboardComesTo(int id) {
        // MakeEvent fills topLevel with the grab, so the window that receives the keyboard is
        // written over it.
        InputEvent e = MakeEvent(InputEvent::Kind::FocusIn);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            e.topLevel = id;
            focus_ = id;
        }
        QueueInput(e);
    }

    uint32_t PixelAt(int x, int y) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Searches from front to back, and the first window that covers the point supplies the
        // pixel. A window missing from the last Restack is not seen, and a point over no window
        // gives 0.
        for (int id : stacking_) {
            auto it = windows_.find(id);
            if (it == windows_.end()) continue;
            const Window& w = it->second;
            if (!w.state.visible || w.state.minimized) continue;
            const RECT& r = w.state.rect;
            if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
            // The shape's rectangles are relative to the window: with its left edge at 100, screen
            // x 130 is tested as 30. A point outside all of them falls through to the windows
            // behind, and an empty shape hides the whole window.
            if (w.state.shape) {
                POINT local{x - r.left, y - r.top};
                bool in = std::any_of(w.state.shape->begin(), w.state.shape->end(), [&](const RECT& s) {
                    return local.x >= s.left && local.x < s.right && local.y >= s.top && local.y < s.bottom;
                });
                if (!in) continue;
            }
            return w.shown.Pixel(x - r.left, y - r.top);
        }
        return 0;
    }

    int FocusId() {
        std::lock_guard<std::mutex> lock(mutex_);
        return focus_;
    }
    int GrabId() {
        std::lock_guard<std::mutex> lock(mutex_);
        return grab_;
    }
    CursorShape Cursor() {
        std::lock_guard<std::mutex> lock(mutex_);
        return cursor_;
    }
    bool Placed(void* widget, int* top, RECT* rect, bool* visible) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = children_.find(widget);
        if (it == children_.end()) return false;
        *top = it->second.topLevel;
        *rect = it->second.rect;
        *visible = it->second.visible;
        return true;
    }
    TooltipDesc CurrentTooltip() {
        std::lock_guard<std::mutex> lock(mutex_);
        return tooltip_;
    }

private:
    // UI thread, from Wait: the test's responder answers the open file dialog; true when it did.
    bool AskTheFileDialogUser() {
        // Works on copies of the request and the responder, so no lock is held while the test's
        // code runs and it may use the other test functions.
        OpenFileDialogDesc desc;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!fileDialog_) return false;
            desc = *fileDialog_;
        }
        headless::OpenFileDialogResponder responder;
        {
            std::lock_guard<std::mutex> lock(g_responderMutex);
            responder = g_openFileResponder;
        }
        // WindowOfSlot takes the core's lock; mutex_ is free at this point, so the two are not
        // nested.
        headless::OpenFileDialogShown shown{WindowOfSlot(desc.owner), desc.title, desc.filters, desc.filterIndex};
        // Without a responder the dialog is cancelled. An answer that is not marked answered
        // leaves the dialog open, and the next Wait asks again.
        headless::OpenFileAnswer answer = responder ? responder(shown) : headless::OpenFileAnswer::Cancel();
        if (!answer.answered) return false;
        OpenFileDialogDone done;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The dialog may have been closed while the responder ran; its answer then has nowhere
            // to go.
            if (!fileDialog_) return false;
            fileDialog_.reset();
            // The callback is taken out before it is called, and called without the lock, so it
            // can open another dialog without its new request being wiped here.
            done = std::exchange(fileDialogDone_, nullptr);
        }
        if (done) done(answer.path);
        return true;
    }

    struct Window {
        TopLevelState state;
        Surface shown;
    };
    struct Placement {
        int topLevel = -1;
        RECT rect;
        bool visible = false;
    };

    // Guards the fields below. It is not recursive, so a method that holds it must not call
    // another that locks, such as MakeEvent.
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
    std::map<int, Window> windows_;
    // Window ids from front to back, as Restack gave them.
    std::vector<int> stacking_;
    // Here and in the fields below, -1 stands for no window; WindowOfSlot turns it into null.
    int focus_ = -1;
    int grab_ = -1;
    int cursorWindow_ = -1;
    CursorShape cursor_ = CursorShape::Arrow;
    POINT pointer_;
    int shift_ = 0, control_ = 0, alt_ = 0;
    // Until a test sets others there is one monitor of 1920 by 1080, with a work area 40 rows
    // shorter.
    std::vector<MonitorDesc> monitors_{MonitorDesc{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}}};
    int dpi_ = 96;
    std::map<void*, Placement> children_;
    TooltipDesc tooltip_;
    // Empty until text is first set, which is distinct from holding an empty string.
    std::optional<std::u16string> clipboard_;
    // Not owned: each edit adds and removes itself under the lock.
    std::vector<HeadlessEdit*> edits_;
    HeadlessEdit* focusedEdit_ = nullptr;
    HWND windowIme_ = nullptr;
    bool windowImePassword_ = false;
    RECT windowImePlace_{};
    std::u16string windowComposition_;
    InputMethod method_;
    // Holds a value exactly while a dialog is open; fileDialogDone_ is set and cleared together
    // with it.
    std::optional<OpenFileDialogDesc> fileDialog_;
    OpenFileDialogDone fileDialogDone_;
};

HeadlessEdit::HeadlessEdit(HeadlessBackend* backend, HWND window) : hwnd(window), backend_(backend) {
    std::lock_guard<std::mutex> lock(backend_->Mutex());
    backend_->Edits().push_back(this);
}

// Removal under the lock keeps InjectKey and EditShown, which walk the list under the same lock,
// from meeting a destroyed edit.
HeadlessEdit::~HeadlessEdit() {
    std::lock_guard<std::mutex> lock(backend_->Mutex());
    std::erase(backend_->Edits(), this);
    if (backend_->FocusedEdit() == this) backend_->FocusedEdit() = nullptr;
}

void HeadlessEdit::Update(const NativeEditState& s) {
    std::lock_guard<std::mutex> lock(backend_->Mutex());
    state = s;
}

void HeadlessEdit::SetFocus(bool f) {
    std::lock_guard<std::mutex> lock(backend_->Mutex());
    focused = f;
    // Losing focus clears the shared pointer only if it still names this edit. If B gains focus
    // before A hears of its loss, A's late call leaves B focused.
    if (f)
        backend_->FocusedEdit() = this;
    else if (backend_->FocusedEdit() == this)
        backend_->FocusedEdit() = nullptr;
}

std::u16string HeadlessEdit::Composition() {
    std::lock_guard<std::mutex> lock(backend_->Mutex());
    return composition;
}

// Takes the composition under the lock, then resets the method outside it, because the method is
// the test's code. The text is returned to the caller and no commit is queued.
std::u16string HeadlessEdit::EndComposition() {
    std::u16string text;
    InputMethod method;
    {
        std::lock_guard<std::mutex> lock(backend_->Mutex());
        text = std::exchange(composition, std::u16string());
        method = backend_->Method();
    }
    // The method forgets the composition the edit ended.
    if (method && !text.empty()) {
        ImeKey reset;
        reset.down = false;
        reset.reset = true;
        method(reset);
    }
    return text;
}

// Monitors and DPI set before the core starts apply to the next headless backend.
std::mutex g_pendingMutex;
// Reading these does not clear them, so each backend created afterwards starts with them too.
std::optional<std::vector<MonitorDesc>> g_pendingMonitors;
std::optional<int> g_pendingDpi;

// Null while the core is not running or when it runs another kind of backend; the functions below
// then do nothing or return an empty result. The pointer is borrowed, as the core owns the
// backend.
HeadlessBackend* Headless() {
    Core& c = TheCore();
    if (!c.running.load()) return nullptr;
    return dynamic_cast<HeadlessBackend*>(c.backend.get());
}

HWND WindowOfSlot(int slot) {
    Core& c = TheCore();
    std::lock_guard<std::mutex> lock(c.mutex);
    // The sign is tested before the cast, which would turn -1 into a huge index. Negative,
    // out-of-range and emptied slots all give null, so callers can pass "no window" ids straight
    // in. Takes the core's lock, so the caller must not hold it.
    if (slot < 0 || static_cast<size_t>(slot) >= c.slots.size() || !c.slots[static_cast<size_t>(slot)]) return nullptr;
    return c.slots[static_cast<size_t>(slot)]->hwnd;
}

}  // namespace

std::unique_ptr<Backend> CreateHeadlessBackend() {
    auto backend = std::make_unique<HeadlessBackend>();
    std::lock_guard<std::mutex> lock(g_pendingMutex);
    if (g_pendingMonitors) backend->SetMonitorsFromTest(*g_pendingMonitors);
    if (g_pendingDpi) backend->SetDpiFromTest(*g_pendingDpi);
    return backend;
}

}  // namespace platform::window

namespace platform::headless {

using namespace platform::window;

// Stores the monitors for later backends first, then updates a running one and lets the UI thread
// refresh the core and tell the top-level windows.
void SetMonitors(const std::vector<Monitor>& monitors) {
    std::vector<MonitorDesc> descs;
    for (const Monitor& m : monitors) descs.push_back(MonitorDesc{m.monitor, m.work});
    {
        std::lock_guard<std::mutex> lock(g_pendingMutex);
        g_pendingMonitors = descs;
    }
    HeadlessBackend* b = Headless();
    if (!b) return;
    b->SetMonitorsFromTest(descs);
    RunOnUiThread([] {
        RefreshMonitors();
        // A copy, because a window may be created or destroyed while handling the message. For the
        // same reason each handle is checked just before the send.
        std::vector<HWND> tops = TheCore().topLevels;
        int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
        for (HWND t : tops) {
            // WM_DISPLAYCHANGE carries the colour depth in bits, here 32, and the new size packed
            // into one value, width in the low word and height in the high word.
            if (IsWindow(t)) SendMessageW(t, WM_DISPLAYCHANGE, 32, MAKELPARAM(cx, cy));
        }
    });
}

// The value lives in several places: the pending one for later backends, the running backend's,
// and the core's and display's, which are changed on the UI thread. No message is sent to the
// windows from here.
void SetDpi(int dpi) {
    {
        std::lock_guard<std::mutex> lock(g_pendingMutex);
        g_pendingDpi = dpi;
    }
    if (HeadlessBackend* b = Headless()) {
        b->SetDpiFromTest(dpi);
        RunOnUiThread([dpi] {
            TheCore().dpi = dpi;
            platform::SetDisplayDpi(dpi);
        });
    }
}

void MovePointer(int x, int y) {
    if (HeadlessBackend* b = Headless()) b->InjectMove(POINT{x, y});
}

// The button goes down wherever the pointer was last put, so move it first. Nothing records that a
// button is held.
void PressButton(int button) {
    if (HeadlessBackend* b = Headless()) {
        InputEvent e = b->MakeEvent(InputEvent::Kind::ButtonDown);
        e.button = button;
        QueueInput(e);
    }
}

void ReleaseButton(int button) {
    if (HeadlessBackend* b = Headless()) {
        InputEvent e = b->MakeEvent(InputEvent::Kind::ButtonUp);
        e.button = button;
        QueueInput(e);
    }
}

// Queues three events in this order; the button events take their position from the move.
void Click(int x, int y, int button) {
    MovePointer(x, y);
    PressButton(button);
    ReleaseButton(button);
}

void Wheel(double delta, bool horizontal) {
    if (HeadlessBackend* b = Headless()) {
        InputEvent e = b->MakeEvent(InputEvent::Kind::Wheel);
        e.wheel = delta;
        e.horizontal = horizontal;
        QueueInput(e);
    }
}

// A modifier pressed this way marks later events until ReleaseKey is called for it.
void PressKey(unsigned keyval, unsigned unshifted, char32_t character) {
    if (HeadlessBackend* b = Headless()) b->InjectKey(true, keyval, unshifted, character);
}

void ReleaseKey(unsigned keyval, unsigned unshifted) {
    if (HeadlessBackend* b = Headless()) b->InjectKey(false, keyval, unshifted, 0);
}

void TapKey(unsigned keyval) {
    // Printable ASCII key values are their own character: 0x41 gives 'A'. The four values below
    // give control characters, and any other key carries 0, meaning no character.
    char32_t ch = (keyval >= 0x20 && keyval < 0x7F) ? static_cast<char32_t>(keyval) : 0;
    if (keyval == 0xff0d) ch = 13;
    if (keyval == 0xff09) ch = 9;
    if (keyval == 0xff08) ch = 8;
    if (keyval == 0xff1b) ch = 27;
    PressKey(keyval, 0, ch);
    ReleaseKey(keyval);
}

// Only the event says that the pointer left; the stored position stays and later events still
// carry it.
void LeaveAllWindows() {
    if (HeadlessBackend* b = Headless()) QueueInput(b->MakeEvent(InputEvent::Kind::PointerLeft));
}

void KeyboardToAnotherProgram() {
    if (HeadlessBackend* b = Headless()) b->KeyboardLeaves();
}

// An unknown handle is ignored. The core's lock covers only the lookup and is released before
// KeyboardComesTo takes the backend's.
void KeyboardGivenTo(HWND topLevel) {
    HeadlessBackend* b = Headless();
    if (!b) return;
    int slot = -1;
    {
        Core& c = TheCore();
        std::lock_guard<std::mutex> lock(c.mutex);
        WindowObject* w = LookupLocked(topLevel);
        if (!w) return;
        slot = w->slot;
    }
    b->KeyboardComesTo(slot);
}

namespace {
// The slot is also the id under which the backend knows the window. An unknown handle gives -1,
// which callers must reject before using it as an id.
int SlotOf(HWND topLevel) {
    Core& c = TheCore();
    std::lock_guard<std::mutex> lock(c.mutex);
    WindowObject* w = LookupLocked(topLevel);
    return w ? w->slot : -1;
}
}  // namespace

// Only queues the event. The state that WindowManagerView reads changes when the core answers with
// UpdateTopLevel, so a test has to let the loop run first.
void SetMaximizedFromOutside(HWND topLevel, bool maximized) {
    HeadlessBackend* b = Headless();
    const int slot = SlotOf(topLevel);
    if (!b || slot < 0) return;
    InputEvent e = b->MakeEvent(InputEvent::Kind::StateChanged);
    e.topLevel = slot;
    e.maximized = maximized;
    QueueInput(e);
}

void RestoreWindowFromOutside(HWND topLevel) {
    HeadlessBackend* b = Headless();
    const int slot = SlotOf(topLevel);
    if (!b || slot < 0) return;
    InputEvent e = b->MakeEvent(InputEvent::Kind::RestoreRequest);
    e.topLevel = slot;
    QueueInput(e);
}

// Reports the state the core last sent, not pending requests. A null shown makes this a plain test
// of whether the backend has the window.
bool WindowManagerView(HWND topLevel, ManagedWindow* shown) {
    HeadlessBackend* b = Headless();
    const int slot = SlotOf(topLevel);
    window::TopLevelState s;
    if (!b || slot < 0 || !b->StateOf(slot, &s)) return false;
    if (shown) {
        shown->owner = s.owner >= 0 ? WindowOfSlot(s.owner) : nullptr;
        shown->modal = s.modal;
        shown->maximized = s.maximized;
        shown->minimized = s.minimized;
        shown->rect = s.rect;
        shown->minSize = s.minSize;
        shown->maxSize = s.maxSize;
        shown->taskbar = s.taskbar;
    }
    return true;
}

void PlaceWindowFromOutside(HWND topLevel, const RECT& rect) {
    HeadlessBackend* b = Headless();
    if (!b) return;
    // MakeEvent takes the backend's lock, so it runs before the core's lock is taken and the two
    // are never held together.
    InputEvent e = b->MakeEvent(InputEvent::Kind::Configured);
    {
        Core& c = TheCore();
        std::lock_guard<std::mutex> lock(c.mutex);
        WindowObject* w = LookupLocked(topLevel);
        if (!w) return;
        e.topLevel = w->slot;
    }
    e.rect = rect;
    QueueInput(e);
}

void DropFiles(int x, int y, const std::vector<std::u16string>& paths) {
    if (HeadlessBackend* b = Headless()) {
        InputEvent e = b->MakeEvent(InputEvent::Kind::FileDrop);
        // Replaces the pointer's position in this event only; the stored pointer does not move.
        e.screen = POINT{x, y};
        e.files = paths;
        QueueInput(e);
    }
}

// A result of 0 may mean no backend, no window at the point, or a pixel that is itself 0.
uint32_t ScreenPixel(int x, int y) {
    HeadlessBackend* b = Headless();
    return b ? b->PixelAt(x, y) : 0;
}

HWND KeyboardFocusWindow() {
    HeadlessBackend* b = Headless();
    return b ? WindowOfSlot(b->FocusId()) : nullptr;
}

HWND PointerGrabWindow() {
    HeadlessBackend* b = Headless();
    return b ? WindowOfSlot(b->GrabId()) : nullptr;
}

std::string CursorShapeName() {
    HeadlessBackend* b = Headless();
    if (!b) return "";
    // Indexed by the value of CursorShape, so the names must keep its order, and a shape added
    // there needs a name here.
    static const char* const kNames[] = {"arrow",       "ibeam",  "wait",   "cross",   "uparrow", "sizenwse",
                                         "sizenesw",    "sizewe", "sizens", "sizeall", "no",      "hand",
                                         "appstarting", "help",   "hidden", "picture"};
    return kNames[static_cast<int>(b->Cursor())];
}

// Each output may be null. A true result can come with a null window, when the child's top-level
// window has been destroyed.
bool NativeChildPlacement(void* widget, HWND* topLevel, RECT* rect, bool* visible) {
    HeadlessBackend* b = Headless();
    int top = -1;
    RECT r{};
    bool v = false;
    if (!b || !b->Placed(widget, &top, &r, &v)) return false;
    if (topLevel) *topLevel = WindowOfSlot(top);
    if (rect) *rect = r;
    if (visible) *visible = v;
    return true;
}

Tooltip CurrentTooltip() {
    HeadlessBackend* b = Headless();
    Tooltip t;
    if (!b) return t;
    TooltipDesc d = b->CurrentTooltip();
    t.visible = d.visible;
    t.text = d.text;
    t.screen = d.screen;
    t.wrapWidth = d.maxWidth;
    t.size = d.size;
    return t;
}

bool NativeEditOf(HWND edit, NativeEditShown* shown) {
    HeadlessBackend* b = Headless();
    // Takes the copy when the caller only asks whether the edit exists, because EditShown writes
    // through its pointer unconditionally.
    NativeEditShown ignored;
    return b && b->EditShown(edit, shown ? shown : &ignored);
}

// Needs a running headless backend; otherwise the method is dropped, not kept for later as
// monitors and DPI are.
void SetInputMethod(InputMethod method) {
    if (HeadlessBackend* b = Headless()) b->SetInputMethodFromTest(std::move(method));
}

bool WindowInputMethod(HWND* window, RECT* candidates, bool* password) {
    HWND w = nullptr;
    RECT r{};
    bool p = false;
    HeadlessBackend* b = Headless();
    // Locals receive the values so that null outputs are allowed and, without a backend, the
    // caller still gets null, an empty rectangle and false.
    bool on = b && b->WindowInputMethodShown(&w, &r, &p);
    if (window) *window = w;
    if (candidates) *candidates = r;
    if (password) *password = p;
    return on;
}

void CommitText(const std::u16string& text) {
    if (HeadlessBackend* b = Headless()) b->CommitFromTest(text);
}

void SetClipboardText(const std::u16string& text) {
    if (HeadlessBackend* b = Headless()) b->SetClipboardText(text);
}

std::optional<std::u16string> ClipboardText() {
    HeadlessBackend* b = Headless();
    return b ? b->ClipboardText() : std::nullopt;
}

}  // namespace platform::headless

namespace platform::headless {

// Works with or without a backend and replaces the previous responder. An empty one brings back
// the default, in which the user cancels.
void SetOpenFileDialogResponder(OpenFileDialogResponder responder) {
    std::lock_guard<std::mutex> lock(platform::window::g_responderMutex);
    platform::window::g_openFileResponder = std::move(responder);
}

}  // namespace platform::headless
