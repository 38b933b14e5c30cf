// The wke web view against the same page in a bare WebKitGTK window, side by side in one run, in turns:
//   BM_Paint2: one frame of a 1280 x 800 page into the control's 32-bit buffer (wkePaint2), against
//     the bare window's web view drawing the same frame into a picture of that size;
//       paint2_us, bare_us, ratio (paint2_us / bare_us)
//   BM_FirstPaintedFrame: from the load to the page's colour on the screen, a "wkeview" in a skin
//     dialog (its page "file://web/bench.html" in the program folder) against the bare window;
//       wkeview_ms, bare_ms, ratio
// Each checks that the page was really drawn: the frames, and the screen, show the page's colour.
// Needs an X display (run it under xvfb-run with WEBKIT_DISABLE_COMPOSITING_MODE=1, as the tests run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/support/BenchMain.h"
#include "bench/support/InTurns.h"
#include "bench/support/WebPageBench.h"
#include "platform/Wke.h"
#include "shell/AppControls.h"

namespace {

using bench::kPageColour;
using bench::WebClock;
constexpr int kFrameWidth = 1280, kFrameHeight = 800;

const char kPage[] =
    "<!DOCTYPE html><html lang=\"zh-Hant\"><head><meta charset=\"utf-8\"><title>測試</title>"
    "<style>body{margin:0;background:#2060c0;color:#fff;font-size:32px}</style></head>"
    "<body><p>臺灣證券市場公告</p><p>加權指數 17,000.25 ▲ 120.50</p></body></html>";

// Whether a 32-bit frame of kFrameWidth x kFrameHeight shows the page's colour near its lower right
// corner, away from the text.
bool FrameShowsPage(const uint32_t* pixels, int stride) {
    const uint32_t pixel = pixels[static_cast<size_t>(kFrameHeight - 20) * (stride / 4) + kFrameWidth - 20];
    return (pixel & 0xFFFFFF) == kPageColour;
}

double SecondsOf(WebClock::time_point start) { return std::chrono::duration<double>(WebClock::now() - start).count(); }

// The program with a "wkeview" of the page in its dialog.
bool Start(bench::WebPageProgram& program) {
    if (!program.Start(kPage, "<wkeview name=\"wke\" url=\"file://web\\bench.html\" pos=\"0,0,400,300\"/>")) {
        return false;
    }
    RegisterAppControlTypes(*program.system);
    return true;
}

void BM_Paint2(benchmark::State& state) {
    bench::WebPageProgram program;
    if (!Start(program)) {
        state.SkipWithError("no X display");
        program.Stop();
        return;
    }
    {
        wkeInitialize();
        wkeWebView view = wkeCreateWebView();
        bench::BareWebWindow bare(bench::kPageX, bench::kPageY, kFrameWidth, kFrameHeight, program.PagePath());
        std::vector<uint32_t> buffer(static_cast<size_t>(kFrameWidth) * kFrameHeight);
        cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kFrameWidth, kFrameHeight);
        auto paint2 = [&] {
            const WebClock::time_point start = WebClock::now();
            wkeSetDirty(view, true);
            wkePaint2(view, buffer.data(), 0);
            return SecondsOf(start);
        };
        auto drawBare = [&] {
            const WebClock::time_point start = WebClock::now();
            cairo_t* cr = cairo_create(picture);
            // As wkePaint2 does: a size set since the last layout is laid out before the draw (GTK
            // refuses to draw a widget that waits for its allocation).
            gtk_container_check_resize(GTK_CONTAINER(bare.window));
            gtk_widget_draw(GTK_WIDGET(bare.view), cr);
            cairo_destroy(cr);
            cairo_surface_flush(picture);
            return SecondsOf(start);
        };
        auto bothShowPage = [&] {
            return FrameShowsPage(buffer.data(), kFrameWidth * 4) &&
                   FrameShowsPage(reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(picture)),
                                  cairo_image_surface_get_stride(picture));
        };
        if (view) {
            wkeResize(view, kFrameWidth, kFrameHeight);
            wkeLoadFileW(view, u"web\\bench.html");
        }
        // Both have the page before the clock starts, and still show it in their last frames after.
        const bool ready = view && bench::RunUntil([&] {
                               paint2();
                               drawBare();
                               return bothShowPage();
                           });
        if (!ready) {
            state.SkipWithError("a page never showed");
        } else {
            bench::MeasureInTurns(state, paint2, drawBare, "paint2", "bare", bench::TimeUnit::Microseconds);
            if (!bothShowPage()) state.SkipWithError("a timed frame did not show the page");
        }
        cairo_surface_destroy(picture);
        if (view) wkeDestroyWebView(view);
        wkeFinalize();
    }
    program.Stop();
}
BENCHMARK(BM_Paint2)->UseManualTime()->Iterations(bench::Iterations(200))->Unit(benchmark::kMicrosecond);

void BM_FirstPaintedFrame(benchmark::State& state) {
    bench::WebPageProgram program;
    if (!Start(program)) {
        state.SkipWithError("no X display");
        program.Stop();
        return;
    }
    bench::MeasureInTurns(
        state, [&] { return program.Dialog(); }, [&] { return program.Bare(); }, "wkeview", "bare");
    program.Stop();
}
BENCHMARK(BM_FirstPaintedFrame)->UseManualTime()->Iterations(bench::Iterations(6))->Unit(benchmark::kMillisecond);

}  // namespace
