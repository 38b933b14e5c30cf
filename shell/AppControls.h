// The application's own control types: sixteen factory entries the shell adds to the DirectUI
// runtime after it loads the main skin. A type whose class is not part of the program yet is listed
// without a creator, so its tag creates nothing until the class is built.
#pragma once

class DuiSystem;

// Adds the sixteen entries, in their order, to the runtime's factory.
void RegisterAppControlTypes(DuiSystem& system);

// The tags in the order they are registered.
inline constexpr const char16_t* kAppControlTags[] = {
    u"mfcdatetime",
    u"myview",
    u"funcbtn",
    u"functabctrl",
    u"datetimectrl",
    u"htmlviewctrl",
    u"fhl_edit",
    u"slider_pane",
    u"stack_panel",
    u"search_box",
    u"wkeview",
    u"tradestrategy_buysell_history",
    u"main_force_5_days_title",
    u"main_force_5_days_panel",
    u"main_force_invest_prefer_win_rate",
    u"announcement",
};
