// The GtkCalendar of a month calendar window under the gtk backend. It takes its own clicks and keys
// (the window attaches it as a widget that takes input); the day the user selects is posted to the
// window, which turns it into the calendar's notifications on the core's side. A selection that moves
// the calendar to another month (its arrows, a day of the month before or after) is only a move; a
// day selected within the shown month is a choice. Selections the program makes are not reported.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/CommCtrl.h"
#include "platform/Windowing.h"
#include "platform/window/CalendarWidget.h"

namespace platform::window {

namespace {

std::string Hex(COLORREF c) {
    char buffer[8];
    std::snprintf(buffer, sizeof(buffer), "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return buffer;
}

class GtkCalendarView final : public CalendarWidget {
public:
    explicit GtkCalendarView(HWND hwnd) : hwnd_(hwnd) {
        calendar_ = gtk_calendar_new();
        g_object_ref_sink(calendar_);
        gtk_calendar_set_display_options(
            GTK_CALENDAR(calendar_),
            static_cast<GtkCalendarDisplayOptions>(GTK_CALENDAR_SHOW_HEADING | GTK_CALENDAR_SHOW_DAY_NAMES));
        gtk_widget_set_can_focus(calendar_, TRUE);
        css_ = gtk_css_provider_new();
        gtk_style_context_add_provider(gtk_widget_get_style_context(calendar_), GTK_STYLE_PROVIDER(css_),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        g_signal_connect(calendar_, "day-selected", G_CALLBACK(&OnDaySelected), this);
        g_signal_connect(calendar_, "day-selected-double-click", G_CALLBACK(&OnDaySelected), this);
    }

    ~GtkCalendarView() override {
        g_signal_handlers_disconnect_by_data(calendar_, this);
        gtk_widget_destroy(calendar_);
        g_object_unref(calendar_);
        g_object_unref(css_);
    }

    void* Widget() override { return calendar_; }

    void Show(const CalendarWidgetState& state) override {
        updating_ = true;
        GtkCalendar* calendar = GTK_CALENDAR(calendar_);
        // The day first goes to 1, so that no month is ever shown with a day it does not have.
        gtk_calendar_select_day(calendar, 1);
        gtk_calendar_select_month(calendar, static_cast<guint>(state.month - 1), static_cast<guint>(state.year));
        gtk_calendar_select_day(calendar, static_cast<guint>(state.day));
        shownYear_ = state.year;
        shownMonth_ = state.month;
        updating_ = false;
        std::string css = "calendar { font-size: 12px; background-color: " + Hex(state.colors[MCSC_MONTHBK]) +
                          "; color: " + Hex(state.colors[MCSC_TEXT]) + "; }\n" +
                          "calendar.header, calendar.button { background-color: " + Hex(state.colors[MCSC_TITLEBK]) +
                          "; color: " + Hex(state.colors[MCSC_TITLETEXT]) + "; }\n" +
                          "calendar:indeterminate { color: " + Hex(state.colors[MCSC_TRAILINGTEXT]) + "; }\n" +
                          "calendar:selected { background-color: " + Hex(state.colors[MCSC_TEXT]) +
                          "; color: " + Hex(state.colors[MCSC_MONTHBK]) + "; }\n";
        if (css != css_text_) {
            css_text_ = css;
            gtk_css_provider_load_from_data(css_, css.c_str(), -1, nullptr);
        }
    }

private:
    static void OnDaySelected(GtkCalendar* calendar, gpointer data) {
        auto* self = static_cast<GtkCalendarView*>(data);
        if (self->updating_) return;
        guint year = 0, month = 0, day = 0;
        gtk_calendar_get_date(calendar, &year, &month, &day);
        if (day == 0) return;  // GTK marks no day while it changes the month
        const int shownMonth = static_cast<int>(month) + 1;
        const bool sameMonth = static_cast<int>(year) == self->shownYear_ && shownMonth == self->shownMonth_;
        self->shownYear_ = static_cast<int>(year);
        self->shownMonth_ = shownMonth;
        PostMessageW(self->hwnd_, kMonthCalUserChoice, sameMonth ? 1 : 0,
                     PackCalendarDate(static_cast<int>(year), shownMonth, static_cast<int>(day)));
    }

    HWND hwnd_;
    GtkWidget* calendar_ = nullptr;
    GtkCssProvider* css_ = nullptr;
    std::string css_text_;
    bool updating_ = false;
    int shownYear_ = 0, shownMonth_ = 0;
};

}  // namespace

std::unique_ptr<CalendarWidget> CreateGtkCalendarWidget(HWND hwnd) {
    if (!IsWindowingStarted() || std::strcmp(WindowBackendName(), "gtk") != 0) return nullptr;
    return std::make_unique<GtkCalendarView>(hwnd);
}

}  // namespace platform::window
