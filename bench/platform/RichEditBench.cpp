// Typing one character into the rich edit engine, at the end of and in the middle of a long text,
// with the caret kept in view and the visible part drawn again, as a keystroke in a rich edit costs.
// And laying out, with word wrap, a paragraph that is one run without a break point (a file of digits,
// an address, encoded text) of 10,000, 40,000 and 80,000 characters, as a loaded file costs: the time
// per character stays the same whatever the length (compare "per char" of the three runs).
// And laying out, with word wrap, a letter under 32,000 combining accents (one grapheme cluster, a file
// of 64 KB), beside a plain text of the same length as its anchor (words of letters with blanks): the
// accents cost about what the plain text does (compare "per char"), where shaping the cluster as one item
// took seconds. Each run checks that the engine holds the text and that its layout was given the text:
// its length, and for the accents the joiners of the stream-safe bound.
// The text is made of lines of quotes (one paragraph each); each paragraph keeps its own layout, so
// the cost stays that of one paragraph whatever the length of the whole text: compare the 1,000, the
// 10,000 and the 100,000-character runs. Each iteration types a character and takes it back with
// Backspace (two keystrokes), so that the edited paragraph keeps its length however long the run;
// "keystroke" is the time of one of them. The host allows the whole text and a character more, and
// the run checks that the text has its length before and after: a keystroke that was refused would
// measure nothing.
#include <string>

#include "bench/support/BenchMain.h"

#include "platform/DC.h"
#include "platform/Fonts.h"
#include "platform/LayoutText.h"
#include "tests/platform/RichEditTestHost.h"

namespace {

constexpr int kWidth = 600, kHeight = 400;

struct Editor {
    explicit Editor(int length) {
        platform::LoadFontConfiguration(u"" QV_SOURCE_DIR "/platform/fonts/fonts.conf");
        host.client = RECT{0, 0, kWidth, kHeight};
        host.maxLength = static_cast<DWORD>(length) + 1;
        host.charFormat.dwMask = CFM_SIZE | CFM_FACE | CFM_COLOR;
        host.charFormat.yHeight = 14 * 1440 / 96;
        std::u16string face = u"微軟正黑體";
        std::copy(face.begin(), face.end(), host.charFormat.szFaceName);
        IUnknown* unknown = nullptr;
        CreateTextServices(nullptr, &host, &unknown);
        void* object = nullptr;
        unknown->QueryInterface(IID_ITextServices, &object);
        unknown->Release();
        services = static_cast<ITextServices*>(object);
        services->OnTxInPlaceActivate(&host.client);
        const std::u16string line =
            u"2330 台積電 成交 612.00 漲 +8.00 (+1.32%) 量 25,431 張 委買 611.00 委賣 612.00 \r";
        std::u16string text;
        while (static_cast<int>(text.size()) < length) text += line;
        text.resize(static_cast<size_t>(length));
        services->TxSetText(text.c_str());
        services->TxSendMessage(WM_SETFOCUS, 0, 0, nullptr);
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, kWidth, kHeight);
        old = dc.SelectObject(&bitmap);
        Draw();
    }
    ~Editor() {
        dc.SelectObject(old);
        services->Release();
    }
    void Place(LONG cp) {
        CHARRANGE at{cp, cp};
        services->TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&at), nullptr);
        Draw();
    }
    void Draw() {
        RECT bounds{0, 0, kWidth, kHeight};
        services->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc.GetSafeHdc(), nullptr, &bounds, nullptr, &bounds,
                         nullptr, 0, TXTVIEW_ACTIVE);
    }
    void Type(char16_t ch) {
        services->TxSendMessage(WM_CHAR, ch, 1, nullptr);
        Draw();
    }
    void Backspace() {
        services->TxSendMessage(WM_KEYDOWN, VK_BACK, 1, nullptr);
        Draw();
    }
    // Characters in the text, each paragraph mark one.
    LONG Length() {
        GETTEXTLENGTHEX how;
        LRESULT length = 0;
        services->TxSendMessage(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0, &length);
        return static_cast<LONG>(length);
    }

    richtest::TestHost host;
    ITextServices* services = nullptr;
    CDC dc;
    CBitmap bitmap;
    HBITMAP old = nullptr;
};

void TypeAt(benchmark::State& state, LONG cp) {
    const LONG length = static_cast<LONG>(state.range(0));
    Editor editor(static_cast<int>(length));
    if (editor.Length() != length) {
        state.SkipWithError(
            ("the text holds " + std::to_string(editor.Length()) + " characters, not " + std::to_string(length))
                .c_str());
        return;
    }
    editor.Place(cp);
    for (auto _ : state) {
        editor.Type(u'7');
        editor.Backspace();
    }
    if (editor.Length() != length) {
        state.SkipWithError(("the typing changed the text's length to " + std::to_string(editor.Length())).c_str());
        return;
    }
    state.counters["keystroke"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("argument: characters in the text");
}

void BM_TypeAtTheEnd(benchmark::State& state) { TypeAt(state, static_cast<LONG>(state.range(0))); }
BENCHMARK(BM_TypeAtTheEnd)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_TypeInTheMiddle(benchmark::State& state) { TypeAt(state, static_cast<LONG>(state.range(0) / 2)); }
BENCHMARK(BM_TypeInTheMiddle)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_WrapUnbrokenLine(benchmark::State& state) {
    Editor editor(0);
    const std::u16string line(static_cast<size_t>(state.range(0)), u'8');
    for (auto _ : state) {
        editor.services->TxSetText(line.c_str());
        editor.Draw();
    }
    state.counters["per char"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("argument: characters of the run");
}
BENCHMARK(BM_WrapUnbrokenLine)->Arg(10000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

void LayOut(benchmark::State& state, const std::u16string& text, size_t joiners) {
    Editor editor(0);
    for (auto _ : state) {
        editor.services->TxSetText(text.c_str());
        editor.Draw();
    }
    if (editor.Length() != static_cast<LONG>(text.size())) {
        state.SkipWithError(
            ("the text holds " + std::to_string(editor.Length()) + " characters, not " + std::to_string(text.size()))
                .c_str());
        return;
    }
    const platform::text::LayoutTextCounts counts = platform::text::LastLayoutTextForTesting();
    if (counts.units != text.size() || counts.joiners != joiners) {
        state.SkipWithError(("the layout was given " + std::to_string(counts.units) + " units and " +
                             std::to_string(counts.joiners) + " joiners")
                                .c_str());
        return;
    }
    state.counters["per char"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(text.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LayOutALetterUnderAccents(benchmark::State& state) {
    const size_t marks = static_cast<size_t>(state.range(0));
    LayOut(state, u"a" + std::u16string(marks, u'\u0301'), (marks - 1) / platform::kMaxNonStarters);
    state.SetLabel("argument: accents on the letter");
}
BENCHMARK(BM_LayOutALetterUnderAccents)->Arg(32000)->Unit(benchmark::kMillisecond);

void BM_LayOutPlainText(benchmark::State& state) {
    std::u16string text;
    while (text.size() < static_cast<size_t>(state.range(0)) + 1) text += u"quotes of the day ";
    text.resize(static_cast<size_t>(state.range(0)) + 1);
    LayOut(state, text, 0);
    state.SetLabel("argument: characters after the first");
}
BENCHMARK(BM_LayOutPlainText)->Arg(32000)->Unit(benchmark::kMillisecond);

}  // namespace
