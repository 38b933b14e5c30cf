/*
 * Connects one GTK input method context to the window that takes text, and turns its signals into
 * that window's input. Enable creates the context and ties it to a window; until then keys are
 * left to the caller. Text committed while FilterKey runs is gathered and returned with the key's
 * result, whereas text committed at other times, and changes of the composition, are queued as
 * input events. The signal handlers tell these cases apart by flags in the shared state.
 */
#include "platform/window/WindowImeGtk.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/window/Core.h"

namespace platform::window::gtkime {

namespace {

// The one context: only one text field has the keyboard at a time.
struct State {
    GtkIMContext* im = nullptr;
    GtkWidget* topLevel = nullptr;
    HWND hwnd = nullptr;
    bool focused = false;
    bool filtering = false;
    bool ending = false;
    std::u16string composition;
    int cursor = 0;
    std::vector<std::u16string> collected;
};

State& S() {
    static State* s = new State();
    // Never freed, so no destructor runs on it at exit.
    return *s;
}

void Queue(InputEvent::Kind kind, std::u16string text, int cursor) {
    InputEvent e;
    e.kind = kind;
    e.window = S().hwnd;
    e.text = std::move(text);
    e.button = cursor;
    e.time = GetClock().MonotonicNow();
    QueueInput(e);
}

void OnCommit(GtkIMContext*, const gchar* text, gpointer) {
    State& s = S();
    if (s.ending || !s.hwnd || !text || !*text) return;
    std::u16string committed = Utf8ToWide(text);
    if (s.filtering) {
        s.collected.push_back(std::move(committed));
    } else {
        Queue(InputEvent::Kind::ImeCommit, std::move(committed), 0);
    }
}

void OnPreedit(GtkIMContext* context, gpointer) {
    State& s = S();
    gchar* text = nullptr;
    gint cursor = 0;
    gtk_im_context_get_preedit_string(context, &text, nullptr, &cursor);
    std::u16string composition = Utf8ToWide(text ? text : "");
    g_free(text);
    // The end signal shares this handler and may repeat a text already reported, so an unchanged
    // composition queues nothing.
    if (s.ending || !s.hwnd || composition == s.composition) return;
    s.composition = composition;
    // The cursor counts characters; the field counts UTF-16 units.
    int units = 0;
    // A high surrogate starts a character of two units: in a text of one such pair and an "a",
    // cursor 2 becomes unit 3.
    for (int n = 0; n < cursor && units < static_cast<int>(composition.size()); ++n) {
        bool pair =
            composition[static_cast<size_t>(units)] >= 0xD800 && composition[static_cast<size_t>(units)] <= 0xDBFF;
        units += pair ? 2 : 1;
    }
    s.cursor = std::min(units, static_cast<int>(composition.size()));
    Queue(InputEvent::Kind::ImeComposition, composition, s.cursor);
}

void Focus(bool focused) {
    State& s = S();
    if (!s.im || focused == s.focused) return;
    s.focused = focused;
    if (focused) {
        gtk_im_context_focus_in(s.im);
    } else {
        gtk_im_context_focus_out(s.im);
    }
}

}  // namespace

void Enable(GtkWidget* topLevel, HWND hwnd, bool password) {
    State& s = S();
    if (!s.im) {
        s.im = gtk_im_multicontext_new();
        g_signal_connect(s.im, "commit", G_CALLBACK(&OnCommit), nullptr);
        g_signal_connect(s.im, "preedit-changed", G_CALLBACK(&OnPreedit), nullptr);
        g_signal_connect(s.im, "preedit-end", G_CALLBACK(&OnPreedit), nullptr);
    }
    // The old window's composition and focus are ended before the new window is recorded, so
    // nothing of the old text is reported to the new one.
    if (s.hwnd && (s.hwnd != hwnd || s.topLevel != topLevel)) {
        End();
        Focus(false);
        gtk_im_context_set_client_window(s.im, nullptr);
        s.hwnd = nullptr;
        s.topLevel = nullptr;
    }
    if (!hwnd || !topLevel) {
        Focus(false);
        s.hwnd = nullptr;
        s.topLevel = nullptr;
        return;
    }
    s.hwnd = hwnd;
    s.topLevel = topLevel;
    gtk_im_context_set_client_window(s.im, gtk_widget_get_window(topLevel));
    g_object_set(s.im, "input-purpose", password ? GTK_INPUT_PURPOSE_PASSWORD : GTK_INPUT_PURPOSE_FREE_FORM, nullptr);
    Focus(true);
}

void Place(const RECT& rect) {
    State& s = S();
    if (!s.im || !s.hwnd) return;
    GdkRectangle r{rect.left, rect.top, std::max(1, static_cast<int>(rect.right - rect.left)),
                   std::max(1, static_cast<int>(rect.bottom - rect.top))};
    gtk_im_context_set_cursor_location(s.im, &r);
}

std::u16string End() {
    State& s = S();
    // The text is taken before the reset, and the handlers ignore signals during it, so the stored
    // composition has to be emptied here.
    std::u16string text = std::exchange(s.composition, std::u16string());
    s.cursor = 0;
    if (s.im) {
        // The method forgets its composition; whatever it commits of it meanwhile is dropped.
        s.ending = true;
        gtk_im_context_reset(s.im);
        s.ending = false;
    }
    return text;
}

KeyResult FilterKey(GtkWidget* topLevel, GdkEventKey* key) {
    State& s = S();
    KeyResult result;
    if (!s.im || !s.hwnd || s.topLevel != topLevel) return result;
    result.handled = true;
    result.window = s.hwnd;
    // Filtering can change the stored composition through OnPreedit, so the earlier text is copied
    // first.
    std::u16string before = s.composition;
    s.filtering = true;
    s.collected.clear();
    bool consumed = gtk_im_context_filter_keypress(s.im, key) != FALSE;
    s.filtering = false;
    // A key release gives 0, which ImeKeyPassedThrough turns down.
    char32_t ch = key->type == GDK_KEY_PRESS ? gdk_keyval_to_unicode(key->keyval) : 0;
    bool through = ImeKeyPassedThrough(consumed, ch, before, s.composition, s.collected);
    // A key that merely came back as its own character is reported as not processed and without
    // commits, so the caller can treat it as an ordinary key and the character is not entered
    // twice.
    result.processed = consumed && !through;
    if (!through) result.commits = std::move(s.collected);
    s.collected.clear();
    return result;
}

void TopLevelFocusChanged(GtkWidget* topLevel, bool focused) {
    State& s = S();
    // Focus changes of other top-level windows must not affect the context.
    if (s.hwnd && s.topLevel == topLevel) Focus(focused);
}

}  // namespace platform::window::gtkime
