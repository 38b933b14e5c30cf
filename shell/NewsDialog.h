// The news window "dlg_news": the headlines of the broker's news site in a list and the chosen article
// in an HTML view. The site's base address is the first news site of the service information, else
// the news-site setting; "<base>/list.json" lists the headlines
// ({"code":"00000","list":[{"id":...,"t":title,"sdt":time}]}, newest first) and "<base>/<id>.html" is
// each article. The list comes on a worker; its answer reaches only a news window that still exists.
// The article's place says 載入中 until the view has its first page to show.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "dui/core/DuiHandler.h"
#include "platform/String.h"

class CDlgBase;

struct NewsHeadline {
    CString id;
    CString title;
    CString time;
};

// The headlines of a list answer, in its order. An entry without a title, or whose id is not a plain
// name (1 to 64 letters, digits, "-" or "_"; it becomes part of an address), is passed over. Nothing
// when the answer is not JSON, is refused (a "code" other than "00000") or has no list.
std::vector<NewsHeadline> ParseNewsList(std::string_view answer);

// The site's base address (without a trailing "/"), empty when none is known.
CString NewsSiteBase();
// The article's address on the site.
CString NewsArticleUrl(const CString& base, const CString& id);

class CDuiHandlerNews : public CDuiHandler {
public:
    explicit CDuiHandlerNews(CDlgBase* pDialog);

    // Asks the site for the headlines ("news.status" says so meanwhile).
    void OnInit() override;

    // The list answer has come: the rows, and the first article; or why there is none.
    void ShowHeadlines(std::vector<NewsHeadline> headlines, const CString& error);
    // The article of row `row` in the HTML view.
    void ShowArticle(int row);

    const std::vector<NewsHeadline>& Headlines() const { return m_headlines; }
    const CString& ShownArticle() const { return m_strShownArticle; }

private:
    // A pressed row of "news.list" (wParam) shows its article.
    LRESULT OnRowPressed(const DuiEventArgs& args);
    // What the article's view reports: a page it shows from now on makes it visible.
    LRESULT OnArticleEvent(const DuiEventArgs& args);
    // "news.article.loading" (載入中) in the article's place, or not.
    void ShowLoading(bool show);
    void SetStatus(const CString& text);

    CDlgBase* m_pDialog;  // the dialog that owns this handler
    CString m_strBase;
    std::vector<NewsHeadline> m_headlines;
    CString m_strShownArticle;
};

// Binds a news handler to a news window the shell opened (a shell dialog, which owns it).
void AttachNewsHandler(CDlgBase* pDialog);
