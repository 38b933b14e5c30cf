/*
 * Ties the shell's control classes to their skin tags by handing the DUI system one factory entry
 * per class. An entry joins a tag function, a creator and an optional cleanup, all fixed at
 * compile time by Built.
 */
#include "shell/AppControls.h"

#include <memory>

#include "dui/core/ControlFactory.h"
#include "dui/core/DuiSystem.h"
#include "shell/DuiDateTimeCtrl.h"
#include "shell/FocusHighLightEdit.h"
#include "shell/FunctionButton.h"
#include "shell/FunctionTabCtrl.h"
#include "shell/HtmlViewCtrl.h"
#include "shell/LoginAnnouncement.h"
#include "shell/MFCDateTime.h"
#include "shell/MarketPanels.h"
#include "shell/MyView.h"
#include "shell/SliderPane.h"
#include "shell/StackPanel.h"
#include "shell/WkeView.h"

namespace {

// The index is a template argument because an entry stores the address of a function without
// parameters: &AppTag<2> yields kAppControlTags[2].
template <size_t N>
LPCTSTR AppTag() {
    return kAppControlTags[N];
}

// A control type of the shell: its tag and the built-in creator pattern (exact tag, new object).
template <size_t N, class T>
DuiControlFactory Built(DuiFactoryCleanup cleanup = nullptr) {
    // This stops an index past the end of the tag array, but two swapped indices still compile and
    // would pair tags with the wrong classes.
    static_assert(N < std::size(kAppControlTags));
    return DuiControlFactory{&AppTag<N>, &DuiCreateControl<T>, cleanup};
}

}  // namespace

void RegisterAppControlTypes(DuiSystem& system) {
    // The numbers are positions in kAppControlTags, so both must change together: a tag inserted
    // there at 3 would be paired with CFunctionTabCtrl.
    const DuiControlFactory entries[] = {
        Built<0, CMFCDateTime>(),                                 // mfcdatetime
        Built<1, CDuiMyView>(),                                   // myview
        Built<2, CFunctionButton>(),                              // funcbtn
        Built<3, CFunctionTabCtrl>(),                             // functabctrl
        Built<4, CDuiDateTimeCtrl>(),                             // datetimectrl
        Built<5, CDuiHtmlViewCtrl>(),                             // htmlviewctrl
        Built<6, CFocusHighLightEdit>(),                          // fhl_edit
        Built<7, CSliderPane>(),                                  // slider_pane
        Built<8, CDuiStackPanel>(),                               // stack_panel
        Built<9, CDuiSearchBox>(),                                // search_box
        Built<10, CDuiWkeView>(&CDuiWkeView::FinalizeWkeEngine),  // wkeview: its finalizer ends the web engine
        Built<11, CDuiTradeStrategyBuySellHistory>(),             // tradestrategy_buysell_history
        Built<12, CMainForce5DaysTitle>(),                        // main_force_5_days_title
        Built<13, CMainForce5DaysPanel>(),                        // main_force_5_days_panel
        Built<14, CMainForceInvestPreferWinRate>(),               // main_force_invest_prefer_win_rate
        Built<15, CDuiLoginAnnouncement>(),                       // announcement
    };
    // The array ends with this function, so the system is given its own heap copy of each entry.
    for (const DuiControlFactory& entry : entries) system.AddControlFactory(std::make_unique<DuiControlFactory>(entry));
}
