/*
 * Keeps two things for the main window's mailbox: the release of heap payloads and the one shared
 * window handle that posts go through. The release is a switch from message number to the type
 * carried in wParam or lParam; since the two words carry no type, each row must name the type the
 * sender allocated. The handle lives in one atomic, which is set, read through a check that the
 * window still exists, and cleared by the window it still names.
 */
#include "shell/MainMessages.h"

#include <atomic>
#include <memory>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiSystem.h"
#include "service/Telegram.h"
#include "shell/QVDlg.h"
#include "shell/ServiceWorkers.h"

// Indices count from 0, so texts 13 to 15 are texts[12] to texts[14] and text 21 is texts[20].
// texts[5] stays empty, so this record does not ask for the layout with room for the order bar.
QVOrderRequest MakeDefaultOrderRequest() {
    QVOrderRequest request;
    request.texts[0] = "I";
    request.texts[12] = "0";
    request.texts[13] = "0";
    request.texts[14] = "0";
    request.texts[20] = "1000";
    return request;
}

namespace {

// Deleting null does nothing, so a payload word of 0 needs no test in the rows.
template <class T>
void Delete(uintptr_t value) {
    delete reinterpret_cast<T*>(value);
}

}  // namespace

void FreeMainWindowPayload(UINT message, WPARAM wParam, LPARAM lParam) {
    const auto w = static_cast<uintptr_t>(wParam);
    const auto l = static_cast<uintptr_t>(lParam);
    switch (message) {
        case WM_QV_SEND_INVENTORY:
            Delete<QVAccountRecord>(w);
            break;
        case WM_SHELL_RELOAD_TREE_OVER_TCP:
            Delete<ProductReloadCallback>(l);
            break;
        case WM_QV_PORTFOLIO_REPLY:
        case WM_QV_PORTFOLIO_SAVED:
            Delete<CStringA>(w);
            break;
        case WM_QV_ERROR_TEXT:
        case WM_QV_PATCH_NOTE_ADD:
            Delete<CString>(w);
            break;
        case WM_QV_GET_PORTFOLIO:
        case WM_QV_SET_PORTFOLIO:
        case WM_QV_JUMP_POINT_LIST:
            Delete<CString>(w);
            break;
        case WM_QV_AI_SERVER_STATE:
        case WM_QV_FIFTH_SERVER_STATE:
            Delete<CStringA>(l);
            break;
        case WM_QV_HTML_CALLBACK:
        case WM_QV_QUERY_CALLBACK_MSG:
        case WM_QV_SUBSCRIPT_CALLBACK:
        case WM_QV_EMAIL_CALLBACK:
            Delete<CString>(w);
            Delete<CStringA>(l);
            break;
        case WM_QV_QUERY_CALLBACK:
            Delete<std::vector<CStringA>>(w);
            Delete<CStringA>(l);
            break;
        case WM_QV_W1801_CALLBACK:
            Delete<CString>(w);
            Delete<CString>(l);
            break;
        case WM_QV_RUN_MODAL: {
            // The module hands the dialog and its handler over: the runtime deletes what it lists, and
            // what it does not list is deleted here (a dialog only while it still exists).
            DuiSystem* system = DuiSystem::GetInstancePointer();
            auto* dialog = reinterpret_cast<CDlgBase*>(w);
            auto* handler = reinterpret_cast<CDuiHandler*>(l);
            if (system) {
                if (dialog && !system->RemoveDuiDialog(dialog) && CDlgBase::IsLiveDialog(dialog)) delete dialog;
                if (handler && !system->RemoveDuiHandler(handler)) delete handler;
            } else {
                // With no runtime there is no list to ask, so both are deleted directly; either
                // may be null.
                delete dialog;
                delete handler;
            }
            break;
        }
        case WM_QV_OTHER_CALLBACK:
            Delete<std::vector<std::string>>(w);
            break;
        case WM_QV_TELEGRAM:
            Delete<SZRNTCPMessageInfo>(l);
            break;
        case WM_QV_DROP_PAGE:
            Delete<QVPagePair>(l);
            break;
        case WM_QV_CALLBACK_OBJECT:
            Delete<CQVHeapObject>(w);
            break;
        case WM_QV_TRADE_SERVER_STATE:
            Delete<CString>(w);
            break;
        case WM_QV_ERROR_BOX:
            Delete<CString>(l);
            break;
        case WM_QV_ORDER_REQUEST:
        case WM_QV_ORDER_TO_MODULE:
        case WM_QV_ORDER_RECORD_DROP:
            Delete<QVOrderRequest>(w);
            break;
        default:
            break;
    }
}

namespace shell {
namespace {

// The handle of the main window while it exists; the software clock and the workers read it.
std::atomic<HWND> g_mainWindow{nullptr};

}  // namespace

HWND CurrentMainDlgWindow() {
    HWND window = g_mainWindow.load();
    // The stored value may outlast its window, so it is tested at every read instead of being
    // trusted.
    return window && ::IsWindow(window) ? window : nullptr;
}

void SetCurrentMainDlgWindow(HWND window) { g_mainWindow = window; }

// The exchange clears the handle only while it still equals `window`: when a rebuilt main window
// has already stored its own, the late call of the old one changes nothing.
void ForgetCurrentMainDlgWindow(HWND window) {
    if (window) g_mainWindow.compare_exchange_strong(window, nullptr);
}

bool PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND main = CurrentMainDlgWindow();
    // True means the message was queued, not handled; from then on the payload belongs to the
    // receiving side.
    return main && ::PostMessage(main, message, wParam, lParam);
}

}  // namespace shell
