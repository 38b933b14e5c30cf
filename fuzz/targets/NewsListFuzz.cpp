// The news site's list of headlines ("<base>/list.json"), read as the news window reads the answer.
//
// What must hold: every headline taken has a title and an id that is a plain name (1 to 64 letters,
// digits, "-" or "_"), since the id becomes part of the article's address.
//
// Input: the list, or its pieces repeated (fuzz::ExpandedText), up to the news window's 1 MiB.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "shell/NewsDialog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string storage;
    for (const NewsHeadline& headline : ParseNewsList(fuzz::ExpandedText(data, size, size_t{1} << 20, storage))) {
        if (headline.title.IsEmpty()) fuzz::Fail("a headline without a title was taken");
        if (headline.id.IsEmpty() || headline.id.GetLength() > 64) fuzz::Fail("a headline's id is no plain name");
        for (int i = 0; i < headline.id.GetLength(); ++i) {
            const char16_t c = headline.id[i];
            if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-' ||
                  c == u'_')) {
                fuzz::Fail("a headline's id is no plain name: " + headline.id.ToUtf8());
            }
        }
    }
    return 0;
}
