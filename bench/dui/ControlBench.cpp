// Building controls from skin XML and drawing them once, as a dialog does when it opens: 1000
// controls parsed, created through the factory, loaded from their elements (attributes, "pos") and
// drawn through their memory DCs into a full-HD picture. Reported per control. Each run checks that
// every control was made (and drawn).

#include <memory>
#include <string>

#include "bench/support/BenchMain.h"
#include "dui/core/ControlBase.h"
#include "dui/core/ControlFactory.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/DuiXml.h"
#include "platform/DC.h"
#include "platform/Fonts.h"
#include "platform/Paths.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr int kControls = 1000;
int g_drawn = 0;

// A control as drawn controls are: its look is painted into its memory DC once, then copied.
class CBenchControl : public CControlBase {
    DUI_DECLARE_CLASS(u"benchctl", CControlBase)

public:
    CBenchControl(HWND hWnd, CDuiObject* pParent) : CControlBase(hWnd, pParent) {}

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override {
        HRESULT hr = CControlBase::SetAttribute(strName, strValue, bLoading);
        if (hr >= 0) return hr;
        if (strName == u"title") {
            m_title = strValue;
            return bLoading;
        }
        return E_FAIL;
    }

    void DrawControl(CDC& dc, CRect) override {
        ++g_drawn;
        int width = m_rc.Width(), height = m_rc.Height();
        if (!IsMemDCCurrent()) {
            UpdateMemDC(dc, width, height);
            m_memDC.FillSolidRect(0, 0, width, height, RGB(32, 40, 52));
            m_memDC.SetBkMode(TRANSPARENT);
            m_memDC.SetTextColor(RGB(230, 230, 230));
            CRect text(0, 0, width, height);
            m_memDC.DrawText(m_title, &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS);
        }
        dc.BitBlt(m_rc.left, m_rc.top, width, height, &m_memDC, 0, 0, SRCCOPY);
    }

private:
    CString m_title;
};

// 1000 controls in a 40 by 25 grid of 48 by 43 cells, each with the attributes skins give.
CString SkinXml() {
    std::u16string xml = u"<?xml version=\"1.0\" encoding=\"utf-8\"?><div>";
    for (int i = 0; i < kControls; ++i) {
        CString item;
        item.Format(
            u"<benchctl name=\"cell.%d\" pos=\"%d,%d,%d,%d\" title=\"%d\" tip=\"[tip]\" "
            u"action=\"dlg:dlg_about\" "
            u"shortcut=\"ctrl+f%d\" duimsg=\"mousemove|keydown\" tabstop=\"1\"/>",
            i, (i % 40) * 48, (i / 40) * 43, (i % 40) * 48 + 46, (i / 40) * 43 + 41, 2330 + i, 1 + i % 12);
        xml += item.View();
    }
    xml += u"</div>";
    return CString(xml);
}

struct Fixture {
    Fixture() {
        platform::SetProgramFolderForTesting(CString::FromUtf8(folder.Path()));
        platform::LoadFontConfiguration(u"" QV_SOURCE_DIR "/platform/fonts/fonts.conf");
        system = &DuiSystem::Start(nullptr, nullptr, 0, CString(), 0, 0, CString());
        system->AddControlFactory(DuiFactoryEntry<CBenchControl>());
        xml = SkinXml();
        dc.CreateCompatibleDC(nullptr);
        frame.CreateCompatibleBitmap(&dc, 1920, 1080);
        old = dc.SelectObject(&frame);
    }
    ~Fixture() {
        dc.SelectObject(old);
        DuiSystem::Release();
        platform::SetProgramFolderForTesting(CString());
    }

    // Parses the XML and makes every control under a root of the frame's size.
    std::unique_ptr<CControlBase> Build() {
        auto root = std::make_unique<CControlBase>(nullptr, nullptr, 1, CRect(0, 0, 1920, 1080));
        DuiXmlDocument doc;
        doc.LoadString(xml);
        DuiSystem::ForEachXmlChild(doc.Child(u"div"), [&](DuiXmlNode node) {
            std::unique_ptr<CControlBase> control = DuiSystem::CreateControlByName(node.Name(), nullptr, root.get());
            if (!control) return;
            control->Load(node);
            root->AddControl(std::move(control));
        });
        return root;
    }

    TempFolder folder{"qv-bench"};
    DuiSystem* system = nullptr;
    CString xml;
    CDC dc;
    CBitmap frame;
    HBITMAP old = nullptr;
};

void Report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kControls);
    state.counters["per_control"] = benchmark::Counter(static_cast<double>(state.iterations()) * kControls,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BuildControlsFromXml(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) {
        std::unique_ptr<CControlBase> root = fixture.Build();
        if (root->GetControls().size() != kControls) {
            state.SkipWithError("not every control was made");
            break;
        }
    }
    Report(state);
}
BENCHMARK(BM_BuildControlsFromXml)->Unit(benchmark::kMillisecond);

void BM_BuildAndDrawControlsOnce(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) {
        std::unique_ptr<CControlBase> root = fixture.Build();
        g_drawn = 0;
        root->Draw(fixture.dc, CRect(0, 0, 1920, 1080));
        if (g_drawn != kControls) {
            state.SkipWithError(("drawn " + std::to_string(g_drawn) + " of the controls").c_str());
            break;
        }
    }
    Report(state);
}
BENCHMARK(BM_BuildAndDrawControlsOnce)->Unit(benchmark::kMillisecond);

}  // namespace
