// A page view reached through a table of virtual calls, so that code which must not load the web
// engine with the program (the framework's HTML view in the platform library) can make one: the
// engine's library (libwebview.so) is loaded on the first CreatePageView and stays loaded.
#pragma once

#include <memory>
#include <string>

#include "platform/web/WebViewClient.h"

namespace platform::web {

class PageView {
public:
    virtual ~PageView() = default;
    virtual void* Widget() const = 0;
    virtual void LoadUrl(const std::u16string& url) = 0;
    virtual void LoadHtml(const std::u16string& html, const std::u16string& baseUrl) = 0;
    virtual void Stop() = 0;
    virtual void Reload() = 0;
    virtual std::u16string Url() const = 0;
    virtual std::u16string Title() const = 0;
    virtual void SetFocus(bool focused) = 0;
};

// Null when the engine's library cannot be loaded or the engine cannot run here (no gtk display).
std::unique_ptr<PageView> CreatePageView(WebViewClient* client);

}  // namespace platform::web

// The engine library's export behind CreatePageView.
extern "C" platform::web::PageView* QvCreatePageView(platform::web::WebViewClient* client);
