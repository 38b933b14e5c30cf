#include "shell/PortfolioRequests.h"

#include "foundation/Log.h"
#include "platform/Tasks.h"
#include "service/Portfolio.h"
#include "shell/MainMessages.h"
#include "shell/QVDlg.h"

namespace {

// Posts the reply to the main window, which frees it; freed here when it cannot be posted.
void PostReply(UINT message, std::unique_ptr<CStringA> reply) {
    if (shell::PostToMainWindow(message, reinterpret_cast<WPARAM>(reply.get()), 0)) reply.release();
}

}  // namespace

void StartPortfolioRequest(bool upload, std::unique_ptr<CString> request) {
    if (!request) return;
    platform::PostWorkerTask([upload, request = std::move(request)] {
        auto reply = std::make_unique<CStringA>();
        if (!upload) {
            TCPGetPortfolio(*request, *reply);
            PostReply(WM_QV_PORTFOLIO_REPLY, std::move(reply));
            return;
        }
        if (!TCPSetPortfolio(*request, *reply)) {
            auto text =
                std::make_unique<CString>(u"自選股上傳失敗!\n請確認您的網路是否正常，\n或稍後再進行編輯，謝謝!");
            if (shell::PostToMainWindow(WM_QV_ERROR_TEXT, reinterpret_cast<WPARAM>(text.get()), 0)) text.release();
            WriteLog(u"上傳自選股失敗 => 網路異常!", u'E');
        }
        PostReply(WM_QV_PORTFOLIO_SAVED, std::move(reply));
    });
}
