// The program's fonts and Pango text layout.
#include "platform/internal/Text.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Fonts.h"
#include "platform/Paths.h"

namespace platform::text {
namespace {

// The loaded configuration, shared by every thread's font map. Replaced only by LoadFontConfiguration.
struct FontConfiguration {
    // Guards `config` alone; `generation` is atomic so that Ensure and Metrics can compare it
    // without taking this lock.
    std::mutex mutex;
    FcConfig* config = nullptr;
    std::atomic<int> generation{0};
};
FontConfiguration& Configuration() {
    static FontConfiguration* c = new FontConfiguration();
    return *c;
}

// Pango font maps are not shared between threads: each thread that draws text has its own, made from
// the current configuration and made again when the configuration changes.
struct ThreadFonts {
    int generation = -1;
    PangoFontMap* map = nullptr;
    PangoContext* contexts[2] = {nullptr, nullptr};

    ~ThreadFonts() { Clear(); }
    // Runs before a rebuild and again at thread end; std::exchange leaves null behind, so nothing
    // is released twice.
    void Clear() {
        for (auto*& c : contexts)
            if (c) g_object_unref(std::exchange(c, nullptr));
        if (map) g_object_unref(std::exchange(map, nullptr));
    }
    // Builds the map and both contexts when this thread has none or the generation has moved. The
    // number is read before the configuration: if a load slips in between, the map gets the new
    // configuration under the old number and is merely rebuilt at the next call. Read the other
    // way round, an old configuration could be filed under the new number and stay.
    void Ensure() {
        auto& conf = Configuration();
        int now = conf.generation.load();
        if (map && generation == now) return;
        Clear();
        generation = now;
        // Not pango_cairo_font_map_get_default: it reads the environment, which the UI thread may be
        // writing at start while the warm-up thread makes its map.
        map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        if (!map) map = pango_cairo_font_map_new();
        {
            // Held across the read and the call, so LoadFontConfiguration cannot destroy the
            // configuration before the font map has taken its own reference.
            std::lock_guard lock(conf.mutex);
            if (conf.config && PANGO_IS_FC_FONT_MAP(map))
                pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), conf.config);
        }
        for (int q = 0; q < 2; ++q) {
            PangoContext* ctx = pango_font_map_create_context(map);
            // Many Han characters are drawn differently in Chinese, Japanese and Korean fonts; the
            // language steers Pango's choice towards the Traditional Chinese forms.
            pango_context_set_language(ctx, pango_language_from_string("zh-tw"));
            cairo_font_options_t* options = cairo_font_options_create();
            cairo_font_options_set_antialias(options, q == 0 ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
            cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
            pango_cairo_context_set_font_options(ctx, options);
            cairo_font_options_destroy(options);
            contexts[q] = ctx;
        }
    }
};
thread_local ThreadFonts t_fonts;

// Shared by all threads and emptied when the generation changes. Underline and strikeout are not
// in the key because Describe does not pass them to Pango.
struct MetricsCache {
    std::mutex mutex;
    int generation = -1;
    std::map<std::tuple<std::string, double, int, bool>, FontMetrics> entries;
};
MetricsCache& Cache() {
    static MetricsCache* c = new MetricsCache();
    return *c;
}

}  // namespace

// The context belongs to the calling thread's ThreadFonts: callers must not unref it or hand it to
// another thread, and a later call may free it once the configuration has changed.
PangoContext* Context(Quality quality) {
    t_fonts.Ensure();
    return t_fonts.contexts[quality == Quality::Antialiased ? 0 : 1];
}

// Falls back to sans-serif, 12 pixels and weight 400 for unset fields. The size is absolute, in
// device units and not points: 13 pixels become 13 * 1024 = 13312 Pango units.
DescriptionPtr Describe(const FontSpec& font) {
    DescriptionPtr d(pango_font_description_new());
    pango_font_description_set_family(d.get(), font.family.empty() ? "sans-serif" : font.family.c_str());
    double size = font.pixelSize > 0 ? font.pixelSize : 12;
    pango_font_description_set_absolute_size(d.get(), size * PANGO_SCALE);
    int weight = std::clamp(font.weight > 0 ? font.weight : 400, 100, 1000);
    pango_font_description_set_weight(d.get(), static_cast<PangoWeight>(weight));
    pango_font_description_set_style(d.get(), font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

// Looks in the cache, measures on a miss and stores the result. The lock is released while Pango
// measures, so two threads may both measure a new font; the later store replaces the earlier one.
FontMetrics Metrics(const FontSpec& font) {
    auto& cache = Cache();
    auto key = std::make_tuple(font.family, font.pixelSize, font.weight, font.italic);
    int generation = Configuration().generation.load();
    {
        std::lock_guard lock(cache.mutex);
        if (cache.generation != generation) {
            cache.entries.clear();
            cache.generation = generation;
        }
        auto it = cache.entries.find(key);
        if (it != cache.entries.end()) return it->second;
    }
    PangoContext* ctx = Context(Quality::Antialiased);
    DescriptionPtr d = Describe(font);
    PangoFontMetrics* m = pango_context_get_metrics(ctx, d.get(), pango_context_get_language(ctx));
    FontMetrics out;
    out.ascent = pango_font_metrics_get_ascent(m) / double(PANGO_SCALE);
    out.descent = pango_font_metrics_get_descent(m) / double(PANGO_SCALE);
    out.lineHeight = pango_font_metrics_get_height(m) / double(PANGO_SCALE);
    // Pango gives 0 when it knows no line height; ascent plus descent then stand in.
    if (out.lineHeight <= 0) out.lineHeight = out.ascent + out.descent;
    pango_font_metrics_unref(m);
    std::lock_guard lock(cache.mutex);
    cache.entries[key] = out;
    return out;
}

FontSpec FromLogFont(const LOGFONTW& lf) {
    FontSpec f;
    std::u16string_view face(lf.lfFaceName, std::char_traits<char16_t>::length(lf.lfFaceName));
    f.family = WideToUtf8(face);
    f.weight = lf.lfWeight > 0 ? lf.lfWeight : 400;
    f.italic = lf.lfItalic != 0;
    f.underline = lf.lfUnderline != 0;
    f.strikeout = lf.lfStrikeOut != 0;
    if (lf.lfHeight < 0) {
        f.pixelSize = -static_cast<double>(lf.lfHeight);
    } else if (lf.lfHeight > 0) {
        // A cell height: the em size whose ascent and descent add up to it.
        f.pixelSize = 100;
        // Metrics needs family, weight and italic, so they are set before this. The cell is
        // measured at 100 pixels and scaled: if ascent plus descent come to 125, an lfHeight of 20
        // gives 20 * 100 / 125 = 16 pixels.
        FontMetrics m = Metrics(f);
        double cell = m.ascent + m.descent;
        f.pixelSize = cell > 0 ? lf.lfHeight * 100.0 / cell : lf.lfHeight;
    } else {
        f.pixelSize = 12;
    }
    return f;
}

Quality QualityOf(const LOGFONTW& lf) {
    return lf.lfQuality == NONANTIALIASED_QUALITY ? Quality::Aliased : Quality::Antialiased;
}

// The text goes through `shown`, with prefixes removed and breaks folded as the options ask, then
// through MakeLayoutText to UTF-8. With `prefix`, "&File && More" is shown as "File & More" with
// an access key at index 0; a lone & at the end is dropped.
LayoutPtr NewLayout(std::u16string_view text, const FontSpec& font, const LayoutOptions& options, Quality quality) {
    LayoutPtr layout(pango_layout_new(Context(quality)));
    std::u16string shown;
    shown.reserve(text.size());
    std::vector<size_t> accessKeys;  // indexes into `shown`
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (options.prefix && c == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                shown += u'&';
                ++i;
            } else if (i + 1 < text.size()) {
                accessKeys.push_back(shown.size());
            }
            continue;
        }
        if (options.singleParagraph && (c == u'\r' || c == u'\n')) {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            c = u' ';
        }
        shown += c;
    }
    const bool wraps = options.width >= 0 && options.wrap;
    const LayoutText prepared = MakeLayoutText(shown, wraps);
    DescriptionPtr d = Describe(font);
    pango_layout_set_font_description(layout.get(), d.get());

    PangoAttrList* attrs = pango_attr_list_new();
    if (font.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.strikeout) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    for (size_t key : accessKeys) {
        if (key >= shown.size()) continue;
        // A surrogate pair is underlined as a whole. For a key on the last character `next` equals
        // shown.size(), so `byteOf` needs an entry for the end of the text too.
        const size_t next = key + 1 < shown.size() && shown[key] >= 0xD800 && shown[key] <= 0xDBFF ? key + 2 : key + 1;
        PangoAttribute* a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        a->start_index = static_cast<guint>(prepared.byteOf[key]);
        a->end_index = static_cast<guint>(prepared.byteOf[next]);
        pango_attr_list_insert(attrs, a);
    }
    // May add to `attrs`, so it comes before the list goes to the layout.
    SetLayoutText(layout.get(), prepared, attrs);
    pango_layout_set_attributes(layout.get(), attrs);
    pango_attr_list_unref(attrs);

    if (options.width >= 0 && (options.wrap || options.ellipsize != PANGO_ELLIPSIZE_NONE)) {
        pango_layout_set_width(layout.get(), options.width * PANGO_SCALE);
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        pango_layout_set_ellipsize(layout.get(), options.ellipsize);
        // With wrapping, the ellipsis needs a height in pixels to find its last line; without an
        // ellipsis no height is set and the text runs on.
        if (!options.wrap)
            pango_layout_set_height(layout.get(), -1);  // one line per paragraph
        else if (options.height >= 0 && options.ellipsize != PANGO_ELLIPSIZE_NONE)
            pango_layout_set_height(layout.get(), options.height * PANGO_SCALE);
    }
    pango_layout_set_alignment(layout.get(), options.align);
    if (options.singleParagraph) pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    return layout;
}

void SetLayoutText(PangoLayout* layout, const LayoutText& text, PangoAttrList* attrs) {
    pango_layout_set_text(layout, text.utf8.data(), static_cast<int>(text.utf8.size()));
    if (text.itemStarts.empty()) return;
    // Pango begins an item wherever an attribute begins or ends, also one that changes nothing;
    // pango_attr_list_insert keeps equal neighbours apart.
    int from = 0;
    // With item starts 3 and 7 in 10 bytes the ranges are 0-3, 3-7 and 7-10, which cuts at 3 and
    // 7. The starts must be ascending byte offsets.
    for (size_t i = 0; i <= text.itemStarts.size(); ++i) {
        const int to = i < text.itemStarts.size() ? text.itemStarts[i] : static_cast<int>(text.utf8.size());
        PangoAttribute* a = pango_attr_letter_spacing_new(0);
        a->start_index = static_cast<guint>(from);
        a->end_index = static_cast<guint>(to);
        pango_attr_list_insert(attrs, a);
        from = to;
    }
}

// A rise of 0 moves no glyph, but its ends make Pango begin a new item there, as the letter
// spacing of 0 does in SetLayoutText.
void AddWidgetItemCuts(PangoAttrList* attrs, std::u16string_view bounded) {
    for (auto [from, to] : JoinerPieces(bounded, false)) {
        PangoAttribute* cut = pango_attr_rise_new(0);
        cut->start_index = static_cast<guint>(from);
        cut->end_index = static_cast<guint>(to);
        pango_attr_list_insert(attrs, cut);
    }
}

SIZE LogicalSize(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    // Rounded up so that a fraction of a pixel is not cut off: 1025 units give 2 pixels.
    return SIZE{static_cast<LONG>(std::ceil(logical.width / double(PANGO_SCALE))),
                static_cast<LONG>(std::ceil(logical.height / double(PANGO_SCALE)))};
}

}  // namespace platform::text

// Builds the new configuration completely before touching the current one, so a failure returns
// false and leaves the old fonts in use.
bool platform::LoadFontConfiguration(std::u16string_view programPath) {
    std::string path = ResolvePath(programPath);
    FcConfig* config = FcConfigCreate();
    if (!config) return false;
    if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue) ||
        !FcConfigBuildFonts(config)) {
        FcConfigDestroy(config);
        return false;
    }
    // GTK's own widgets (the native edits) resolve face names through the same configuration.
    FcConfigSetCurrent(config);
    auto& conf = text::Configuration();
    std::lock_guard lock(conf.mutex);
    // Drops this reference only; font maps of other threads keep theirs until Ensure rebuilds
    // them.
    if (conf.config) FcConfigDestroy(conf.config);
    conf.config = config;  // keeps the reference FcConfigCreate gave
    // Makes each thread rebuild its font map, and Metrics empty its cache, at the next use.
    ++conf.generation;
    return true;
}

// The body takes no stop token, so destroying the returned thread waits until both weights are
// laid out.
std::jthread platform::StartFontWarmUp(std::u16string face) try {
    return std::jthread([face = std::move(face)] {
        text::FontSpec spec;
        spec.family = WideToUtf8(face);
        spec.pixelSize = 13;
        for (int weight : {400, 700}) {
            spec.weight = weight;
            text::LayoutPtr layout = text::NewLayout(u"更新程式 登入帳號 Update 0123456789", spec,
                                                     text::LayoutOptions{}, text::Quality::Antialiased);
            // Pango lays out lazily: asking for the extents is what loads the fonts and shapes the
            // text.
            PangoRectangle logical;
            pango_layout_get_extents(layout.get(), nullptr, &logical);
        }
    });
} catch (const std::system_error&) {
    return {};  // no thread to spare: the first window loads the fonts itself
}

std::u16string platform::ResolveFontFamily(std::u16string_view face) {
    PangoContext* ctx = text::Context(text::Quality::Antialiased);
    text::FontSpec spec;
    spec.family = WideToUtf8(face);
    text::DescriptionPtr d = text::Describe(spec);
    PangoFont* font = pango_context_load_font(ctx, d.get());
    if (!font) return {};
    PangoFontDescription* used = pango_font_describe(font);
    const char* family = pango_font_description_get_family(used);
    // `family` points into `used`, so it is copied before the description is freed.
    std::u16string out = family ? Utf8ToWide(family) : std::u16string();
    pango_font_description_free(used);
    g_object_unref(font);
    return out;
}
