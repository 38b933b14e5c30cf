// Draws the pictures of the default skins as PNG files, so that no binary picture is kept in the
// repository. Usage: qv_skin_images <output folder> <picture>...
// Each picture is named by its file name without ".png"; the build asks for the ones the skins list.
// Pictures are made of shapes only (no text), so they look the same on every machine.
// Every picture is drawn once for each display scale the skins know, from the same shapes: at 100 %
// into the output folder, at 125, 150, 175 and 200 % into its sub-folders "125", "150", "175" and
// "200" (the picture sets the resource lists select by the style suffix of the display's DPI:
// "1x" from 120 DPI, "2x" from 144, "3x" from 168, "4x" from 192). A picture made of several looks
// (a strip of button states, a grid of scroll-bar cells) is scaled look by look, each look rounded
// to whole pixels, so that the controls that cut the strip into equal looks still find them.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

struct Rgb {
    double r, g, b;
};

constexpr Rgb Hex(unsigned value) {
    return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

void SetColour(cairo_t* cr, Rgb c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
    const double r = std::fmin(radius, std::fmin(w, h) / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// ---- Message-box icons (40 x 40) -------------------------------------------------------------------

constexpr int kIcon = 40;

void Disc(cairo_t* cr, Rgb colour) {
    cairo_arc(cr, kIcon / 2.0, kIcon / 2.0, kIcon / 2.0 - 1, 0, 2 * M_PI);
    SetColour(cr, colour);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
}

void IconInfo(cairo_t* cr) {
    Disc(cr, Hex(0x2D7FF9));
    cairo_arc(cr, 20, 11.5, 2.8, 0, 2 * M_PI);
    cairo_fill(cr);
    RoundedRect(cr, 17.5, 17, 5, 15, 2);
    cairo_fill(cr);
}

void IconQuestion(cairo_t* cr) {
    Disc(cr, Hex(0x3A8EE6));
    cairo_set_line_width(cr, 4.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_arc(cr, 20, 15, 6, M_PI, 2.3 * M_PI);  // the hook of the mark
    cairo_line_to(cr, 20, 24);
    cairo_stroke(cr);
    cairo_arc(cr, 20, 30.5, 2.8, 0, 2 * M_PI);
    cairo_fill(cr);
}

void IconWarn(cairo_t* cr) {
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 5);
    cairo_move_to(cr, 20, 4);
    cairo_line_to(cr, 37, 35);
    cairo_line_to(cr, 3, 35);
    cairo_close_path(cr);
    SetColour(cr, Hex(0xF5A623));
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    RoundedRect(cr, 17.75, 12, 4.5, 13, 2);
    cairo_fill(cr);
    cairo_arc(cr, 20, 30, 2.6, 0, 2 * M_PI);
    cairo_fill(cr);
}

void IconError(cairo_t* cr) {
    Disc(cr, Hex(0xE5484D));
    cairo_set_line_width(cr, 4.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 13, 13);
    cairo_line_to(cr, 27, 27);
    cairo_move_to(cr, 27, 13);
    cairo_line_to(cr, 13, 27);
    cairo_stroke(cr);
}

void IconCheck(cairo_t* cr) {
    Disc(cr, Hex(0x30A46C));
    cairo_set_line_width(cr, 4.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 11, 21);
    cairo_line_to(cr, 17.5, 27.5);
    cairo_line_to(cr, 29.5, 14);
    cairo_stroke(cr);
}

// ---- Buttons: four looks side by side (normal, hover, pressed, disabled) ---------------------------

constexpr int kButton = 24;  // one look; drawn stretched with 4-pixel corners

void ButtonStrip(cairo_t* cr, const Rgb (&fill)[4], const Rgb (&border)[4]) {
    for (int look = 0; look < 4; ++look) {
        RoundedRect(cr, look * kButton + 0.5, 0.5, kButton - 1, kButton - 1, 3);
        SetColour(cr, fill[look]);
        cairo_fill_preserve(cr);
        SetColour(cr, border[look]);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
}

void ButtonPrimary(cairo_t* cr) {
    ButtonStrip(cr, {Hex(0x2D6CDF), Hex(0x4A84EA), Hex(0x1F55B8), Hex(0xC5CCD6)},
                {Hex(0x2459BC), Hex(0x3A72D6), Hex(0x17449A), Hex(0xB3BBC7)});
}

void ButtonSecondary(cairo_t* cr) {
    ButtonStrip(cr, {Hex(0xFFFFFF), Hex(0xEEF3FB), Hex(0xDCE4F0), Hex(0xF0F2F5)},
                {Hex(0xB8C0CC), Hex(0x8FA6C8), Hex(0x7D8FAD), Hex(0xD5DAE1)});
}

// The caption's buttons: 32 x 28 per look, a white glyph on the caption colour. The close button turns
// red while hovered, minimise and maximise a lighter caption colour.
constexpr int kCloseW = 32;
constexpr int kCloseH = 28;

enum class CaptionGlyph { kClose, kMinimise, kMaximise, kRestore, kSkin };

void CaptionButton(cairo_t* cr, CaptionGlyph glyph) {
    const Rgb closeBack[4] = {Hex(0x1F3A5F), Hex(0xE5484D), Hex(0xC23B40), Hex(0x1F3A5F)};
    const Rgb plainBack[4] = {Hex(0x1F3A5F), Hex(0x36598A), Hex(0x2B4A75), Hex(0x1F3A5F)};
    const double glyphAlpha[4] = {0.9, 1.0, 1.0, 0.4};
    for (int look = 0; look < 4; ++look) {
        const double x = look * kCloseW;
        cairo_rectangle(cr, x, 0, kCloseW, kCloseH);
        SetColour(cr, glyph == CaptionGlyph::kClose ? closeBack[look] : plainBack[look],
                  look == 0 || look == 3 ? 0.0 : 1.0);
        cairo_fill(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, glyphAlpha[look]);
        cairo_set_line_width(cr, 1.6);
        switch (glyph) {
            case CaptionGlyph::kClose:
                cairo_move_to(cr, x + 11, 9);
                cairo_line_to(cr, x + 21, 19);
                cairo_move_to(cr, x + 21, 9);
                cairo_line_to(cr, x + 11, 19);
                break;
            case CaptionGlyph::kMinimise:
                cairo_move_to(cr, x + 11, 18.5);
                cairo_line_to(cr, x + 21, 18.5);
                break;
            case CaptionGlyph::kMaximise:
                cairo_rectangle(cr, x + 11.5, 9.5, 9, 9);
                break;
            case CaptionGlyph::kSkin:
                // A shirt: the background of the windows is their clothing.
                cairo_move_to(cr, x + 13, 8.5);
                cairo_line_to(cr, x + 10, 10.5);
                cairo_line_to(cr, x + 11.5, 13.5);
                cairo_line_to(cr, x + 12.5, 13);
                cairo_line_to(cr, x + 12.5, 19.5);
                cairo_line_to(cr, x + 19.5, 19.5);
                cairo_line_to(cr, x + 19.5, 13);
                cairo_line_to(cr, x + 20.5, 13.5);
                cairo_line_to(cr, x + 22, 10.5);
                cairo_line_to(cr, x + 19, 8.5);
                cairo_curve_to(cr, x + 18, 10.5, x + 14, 10.5, x + 13, 8.5);
                cairo_close_path(cr);
                break;
            case CaptionGlyph::kRestore:
                // The restored window before the one behind it.
                cairo_rectangle(cr, x + 10.5, 11.5, 8, 8);
                cairo_move_to(cr, x + 13.5, 11.5);
                cairo_line_to(cr, x + 13.5, 8.5);
                cairo_line_to(cr, x + 21.5, 8.5);
                cairo_line_to(cr, x + 21.5, 16.5);
                cairo_line_to(cr, x + 18.5, 16.5);
                break;
        }
        cairo_stroke(cr);
    }
}

// The close button of a light panel (the order bar): a dark cross that turns white on red while hovered.
void PanelCloseButton(cairo_t* cr) {
    const Rgb back[4] = {Hex(0xFFFFFF), Hex(0xE5484D), Hex(0xC23B40), Hex(0xFFFFFF)};
    const Rgb glyph[4] = {Hex(0x5F6B7A), Hex(0xFFFFFF), Hex(0xFFFFFF), Hex(0xC8CDD4)};
    for (int look = 0; look < 4; ++look) {
        const double x = look * kCloseW;
        if (look == 1 || look == 2) {
            RoundedRect(cr, x + 2, 2, kCloseW - 4, kCloseH - 4, 3);
            SetColour(cr, back[look]);
            cairo_fill(cr);
        }
        SetColour(cr, glyph[look]);
        cairo_set_line_width(cr, 2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, x + 11, 9);
        cairo_line_to(cr, x + 21, 19);
        cairo_move_to(cr, x + 21, 9);
        cairo_line_to(cr, x + 11, 19);
        cairo_stroke(cr);
    }
}

// ---- The split pages' pictures ------------------------------------------------------------------------

// A split page's button: four looks of 26 x 24 (normal, hover, pressed, disabled), each a button face with
// a small screen divided as the page divides the main window.
constexpr int kSplitW = 26;
constexpr int kSplitH = 24;

// The panes of a page in twelfths of the screen: {left, top, right, bottom}. The main skin's split
// pages are laid out the same way.
struct Pane {
    int l, t, r, b;
};

const std::vector<Pane>& SplitPanes(int page) {
    static const std::vector<Pane> pages[10] = {
        {{0, 0, 12, 12}},                                               // one board
        {{0, 0, 6, 12}, {6, 0, 12, 12}},                                // two side by side
        {{0, 0, 4, 12}, {4, 0, 8, 12}, {8, 0, 12, 12}},                 // three columns
        {{0, 0, 3, 12}, {3, 0, 6, 12}, {6, 0, 9, 12}, {9, 0, 12, 12}},  // four columns
        {{0, 0, 12, 6}, {0, 6, 12, 12}},                                // two stacked
        {{0, 0, 6, 6}, {6, 0, 12, 6}, {0, 6, 6, 12}, {6, 6, 12, 12}},   // four in a square
        {{0, 0, 8, 12}, {8, 0, 12, 6}, {8, 6, 12, 12}},                 // a large one, two at its right
        {{0, 0, 12, 6}, {0, 6, 6, 12}, {6, 6, 12, 12}},                 // a wide one over two
        {{0, 0, 4, 6}, {4, 0, 8, 6}, {8, 0, 12, 6}, {0, 6, 4, 12}, {4, 6, 8, 12}, {8, 6, 12, 12}},  // six
        {{0, 0, 6, 12}, {6, 0, 12, 4}, {6, 4, 12, 8}, {6, 8, 12, 12}},  // a large one, three at its right
    };
    return pages[page - 1];
}

void SplitPageIcon(cairo_t* cr, int page) {
    const Rgb face[4] = {Hex(0xFFFFFF), Hex(0xEEF3FB), Hex(0xDCE4F0), Hex(0xF0F2F5)};
    const Rgb border[4] = {Hex(0xB8C0CC), Hex(0x8FA6C8), Hex(0x7D8FAD), Hex(0xD5DAE1)};
    const Rgb pane[4] = {Hex(0x2D6CDF), Hex(0x1F55B8), Hex(0x17449A), Hex(0xB3BBC7)};
    for (int look = 0; look < 4; ++look) {
        const int x0 = look * kSplitW;
        RoundedRect(cr, x0 + 0.5, 0.5, kSplitW - 1, kSplitH - 1, 3);
        SetColour(cr, face[look]);
        cairo_fill_preserve(cr);
        SetColour(cr, border[look]);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        // The screen: 18 x 14 pixels in the middle of the look, whole pixels, one pixel of the face
        // between neighbouring panes.
        const int sx = x0 + 4, sy = 5, sw = 18, sh = 14;
        for (const Pane& p : SplitPanes(page)) {
            const int l = sx + (p.l * sw + 6) / 12 + (p.l ? 1 : 0);
            const int t = sy + (p.t * sh + 6) / 12 + (p.t ? 1 : 0);
            const int r = sx + (p.r * sw + 6) / 12;
            const int b = sy + (p.b * sh + 6) / 12;
            cairo_rectangle(cr, l, t, r - l, b - t);
            SetColour(cr, pane[look]);
            cairo_fill(cr);
        }
    }
}

// ---- Scroll bars -------------------------------------------------------------------------------------

// Four looks: the channel, then the thumb normal, hot and dragged.
constexpr unsigned kScrollLooks[4] = {0xE6E9EE, 0xB8C0CC, 0x9AA4B2, 0x7D8897};
constexpr int kScrollCell = 10;

// Vertical: 4 columns (looks) of 3 cells (top cap, middle, bottom cap).
void ScrollVertical(cairo_t* cr) {
    for (int look = 0; look < 4; ++look) {
        RoundedRect(cr, look * kScrollCell + 2, 1, kScrollCell - 4, 3 * kScrollCell - 2, 3);
        SetColour(cr, Hex(kScrollLooks[look]));
        cairo_fill(cr);
    }
}

// Horizontal: 4 rows (looks) of 3 cells (left cap, middle, right cap).
void ScrollHorizontal(cairo_t* cr) {
    for (int look = 0; look < 4; ++look) {
        RoundedRect(cr, 1, look * kScrollCell + 2, 3 * kScrollCell - 2, kScrollCell - 4, 3);
        SetColour(cr, Hex(kScrollLooks[look]));
        cairo_fill(cr);
    }
}

// Arrow buttons: four looks of 10 x 14 (up, down) or 14 x 10 (left, right), a small triangle each.
// A menu's sub-menu arrow has two looks, the item's normal one and its hover one.
constexpr unsigned kArrowLooks[4] = {0x8A94A3, 0x5F6B7A, 0x3F4957, 0xC8CDD4};

void Arrow(cairo_t* cr, bool vertical, bool forward, int looks = 4) {
    const double w = vertical ? 10 : 14;
    const double h = vertical ? 14 : 10;
    for (int look = 0; look < looks; ++look) {
        const double cx = look * w + w / 2;
        const double cy = h / 2;
        const double s = forward ? 1 : -1;  // towards the end of the bar, or back
        if (vertical) {
            cairo_move_to(cr, cx - 3.5, cy - 2 * s);
            cairo_line_to(cr, cx + 3.5, cy - 2 * s);
            cairo_line_to(cr, cx, cy + 2.5 * s);
        } else {
            cairo_move_to(cr, cx - 2 * s, cy - 3.5);
            cairo_line_to(cr, cx - 2 * s, cy + 3.5);
            cairo_line_to(cr, cx + 2.5 * s, cy);
        }
        cairo_close_path(cr);
        SetColour(cr, Hex(kArrowLooks[look]));
        cairo_fill(cr);
    }
}

// ---- Split-page tabs ---------------------------------------------------------------------------------

// A tab of a split page: three looks side by side (normal, hover, current), each a tab with round top
// corners; the title is drawn over it by the tab control.
constexpr int kTabW = 100;
constexpr int kTabH = 25;
constexpr unsigned kTabLooks[3] = {0x3F454A, 0x4C545B, 0x5B6164};

void SplitTab(cairo_t* cr) {
    for (int look = 0; look < 3; ++look) {
        const double x = look * kTabW + 1;
        const double r = 5;
        cairo_new_sub_path(cr);
        cairo_move_to(cr, x, kTabH);
        cairo_arc(cr, x + r, 2 + r, r, M_PI, 3 * M_PI / 2);
        cairo_arc(cr, x + kTabW - 2 - r, 2 + r, r, 3 * M_PI / 2, 2 * M_PI);
        cairo_line_to(cr, x + kTabW - 2, kTabH);
        cairo_close_path(cr);
        SetColour(cr, Hex(kTabLooks[look]));
        cairo_fill(cr);
    }
    // The current tab's mark along its top.
    cairo_rectangle(cr, 2 * kTabW + 6, 2, kTabW - 14, 2);
    SetColour(cr, Hex(0x2786E6));
    cairo_fill(cr);
}

// A small glyph button in four looks (normal, hover, pressed, disabled): a cross (a tab's close
// button) or a plus (the add button of a split page).
constexpr unsigned kGlyphLooks[4] = {0xB8C0CC, 0xFFFFFF, 0x9AA4B2, 0x6B7480};

void GlyphButton(cairo_t* cr, int size, bool plus) {
    for (int look = 0; look < 4; ++look) {
        const double x = look * size;
        if (look == 1 || look == 2) {
            cairo_arc(cr, x + size / 2.0, size / 2.0, size / 2.0 - 0.5, 0, 2 * M_PI);
            SetColour(cr, Hex(look == 1 ? 0x6E7680 : 0x4C545B));
            cairo_fill(cr);
        }
        const double inset = size * 0.3;
        cairo_set_line_width(cr, size >= 16 ? 2 : 1.5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        if (plus) {
            cairo_move_to(cr, x + size / 2.0, inset);
            cairo_line_to(cr, x + size / 2.0, size - inset);
            cairo_move_to(cr, x + inset, size / 2.0);
            cairo_line_to(cr, x + size - inset, size / 2.0);
        } else {
            cairo_move_to(cr, x + inset, inset);
            cairo_line_to(cr, x + size - inset, size - inset);
            cairo_move_to(cr, x + size - inset, inset);
            cairo_line_to(cr, x + inset, size - inset);
        }
        SetColour(cr, Hex(kGlyphLooks[look]));
        cairo_stroke(cr);
    }
}

// ---- Backgrounds and the program's mark ------------------------------------------------------------

// The fallback skin picture of dialogs that give no background of their own.
void SkinPicture(cairo_t* cr, int w, int h) {
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0.97, 0.98, 0.99);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0.91, 0.93, 0.96);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
}

// The built-in skin pictures the skin chooser offers ("SKIN_PIC_1" to "SKIN_PIC_5"): light washes of
// colour with a soft pattern, light enough for dark text over them.
void SkinWash(cairo_t* cr, int w, int h, unsigned top, unsigned bottom, int pattern) {
    const Rgb a = Hex(top), b = Hex(bottom);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, w, h);
    cairo_pattern_add_color_stop_rgb(gradient, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1, b.r, b.g, b.b);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    switch (pattern) {
        case 0:  // waves
            cairo_set_line_width(cr, 6);
            for (int y = 30; y < h + 40; y += 45) {
                cairo_move_to(cr, 0, y);
                for (int x = 0; x < w; x += 80) cairo_curve_to(cr, x + 20, y - 18, x + 60, y + 18, x + 80, y);
                cairo_stroke(cr);
            }
            break;
        case 1:  // circles
            for (int i = 0; i < 6; ++i) {
                cairo_arc(cr, (i * 73) % w, (i * 151) % h, 30 + 12 * i, 0, 2 * M_PI);
                cairo_fill(cr);
            }
            break;
        case 2:  // diagonal bands
            for (int x = -h; x < w; x += 60) {
                cairo_move_to(cr, x, h);
                cairo_line_to(cr, x + h, 0);
                cairo_line_to(cr, x + h + 24, 0);
                cairo_line_to(cr, x + 24, h);
                cairo_close_path(cr);
                cairo_fill(cr);
            }
            break;
        case 3:  // dots
            for (int y = 10; y < h; y += 24) {
                for (int x = (y / 24) % 2 ? 22 : 10; x < w; x += 24) {
                    cairo_arc(cr, x, y, 3, 0, 2 * M_PI);
                    cairo_fill(cr);
                }
            }
            break;
        default:  // hills
            cairo_move_to(cr, 0, h);
            cairo_curve_to(cr, w * 0.25, h * 0.45, w * 0.55, h * 0.95, w, h * 0.55);
            cairo_line_to(cr, w, h);
            cairo_close_path(cr);
            cairo_fill(cr);
            break;
    }
}

// A spruce of three tiers on a rounded square: the program's icon and logo.
void Mark(cairo_t* cr, int size) {
    const double s = size / 48.0;
    RoundedRect(cr, 0, 0, size, size, 9 * s);
    SetColour(cr, Hex(0x1F3A5F));
    cairo_fill(cr);
    const double tiers[3][3] = {{8, 20, 11}, {15, 30, 14}, {22, 40, 17}};  // top, base, half width
    SetColour(cr, Hex(0x5FD38D));
    for (const auto& tier : tiers) {
        cairo_move_to(cr, 24 * s, tier[0] * s);
        cairo_line_to(cr, (24 + tier[2]) * s, tier[1] * s);
        cairo_line_to(cr, (24 - tier[2]) * s, tier[1] * s);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    cairo_rectangle(cr, 22 * s, 40 * s, 4 * s, 4 * s);
    SetColour(cr, Hex(0xC8A46E));
    cairo_fill(cr);
}

// ---- Member login pictures (22 x 22): the password edit's eye and the SMS code request --------

constexpr int kLoginIcon = 22;

// An eye: open shows the pupil, closed is the lower lid with lashes.
void Eye(cairo_t* cr, bool open) {
    SetColour(cr, Hex(0x5F6B7A));
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (open) {
        cairo_move_to(cr, 2, 11);
        cairo_curve_to(cr, 6, 4, 16, 4, 20, 11);
        cairo_curve_to(cr, 16, 18, 6, 18, 2, 11);
        cairo_stroke(cr);
        cairo_arc(cr, 11, 11, 3.2, 0, 2 * M_PI);
        cairo_fill(cr);
        return;
    }
    cairo_move_to(cr, 2, 9);
    cairo_curve_to(cr, 6, 15, 16, 15, 20, 9);
    cairo_stroke(cr);
    for (double x : {5.0, 11.0, 17.0}) {
        cairo_move_to(cr, x, 13.5);
        cairo_line_to(cr, x + (x - 11) * 0.25, 17);
    }
    cairo_stroke(cr);
}

// An envelope with a send arrow: coloured while a code may be asked for, grey while it may not.
void SmsCode(cairo_t* cr, bool enabled) {
    SetColour(cr, enabled ? Hex(0x2D7FF9) : Hex(0xB8C0CC));
    RoundedRect(cr, 1, 4, 20, 14, 2);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.6);
    cairo_move_to(cr, 3, 6.5);
    cairo_line_to(cr, 11, 12);
    cairo_line_to(cr, 19, 6.5);
    cairo_stroke(cr);
}

struct Picture {
    int width;
    int height;
    std::function<void(cairo_t*)> draw;
    int looksAcross = 1;  // equal looks side by side
    int looksDown = 1;    // equal looks one above the other
};

// The display scales in percent; 100 goes into the output folder itself.
constexpr int kScales[] = {100, 125, 150, 175, 200};

const std::map<std::string, Picture>& Pictures() {
    static const std::map<std::string, Picture> pictures = {
        {"icon_info", {kIcon, kIcon, IconInfo}},
        {"icon_question", {kIcon, kIcon, IconQuestion}},
        {"icon_warn", {kIcon, kIcon, IconWarn}},
        {"icon_error", {kIcon, kIcon, IconError}},
        {"icon_check", {kIcon, kIcon, IconCheck}},
        {"btn_primary", {4 * kButton, kButton, ButtonPrimary, 4}},
        {"btn_secondary", {4 * kButton, kButton, ButtonSecondary, 4}},
        {"btn_close", {4 * kCloseW, kCloseH, [](cairo_t* cr) { CaptionButton(cr, CaptionGlyph::kClose); }, 4}},
        {"btn_min", {4 * kCloseW, kCloseH, [](cairo_t* cr) { CaptionButton(cr, CaptionGlyph::kMinimise); }, 4}},
        {"btn_max", {4 * kCloseW, kCloseH, [](cairo_t* cr) { CaptionButton(cr, CaptionGlyph::kMaximise); }, 4}},
        {"btn_restore", {4 * kCloseW, kCloseH, [](cairo_t* cr) { CaptionButton(cr, CaptionGlyph::kRestore); }, 4}},
        {"btn_skin", {4 * kCloseW, kCloseH, [](cairo_t* cr) { CaptionButton(cr, CaptionGlyph::kSkin); }, 4}},
        {"btn_close_panel", {4 * kCloseW, kCloseH, PanelCloseButton, 4}},
        {"scroll_v", {4 * kScrollCell, 3 * kScrollCell, ScrollVertical, 4, 3}},
        {"scroll_h", {3 * kScrollCell, 4 * kScrollCell, ScrollHorizontal, 3, 4}},
        {"arrow_up", {40, 14, [](cairo_t* cr) { Arrow(cr, true, false); }, 4}},
        {"arrow_down", {40, 14, [](cairo_t* cr) { Arrow(cr, true, true); }, 4}},
        {"arrow_left", {56, 10, [](cairo_t* cr) { Arrow(cr, false, false); }, 4}},
        {"arrow_right", {56, 10, [](cairo_t* cr) { Arrow(cr, false, true); }, 4}},
        {"menu_arrow", {28, 10, [](cairo_t* cr) { Arrow(cr, false, true, 2); }, 2}},
        {"split_page_01", {4 * kSplitW, kSplitH, [](cairo_t* cr) { SplitPageIcon(cr, 1); }, 4}},
        {"split_page_02", {4 * kSplitW, kSplitH, [](cairo_t* cr) { SplitPageIcon(cr, 2); }, 4}},
        {"split_page_03", {4 * kSplitW, kSplitH, [](cairo_t* cr) { SplitPageIcon(cr, 3); }, 4}},
        {"split_page_04", {4 * kSplitW, kSplitH, [](cairo_t* cr) { SplitPageIcon(cr, 4); }, 4}},
        {"split_page_05", {4 * kSplitW, kSplitH, [](cairo_t* cr) { SplitPageIcon(cr, 5); }, 4}},
        {"split_page_06", {4 * kSplitW, kSplitH, [](cairo_t* cr) { SplitPageIcon(cr, 6); }, 4}},
        {"split_page_07", {4 * kSplitW, kSplitH, [](cairo_t* cr) { SplitPageIcon(cr, 7); }, 4}},
        {"split_page_08", {4 * kSplitW, kSplitH, [](cairo_t* cr) { SplitPageIcon(cr, 8); }, 4}},
        {"split_page_09", {4 * kSplitW, kSplitH, [](cairo_t* cr) { SplitPageIcon(cr, 9); }, 4}},
        {"split_page_10", {4 * kSplitW, kSplitH, [](cairo_t* cr) { SplitPageIcon(cr, 10); }, 4}},
        {"tab_split", {3 * kTabW, kTabH, SplitTab, 3}},
        {"tab_close", {4 * 12, 12, [](cairo_t* cr) { GlyphButton(cr, 12, false); }, 4}},
        {"tab_add", {4 * 19, 19, [](cairo_t* cr) { GlyphButton(cr, 19, true); }, 4}},
        {"skin_pic_0", {320, 240, [](cairo_t* cr) { SkinPicture(cr, 320, 240); }}},
        {"skin_pic_1", {320, 240, [](cairo_t* cr) { SkinWash(cr, 320, 240, 0xDCEBFA, 0xF4F8FD, 0); }}},
        {"skin_pic_2", {320, 240, [](cairo_t* cr) { SkinWash(cr, 320, 240, 0xDDF3E6, 0xF5FBF7, 1); }}},
        {"skin_pic_3", {320, 240, [](cairo_t* cr) { SkinWash(cr, 320, 240, 0xFBE9D7, 0xFEF8F1, 2); }}},
        {"skin_pic_4", {320, 240, [](cairo_t* cr) { SkinWash(cr, 320, 240, 0xE9E3F7, 0xF8F6FD, 3); }}},
        {"skin_pic_5", {320, 240, [](cairo_t* cr) { SkinWash(cr, 320, 240, 0xE3E7EC, 0xF7F8FA, 4); }}},
        {"app_icon", {32, 32, [](cairo_t* cr) { Mark(cr, 32); }}},
        {"logo", {48, 48, [](cairo_t* cr) { Mark(cr, 48); }}},
        {"login_eye_close", {kLoginIcon, kLoginIcon, [](cairo_t* cr) { Eye(cr, false); }}},
        {"login_eye_open", {kLoginIcon, kLoginIcon, [](cairo_t* cr) { Eye(cr, true); }}},
        {"login_sms_code", {kLoginIcon, kLoginIcon, [](cairo_t* cr) { SmsCode(cr, true); }}},
        {"login_sms_code_wait", {kLoginIcon, kLoginIcon, [](cairo_t* cr) { SmsCode(cr, false); }}},
    };
    return pictures;
}

// One look of `size` pixels at `percent`, in whole pixels.
int ScaledLook(int size, int percent) { return static_cast<int>(std::lround(size * percent / 100.0)); }

bool Write(const std::string& folder, const std::string& name, const Picture& picture, int percent) {
    const int width = picture.looksAcross * ScaledLook(picture.width / picture.looksAcross, percent);
    const int height = picture.looksDown * ScaledLook(picture.height / picture.looksDown, percent);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // The same shapes on a larger grid: drawn, not stretched from the 100 % pixels.
    cairo_scale(cr, static_cast<double>(width) / picture.width, static_cast<double>(height) / picture.height);
    picture.draw(cr);
    cairo_destroy(cr);
    const std::string path = folder + "/" + name + ".png";
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "qv_skin_images: cannot write %s: %s\n", path.c_str(), cairo_status_to_string(status));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qv_skin_images <output folder> <picture>...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        auto found = Pictures().find(argv[i]);
        if (found == Pictures().end()) {
            std::fprintf(stderr, "qv_skin_images: no picture named %s\n", argv[i]);
            return 2;
        }
        for (int percent : kScales) {
            const std::string folder =
                percent == 100 ? std::string(argv[1]) : std::string(argv[1]) + "/" + std::to_string(percent);
            if (!Write(folder, found->first, found->second, percent)) return 1;
        }
    }
    return 0;
}
