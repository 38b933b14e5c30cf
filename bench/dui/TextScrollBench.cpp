// A notch of the wheel over the long texts that scroll, each beside a bare Pango layout of the same
// text scrolled the same way, in turns: the risk disclosure in its text control (as the consent
// dialog shows it: 592 by 360, a background fill, the normal skin's bar), the same text in the rich
// edit engine, and a list of news rows whose titles and summaries run far past their row. Each notch
// is timed with the paint that shows it, in CPU time of the thread (the UI thread's cost, whatever the
// machine's load), and should stay within a frame (16.7 ms). Ten notches go down, then ten up, as a
// reader's hand goes.
//
// Each run checks what it measures: that the text is as long as it says (thousands of characters,
// many screens tall), and that every notch of the subject and of the anchor moved the text.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/dui/BenchSupport.h"
#include "bench/support/BenchMain.h"
#include "bench/support/InTurns.h"
#include "dui/controls/DuiListCtrl.h"
#include "dui/controls/DuiScroll.h"
#include "dui/controls/DuiText.h"
#include "platform/CodePage.h"
#include "platform/RichEdit.h"
#include "tests/dui/TestBmp.h"
#include "tests/platform/RichEditTestHost.h"

namespace {

using bench::Canvas;
using bench::CBenchParent;
using bench::SharedRuntime;
using bench::ThreadSeconds;

constexpr char16_t kFace[] = u"微軟正黑體";
constexpr int kFontPixels = 13;  // the skins' "default" font
constexpr int kNotchesEachWay = 10;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "TextScrollBench: %s\n", what);
    std::abort();
}

// A risk disclosure of 120 articles, about 9,000 characters.
CString Disclosure() {
    static const char16_t* kSentences[] = {
        u"投資人應瞭解證券、期貨及選擇權交易具有高度風險，可能於短期間內發生鉅額損失。",
        u"期貨交易採保證金制度，行情些微變動即可能使投資人損失全部保證金，並須補繳追加保證金。",
        u"選擇權賣方之損失可能無限，買方雖以權利金為限，仍可能於到期時全數損失。",
        u"市場流動性不足時，委託可能無法成交，或成交價格與預期相去甚遠。",
        u"電子交易系統可能因網路、設備或其他因素延遲或中斷，投資人應自行評估並備妥其他下單管道。",
        u"本預告書無法揭露所有風險，投資人交易前應審慎評估自身財務狀況及風險承受能力。",
    };
    CString text;
    for (int i = 1; i <= 120; ++i) {
        text.AppendFormat(u"第%d條 ", i);
        text += kSentences[i % 6];
        text += kSentences[(i * 5 + 1) % 6];
        text += u"\n";
    }
    return text;
}

// The band of a text laid out once by Pango, drawn at each notch as a bare Pango program draws it: the
// layout is kept, the visible band painted over a fill.
class BarePangoText {
public:
    BarePangoText(const CString& text, int width, int height) : height_(height) {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cr_ = cairo_create(surface_);
        layout_ = pango_cairo_create_layout(cr_);
        UseProgramOptions(cr_, layout_);
        pango_layout_set_font_description(layout_, Font(false));
        pango_layout_set_width(layout_, width * PANGO_SCALE);
        pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
        const std::string utf8 = WideToUtf8(text.View());
        pango_layout_set_text(layout_, utf8.c_str(), static_cast<int>(utf8.size()));
        int w = 0;
        pango_layout_get_pixel_size(layout_, &w, &contentHeight_);
        PangoRectangle line;
        pango_layout_index_to_pos(layout_, 0, &line);
        lineHeight_ = std::max(1, PANGO_PIXELS(line.height));
    }
    ~BarePangoText() {
        g_object_unref(layout_);
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    // The fonts as the program's: its face, grey anti-aliasing, light hinting, whole-pixel advances.
    static PangoFontDescription* Font(bool bold) {
        static PangoFontDescription* regular = Describe(false);
        static PangoFontDescription* heavy = Describe(true);
        return bold ? heavy : regular;
    }
    static void UseProgramOptions(cairo_t* cr, PangoLayout* layout) {
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
        cairo_font_options_destroy(options);
        pango_cairo_update_layout(cr, layout);
    }
    // Three lines down or up, and the band drawn; the thread's seconds.
    double Notch(int direction) {
        const double start = ThreadSeconds();
        const int was = offset_;
        offset_ = std::clamp(offset_ + direction * 3 * lineHeight_, 0, std::max(0, contentHeight_ - height_));
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_paint(cr_);
        cairo_save(cr_);
        cairo_translate(cr_, 0, -offset_);
        cairo_set_source_rgb(cr_, 0.2, 0.2, 0.2);
        cairo_move_to(cr_, 0, 0);
        pango_cairo_show_layout(cr_, layout_);
        cairo_restore(cr_);
        cairo_surface_flush(surface_);
        const double seconds = ThreadSeconds() - start;
        if (offset_ == was) Fail("a notch of the bare layout did not move it");
        return seconds;
    }
    int ContentHeight() const { return contentHeight_; }

private:
    static PangoFontDescription* Describe(bool bold) {
        const std::string family = WideToUtf8(platform::ResolveFontFamily(kFace));
        PangoFontDescription* d = pango_font_description_new();
        pango_font_description_set_family(d, family.c_str());
        pango_font_description_set_absolute_size(d, kFontPixels * PANGO_SCALE);
        pango_font_description_set_weight(d, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        return d;
    }

    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    PangoLayout* layout_ = nullptr;
    int height_ = 0;
    int contentHeight_ = 0;
    int lineHeight_ = 1;
    int offset_ = 0;
};

// Ten notches down, ten up, over and over.
class Hand {
public:
    int Next() {
        const int direction = (count_ / kNotchesEachWay) % 2 == 0 ? 1 : -1;
        ++count_;
        return direction;
    }

private:
    int count_ = 0;
};

// A notch of the wheel over a control and the paint that shows it; the thread's seconds. `position`
// reads how far the control is scrolled, which the notch must change.
template <class Position>
double WheelNotch(CControlBase& control, Canvas& canvas, int direction, Position position, const char* stuck) {
    const double start = ThreadSeconds();
    const int was = position();
    control.OnControlScroll(TRUE, direction > 0 ? 1 : 0, CPoint(100, 100), 1);
    control.Draw(canvas.dc, control.GetRect());
    const double seconds = ThreadSeconds() - start;
    if (position() == was) Fail(stuck);
    return seconds;
}

// ---- The risk disclosure in its text control ------------------------------------------------------------

constexpr int kNoteWidth = 592, kNoteHeight = 360;

class DisclosureNote {
public:
    DisclosureNote() : parent_(kNoteWidth, kNoteHeight), canvas_(kNoteWidth, kNoteHeight) {
        bench::Runtime& runtime = SharedRuntime();
        const std::string bar = runtime.folder.Path() + "/scroll.bmp";
        std::ofstream(bar, std::ios::binary) << Bmp(40, 30, [](int x, int) { return x < 10 ? 0xDCDCDCu : 0x5A5A5Au; });
        text_ = parent_.AddControl(std::make_unique<CDuiText>(nullptr, &parent_));
        text_->SetRect(CRect(0, 0, kNoteWidth, kNoteHeight));
        text_->SetAttribute(u"fontname", kFace, TRUE);
        text_->SetAttribute(u"fontwidth", u"13", TRUE);
        text_->SetAttribute(u"crtext", u"333333", TRUE);
        text_->SetAttribute(u"crback", u"FFFFFF", TRUE);
        if (text_->SetAttribute(u"img-scroll", CString::FromUtf8(bar), TRUE) < 0) Fail("the bar's image did not load");
        text_->SetAttribute(u"scroll-width", u"10", TRUE);
        text_->SetTitleAndRedraw(Disclosure());
        text_->Draw(canvas_.dc, all_);
        if (text_->GetTitle().GetLength() < 8000) Fail("the disclosure is not long");
        if (text_->GetContentHeight() < 10 * kNoteHeight) Fail("the disclosure is not ten screens tall");
    }
    // A notch of the wheel over the note and the paint that shows it; the thread's seconds.
    double Notch(int direction) {
        return WheelNotch(
            *text_, canvas_, direction, [&] { return text_->GetShownOffset(); },
            "a notch over the disclosure did not move it");
    }

private:
    CBenchParent parent_;
    Canvas canvas_;
    CRect all_{0, 0, kNoteWidth, kNoteHeight};
    CDuiText* text_ = nullptr;
};

void BM_DisclosureNotch(benchmark::State& state) {
    DisclosureNote note;
    // The width the note lays its text in: less the bar, less GDI+'s sixth of an em on either side.
    BarePangoText bare(Disclosure(), kNoteWidth - 10 - 2 * kFontPixels / 6, kNoteHeight);
    if (bare.ContentHeight() < 10 * kNoteHeight) Fail("the bare layout is not ten screens tall");
    Hand noteHand, bareHand;
    bench::MeasureInTurns(
        state, [&] { return note.Notch(noteHand.Next()); }, [&] { return bare.Notch(bareHand.Next()); }, "note",
        "pango", bench::TimeUnit::Microseconds);
}
BENCHMARK(BM_DisclosureNotch)->UseManualTime()->Iterations(bench::Iterations(60))->Unit(benchmark::kMicrosecond);

// ---- The same text in the rich edit engine --------------------------------------------------------------

class RichEditText {
public:
    RichEditText() {
        host_.client = RECT{0, 0, kNoteWidth, kNoteHeight};
        host_.properties |= TXTBIT_READONLY;
        host_.charFormat.dwMask = CFM_SIZE | CFM_FACE | CFM_COLOR;
        host_.charFormat.yHeight = kFontPixels * 1440 / 96;
        std::u16string face = kFace;
        std::copy(face.begin(), face.end(), host_.charFormat.szFaceName);
        IUnknown* unknown = nullptr;
        CreateTextServices(nullptr, &host_, &unknown);
        void* object = nullptr;
        unknown->QueryInterface(IID_ITextServices, &object);
        unknown->Release();
        services_ = static_cast<ITextServices*>(object);
        services_->OnTxInPlaceActivate(&host_.client);
        // Its paragraphs end with the engine's paragraph mark.
        CString text = Disclosure();
        text.Replace(u"\n", u"\r");
        services_->TxSetText(text.GetString());
        dc_.CreateCompatibleDC(nullptr);
        bitmap_.CreateCompatibleBitmap(&dc_, kNoteWidth, kNoteHeight);
        old_ = dc_.SelectObject(&bitmap_);
        Draw();
        LONG max = 0;
        services_->TxGetVScroll(nullptr, &max, nullptr, nullptr, nullptr);
        if (max < 10 * kNoteHeight) Fail("the rich edit's text is not ten screens tall");
    }
    ~RichEditText() {
        dc_.SelectObject(old_);
        services_->Release();
    }
    double Notch(int direction) {
        const double start = ThreadSeconds();
        const LONG was = Position();
        services_->TxSendMessage(EM_LINESCROLL, 0, direction * 3, nullptr);
        Draw();
        const double seconds = ThreadSeconds() - start;
        if (Position() == was) Fail("a notch over the rich edit did not move it");
        return seconds;
    }

private:
    LONG Position() {
        LONG pos = 0;
        services_->TxGetVScroll(nullptr, nullptr, &pos, nullptr, nullptr);
        return pos;
    }
    void Draw() {
        RECT bounds{0, 0, kNoteWidth, kNoteHeight};
        dc_.FillSolidRect(0, 0, kNoteWidth, kNoteHeight, RGB(255, 255, 255));
        services_->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc_.GetSafeHdc(), nullptr, &bounds, nullptr, &bounds,
                          nullptr, 0, TXTVIEW_ACTIVE);
    }

    richtest::TestHost host_;
    ITextServices* services_ = nullptr;
    CDC dc_;
    CBitmap bitmap_;
    HBITMAP old_ = nullptr;
};

void BM_RichEditNotch(benchmark::State& state) {
    SharedRuntime();
    RichEditText edit;
    BarePangoText bare(Disclosure(), kNoteWidth, kNoteHeight);
    Hand editHand, bareHand;
    bench::MeasureInTurns(
        state, [&] { return edit.Notch(editHand.Next()); }, [&] { return bare.Notch(bareHand.Next()); }, "richedit",
        "pango", bench::TimeUnit::Microseconds);
}
BENCHMARK(BM_RichEditNotch)->UseManualTime()->Iterations(bench::Iterations(60))->Unit(benchmark::kMicrosecond);

// ---- News rows whose texts run past their row -----------------------------------------------------------

constexpr int kListWidth = 290, kListHeight = 420, kRowHeight = 52;

// A headline of about 150 characters and a summary of about 1,200.
CString Headline(int i) {
    CString text;
    text.Format(u"【盤後快訊 %d】", i);
    for (int k = 0; k < 6; ++k) text += u"台股加權指數終場上漲，電子權值股領軍，外資連續買超，";
    return text;
}
CString Summary(int i) {
    CString text;
    text.Format(u"%d：", i);
    for (int k = 0; k < 40; ++k) text += u"受美股科技股走強激勵，半導體類股全面走揚，成交量明顯放大。";
    return text;
}

class NewsList {
public:
    explicit NewsList(int rows) : parent_(kListWidth, kListHeight), canvas_(kListWidth, kListHeight) {
        SharedRuntime();
        list_ = parent_.AddControl(std::make_unique<CDuiListCtrl>(nullptr, &parent_));
        list_->SetAttribute(u"row-height", u"52", TRUE);
        list_->SetAttribute(u"fontname", kFace, TRUE);
        list_->SetAttribute(u"fontwidth", u"13", TRUE);
        list_->SetRect(CRect(0, 0, kListWidth, kListHeight));
        for (int i = 0; i < rows; ++i) list_->InsertItem(-1, CString(), Headline(i), Summary(i), u"13:30");
        list_->Draw(canvas_.dc, all_);
        if (list_->GetRowsPainted() < kListHeight / kRowHeight) Fail("no screen of rows was drawn");
        if (Summary(0).GetLength() < 1000) Fail("the rows' texts are not long");
    }
    double Notch(int direction) {
        const double seconds = WheelNotch(
            *list_, canvas_, direction, [&] { return list_->GetVScrollBar()->m_nCurrentPos; },
            "a notch over the list did not move it");
        if (list_->GetRowsPainted() < kListHeight / kRowHeight) Fail("a notch painted no screen of rows");
        return seconds;
    }

private:
    CBenchParent parent_;
    Canvas canvas_;
    CRect all_{0, 0, kListWidth, kListHeight};
    CDuiListCtrl* list_ = nullptr;
};

// The same rows as a bare Pango list draws them: a layout of each row's title and summary, ended with
// an ellipsis at the row's width, kept from row to row's next paint; a notch moves the rows by a row
// and paints those in view.
class BarePangoList {
public:
    explicit BarePangoList(int rows) {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kListWidth, kListHeight);
        cr_ = cairo_create(surface_);
        for (int i = 0; i < rows; ++i) {
            titles_.push_back(Line(Headline(i), true));
            summaries_.push_back(Line(Summary(i), false));
        }
    }
    ~BarePangoList() {
        for (PangoLayout* l : titles_) g_object_unref(l);
        for (PangoLayout* l : summaries_) g_object_unref(l);
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    double Notch(int direction) {
        const double start = ThreadSeconds();
        const int rows = static_cast<int>(titles_.size());
        const int was = first_;
        first_ = std::clamp(first_ + direction, 0, std::max(0, rows - kListHeight / kRowHeight));
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_paint(cr_);
        for (int row = first_, y = 0; row < rows && y < kListHeight; ++row, y += kRowHeight) {
            cairo_set_source_rgb(cr_, 0.12, 0.23, 0.37);
            cairo_move_to(cr_, 4, y + 2);
            pango_cairo_show_layout(cr_, titles_[static_cast<size_t>(row)]);
            cairo_set_source_rgb(cr_, 0.37, 0.42, 0.48);
            cairo_move_to(cr_, 4, y + kRowHeight / 2 + 2);
            pango_cairo_show_layout(cr_, summaries_[static_cast<size_t>(row)]);
        }
        cairo_surface_flush(surface_);
        const double seconds = ThreadSeconds() - start;
        if (first_ == was) Fail("a notch of the bare list did not move it");
        return seconds;
    }

private:
    PangoLayout* Line(const CString& text, bool bold) {
        PangoLayout* layout = pango_cairo_create_layout(cr_);
        BarePangoText::UseProgramOptions(cr_, layout);
        pango_layout_set_font_description(layout, BarePangoText::Font(bold));
        pango_layout_set_width(layout, (kListWidth - 20) * PANGO_SCALE);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        const std::string utf8 = WideToUtf8(text.View());
        pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
        return layout;
    }

    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    std::vector<PangoLayout*> titles_, summaries_;
    int first_ = 0;
};

void BM_NewsListNotch(benchmark::State& state) {
    const int rows = static_cast<int>(bench::QuickOr(200, 40));
    NewsList list(rows);
    BarePangoList bare(rows);
    Hand listHand, bareHand;
    bench::MeasureInTurns(
        state, [&] { return list.Notch(listHand.Next()); }, [&] { return bare.Notch(bareHand.Next()); }, "list",
        "pango", bench::TimeUnit::Microseconds);
}
BENCHMARK(BM_NewsListNotch)->UseManualTime()->Iterations(bench::Iterations(60))->Unit(benchmark::kMicrosecond);

}  // namespace
