// Text as it enters layout: the stream-safe bound on the marks after one character (a table of
// texts, those of every script unchanged), the offsets of the text kept through the joiners, the cut
// of a layout into items, and the layouts of DrawText and of GDI+'s strings and their measure, whose
// lines of a letter under 32,000 accents (or Lao vowels) are shaped in short items.
#include <gtest/gtest.h>

#include <string>

#include "platform/DC.h"
#include "platform/Fonts.h"
#include "platform/Gdi.h"
#include "platform/GdiPlus.h"
#include "platform/LayoutText.h"
#include "platform/internal/Text.h"
#include "tests/platform/LayoutItems.h"

namespace {

using platform::kCombiningGraphemeJoiner;

// A letter under `marks` acute accents: one grapheme cluster.
std::u16string Accented(size_t marks) { return u"a" + std::u16string(marks, u'\u0301'); }

// The joiners in a text.
size_t Joiners(const std::u16string& text) {
    size_t n = 0;
    for (char16_t c : text) n += c == kCombiningGraphemeJoiner ? 1 : 0;
    return n;
}

TEST(LayoutTextTest, AJoinerGoesBeforeThe31stNonStarterAndOrdinaryTextIsUnchanged) {
    const std::u16string j(1, kCombiningGraphemeJoiner);
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string bounded;
    } cases[] = {
        {"30 marks", Accented(30), Accented(30)},
        {"31 marks", Accented(31), Accented(30) + j + u"\u0301"},
        {"61 marks", Accented(61), Accented(30) + j + std::u16string(30, u'\u0301') + j + u"\u0301"},
        // "é" decomposes into a letter and one mark: 29 more make 30.
        {"a precomposed letter's mark counts", u"\u00E9" + std::u16string(30, u'\u0301'),
         u"\u00E9" + std::u16string(29, u'\u0301') + j + u"\u0301"},
        // U+0344 decomposes into two marks: 15 of them are 30 non-starters, the 16th goes after a joiner.
        {"a mark of two marks", std::u16string(16, u'\u0344'), std::u16string(15, u'\u0344') + j + u"\u0344"},
        {"a starter ends the run", Accented(20) + u"b" + std::u16string(20, u'\u0301'),
         Accented(20) + u"b" + std::u16string(20, u'\u0301')},
        // Marks of class 0 shape with their letter as the others do: Thai and Lao vowels above (Mn), a
        // spacing mark (Mc) and an enclosing one (Me); runs of them count as non-starters.
        {"30 Thai vowels above", u"\u0E01" + std::u16string(30, u'\u0E31'), u"\u0E01" + std::u16string(30, u'\u0E31')},
        {"31 Thai vowels above", u"\u0E01" + std::u16string(31, u'\u0E31'),
         u"\u0E01" + std::u16string(30, u'\u0E31') + j + u"\u0E31"},
        {"31 Lao vowels above", u"\u0E81" + std::u16string(31, u'\u0EB1'),
         u"\u0E81" + std::u16string(30, u'\u0EB1') + j + u"\u0EB1"},
        {"spacing and enclosing marks among accents",
         u"a" + std::u16string(15, u'\u0301') + std::u16string(15, u'\u093E') + u"\u20DD",
         u"a" + std::u16string(15, u'\u0301') + std::u16string(15, u'\u093E') + j + u"\u20DD"},
        {"quotes", u"2330 台積電 成交 612.00 漲 +8.00 (+1.32%)\r\n", u"2330 台積電 成交 612.00 漲 +8.00 (+1.32%)\r\n"},
        {"CJK", u"台灣證券交易所集中市場加權股價指數", u"台灣證券交易所集中市場加權股價指數"},
        {"Arabic with its marks", u"بِسْمِ ٱللَّهِ ٱلرَّحْمَٰنِ ٱلرَّحِيمِ", u"بِسْمِ ٱللَّهِ ٱلرَّحْمَٰنِ ٱلرَّحِيمِ"},
        {"Vietnamese", u"Tiếng Việt có dấu: ệ ở ữ", u"Tiếng Việt có dấu: ệ ở ữ"},
        {"Devanagari", u"क्षत्रिय हिन्दी", u"क्षत्रिय हिन्दी"},
        {"Thai", u"ภาษาไทย น้ำใจ กรุงเทพมหานคร", u"ภาษาไทย น้ำใจ กรุงเทพมหานคร"},
        {"Lao", u"ພາສາລາວ ສະບາຍດີ", u"ພາສາລາວ ສະບາຍດີ"},
        {"Hangul", u"한국어 자모", u"한국어 자모"},
        {"emoji sequences", u"👩‍👩‍👧‍👦 👍🏽 🇹🇼 ❤️",
         u"👩‍👩‍👧‍👦 👍🏽 🇹🇼 ❤️"},
        {"a lone surrogate", std::u16string(u"x\xD800y"), std::u16string(u"x\xD800y")},
        {"empty", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::StreamSafe(c.text), c.bounded);
    }
    // A letter under 32,000 accents keeps 30 in a row at most: 1,066 joiners.
    const std::u16string bounded = platform::StreamSafe(Accented(32000));
    EXPECT_EQ(Joiners(bounded), 1066u);
    size_t run = 0, longest = 0;
    for (char16_t c : bounded) {
        run = c == u'\u0301' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_EQ(longest, 30u);
    // So does a letter under 32,000 Lao vowels above, marks of class 0.
    EXPECT_EQ(Joiners(platform::StreamSafe(u"\u0E81" + std::u16string(32000, u'\u0EB1'))), 1066u);
}

TEST(LayoutTextTest, TheTextsOffsetsLeadPastTheJoinersAndItemsAreCutAtThem) {
    // "a", 31 accents (2 bytes each) and "b": the joiner's 2 bytes stand before the 31st accent.
    const std::u16string text = Accented(31) + u"b";
    platform::text::LayoutText laid = platform::text::MakeLayoutText(text, false);
    EXPECT_EQ(laid.utf8.size(), 1 + 31 * 2 + 2 + 1u);
    EXPECT_EQ(laid.joiners, 1u);
    ASSERT_EQ(laid.byteOf.size(), text.size() + 1);
    EXPECT_EQ(laid.byteOf[30], 1 + 29 * 2);      // the 30th accent
    EXPECT_EQ(laid.byteOf[31], 1 + 30 * 2 + 2);  // the 31st, after the joiner
    EXPECT_EQ(laid.byteOf[32], 1 + 31 * 2 + 2);  // "b"
    EXPECT_EQ(laid.utf8.substr(61, 2), "\xCD\x8F");
    EXPECT_EQ(laid.itemStarts, std::vector<int>{61});

    // Both halves of a pair lead to the pair; the end maps to the text's length.
    laid = platform::text::MakeLayoutText(u"x\U00020BB7y", false);
    EXPECT_EQ(laid.byteOf, (std::vector<int>{0, 1, 1, 5, 6}));
    EXPECT_TRUE(laid.itemStarts.empty());

    struct Case {
        const char* name;
        std::u16string text;
        bool wrapped;
        size_t items, longest, joiners;
    } cases[] = {
        {"a letter under 32,000 accents", Accented(32000), false, 1067, 31, 1066},
        {"a letter under 32,000 Thai vowels wrapped", u"\u0E01" + std::u16string(32000, u'\u0E31'), true, 1067, 31,
         1066},
        {"the same wrapped", Accented(32000), true, 1067, 31, 1066},
        {"digits without a break", std::u16string(3000, u'8'), false, 1, 3000, 0},
        // Pieces of 128 units: 23 of them and the 56 units left.
        {"digits wrapped", std::u16string(3000, u'8'), true, 24, 128, 0},
        {"a short line wrapped", u"2330 台積電 成交 612.00", true, 1, 18, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        laid = platform::text::MakeLayoutText(c.text, c.wrapped);
        const platform::text::LayoutTextCounts counts = platform::text::LastLayoutTextForTesting();
        EXPECT_EQ(counts.units, c.text.size());
        EXPECT_EQ(counts.items, c.items);
        EXPECT_EQ(counts.longestItem, c.longest);
        EXPECT_EQ(counts.joiners, c.joiners);
        EXPECT_EQ(laid.itemStarts.size() + 1, c.items);
        EXPECT_TRUE(std::is_sorted(laid.itemStarts.begin(), laid.itemStarts.end()));
    }
    // A wrapped piece never ends inside a cluster but at a joiner: the accents after a letter are cut
    // only where the stream-safe bound put one.
    laid = platform::text::MakeLayoutText(std::u16string(100, u'8') + Accented(200), true);
    for (int start : laid.itemStarts) EXPECT_EQ(laid.utf8.substr(static_cast<size_t>(start), 2), "\xCD\x8F") << start;
}

class LayoutTextDrawingTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(platform::LoadFontConfiguration(u"" QV_SOURCE_DIR "/platform/fonts/fonts.conf"));
    }
};

TEST_F(LayoutTextDrawingTest, ALetterUnder32000AccentsIsShapedInShortItemsByEveryTextPath) {
    const std::u16string accented = Accented(32000);
    platform::text::FontSpec font;
    font.family = "DejaVu Sans";
    font.pixelSize = 14;
    for (const std::u16string& text : {accented, u"\u0E81" + std::u16string(32000, u'\u0EB1')}) {
        for (bool wrap : {false, true}) {
            SCOPED_TRACE(wrap ? "wrapped" : "one line");
            platform::text::LayoutOptions options;
            options.wrap = wrap;
            options.width = wrap ? 300 : -1;
            platform::text::LayoutPtr layout =
                platform::text::NewLayout(text, font, options, platform::text::Quality::Antialiased);
            const layout_test::FirstLineItems items = layout_test::ItemsOfFirstLine(layout.get());
            EXPECT_GE(items.runs, 1067);
            EXPECT_LE(items.longest, 31);
        }
    }

    // DrawText and GDI+'s measure of the same text lay out what the bound made of it.
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 200, 60));
    HBITMAP old = dc.SelectObject(&bitmap);
    RECT box{0, 0, 200, 60};
    dc.DrawText(accented.c_str(), static_cast<int>(accented.size()), &box, DT_WORDBREAK);
    platform::text::LayoutTextCounts counts = platform::text::LastLayoutTextForTesting();
    EXPECT_EQ(counts.units, accented.size());
    EXPECT_EQ(counts.joiners, 1066u);
    EXPECT_LE(counts.longestItem, 31u);

    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    Gdiplus::Font gdiplusFont(u"DejaVu Sans", 14, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    Gdiplus::RectF bounds;
    graphics.MeasureString(accented.c_str(), static_cast<INT>(accented.size()), &gdiplusFont,
                           Gdiplus::RectF(0, 0, 200, 0), nullptr, &bounds);
    counts = platform::text::LastLayoutTextForTesting();
    EXPECT_EQ(counts.units, accented.size());
    EXPECT_EQ(counts.joiners, 1066u);
    EXPECT_GT(bounds.Height, 0);
    dc.SelectObject(old);
}

}  // namespace
