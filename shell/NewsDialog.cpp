/*
 * Fills a news window in two stages: a worker downloads and parses the headline list, then the
 * window shows its rows and sends an HTML view to one article. OnInit fixes the base address and
 * posts the task, whose reply finds the handler again and calls ShowHeadlines, which opens row 0.
 * Pressed rows take the same path through ShowArticle. A row number doubles as the index into
 * m_headlines, so rows and headlines must stay in the same order.
 */
#include "shell/NewsDialog.h"

#include <rapidjson/document.h>

#include <string>
#include <utility>

#include "dui/controls/DuiListCtrl.h"
#include "dui/core/ControlBaseFont.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiEvents.h"
#include "platform/Tasks.h"
#include "service/MyCurl.h"
#include "service/ServiceEndpoints.h"
#include "service/ServiceJson.h"
#include "service/ZRN.h"
#include "shell/HtmlViewCtrl.h"
#include "shell/QVDlg.h"

namespace {

constexpr char16_t kList[] = u"news.list";
constexpr char16_t kArticle[] = u"news.article";
constexpr char16_t kStatus[] = u"news.status";
constexpr char16_t kArticleLoading[] = u"news.article.loading";
// A list answer larger than this is no list of headlines.
constexpr uint64_t kMaxListBytes = 1 << 20;

// The id is pasted into an address, so "/", ".", "?" and "%" must not get through: "a-1_B" passes,
// "../x" fails at its first character.
bool IsPlainId(const CString& id) {
    if (id.IsEmpty() || id.GetLength() > 64) return false;
    for (int i = 0; i < id.GetLength(); ++i) {
        const char16_t c = id[i];
        const bool plain =
            (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-' || c == u'_';
        if (!plain) return false;
    }
    return true;
}

// A missing member and one of another type both give an empty string, so an "id" sent as the
// number 12 counts as no id.
CString StringMember(const rapidjson::Value& object, const char* name) {
    auto member = object.FindMember(name);
    if (member == object.MemberEnd() || !member->value.IsString()) return CString();
    return CString::FromUtf8(std::string(member->value.GetString(), member->value.GetStringLength()));
}

struct ListAnswer {
    std::vector<NewsHeadline> headlines;
    CString error;
};

// Runs on the worker, so it works on the base it is given and touches neither the handler nor a
// control. Each failure path returns without headlines, which is what ShowHeadlines tests.
ListAnswer FetchHeadlines(const CString& base) {
    ListAnswer answer;
    if (base.IsEmpty()) {
        answer.error = u"沒有新聞網站的位址";
        return answer;
    }
    CMyCurl curl;
    // These settings have to precede GetFileData, the call that does the transfer. The size limit
    // is 1 << 20, or 1,048,576 bytes.
    curl.SetFailOnHttpError(true);
    curl.SetHttpsOnly(true);
    curl.SetMaxBodyBytes(kMaxListBytes);
    if (!curl.GetFileData((base + u"/list.json").ToUtf8(), std::string(), std::string(), nullptr)) {
        answer.error = CString::FromUtf8(curl.ErrorText());
        return answer;
    }
    answer.headlines = ParseNewsList(curl.ResponseBody());
    // A refused answer, a malformed one and one with no usable entry all come back from
    // ParseNewsList as an empty vector, so they share this text.
    if (answer.headlines.empty()) answer.error = u"新聞網站沒有提供新聞";
    return answer;
}

}  // namespace

std::vector<NewsHeadline> ParseNewsList(std::string_view answer) {
    std::vector<NewsHeadline> headlines;
    rapidjson::Document document;
    if (!ParseJsonObject(answer, document)) return headlines;
    // An answer without a "code" is accepted, but a "code" that is not a string reads as empty and
    // is refused like a wrong one.
    if (document.HasMember("code") && StringMember(document, "code") != u"00000") return headlines;
    auto list = document.FindMember("list");
    if (list == document.MemberEnd() || !list->value.IsArray()) return headlines;
    for (const rapidjson::Value& entry : list->value.GetArray()) {
        if (!entry.IsObject()) continue;
        NewsHeadline headline{StringMember(entry, "id"), StringMember(entry, "t"), StringMember(entry, "sdt")};
        // A bad entry drops only itself and the others keep their order. An empty time is let
        // through.
        if (headline.title.IsEmpty() || !IsPlainId(headline.id)) continue;
        headlines.push_back(std::move(headline));
    }
    return headlines;
}

// An empty first record falls back to the setting just as a missing one does. Every trailing slash
// goes, because the callers join with their own: "site//" becomes "site".
CString NewsSiteBase() {
    CString base = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        return records.info.news_urls.GetSize() > 0 ? records.info.news_urls[0] : CString();
    });
    if (base.IsEmpty()) base = service::GetServiceEndpointSettings().newsUrl;
    while (base.Right(1) == u"/") base = base.Left(base.GetLength() - 1);
    return base;
}

// Joins without escaping, relying on ids that ParseNewsList has checked.
CString NewsArticleUrl(const CString& base, const CString& id) { return base + u"/" + id + u".html"; }

void CDuiHandlerNews::OnInit() {
    m_strBase = NewsSiteBase();
    SetStatus(u"正在取得新聞…");
    const HWND window = m_pDialog ? m_pDialog->GetSafeHwnd() : nullptr;
    if (!window) return;
    // The task gets its own copy: capturing the member would capture the handler itself, which may
    // be gone when the worker runs.
    const CString base = m_strBase;
    // The reply finds the handler through its window: a news window closed meanwhile gets nothing.
    platform::PostWorkerTaskAndReply(
        window, [base] { return FetchHeadlines(base); },
        [window](ListAnswer answer) {
            // The handle may no longer belong to a dialog, or the dialog may have a different
            // handler; either cast then gives null and the answer is dropped.
            auto* dialog = dynamic_cast<CDlgBase*>(CWnd::FromHandlePermanent(window));
            auto* handler = dialog ? dynamic_cast<CDuiHandlerNews*>(dialog->GetDuiHandler()) : nullptr;
            if (handler) handler->ShowHeadlines(std::move(answer.headlines), answer.error);
        });
}

CDuiHandlerNews::CDuiHandlerNews(CDlgBase* pDialog) : m_pDialog(pDialog) {
    TraceAs(u"CDuiHandlerNews");
    BindEvent(kList, DUI_MSG_PRESSED, &CDuiHandlerNews::OnRowPressed);
    BindEvent(kArticle, DUI_MSG_WEB_VIEW_EVENT, &CDuiHandlerNews::OnArticleEvent);
}

LRESULT CDuiHandlerNews::OnRowPressed(const DuiEventArgs& args) {
    ShowArticle(static_cast<int>(args.wParam));
    return 1;
}

LRESULT CDuiHandlerNews::OnArticleEvent(const DuiEventArgs& args) {
    if (args.wParam != DUI_WEB_VIEW_URL_CHANGED) return 0;
    // The view shows a page from now on: it takes the place of 載入中.
    if (CControlBase* article = m_pDialog ? m_pDialog->GetControl(CString(kArticle)) : nullptr) {
        article->SetControlVisible(TRUE);
    }
    ShowLoading(false);
    return 1;
}

void CDuiHandlerNews::ShowLoading(bool show) {
    if (CControlBase* loading = m_pDialog ? m_pDialog->GetControl(CString(kArticleLoading)) : nullptr) {
        loading->ShowControl(show ? TRUE : FALSE);
    }
}

void CDuiHandlerNews::ShowHeadlines(std::vector<NewsHeadline> headlines, const CString& error) {
    // Stored before ShowArticle(0) below, which takes the id from here.
    m_headlines = std::move(headlines);
    auto* list = m_pDialog ? dynamic_cast<CDuiListCtrl*>(m_pDialog->GetControl(CString(kList))) : nullptr;
    if (list) {
        for (const NewsHeadline& headline : m_headlines) {
            list->InsertItem(-1, headline.id, headline.title, CString(), headline.time);
        }
        list->RefreshRows();
        list->UpdateControl(TRUE, TRUE);
    }
    // No article will be requested, so no page event would ever take the loading text away; it has
    // to be hidden here.
    if (m_headlines.empty()) {
        ShowLoading(false);
        SetStatus(u"無法取得新聞，請稍後再試。（" + error + u"）");
        return;
    }
    CString status;
    status.Format(u"共 %d 則新聞", static_cast<int>(m_headlines.size()));
    SetStatus(status);
    ShowArticle(0);
}

void CDuiHandlerNews::ShowArticle(int row) {
    // Until the list has arrived the size is 0, so every row is ignored, as is a row number from
    // an event that lies outside the headlines.
    if (row < 0 || row >= static_cast<int>(m_headlines.size())) return;
    // Recorded before the view is looked up, so ShownArticle names the chosen article even when
    // the dialog has no HTML view.
    m_strShownArticle = NewsArticleUrl(m_strBase, m_headlines[static_cast<size_t>(row)].id);
    // The row of the article shown looks chosen.
    auto* list = m_pDialog ? dynamic_cast<CDuiListCtrl*>(m_pDialog->GetControl(CString(kList))) : nullptr;
    if (list && list->GetCurrentRow() != row) list->SetCurrentRow(row);
    auto* article = m_pDialog ? dynamic_cast<CDuiHtmlViewCtrl*>(m_pDialog->GetControl(CString(kArticle))) : nullptr;
    CHtmlWebView* view = article ? article->GetHtmlView() : nullptr;
    if (!view) return;
    // The view stays hidden from its attachment until its first page is there (OnArticleEvent); until
    // then its place says 載入中, never an empty page. A later article takes the place of the one shown.
    view->Navigate2(m_strShownArticle);
}

void CDuiHandlerNews::SetStatus(const CString& text) {
    if (auto* status = m_pDialog ? dynamic_cast<CControlBaseFont*>(m_pDialog->GetControl(CString(kStatus))) : nullptr) {
        status->SetTitleAndRedraw(text);
    }
}

void AttachNewsHandler(CDlgBase* pDialog) {
    // Only a CQVDlg can adopt the handler; for another kind of dialog, or null, none is created.
    if (auto* dialog = dynamic_cast<CQVDlg*>(pDialog))
        dialog->AdoptDuiHandler(std::make_unique<CDuiHandlerNews>(pDialog));
}
