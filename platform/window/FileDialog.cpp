// GetOpenFileName over the backend's file dialog. The dialog is shown without waiting; this thread
// then pumps its messages (timers, other windows, sent messages) until the backend reports the
// answer, the way a modal loop does, with the owner's top-level window disabled meanwhile.
#include <atomic>
#include <memory>

#include "platform/CommDlg.h"
#include "platform/window/Core.h"

namespace {

std::atomic<DWORD> g_lastError{0};

struct DialogState {
    bool answered = false;
    std::optional<std::u16string> path;
};
bool g_dialogOpen = false;  // UI thread only

// Patterns of one filter entry: "*.bmp;*.png" becomes {"*.bmp", "*.png"}.
std::vector<std::u16string> SplitPatterns(std::u16string_view text) {
    std::vector<std::u16string> patterns;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u';', start);
        if (end == std::u16string_view::npos) end = text.size();
        std::u16string_view pattern = text.substr(start, end - start);
        while (!pattern.empty() && pattern.front() == u' ') pattern.remove_prefix(1);
        while (!pattern.empty() && pattern.back() == u' ') pattern.remove_suffix(1);
        if (!pattern.empty()) patterns.emplace_back(pattern);
        start = end + 1;
    }
    return patterns;
}

// Runs one message of the UI thread as the framework's loops do, its message filter first (the
// framework's PreTranslateMessage, SetMessageFilter); false on WM_QUIT.
bool PumpMessage() {
    MSG msg;
    if (!::GetMessageW(&msg, nullptr, 0, 0)) return false;
    if (!platform::window::FilterMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return true;
}

}  // namespace

DWORD CommDlgExtendedError() { return g_lastError.load(); }

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) {
    using namespace platform::window;
    g_lastError = 0;
    if (!CheckUiThread("GetOpenFileNameW")) return FALSE;
    Core& c = TheCore();
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0 || !c.backend || g_dialogOpen) return FALSE;

    OpenFileDialogDesc desc;
    if (ofn->lpstrTitle) desc.title = ofn->lpstrTitle;
    for (const char16_t* entry = ofn->lpstrFilter; entry && *entry;) {
        std::u16string name = entry;
        entry += name.size() + 1;
        std::u16string patterns = entry;
        entry += patterns.size() + 1;
        desc.filters.emplace_back(std::move(name), SplitPatterns(patterns));
        if (patterns.empty()) break;
    }
    desc.filterIndex = ofn->nFilterIndex > 0 ? static_cast<int>(ofn->nFilterIndex) - 1 : 0;
    HWND owner = nullptr;
    if (WindowObject* w = Lookup(ofn->hwndOwner)) {
        if (WindowObject* top = TopLevelOf(w)) {
            owner = top->hwnd;
            desc.owner = top->slot;
        }
    }

    // The owner waits for the answer, as it does for any modal window; it is enabled again after.
    const bool ownerWasEnabled = owner && ::IsWindowEnabled(owner);
    if (ownerWasEnabled) ::EnableWindow(owner, FALSE);
    auto state = std::make_shared<DialogState>();
    g_dialogOpen = true;
    c.backend->ShowOpenFileDialog(desc, [state](std::optional<std::u16string> path) {
        state->answered = true;
        state->path = std::move(path);
        // The pump below may be waiting for a message: one that nobody handles ends the wait.
        ::PostThreadMessageW(platform::UiThreadId(), WM_NULL, 0, 0);
    });
    bool quit = false;
    while (!state->answered) {
        if (!PumpMessage()) {
            quit = true;
            break;
        }
    }
    if (!state->answered && c.backend) c.backend->CloseOpenFileDialog();
    g_dialogOpen = false;
    if (ownerWasEnabled && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
    if (quit) {
        // The loop that runs outside this one must see the request to quit as well.
        ::PostQuitMessage(0);
        return FALSE;
    }
    if (!state->path) return FALSE;
    if (state->path->size() + 1 > ofn->nMaxFile) {
        g_lastError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::copy(state->path->begin(), state->path->end(), ofn->lpstrFile);
    ofn->lpstrFile[state->path->size()] = u'\0';
    return TRUE;
}
