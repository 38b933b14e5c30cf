// A text control whose title runs far past what it shows: 2,000,000 characters without a blank (as a
// skin's title may be, up to the skin file's bound) painted in a 400 by 40 control, wrapped and on one
// line, beside the same control with a title of 20 characters, in turns. Each paint draws the
// control's picture anew over a background of another colour, and is timed in CPU time of the thread
// (the UI thread's cost, whatever the machine's load); it should stay within a frame (16.7 ms).
//
// Each run checks what it measures: that the long title holds its 2,000,000 characters, and that every
// paint of either control drew its picture anew (the background it copied is the one just laid) with
// its text on it.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/dui/BenchSupport.h"
#include "bench/support/BenchMain.h"
#include "bench/support/InTurns.h"
#include "dui/controls/DuiText.h"

namespace {

using bench::Canvas;
using bench::CBenchParent;
using bench::SharedRuntime;
using bench::ThreadSeconds;

constexpr char16_t kFace[] = u"微軟正黑體";
constexpr int kWidth = 400, kHeight = 40;
constexpr int kLongTitle = 2'000'000;
constexpr COLORREF kBackgrounds[] = {RGB(255, 255, 255), RGB(250, 240, 200)};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "TextTitleBench: %s\n", what);
    std::abort();
}

class TitledText {
public:
    TitledText(int length, bool singleLine) : parent_(kWidth, kHeight), canvas_(kWidth, kHeight) {
        SharedRuntime();
        text_ = parent_.AddControl(std::make_unique<CDuiText>(nullptr, &parent_));
        text_->SetRect(CRect(0, 0, kWidth, kHeight));
        text_->SetAttribute(u"fontname", kFace, TRUE);
        text_->SetAttribute(u"fontwidth", u"13", TRUE);
        text_->SetAttribute(u"crtext", u"000000", TRUE);
        if (singleLine) text_->SetAttribute(u"single-line", u"1", TRUE);
        text_->SetTitle(CString(std::u16string(static_cast<size_t>(length), u'a').c_str(), length));
        if (text_->GetTitle().GetLength() != length) Fail("the title did not keep its length");
        // The first paint loads the font, which no later paint pays.
        Paint();
    }
    // The control's picture drawn anew and shown; the thread's seconds.
    double Paint() {
        const COLORREF background = kBackgrounds[paints_++ % 2];
        canvas_.dc.FillSolidRect(0, 0, kWidth, kHeight, background);
        const double start = ThreadSeconds();
        text_->SetUpdate(FALSE);
        text_->Draw(canvas_.dc, CRect(0, 0, kWidth, kHeight));
        const double seconds = ThreadSeconds() - start;
        // The corner away from the first line shows the background just laid; the first line is drawn.
        if (canvas_.dc.GetPixel(kWidth - 1, kHeight - 1) != background) Fail("a paint did not draw its picture anew");
        int dark = 0;
        for (int x = 0; x < kWidth; ++x)
            for (int y = 0; y < 16; ++y) dark += GetRValue(canvas_.dc.GetPixel(x, y)) < 128 ? 1 : 0;
        if (dark < 20) Fail("a paint drew no text");
        return seconds;
    }

private:
    CBenchParent parent_;
    Canvas canvas_;
    CDuiText* text_ = nullptr;
    int paints_ = 0;
};

void BM_LongTitlePaint(benchmark::State& state) {
    const bool singleLine = state.range(0) != 0;
    TitledText longTitle(kLongTitle, singleLine);
    TitledText shortTitle(20, singleLine);
    bench::MeasureInTurns(
        state, [&] { return longTitle.Paint(); }, [&] { return shortTitle.Paint(); }, "long_title", "short_title",
        bench::TimeUnit::Microseconds);
}
BENCHMARK(BM_LongTitlePaint)
    ->ArgName("single_line")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(bench::Iterations(40))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
