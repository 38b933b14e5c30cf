/*
 * Runs a portfolio download or upload on a worker and hands the results to the main window as heap
 * objects whose addresses travel in WPARAM. The request belongs to the task, and each result to
 * the window once its post succeeds.
 */
#include "shell/PortfolioRequests.h"

#include "foundation/Log.h"
#include "platform/Tasks.h"
#include "service/Portfolio.h"
#include "shell/MainMessages.h"
#include "shell/QVDlg.h"

namespace {

// Posts a heap payload to the main window, which frees it; freed here when it cannot be posted.
template <class T>
void PostOwned(UINT message, std::unique_ptr<T> payload) {
    if (shell::PostToMainWindow(message, reinterpret_cast<WPARAM>(payload.get()), 0)) payload.release();
}

}  // namespace

void StartPortfolioRequest(bool upload, std::unique_ptr<CString> request) {
    if (!request) return;
    platform::PostWorkerTask([upload, request = std::move(request)] {
        auto reply = std::make_unique<CStringA>();
        if (!upload) {
            TCPGetPortfolio(*request, *reply);
            PostOwned(WM_QV_PORTFOLIO_REPLY, std::move(reply));
            return;
        }
        // A failed upload posts the error text first and then still falls through to the saved
        // message, with whatever the reply holds.
        if (!TCPSetPortfolio(*request, *reply)) {
            PostOwned(WM_QV_ERROR_TEXT,
                      std::make_unique<CString>(u"自選股上傳失敗!\n請確認您的網路是否正常，\n或稍後再進行編輯，謝謝!"));
            WriteLog(u"上傳自選股失敗 => 網路異常!", u'E');
        }
        PostOwned(WM_QV_PORTFOLIO_SAVED, std::move(reply));
    });
}
