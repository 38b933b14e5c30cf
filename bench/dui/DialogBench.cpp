// A skin dialog of 200 controls (a title text each, drawn through its memory DC as drawn controls
// do) on the headless display: opening, painting and closing it, and repainting it after one control
// changed its title (only the changed control draws again; the others copy their memory DCs).
//
// Dialogs of 1,000 and 4,000 controls (a skin's window may make 4,096 at most, DUI_MAX_SKIN_ELEMENTS),
// laid straight in the dialog's body or inside one panel: opening, laying out again (a new window
// size) and closing them must grow with the number of controls, no faster; the time per control is
// the figure to compare.
//
// Each run checks what it measures: the dialog opened with all its controls, and the paints drew
// every control (or, after one change, drew again only the changed one).
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/BenchMain.h"
#include "dui/core/ControlBaseFont.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiSystem.h"
#include "platform/Fonts.h"
#include "platform/Paths.h"
#include "platform/Windowing.h"
#include "tests/support/TempFolder.h"

namespace {

// Every label's draws, and the draws that painted its memory DC afresh.
int g_draws = 0;
int g_renders = 0;

class CBenchLabel : public CControlBaseFont {
    DUI_DECLARE_CLASS(u"benchlabel", CControlBaseFont)

public:
    using CControlBaseFont::CControlBaseFont;
    void DrawControl(CDC& dc, CRect) override {
        int width = m_rc.Width(), height = m_rc.Height();
        ++g_draws;
        if (!IsMemDCCurrent()) {
            ++g_renders;
            UpdateMemDC(dc, width, height);
            m_memDC.FillSolidRect(0, 0, width, height, RGB(40, 60, 90));
            m_memDC.SetBkMode(TRANSPARENT);
            m_memDC.SetTextColor(RGB(230, 230, 230));
            CRect rc(0, 0, width, height);
            m_memDC.DrawText(m_strTitle, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        dc.BitBlt(m_rc.left, m_rc.top, width, height, &m_memDC, 0, 0, SRCCOPY);
    }
};

// A program folder with a skin of one dialog: 20 columns by 10 rows of labels ("dlg_bench"), and the
// dialogs of many controls ("dlg_many_body", "dlg_many_panel") when a count is given.
class DialogBenchWorld {
public:
    explicit DialogBenchWorld(int many = 0) {
        platform::SetProgramFolderForTesting(folder_.Wide());
        platform::InitWindowing(platform::WindowBackendKind::Headless);
        platform::LoadFontConfiguration(u"" QV_SOURCE_DIR "/platform/fonts/fonts.conf");
        InitDpi(96, 96);
        std::string body;
        for (int i = 0; i < 200; ++i) {
            int x = (i % 20) * 60, y = 40 + (i / 20) * 60;
            body += "<benchlabel name=\"label." + std::to_string(i) + "\" title=\"報價 " + std::to_string(i) +
                    "\" pos=\"" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(x + 56) + "," +
                    std::to_string(y + 56) + "\"/>";
        }
        Write("dlg_bench.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<dlg width=\"1200\" height=\"660\" "
              "crbk=\"203040\"><body>" +
                  body + "</body></dlg>");
        // Many small labels without text, 40 to a row, each placed from the dialog's edges.
        std::string labels;
        for (int i = 0; i < many; ++i) {
            int x = (i % 40) * 30, y = (i / 40) % 60 * 10;
            labels += "<benchlabel pos=\"" + std::to_string(x) + "," + std::to_string(y) + "," +
                      std::to_string(x + 28) + "," + std::to_string(y + 8) + "\"/>";
        }
        Write("dlg_many_body.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<dlg width=\"1200\" height=\"660\">"
              "<body>" +
                  labels + "</body></dlg>");
        Write("dlg_many_panel.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<dlg width=\"1200\" height=\"660\">"
              "<body><div pos=\"0,0,-0,-0\">" +
                  labels + "</div></body></dlg>");
        Write("xml/resource.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>"
              "<res type=\"xml\" name=\"dlg_bench\" file=\"dlg_bench.xml\"/>"
              "<res type=\"xml\" name=\"dlg_many_body\" file=\"dlg_many_body.xml\"/>"
              "<res type=\"xml\" name=\"dlg_many_panel\" file=\"dlg_many_panel.xml\"/></root>\n");
        system_ = &DuiSystem::Start(nullptr, nullptr, 0, CString(), 1116, 102, CString());
        system_->AddControlFactory(DuiFactoryEntry<CBenchLabel>());
    }
    ~DialogBenchWorld() {
        system_->ClearDialogsAndHandlers();
        DuiSystem::Release();
        platform::ShutdownWindowing();
        platform::SetProgramFolderForTesting(CString());
    }
    CDlgBase* Open() {
        CDlgBase* dialog = DuiSystem::CreateDuiDialog(u"dlg_bench", nullptr, CString(), FALSE, 0, 1);
        dialog->UpdateWindow();
        return dialog;
    }
    DuiSystem* system_ = nullptr;

private:
    void Write(const std::string& relative, const std::string& text) { folder_.Write(relative, text); }
    TempFolder folder_{"qv-bench"};
};

// The controls of a dialog's body, with their children.
int CountControls(const std::vector<std::unique_ptr<CControlBase>>& controls) {
    int count = 0;
    for (const auto& control : controls) count += 1 + CountControls(control->GetControls());
    return count;
}

void BM_OpenPaintAndCloseADialogOf200Controls(benchmark::State& state) {
    DialogBenchWorld world;
    for (auto _ : state) {
        g_draws = 0;
        CDlgBase* dialog = world.Open();
        if (!dialog || g_draws < 200) {
            state.SkipWithError(("the dialog drew " + std::to_string(g_draws) + " of its 200 controls").c_str());
            break;
        }
        world.system_->RemoveDuiDialog(dialog);
    }
}
BENCHMARK(BM_OpenPaintAndCloseADialogOf200Controls)->Unit(benchmark::kMillisecond);

// Opens the dialog (which lays its controls out), lays it out again at another size, closes it.
void OpenLayOutAndClose(benchmark::State& state, const char16_t* name) {
    const int count = static_cast<int>(state.range(0));
    DialogBenchWorld world(count);
    for (auto _ : state) {
        CDlgBase* dialog = DuiSystem::CreateDuiDialog(name, nullptr, CString(), FALSE, 0, 1);
        // The labels, and the panel that holds them in the panel's dialog.
        const int expected = count + (std::u16string_view(name) == u"dlg_many_panel" ? 1 : 0);
        if (!dialog || CountControls(dialog->GetBodyControls()) < expected) {
            state.SkipWithError("the dialog did not open with all its controls");
            break;
        }
        dialog->SetWindowPos(HWND(nullptr), 0, 0, 1300, 700, SWP_NOMOVE | SWP_NOZORDER);
        world.system_->RemoveDuiDialog(dialog);
    }
    // Controls per second: the same at both counts when the work grows linearly.
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_OpenLayOutAndCloseControlsInTheBody(benchmark::State& state) { OpenLayOutAndClose(state, u"dlg_many_body"); }
BENCHMARK(BM_OpenLayOutAndCloseControlsInTheBody)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_OpenLayOutAndCloseControlsInAPanel(benchmark::State& state) { OpenLayOutAndClose(state, u"dlg_many_panel"); }
BENCHMARK(BM_OpenLayOutAndCloseControlsInAPanel)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_RepaintAfterOneControlChanged(benchmark::State& state) {
    DialogBenchWorld world;
    CDlgBase* dialog = world.Open();
    auto* label = dialog ? dynamic_cast<CControlBaseFont*>(dialog->GetControl(CString(u"label.105"))) : nullptr;
    if (!label) {
        state.SkipWithError("no dialog with the label");
        return;
    }
    int n = 0;
    g_renders = 0;
    for (auto _ : state) {
        // Every step changes the title (the label starts as "報價 105"; an unchanged title draws nothing).
        label->SetTitleAndRedraw(n++ % 2 ? CString(u"報價 105") : CString(u"成交 105"));
        dialog->UpdateWindow();
    }
    // Each repaint drew the changed label afresh, and only it.
    if (g_renders != n)
        state.SkipWithError(
            ("labels drawn afresh: " + std::to_string(g_renders) + " for " + std::to_string(n) + " changes").c_str());
}
BENCHMARK(BM_RepaintAfterOneControlChanged)->Unit(benchmark::kMicrosecond);

void BM_RepaintTheWholeDialog(benchmark::State& state) {
    DialogBenchWorld world;
    CDlgBase* dialog = world.Open();
    if (!dialog) {
        state.SkipWithError("no dialog");
        return;
    }
    for (auto _ : state) {
        g_draws = 0;
        dialog->InvalidateRect(nullptr);
        dialog->UpdateWindow();
        if (g_draws < 200) {
            state.SkipWithError(("the repaint drew " + std::to_string(g_draws) + " of the 200 controls").c_str());
            break;
        }
    }
}
BENCHMARK(BM_RepaintTheWholeDialog)->Unit(benchmark::kMicrosecond);

}  // namespace
