// Text layout with Pango over the program's fonts, shared by GDI's DrawText and GDI+'s strings.
// Included only by the drawing .cpp files of platform/.
#pragma once

#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/GdiTypes.h"
#include "platform/LayoutText.h"

namespace platform::text {

struct FontSpec {
    std::string family;     // UTF-8; empty means the default face
    double pixelSize = 12;  // em size in pixels
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
};

enum class Quality { Antialiased, Aliased };

// The Pango context of this thread for the program's fonts, language zh-TW, grey anti-aliasing (or
// none) with light hinting and whole-pixel glyph advances.
PangoContext* Context(Quality quality);

struct DescriptionDeleter {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using DescriptionPtr = std::unique_ptr<PangoFontDescription, DescriptionDeleter>;
DescriptionPtr Describe(const FontSpec& font);

struct FontMetrics {
    double ascent = 0;
    double descent = 0;
    double lineHeight = 0;  // line spacing
};
FontMetrics Metrics(const FontSpec& font);

// A GDI font as a Pango font: a negative height is the em size, a positive one the cell height.
FontSpec FromLogFont(const LOGFONTW& lf);
Quality QualityOf(const LOGFONTW& lf);

struct LayoutOptions {
    int width = -1;   // width to wrap or ellipsize at, in pixels; < 0: none
    int height = -1;  // wrapped text taller than this ends in an ellipsis (with `ellipsize`); < 0: none
    bool wrap = false;
    PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
    PangoAlignment align = PANGO_ALIGN_LEFT;
    bool singleParagraph = false;  // line breaks in the text do not start new lines
    bool prefix = false;           // "&" underlines the next character, "&&" is "&"
};

struct LayoutDeleter {
    void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;
LayoutPtr NewLayout(std::u16string_view text, const FontSpec& font, const LayoutOptions& options, Quality quality);

// Gives `layout` the text, and `attrs` an attribute for each of its items that changes nothing drawn, so
// that each item ends where the text says.
void SetLayoutText(PangoLayout* layout, const LayoutText& text, PangoAttrList* attrs);
// For a GTK widget's own layout of `bounded` (text with the stream-safe joiners): an attribute that draws
// nothing (a rise of 0) on every other piece between the joiners (text::JoinerPieces), so that the
// widget, which merges equal neighbouring attributes, still ends an item at each joiner.
void AddWidgetItemCuts(PangoAttrList* attrs, std::u16string_view bounded);

// The logical size of a layout in whole pixels (rounded up).
SIZE LogicalSize(PangoLayout* layout);

}  // namespace platform::text
