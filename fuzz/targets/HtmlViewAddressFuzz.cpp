// The pseudo-addresses a page navigates to (UTF-8 as the engine gives them): the message and items
// read out of any address, and the site rule of the page that asked. An ordinary address asks for
// nothing; "tp.online.service" carries exactly one item.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "fuzz/FuzzSupport.h"
#include "shell/HtmlViewCtrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CString url = CString::FromUtf8(fuzz::AsText(data, size));
    std::optional<HtmlViewRequest> request = ParseHtmlViewAddress(url);
    if (request && request->message == "tp.online.service" && request->items.size() != 1) {
        std::fprintf(stderr, "the online service carries %zu items\n", request->items.size());
        std::abort();
    }
    if (!request && (url.Find(u"$INFO") >= 0 || url.Find(u"$FORM") >= 0 || url.Find(u"$GEN") >= 0)) {
        std::fprintf(stderr, "a pseudo-address asked for nothing\n");
        std::abort();
    }
    IsBrokerWebPage(url);
    return 0;
}
