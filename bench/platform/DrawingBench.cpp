// One full-HD frame as a busy DirectUI window paints it: 200 filled rectangles, 200 text runs and 50
// image blits into a memory DC, in milliseconds per frame. The run checks that the frame holds what
// was drawn.
#include "bench/support/BenchMain.h"

#include <memory>
#include <set>

#include "platform/DC.h"
#include "platform/Fonts.h"
#include "platform/GdiPlus.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

void BM_DrawFrame(benchmark::State& state) {
    platform::LoadFontConfiguration(u"" QV_SOURCE_DIR "/platform/fonts/fonts.conf");
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap frame;
    frame.CreateCompatibleBitmap(&dc, kWidth, kHeight);
    HBITMAP old = dc.SelectObject(&frame);

    // A 64 by 64 picture with alpha, as skin images are, and a GDI copy of it for BitBlt.
    Gdiplus::Bitmap picture(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            picture.SetPixel(x, y, Gdiplus::Color(static_cast<BYTE>(128 + x), 200, 80, static_cast<BYTE>(y * 4)));
    HBITMAP copy = nullptr;
    picture.GetHBITMAP(Gdiplus::Color(255, 0, 0, 0), &copy);
    CDC pictureDc;
    pictureDc.CreateCompatibleDC(&dc);
    HBITMAP pictureOld = pictureDc.SelectObject(copy);

    Gdiplus::Font font(u"微軟正黑體", 14, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    Gdiplus::StringFormat format(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::SolidBrush brush(Gdiplus::Color(255, 225, 225, 225));
    const WCHAR* texts[] = {u"台積電 2330", u"委託成交", u"漲跌 +1.25%", u"Quote 18,245.60", u"加權指數"};

    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            int x = (i * 97) % (kWidth - 200), y = (i * 53) % (kHeight - 60);
            dc.FillSolidRect(x, y, 80 + i % 120, 20 + i % 40, RGB(i, 255 - i, 64));
        }
        Gdiplus::Graphics g(dc.GetSafeHdc());
        g.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
        for (int i = 0; i < 200; ++i) {
            Gdiplus::RectF box(static_cast<float>((i * 131) % (kWidth - 160)),
                               static_cast<float>((i * 29) % (kHeight - 24)), 150, 24);
            g.DrawString(texts[i % 5], -1, &font, box, &format, &brush);
        }
        for (int i = 0; i < 25; ++i) {
            int x = (i * 71) % (kWidth - 128), y = (i * 43) % (kHeight - 128);
            g.DrawImage(&picture, Gdiplus::Rect(x, y, 96 + i, 96 - i), 0, 0, 64, 64, Gdiplus::UnitPixel);
            dc.BitBlt(kWidth - 64 - x, y, 64, 64, &pictureDc, 0, 0, SRCCOPY);
        }
        benchmark::DoNotOptimize(platform::BitmapSurface(frame)->Data());
    }
    // The rectangles' many colours, the texts and the pictures: a frame of one or two colours drew
    // nothing of them.
    std::set<COLORREF> colours;
    for (int y = 0; y < kHeight; y += 17) {
        for (int x = 0; x < kWidth; x += 23) colours.insert(dc.GetPixel(x, y));
    }
    if (colours.size() < 20) state.SkipWithError("the frame does not hold what was drawn");
    pictureDc.SelectObject(pictureOld);
    DeleteObject(copy);
    dc.SelectObject(old);
}
BENCHMARK(BM_DrawFrame)->Unit(benchmark::kMillisecond);

}  // namespace
