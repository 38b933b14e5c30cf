// The native edit of the gtk backend. The widget only shows: the edit window of the core keeps the
// text and the selection, and the widget takes no key and no click of its own (clicks go to the core
// as raw input, keys never reach it). It hosts the input method through a context of its own (the
// widget's built-in one is switched off), so that the core decides what a key is: the method sees each
// key of its top-level window first (FilterKey), a key it takes becomes VK_PROCESSKEY, its commits
// become input-method results for the edit window, and its composition is shown in the widget,
// underlined at the caret, without ever entering the edit's text.
#include "platform/window/NativeEditGtk.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/EditControl.h"
#include "platform/Fonts.h"
#include "platform/LayoutText.h"
#include "platform/internal/Text.h"
#include "platform/window/Core.h"
#include "platform/window/EditText.h"

namespace platform::window::gtkedit {

namespace et = edittext;

namespace {

class GtkEdit;
GtkEdit* g_focused = nullptr;  // the edit that has the program's keyboard focus

// Code points in the first `units` UTF-16 units, and the units of the first `points` code points.
int CodePoints(std::u16string_view s, int units) {
    int n = 0;
    for (int i = 0; i < units && i < static_cast<int>(s.size()); ++i) {
        if (!(s[i] >= 0xDC00 && s[i] <= 0xDFFF && i > 0 && s[i - 1] >= 0xD800 && s[i - 1] <= 0xDBFF)) ++n;
    }
    return n;
}

int Units(std::u16string_view s, int points) {
    int i = 0;
    for (int n = 0; n < points && i < static_cast<int>(s.size()); ++n) {
        bool pair = s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < static_cast<int>(s.size()) && s[i + 1] >= 0xDC00 &&
                    s[i + 1] <= 0xDFFF;
        i += pair ? 2 : 1;
    }
    return i;
}

std::string Hex(COLORREF c) {
    char buffer[8];
    std::snprintf(buffer, sizeof(buffer), "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return buffer;
}

// A face name from a skin as a CSS string: quotes and backslashes escaped, control characters dropped.
std::string CssString(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
        if (static_cast<unsigned char>(ch) < 0x20) continue;
        if (ch == '"' || ch == '\\') out.push_back('\\');
        out.push_back(ch);
    }
    return out + "\"";
}

void QueueCommit(HWND hwnd, std::u16string text) {
    InputEvent e;
    e.kind = InputEvent::Kind::ImeCommit;
    e.window = hwnd;
    e.text = std::move(text);
    e.time = GetClock().MonotonicNow();
    QueueInput(e);
}

class GtkEdit final : public NativeEdit {
public:
    GtkEdit(HWND hwnd, bool multiline) : hwnd_(hwnd), multiline_(multiline) {
        if (multiline_) {
            root_ = gtk_scrolled_window_new(nullptr, nullptr);
            view_ = gtk_text_view_new();
            buffer_ = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view_));
            gtk_text_buffer_create_tag(buffer_, "composition", "underline", PANGO_UNDERLINE_SINGLE, nullptr);
            gtk_text_buffer_create_tag(buffer_, "item-cut", "letter-spacing", 1, nullptr);
            gtk_container_add(GTK_CONTAINER(root_), view_);
            g_signal_connect(buffer_, "insert-text", G_CALLBACK(&OnBufferInsert), this);
            g_signal_connect(buffer_, "delete-range", G_CALLBACK(&OnBufferDelete), this);
        } else {
            root_ = gtk_entry_new();
            entry_ = root_;
            gtk_entry_set_has_frame(GTK_ENTRY(entry_), FALSE);
            gtk_entry_set_width_chars(GTK_ENTRY(entry_), 0);
            g_signal_connect(entry_, "insert-text", G_CALLBACK(&OnEntryInsert), this);
            g_signal_connect(entry_, "delete-text", G_CALLBACK(&OnEntryDelete), this);
        }
        g_object_ref_sink(root_);
        GtkWidget* inner = Inner();
        // The widget's own input method is off: the edit's context below takes its place.
        g_object_set(inner, "im-module", "gtk-im-context-none", nullptr);
        gtk_drag_dest_unset(inner);
        // A text view makes its buffer's paste targets its drop targets again whenever they change (a
        // rich-text format registered for a paste): as no drop target, it would only warn about it on
        // the terminal. Its buffer's paste targets are no concern of a widget that only shows (its
        // destruction below is the other time a text view sets them).
        if (multiline_) {
            g_signal_handlers_disconnect_matched(
                buffer_, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DETAIL | G_SIGNAL_MATCH_DATA),
                g_signal_lookup("notify", G_TYPE_OBJECT), g_quark_from_static_string("paste-target-list"), nullptr,
                nullptr, view_);
        }
        g_signal_connect(inner, "button-press-event", G_CALLBACK(&OnButton), this);
        g_signal_connect(inner, "button-release-event", G_CALLBACK(&OnButton), this);
        g_signal_connect(inner, "motion-notify-event", G_CALLBACK(&OnMotion), this);
        g_signal_connect(root_, "realize", G_CALLBACK(&OnRealize), this);
        g_signal_connect(root_, "unrealize", G_CALLBACK(&OnUnrealize), this);
        gtk_widget_show_all(root_);
        gtk_widget_hide(root_);

        im_ = gtk_im_multicontext_new();
        g_signal_connect(im_, "commit", G_CALLBACK(&OnCommit), this);
        g_signal_connect(im_, "preedit-start", G_CALLBACK(&OnPreedit), this);
        g_signal_connect(im_, "preedit-changed", G_CALLBACK(&OnPreedit), this);
        g_signal_connect(im_, "preedit-end", G_CALLBACK(&OnPreedit), this);
        g_signal_connect(im_, "retrieve-surrounding", G_CALLBACK(&OnRetrieveSurrounding), this);

        css_ = gtk_css_provider_new();
        gtk_style_context_add_provider(gtk_widget_get_style_context(inner), GTK_STYLE_PROVIDER(css_),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        if (root_ != inner) {
            gtk_style_context_add_provider(gtk_widget_get_style_context(root_), GTK_STYLE_PROVIDER(css_),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        }
    }

    ~GtkEdit() override {
        if (g_focused == this) g_focused = nullptr;
        g_signal_handlers_disconnect_by_data(im_, this);
        if (imFocused_) gtk_im_context_focus_out(im_);
        gtk_im_context_set_client_window(im_, nullptr);
        g_object_unref(im_);
        g_signal_handlers_disconnect_by_data(Inner(), this);
        g_signal_handlers_disconnect_by_data(root_, this);
        if (buffer_) g_signal_handlers_disconnect_by_data(buffer_, this);
        // A text view being destroyed takes a fresh buffer and sets its paste targets as its drop
        // targets: it becomes a drop target that accepts nothing again for that, or GTK warns.
        if (view_) gtk_drag_dest_set(view_, static_cast<GtkDestDefaults>(0), nullptr, 0, static_cast<GdkDragAction>(0));
        gtk_widget_destroy(root_);
        g_object_unref(root_);
        g_object_unref(css_);
    }

    void* Widget() override { return root_; }

    void Update(const NativeEditState& state) override {
        state_ = state;
        Show();
    }

    void SetFocus(bool focused) override {
        focused_ = focused;
        GtkWidget* top = gtk_widget_get_toplevel(root_);
        if (focused) {
            g_focused = this;
            if (GTK_IS_WINDOW(top)) gtk_window_set_focus(GTK_WINDOW(top), Inner());
            ImFocus(true);
        } else {
            if (g_focused == this) g_focused = nullptr;
            ImFocus(false);
            if (GTK_IS_WINDOW(top) && gtk_window_get_focus(GTK_WINDOW(top)) == Inner()) {
                gtk_window_set_focus(GTK_WINDOW(top), nullptr);
            }
        }
    }

    std::u16string Composition() override { return composition_; }

    std::u16string EndComposition() override {
        std::u16string text = std::exchange(composition_, std::u16string());
        compositionCursor_ = 0;
        if (text.empty()) return text;
        // The method forgets its composition; whatever it commits of it meanwhile (or, for a method
        // that answers later, before the next key) is dropped: the caller delivers `text` itself.
        ending_ = true;
        gtk_im_context_reset(im_);
        ending_ = false;
        discardUntilKey_ = true;
        composition_.clear();
        Show();
        return text;
    }

    std::optional<int> CharFromPoint(POINT client) override {
        GtkWidget* inner = Inner();
        if (!gtk_widget_get_realized(inner)) return std::nullopt;
        int points = 0;
        if (entry_) {
            int lx = 0, ly = 0;
            gtk_entry_get_layout_offsets(GTK_ENTRY(entry_), &lx, &ly);
            PangoLayout* layout = gtk_entry_get_layout(GTK_ENTRY(entry_));
            int index = 0, trailing = 0;
            pango_layout_xy_to_index(layout, (client.x - lx) * PANGO_SCALE, (client.y - ly) * PANGO_SCALE, &index,
                                     &trailing);
            int textIndex = gtk_entry_layout_index_to_text_index(GTK_ENTRY(entry_), index);
            const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
            points = static_cast<int>(g_utf8_pointer_to_offset(text, text + textIndex)) + trailing;
        } else {
            int vx = 0, vy = 0, bx = 0, by = 0;
            gtk_widget_translate_coordinates(root_, view_, client.x, client.y, &vx, &vy);
            gtk_text_view_window_to_buffer_coords(GTK_TEXT_VIEW(view_), GTK_TEXT_WINDOW_WIDGET, vx, vy, &bx, &by);
            GtkTextIter it;
            int trailing = 0;
            gtk_text_view_get_iter_at_position(GTK_TEXT_VIEW(view_), &it, &trailing, bx, by);
            points = gtk_text_iter_get_offset(&it) + trailing;
        }
        int caretShown = 0;
        std::u16string shown = Shown(&caretShown);
        int unit = Units(shown, points);
        // A point inside the composition is the caret; behind it, the text moves back by its length.
        int length = static_cast<int>(composition_.size());
        if (length && unit > caretShown) unit = std::max(caretShown, unit - length);
        return et::FromDisplay(state_.text, unit, BoundsMarks());
    }

    std::optional<POINT> PointFromChar(int index) override {
        GtkWidget* inner = Inner();
        if (!gtk_widget_get_realized(inner)) return std::nullopt;
        int caretShown = 0;
        std::u16string shown = Shown(&caretShown);
        int unit = et::ToDisplay(state_.text, index, BoundsMarks());
        if (!composition_.empty() && unit > caretShown) unit += static_cast<int>(composition_.size());
        int points = CodePoints(shown, unit);
        if (entry_) {
            int lx = 0, ly = 0;
            gtk_entry_get_layout_offsets(GTK_ENTRY(entry_), &lx, &ly);
            const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
            int byte = static_cast<int>(g_utf8_offset_to_pointer(text, points) - text);
            int layoutIndex = gtk_entry_text_index_to_layout_index(GTK_ENTRY(entry_), byte);
            PangoRectangle pos;
            pango_layout_index_to_pos(gtk_entry_get_layout(GTK_ENTRY(entry_)), layoutIndex, &pos);
            return POINT{lx + PANGO_PIXELS(pos.x), ly + PANGO_PIXELS(pos.y)};
        }
        GtkTextIter it;
        gtk_text_buffer_get_iter_at_offset(buffer_, &it, points);
        GdkRectangle r;
        gtk_text_view_get_iter_location(GTK_TEXT_VIEW(view_), &it, &r);
        int wx = 0, wy = 0, rx = 0, ry = 0;
        gtk_text_view_buffer_to_window_coords(GTK_TEXT_VIEW(view_), GTK_TEXT_WINDOW_WIDGET, r.x, r.y, &wx, &wy);
        gtk_widget_translate_coordinates(view_, root_, wx, wy, &rx, &ry);
        return POINT{rx, ry};
    }

    KeyResult Filter(GdkEventKey* key) {
        KeyResult result;
        result.handled = true;
        result.window = hwnd_;
        if (state_.readOnly || !state_.enabled) return result;
        std::u16string before = composition_;
        filtering_ = true;
        discardUntilKey_ = false;
        collected_.clear();
        bool consumed = gtk_im_context_filter_keypress(im_, key) != FALSE;
        filtering_ = false;
        char32_t ch = key->type == GDK_KEY_PRESS ? gdk_keyval_to_unicode(key->keyval) : 0;
        bool through = ImeKeyPassedThrough(consumed, ch, before, composition_, collected_);
        result.processed = consumed && !through;
        if (!through) result.commits = std::move(collected_);
        collected_.clear();
        return result;
    }

    void TopLevelFocus(bool focused) {
        if (focused_) ImFocus(focused);
    }

    GtkWidget* Root() const { return root_; }

private:
    GtkWidget* Inner() const { return entry_ ? entry_ : view_; }

    // The text as the widget shows it, with the composition at the caret; `caretShown` receives the
    // caret's place in it (before the composition).
    std::u16string Shown(int* caretShown) const {
        std::u16string shown = et::Display(state_.text, BoundsMarks());
        int caret = et::ToDisplay(state_.text, state_.caret, BoundsMarks());
        if (!composition_.empty()) shown.insert(static_cast<size_t>(caret), composition_);
        *caretShown = caret;
        return shown;
    }

    void ImFocus(bool focused) {
        if (focused == imFocused_) return;
        imFocused_ = focused;
        if (focused) {
            gtk_im_context_focus_in(im_);
        } else {
            gtk_im_context_focus_out(im_);
        }
    }

    void Show() {
        int caretShown = 0;
        std::u16string shown = Shown(&caretShown);
        int anchor = et::ToDisplay(state_.text, state_.caret == state_.selStart ? state_.selEnd : state_.selStart,
                                   BoundsMarks());
        int caret = caretShown;
        bool composing = !composition_.empty();
        if (composing) {
            caret = caretShown + compositionCursor_;
            anchor = caret;
        }
        ApplyStyle();
        ++syncing_;
        if (entry_) {
            GtkEntry* entry = GTK_ENTRY(entry_);
            PangoAttrList* attrs = pango_attr_list_new();
            if (composing && !state_.passwordChar) {
                PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
                underline->start_index = static_cast<guint>(
                    WideToUtf8(std::u16string_view(shown).substr(0, static_cast<size_t>(caretShown))).size());
                underline->end_index = underline->start_index + static_cast<guint>(WideToUtf8(composition_).size());
                pango_attr_list_insert(attrs, underline);
            }
            // The items are cut at the joiners before the text arrives: the entry lays its text out as
            // it takes it.
            text::AddWidgetItemCuts(attrs, shown);
            gtk_entry_set_attributes(entry, attrs);
            pango_attr_list_unref(attrs);
            ReplaceChanged(Utf8ToWide(gtk_entry_get_text(entry)), shown);
            gtk_entry_set_visibility(entry, state_.passwordChar == 0);
            if (state_.passwordChar) gtk_entry_set_invisible_char(entry, state_.passwordChar);
            gtk_entry_set_alignment(entry, state_.align == 1 ? 0.5f : state_.align == 2 ? 1.0f : 0.0f);
            gtk_editable_select_region(GTK_EDITABLE(entry), CodePoints(shown, anchor), CodePoints(shown, caret));
        } else {
            GtkTextIter start, end;
            gtk_text_buffer_get_bounds(buffer_, &start, &end);
            gchar* old = gtk_text_buffer_get_text(buffer_, &start, &end, TRUE);
            ReplaceChanged(Utf8ToWide(old), shown);
            g_free(old);
            CutViewItems(shown);
            gtk_text_buffer_get_bounds(buffer_, &start, &end);
            gtk_text_buffer_remove_tag_by_name(buffer_, "composition", &start, &end);
            if (composing) {
                GtkTextIter a, b;
                gtk_text_buffer_get_iter_at_offset(buffer_, &a, CodePoints(shown, caretShown));
                gtk_text_buffer_get_iter_at_offset(
                    buffer_, &b, CodePoints(shown, caretShown + static_cast<int>(composition_.size())));
                gtk_text_buffer_apply_tag_by_name(buffer_, "composition", &a, &b);
            }
            GtkTextIter insert, bound;
            gtk_text_buffer_get_iter_at_offset(buffer_, &insert, CodePoints(shown, caret));
            gtk_text_buffer_get_iter_at_offset(buffer_, &bound, CodePoints(shown, anchor));
            gtk_text_buffer_select_range(buffer_, &insert, &bound);
            GtkTextView* view = GTK_TEXT_VIEW(view_);
            gtk_text_view_set_justification(view, state_.align == 1   ? GTK_JUSTIFY_CENTER
                                                  : state_.align == 2 ? GTK_JUSTIFY_RIGHT
                                                                      : GTK_JUSTIFY_LEFT);
            gtk_text_view_set_wrap_mode(view, state_.hscroll ? GTK_WRAP_NONE : GTK_WRAP_WORD_CHAR);
            gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(root_),
                                           state_.hscroll ? GTK_POLICY_ALWAYS : GTK_POLICY_EXTERNAL,
                                           state_.vscroll ? GTK_POLICY_ALWAYS : GTK_POLICY_EXTERNAL);
            gtk_text_view_scroll_mark_onscreen(view, gtk_text_buffer_get_insert(buffer_));
        }
        --syncing_;
        gtk_widget_set_sensitive(root_, state_.enabled);
        g_object_set(im_, "input-purpose",
                     state_.passwordChar  ? GTK_INPUT_PURPOSE_PASSWORD
                     : state_.numbersOnly ? GTK_INPUT_PURPOSE_DIGITS
                                          : GTK_INPUT_PURPOSE_FREE_FORM,
                     nullptr);
        if (entry_) {
            gtk_entry_set_input_purpose(GTK_ENTRY(entry_),
                                        state_.passwordChar ? GTK_INPUT_PURPOSE_PASSWORD : GTK_INPUT_PURPOSE_FREE_FORM);
        }
        PlaceCandidates();
    }

    // Replaces only what differs between the widget's text and `now`, so that the widget keeps its
    // scrolling.
    void ReplaceChanged(const std::u16string& was, const std::u16string& now) {
        if (was == now) return;
        size_t prefix = 0;
        while (prefix < was.size() && prefix < now.size() && was[prefix] == now[prefix]) ++prefix;
        size_t suffix = 0;
        while (suffix < was.size() - prefix && suffix < now.size() - prefix &&
               was[was.size() - 1 - suffix] == now[now.size() - 1 - suffix]) {
            ++suffix;
        }
        // Whole characters only.
        if (prefix > 0 && prefix < now.size() && now[prefix] >= 0xDC00 && now[prefix] <= 0xDFFF) --prefix;
        if (suffix > 0 && now.size() - suffix > prefix && now[now.size() - suffix] >= 0xDC00 &&
            now[now.size() - suffix] <= 0xDFFF) {
            --suffix;
        }
        int from = CodePoints(was, static_cast<int>(prefix));
        int to = CodePoints(was, static_cast<int>(was.size() - suffix));
        std::string middle = WideToUtf8(std::u16string_view(now).substr(prefix, now.size() - suffix - prefix));
        if (entry_) {
            GtkEditable* editable = GTK_EDITABLE(entry_);
            if (to > from) gtk_editable_delete_text(editable, from, to);
            int position = from;
            if (!middle.empty())
                gtk_editable_insert_text(editable, middle.c_str(), static_cast<int>(middle.size()), &position);
        } else {
            GtkTextIter a, b;
            gtk_text_buffer_get_iter_at_offset(buffer_, &a, from);
            gtk_text_buffer_get_iter_at_offset(buffer_, &b, to);
            if (to > from) gtk_text_buffer_delete(buffer_, &a, &b);
            gtk_text_buffer_get_iter_at_offset(buffer_, &a, from);
            if (!middle.empty()) gtk_text_buffer_insert(buffer_, &a, middle.c_str(), static_cast<int>(middle.size()));
        }
    }

    // The text view's items cut at the joiners, as the entry's are: a tag of one Pango unit of letter
    // spacing on every other piece (spacing goes only between grapheme clusters, and the pieces lie
    // inside one), since a view adds no attribute for a tag that changes nothing. Nothing is done while
    // there is no piece now and was none before.
    void CutViewItems(const std::u16string& shown) {
        std::vector<std::pair<int, int>> pieces = text::JoinerPieces(shown, true);
        if (pieces == viewPieces_) return;
        viewPieces_ = std::move(pieces);
        GtkTextTag* tag = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buffer_), "item-cut");
        GtkTextIter a, b;
        gtk_text_buffer_get_bounds(buffer_, &a, &b);
        gtk_text_buffer_remove_tag(buffer_, tag, &a, &b);
        for (auto [from, to] : viewPieces_) {
            gtk_text_buffer_get_iter_at_offset(buffer_, &a, from);
            gtk_text_buffer_get_iter_at_offset(buffer_, &b, to);
            gtk_text_buffer_apply_tag(buffer_, tag, &a, &b);
        }
    }

    bool BoundsMarks() const { return state_.passwordChar == 0; }

    void ApplyStyle() {
        text::FontSpec font = text::FromLogFont(state_.font);
        // GTK reads the system's fonts without the program's font configuration, which maps the
        // Windows face names: the widget gets the family the program's own drawing uses for the face.
        if (!font.family.empty()) {
            if (font.family != familyAsked_) {
                familyAsked_ = font.family;
                std::u16string used = platform::ResolveFontFamily(Utf8ToWide(font.family));
                familyUsed_ = used.empty() ? font.family : WideToUtf8(used);
            }
            font.family = familyUsed_;
        }
        char size[32];
        std::snprintf(size, sizeof(size), "%.2fpx", font.pixelSize);
        std::string css = "* { font-family: " + CssString(font.family.empty() ? std::string("sans") : font.family) +
                          "; font-size: " + size +
                          "; font-weight: " + std::to_string(std::clamp(font.weight, 100, 900)) +
                          "; font-style: " + (font.italic ? "italic" : "normal") + "; color: " + Hex(state_.textColor) +
                          "; caret-color: " + Hex(state_.textColor) + "; background-color: " + Hex(state_.backColor) +
                          "; background-image: none; border-style: none; border-radius: 0; box-shadow: none;"
                          " outline-style: none; padding: 0 1px; margin: 0; min-height: 0; min-width: 0; }";
        if (css == cssText_) return;
        cssText_ = css;
        gtk_css_provider_load_from_data(css_, css.c_str(), static_cast<gssize>(css.size()), nullptr);
    }

    // Where the method's candidate window goes: under the caret, in the top-level window.
    void PlaceCandidates() {
        if (!focused_ || !gtk_widget_get_realized(root_)) return;
        std::optional<POINT> p = PointFromChar(state_.caret);
        GtkWidget* top = gtk_widget_get_toplevel(root_);
        if (!p || !GTK_IS_WINDOW(top)) return;
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(root_, top, p->x, p->y, &x, &y);
        GdkRectangle r{x, y, 1,
                       std::max(1, static_cast<int>(std::lround(text::FromLogFont(state_.font).pixelSize * 1.3)))};
        gtk_im_context_set_cursor_location(im_, &r);
    }

    // ---- Signals ----

    static void OnEntryInsert(GtkEditable* editable, gchar*, gint, gint*, gpointer self) {
        if (!static_cast<GtkEdit*>(self)->syncing_) g_signal_stop_emission_by_name(editable, "insert-text");
    }
    static void OnEntryDelete(GtkEditable* editable, gint, gint, gpointer self) {
        if (!static_cast<GtkEdit*>(self)->syncing_) g_signal_stop_emission_by_name(editable, "delete-text");
    }
    static void OnBufferInsert(GtkTextBuffer* buffer, GtkTextIter*, gchar*, gint, gpointer self) {
        if (!static_cast<GtkEdit*>(self)->syncing_) g_signal_stop_emission_by_name(buffer, "insert-text");
    }
    static void OnBufferDelete(GtkTextBuffer* buffer, GtkTextIter*, GtkTextIter*, gpointer self) {
        if (!static_cast<GtkEdit*>(self)->syncing_) g_signal_stop_emission_by_name(buffer, "delete-range");
    }

    // Clicks and moves over the widget are the core's, as over any window of the program.
    static gboolean OnButton(GtkWidget*, GdkEventButton* e, gpointer) {
        if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;
        if (e->button < 1 || e->button > 3) return TRUE;
        InputEvent ev = Pointer(e->type == GDK_BUTTON_PRESS ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp,
                                e->x_root, e->y_root, e->state);
        ev.button = static_cast<int>(e->button);
        QueueInput(ev);
        return TRUE;
    }
    static gboolean OnMotion(GtkWidget*, GdkEventMotion* e, gpointer) {
        QueueInput(Pointer(InputEvent::Kind::PointerMove, e->x_root, e->y_root, e->state));
        return TRUE;
    }
    static InputEvent Pointer(InputEvent::Kind kind, double x, double y, guint state) {
        InputEvent e;
        e.kind = kind;
        e.screen = POINT{static_cast<LONG>(std::floor(x)), static_cast<LONG>(std::floor(y))};
        e.shift = (state & GDK_SHIFT_MASK) != 0;
        e.control = (state & GDK_CONTROL_MASK) != 0;
        e.alt = (state & GDK_MOD1_MASK) != 0;
        e.time = GetClock().MonotonicNow();
        return e;
    }

    static void OnRealize(GtkWidget* widget, gpointer self) {
        GtkWidget* top = gtk_widget_get_toplevel(widget);
        if (GTK_IS_WINDOW(top))
            gtk_im_context_set_client_window(static_cast<GtkEdit*>(self)->im_, gtk_widget_get_window(top));
    }
    static void OnUnrealize(GtkWidget*, gpointer self) {
        gtk_im_context_set_client_window(static_cast<GtkEdit*>(self)->im_, nullptr);
    }

    static void OnCommit(GtkIMContext*, const gchar* text, gpointer self) {
        auto* e = static_cast<GtkEdit*>(self);
        if (e->ending_ || e->discardUntilKey_ || !text || !*text) return;
        std::u16string committed = Utf8ToWide(text);
        if (e->filtering_) {
            e->collected_.push_back(std::move(committed));
        } else {
            QueueCommit(e->hwnd_, std::move(committed));
        }
    }

    static void OnPreedit(GtkIMContext* context, gpointer self) {
        auto* e = static_cast<GtkEdit*>(self);
        gchar* text = nullptr;
        PangoAttrList* attrs = nullptr;
        gint cursor = 0;
        gtk_im_context_get_preedit_string(context, &text, &attrs, &cursor);
        e->composition_ = Utf8ToWide(text ? text : "");
        e->compositionCursor_ = Units(e->composition_, cursor);
        g_free(text);
        if (attrs) pango_attr_list_unref(attrs);
        if (!e->ending_) e->Show();
    }

    static gboolean OnRetrieveSurrounding(GtkIMContext* context, gpointer self) {
        auto* e = static_cast<GtkEdit*>(self);
        // A password is nobody's business, the method's included.
        if (e->state_.passwordChar) return FALSE;
        std::u16string shown = et::Display(e->state_.text, true);
        int caret = et::ToDisplay(e->state_.text, e->state_.caret, true);
        std::string utf8 = WideToUtf8(shown);
        int caretByte =
            static_cast<int>(WideToUtf8(std::u16string_view(shown).substr(0, static_cast<size_t>(caret))).size());
        gtk_im_context_set_surrounding(context, utf8.c_str(), static_cast<gint>(utf8.size()), caretByte);
        return TRUE;
    }

    HWND hwnd_;
    bool multiline_;
    GtkWidget* root_ = nullptr;
    GtkWidget* entry_ = nullptr;
    GtkWidget* view_ = nullptr;
    GtkTextBuffer* buffer_ = nullptr;
    GtkIMContext* im_ = nullptr;
    GtkCssProvider* css_ = nullptr;
    std::string cssText_;
    NativeEditState state_;
    std::u16string composition_;
    int compositionCursor_ = 0;  // UTF-16 units into the composition
    bool focused_ = false;
    bool imFocused_ = false;
    int syncing_ = 0;
    bool filtering_ = false;
    bool ending_ = false;
    bool discardUntilKey_ = false;
    std::string familyAsked_;  // the edit font's face, and the family the program's fonts give it
    std::string familyUsed_;
    std::vector<std::u16string> collected_;
    std::vector<std::pair<int, int>> viewPieces_;  // the text view's cut pieces, in characters
};

}  // namespace

std::unique_ptr<NativeEdit> Create(HWND hwnd) {
    WindowObject* w = Lookup(hwnd);
    bool multiline = w && (w->style & ES_MULTILINE);
    return std::make_unique<GtkEdit>(hwnd, multiline);
}

KeyResult FilterKey(_GtkWidget* topLevel, _GdkEventKey* key) {
    if (!g_focused || gtk_widget_get_toplevel(g_focused->Root()) != topLevel) return KeyResult{};
    return g_focused->Filter(key);
}

void TopLevelFocusChanged(_GtkWidget* topLevel, bool focused) {
    if (g_focused && gtk_widget_get_toplevel(g_focused->Root()) == topLevel) g_focused->TopLevelFocus(focused);
}

}  // namespace platform::window::gtkedit
