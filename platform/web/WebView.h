// A web page view over WebKitGTK, for the program's embedded browsers. The view is a native widget
// that its owner attaches to a child window of the window core (AttachNativeWidget); what the page
// does reaches the owner through WebViewClient, always on the UI thread from the core's queue, never
// from inside the engine's callbacks, so an owner may run a dialog from any of them. Requests that
// wait for an answer (a navigation, a download) carry a Decision that the owner may keep and answer
// later. No GTK or WebKit header is needed to use it (libwebview.so, beside the platform library).
//
// Safety: a page never opens a window of its own (the owner is told and may open the link in the
// desktop's browser); a download is saved only in the user's download folder under a name that cannot
// leave it (WebViewSettings.h); a certificate is trusted only when it checks out against the system's
// store or the program's own CA.
//
// A page is zoomed to the display's scale (the display DPI over 96), as the program's windows are scaled.
#pragma once

#include <memory>
#include <string>

#include "platform/web/WebViewClient.h"

namespace platform::web {

class WebView {
public:
    // Null when the engine cannot run (the window core does not show its windows through GTK).
    static std::unique_ptr<WebView> Create(WebViewClient* client);
    ~WebView();
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    // The GtkWidget to attach to a window of the core.
    void* Widget() const;

    // A URL with a scheme, or a file path in the program's form (platform::UrlForLocation).
    void LoadUrl(const std::u16string& url);
    void LoadHtml(const std::u16string& html, const std::u16string& baseUrl);
    void Stop();
    void Reload();
    std::u16string Url() const;
    std::u16string Title() const;
    bool IsLoading() const;
    // Gives the view the keyboard within its top-level window, or takes it away.
    void SetFocus(bool focused);
    // Hides the page's scroll bars (the page cannot be scrolled by them).
    void SetScrollbarsHidden(bool hidden);
    // Gives every page and frame loaded from now on a window.external object, as a browser hosted
    // by a container has: a call of any of its methods returns at once without a value and reaches
    // the owner (OnExternalCall). The engine's own pages have none.
    void ProvideExternal();

    struct Impl;

private:
    explicit WebView(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform::web
