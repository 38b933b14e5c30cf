// Switching between two pages of the function tab control, each a panel of 200 controls (a title text
// each), on the headless display: the page left is saved and torn down, the page entered is built
// from its stored XML and painted. The figure is one switch with its paint.
#include <benchmark/benchmark.h>

#include <string>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiSystem.h"
#include "platform/Fonts.h"
#include "platform/Paths.h"
#include "platform/Windowing.h"
#include "shell/AppControls.h"
#include "shell/FunctionTabCtrl.h"
#include "tests/support/TempFolder.h"

namespace {

// Sets up everything a dialog needs and takes it down in reverse. The folder is a member, so it
// exists before the constructor's body writes to it and goes only after the destructor's body has
// released the system that was started on its files.
class FunctionTabBenchWorld {
public:
    FunctionTabBenchWorld() {
        platform::SetProgramFolderForTesting(folder_.Wide());
        platform::InitWindowing(platform::WindowBackendKind::Headless);
        platform::LoadFontConfiguration(u"" QV_SOURCE_DIR "/platform/fonts/fonts.conf");
        InitDpi(96, 96);
        std::string tabs;
        for (int page = 0; page < 2; ++page) {
            std::string controls;
            for (int i = 0; i < 200; ++i) {
                // Lays the controls out 20 to a row, 60 pixels apart: control 45 lands at x 300, y
                // 120. The 200 controls fill 1200 by 600, which fits the dialog below the 28 pixel
                // tab strip.
                int x = (i % 20) * 60, y = (i / 20) * 60;
                controls += "<text name=\"p" + std::to_string(page) + "." + std::to_string(i) + "\" title=\"" +
                            (page ? "成交 " : "報價 ") + std::to_string(i) + "\" crtext=\"E6E6E6\" pos=\"" +
                            std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(x + 56) + "," +
                            std::to_string(y + 56) + "\"/>";
            }
            tabs += "<tab name=\"page" + std::to_string(page) + "\" title=\"頁面" + std::to_string(page) +
                    "\" pos=\"0,28,-0,-0\"><div pos=\"0,0,-0,-0\">" + controls + "</div></tab>";
        }
        folder_.Write("dlg_bench.xml",
                      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<dlg width=\"1200\" height=\"660\" "
                      "crbk=\"203040\"><body><functabctrl name=\"func\" pos=\"0,0,-0,-0\" tab-height=\"28\" "
                      "item-width=\"80\">" +
                          tabs + "</functabctrl></body></dlg>");
        folder_.Write("xml/resource.xml",
                      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>"
                      "<res type=\"xml\" name=\"dlg_bench\" file=\"dlg_bench.xml\"/></root>\n");
        system_ = &DuiSystem::Start(nullptr, nullptr, 0, CString(), 1116, 102, CString());
        // Comes before the dialog is created, since its XML names the application's own
        // functabctrl type.
        RegisterAppControlTypes(*system_);
        dialog_ = DuiSystem::CreateDuiDialog(u"dlg_bench", nullptr, CString(), FALSE, 0, 1);
        // The first paint happens here, outside the measured loop.
        dialog_->UpdateWindow();
        // Null if the control is missing or of another type; the benchmark tests for that before
        // it uses the pointer.
        tabs_ = dynamic_cast<CFunctionTabCtrl*>(dialog_->GetControl(CString(u"func")));
    }
    ~FunctionTabBenchWorld() {
        system_->ClearDialogsAndHandlers();
        DuiSystem::Release();
        platform::ShutdownWindowing();
        platform::SetProgramFolderForTesting(CString());
    }

    DuiSystem* system_ = nullptr;
    CDlgBase* dialog_ = nullptr;
    CFunctionTabCtrl* tabs_ = nullptr;

private:
    TempFolder folder_{"qv-bench"};
};

void BM_SwitchBetweenTwoFunctionPagesOf200Controls(benchmark::State& state) {
    FunctionTabBenchWorld world;
    if (!world.tabs_) {
        state.SkipWithError("no function tab control");
        return;
    }
    // The target alternates 1, 0, 1 and so on, so each pass asks for a different page from the
    // pass before; selecting the same page twice would not measure a switch.
    int next = 1;
    for (auto _ : state) {
        world.tabs_->SetSelectItem(next);
        // Paints within the timed pass, so the figure covers the drawing as well as the rebuilding
        // of the page.
        world.dialog_->UpdateWindow();
        if (world.tabs_->GetSelectItem() != next) {
            state.SkipWithError("the page was not switched");
            break;
        }
        next = 1 - next;
    }
    // Counts the 200 controls of the page entered, so the items rate reads as controls per second.
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_SwitchBetweenTwoFunctionPagesOf200Controls)->Unit(benchmark::kMillisecond);

}  // namespace
