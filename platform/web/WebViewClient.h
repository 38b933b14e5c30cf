// What a page view (WebView.h, PageView.h) tells its owner and asks of it: the owner's WebViewClient,
// the requests it is shown, and the Decision that carries the owner's answer.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform::web {

// An answer the engine waits for. Dropped without an answer, a navigation goes ahead and a download
// is refused.
class Decision {
public:
    Decision();
    Decision(Decision&&) noexcept;
    Decision& operator=(Decision&&) noexcept;
    ~Decision();
    void Allow();
    void Refuse();
    // Whether it still waits for an answer.
    explicit operator bool() const;

    struct State;
    explicit Decision(std::unique_ptr<State> state);

private:
    std::unique_ptr<State> state_;
};

struct NavigationRequest {
    std::u16string url;
    std::u16string targetFrame;  // the frame named as the target, empty for the view's own
    std::u16string headers;      // "Name: value\r\n" lines
    std::string postData;
    bool userGesture = false;
    // The origin ("scheme://host[:port]") of the document that started the navigation: the frame
    // whose script, link or form asked for it, which need not be the page shown nor the frame that
    // navigates (a frame may navigate the page around it). Taken from the referrer the engine gives
    // the request, which a page cannot forge; empty when there is none (a load of the program's own,
    // a page or link that sends no referrer, a document without an origin).
    std::u16string initiatorOrigin;
    // A server answered the navigation's request with a redirect to `url`. Its referrer, and so
    // `initiatorOrigin`, is still that of the navigation's start, so `redirectedFrom` tells the pages
    // the navigation passed through on its way here: its first address and each a redirect sent it to,
    // oldest first (when several loads are under way, the pages of all of them). Empty when the view
    // does not know them.
    bool redirect = false;
    std::vector<std::u16string> redirectedFrom;
};

struct DownloadRequest {
    std::u16string url;
    std::u16string suggestedName;
    std::u16string mimeType;
};

enum KeyModifier : unsigned { kKeyControl = 1, kKeyShift = 2, kKeyAlt = 4 };

class WebViewClient {
public:
    virtual ~WebViewClient() = default;
    virtual void OnNavigationRequested(const NavigationRequest& /*request*/, Decision /*decision*/) {}
    // A link or a script asked for a new window; the view opens none.
    virtual void OnNewWindowRequested(const NavigationRequest& /*request*/) {}
    virtual void OnLoadStarted(const std::u16string& /*url*/) {}
    // The page's first data arrived: the view shows the new page from now on.
    virtual void OnLoadCommitted(const std::u16string& /*url*/) {}
    virtual void OnLoadFinished(const std::u16string& /*url*/) {}
    virtual void OnLoadFailed(const std::u16string& /*url*/, const std::u16string& /*error*/) {}
    virtual void OnTitleChanged(const std::u16string& /*title*/) {}
    // The link under the pointer, empty when none.
    virtual void OnStatusTextChanged(const std::u16string& /*text*/) {}
    virtual void OnProgressChanged(double /*fraction*/) {}
    // Allowed, the file is saved under the user's download folder (DownloadDestination).
    virtual void OnDownloadRequested(const DownloadRequest& /*request*/, Decision /*decision*/) {}
    virtual void OnDownloadFinished(const std::u16string& /*path*/) {}
    virtual void OnDownloadFailed(const std::u16string& /*url*/, const std::u16string& /*error*/) {}
    // A script closed the window.
    virtual void OnCloseRequested() {}
    // A script of the page called a method of window.external (WebView::ProvideExternal): the
    // method's name and its arguments as text. The script's call has already returned, without a
    // value.
    virtual void OnExternalCall(const std::u16string& /*name*/, const std::vector<std::u16string>& /*args*/) {}
    // Asked while the engine waits, when the page is about to show its context menu: answer from
    // state at hand and do no other work. False suppresses the menu.
    virtual bool AllowsContextMenu() { return true; }
    // Asked the same way when a key goes down while the page has the keyboard: the key's virtual-key
    // code (0 for a key without one) and the modifiers held (KeyModifier bits). True swallows the
    // key: the page never sees it.
    virtual bool SwallowsKey(unsigned /*virtualKey*/, unsigned /*modifiers*/) { return false; }
};

}  // namespace platform::web
