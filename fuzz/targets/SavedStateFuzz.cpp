// The saved window state given back to a dialog (`CDlgBase::LoadState`), as the layout settings of the
// main window are restored: a dialog of split layouts (one inside another, with minimum and maximum
// sizes and shares), a tab control and panels takes the input's JSON, is laid out again at another
// size, and its state is saved, restored and saved again.
//
// What must hold: every panel of a split layout lies inside its layout; a restore, a save and a second
// restore change nothing (the second save is the first one).
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dui/core/DuiLayout.h"
#include "dui/core/DuiObjectRef.h"
#include "dui/core/DuiPanel.h"
#include "fuzz/DuiFuzzSupport.h"
#include "fuzz/FuzzSupport.h"
#include "service/ServiceJson.h"

namespace {

constexpr char kDialog[] =
    "<dlg width=\"600\" height=\"400\"><body>"
    "<layout name=\"outer\" pos=\"0,0,-0,-0\" split-width=\"6\">"
    "<layout-div name=\"top\" div-pos=\"%30\" min-pos=\"20\" max-pos=\"%80\" reset_pos=\"%40\">"
    "<layout name=\"inner\" pos=\"0,0,-0,-0\" layout-type=\"vertical\" split-width=\"4\">"
    "<layout-div name=\"left\" div-pos=\"120\" max-pos=\"-100\"/><layout-div name=\"mid\" div-pos=\"-100\"/>"
    "<layout-div name=\"right\"/></layout></layout-div>"
    "<layout-div name=\"middle\" div-pos=\"80\" min-pos=\"500\"/>"
    "<layout-div name=\"bottom\"><tabctrl name=\"tabs\" pos=\"0,0,-0,-0\"><tab name=\"t1\" title=\"一\"/>"
    "<tab name=\"t2\" title=\"二\"><div name=\"deep\" pos=\"0,0,-0,-0\"><layout name=\"third\" pos=\"0,0,-0,-0\">"
    "<layout-div name=\"d1\" div-pos=\"%50\"/><layout-div name=\"d2\"/></layout></div></tab></tabctrl>"
    "</layout-div></layout></body></dlg>";

std::string Save(CDlgBase* dialog) {
    rapidjson::Document state(rapidjson::kObjectType);
    dialog->SaveState(state, state.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    state.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

void Restore(CDlgBase* dialog, const std::string& text) {
    rapidjson::Document state;
    if (ParseJson(text, state)) dialog->LoadState(state);
}

// Every panel of every split layout lies inside its layout.
void CheckLayouts(CControlBase* control) {
    if (auto* layout = dynamic_cast<CDuiLayout*>(control)) {
        const CRect rc = layout->GetRect();
        const bool horizontal = layout->GetLayoutType() == DUI_LAYOUT_HORIZONTAL;
        for (const DuiSplitRecord& record : layout->GetSplitRecords()) {
            const CRect panel = record.div->GetRect();
            const LONG from = horizontal ? panel.top : panel.left, to = horizontal ? panel.bottom : panel.right;
            const LONG start = horizontal ? rc.top : rc.left, end = horizontal ? rc.bottom : rc.right;
            if (from < start || to > end || from > to + 1) {
                fuzz::Fail("panel " + record.div->GetName().ToUtf8() + " lies outside layout " +
                           layout->GetName().ToUtf8());
            }
        }
    }
    for (const auto& child : control->GetControls()) CheckLayouts(child.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SkinRuntime& runtime = fuzz::SkinRuntime::Get();
    CDlgBase* opened = runtime.OpenDialogOf(kDialog);
    if (!opened) fuzz::Fail("the dialog did not open");
    DuiObjectRef<CDlgBase> dialog(opened);

    Restore(opened, std::string(fuzz::AsText(data, size)));
    for (const auto& control : opened->GetBodyControls()) CheckLayouts(control.get());
    // The size the state was saved at need not be the size it comes back at.
    ::SetWindowPos(opened->GetSafeHwnd(), nullptr, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER);
    runtime.Pump();
    if (!dialog) return 0;
    for (const auto& control : opened->GetBodyControls()) CheckLayouts(control.get());
    opened->UpdateWindow();

    const std::string first = Save(opened);
    Restore(opened, first);
    const std::string second = Save(opened);
    if (second != first) fuzz::Fail("restoring a saved state changed it:\n" + first + "\n" + second);
    for (const auto& control : opened->GetBodyControls()) CheckLayouts(control.get());
    runtime.Clear();
    return 0;
}
