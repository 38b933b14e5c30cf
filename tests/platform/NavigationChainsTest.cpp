// The frame loads a page view follows for the redirects they meet: which pages a redirect being
// decided may have come through, as navigations are allowed, start loading, are redirected and end.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/web/NavigationChains.h"

namespace {

using platform::web::NavigationChains;
using Pages = std::vector<std::string>;

char kTop, kFrame, kImage;  // stand for the engine's resources, told apart by address

TEST(NavigationChainsTest, ARedirectIsJudgedByEveryPageOfTheLoadsUnderWay) {
    NavigationChains chains;
    EXPECT_EQ(chains.RedirectPages(), std::nullopt);  // no load known

    chains.Allowed("https://broker.tw/page.html#top");
    EXPECT_TRUE(chains.ResourceStarted(&kTop, "https://broker.tw/page.html"));
    // A resource of an address no navigation was allowed to (an image) is not followed.
    EXPECT_FALSE(chains.ResourceStarted(&kImage, "https://ads.example/pixel.gif"));
    EXPECT_EQ(chains.RedirectPages(), (Pages{"https://broker.tw/page.html"}));
    chains.Ended(&kTop);  // its final response
    EXPECT_EQ(chains.RedirectPages(), std::nullopt);

    // A frame of another site, sent on by its redirects: every page counts, each once.
    chains.Allowed("https://ads.example/go");
    EXPECT_TRUE(chains.ResourceStarted(&kFrame, "https://ads.example/go"));
    chains.Redirected(&kFrame, "https://broker.tw/redirect");
    chains.Allowed("https://broker.tw/redirect");  // another frame, not yet loading
    EXPECT_EQ(chains.RedirectPages(), (Pages{"https://ads.example/go", "https://broker.tw/redirect"}));
    chains.Ended(&kFrame);
    EXPECT_EQ(chains.RedirectPages(), (Pages{"https://broker.tw/redirect"}));

    // Only http and https are followed; a commit forgets what never started loading.
    chains.Allowed("about:blank");
    chains.Allowed("data:text/html,x");
    EXPECT_EQ(chains.RedirectPages(), (Pages{"https://broker.tw/redirect"}));
    chains.PageCommitted();
    EXPECT_EQ(chains.RedirectPages(), std::nullopt);
}

TEST(NavigationChainsTest, NavigationsWithoutEndMakeTheChainUnknownUntilTheNextPage) {
    NavigationChains chains;
    chains.Allowed("HTTPS://ads.example/go");
    EXPECT_TRUE(chains.ResourceStarted(&kFrame, "HTTPS://ads.example/go"));
    // A page that changes its fragment without end: the oldest waiting navigations are let go, and
    // a redirect now cannot be judged.
    for (int i = 0; i < 65; ++i) chains.Allowed("https://broker.tw/app#" + std::to_string(i));
    EXPECT_EQ(chains.RedirectPages(), std::nullopt);
    chains.PageCommitted();
    // The load that had started is still under way.
    EXPECT_EQ(chains.RedirectPages(), (Pages{"HTTPS://ads.example/go"}));
}

}  // namespace
