// Helpers of the runtime tests: a program folder with a small plain-folder skin, the fake clock, the
// headless window core and a DuiSystem on that skin; a test dialog built through the dialog builder,
// a recording handler and a drawn test control. Everything the runtime owns is cleared afterwards.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dui/core/ControlBase.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiLog.h"
#include "dui/core/DuiSystem.h"
#include "platform/Clock.h"
#include "platform/Gdi.h"
#include "platform/Windowing.h"
#include "tests/platform/ProgramFolderFixture.h"
#include "tests/platform/TestSync.h"

inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

// A control that draws a solid colour through its memory DC, as drawn controls do, and counts its
// paints.
// The body of the tests' probe controls: it paints one colour ("color") through the control's memory
// DC and counts its paints and its renders into that DC, so that a test sees when a control was drawn
// again and when its cached picture was reused.
template <class Base>
class CSolidControl : public Base {
public:
    using Base::Base;

    void DrawControl(CDC& dc, CRect) override {
        ++paints;
        int width = this->m_rc.Width(), height = this->m_rc.Height();
        if (!this->IsMemDCCurrent()) {
            this->UpdateMemDC(dc, width, height);
            this->m_memDC.FillSolidRect(0, 0, width, height, m_color);
            ++renders;
        }
        dc.BitBlt(this->m_rc.left, this->m_rc.top, width, height, &this->m_memDC, 0, 0, SRCCOPY);
    }

    int paints = 0;
    int renders = 0;
    COLORREF m_color = RGB(255, 0, 0);
};

class CTestControl : public CSolidControl<CControlBase> {
    DUI_DECLARE_CLASS(u"testctrl", CControlBase)

public:
    using CSolidControl::CSolidControl;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override {
        HRESULT hr = CControlBase::SetAttribute(strName, strValue, bLoading);
        if (hr >= 0) return hr;
        if (strName == u"color") {
            m_color = static_cast<COLORREF>(wtoi16(strValue));
            return bLoading;
        }
        return E_FAIL;
    }
};

// An "area" for the area lists.
class CTestArea : public CTestControl {
    DUI_DECLARE_CLASS(u"area", CTestControl)

public:
    using CTestControl::CTestControl;
    DuiControlRole GetRole() const override { return DuiControlRole::Area; }
};

// A scroll bar for the drawing order.
class CTestScroll : public CTestControl {
    DUI_DECLARE_CLASS(u"scroll", CTestControl)

public:
    using CTestControl::CTestControl;
};

// The DUI messages a handler saw, as "id name msg wParam".
class RecordingHandler : public CDuiHandler {
public:
    explicit RecordingHandler(std::vector<std::string>* log, std::string label = "h")
        : m_log(log), m_label(std::move(label)) {}
    ~RecordingHandler() override {
        if (destroyed) ++*destroyed;
    }
    LRESULT OnDuiMessage(UINT uID, CString strName, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        m_log->push_back(Line(m_label, uID, strName.ToUtf8(), uMsg, wParam));
        if (onMessage) onMessage(uID, strName, uMsg, wParam, lParam);
        return result;
    }
    // One line of the log: "label id name msg wParam".
    static std::string Line(const std::string& label, UINT uID, const std::string& name, UINT uMsg, WPARAM wParam) {
        return label + " " + std::to_string(uID) + " " + name + " " + std::to_string(uMsg) + " " +
               std::to_string(wParam);
    }
    void OnInit() override { m_log->push_back(m_label + " init"); }
    using CDuiHandler::OnTimer;
    void OnTimer(UINT uTimerID, CString strTimerName) override {
        m_log->push_back(m_label + " timer " + std::to_string(uTimerID) + " " + strTimerName.ToUtf8());
    }

    std::function<void(UINT, CString, UINT, WPARAM, LPARAM)> onMessage;
    LRESULT result = 0;
    int* destroyed = nullptr;

private:
    std::vector<std::string>* m_log;
    std::string m_label;
};

// The dialog the test builder makes: it ends on message 1029 with its code and records what reached it.
class CTestDialog : public CDlgBase {
public:
    CTestDialog(UINT nIDTemplate, CWnd* pParent, int flag) : CDlgBase(nIDTemplate, pParent, flag), flag(flag) {}
    ~CTestDialog() override {
        if (onDestroy) onDestroy();
        if (destroyed) ++*destroyed;
    }

    BOOL OnInitDialog() override {
        BOOL result = CDlgBase::OnInitDialog();
        if (onInit) onInit(this);
        return result;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == DUI_WM_END_DIALOG) {
            endCodes.push_back(static_cast<int>(wParam));
            EndDialog(static_cast<int>(wParam));
            return 0;
        }
        if (message == DuiSystem::GetApplicationMessage()) applicationMessages.push_back(wParam);
        if (message == DUI_WM_REPAINT) ++repaints;
        return CDlgBase::WindowProc(message, wParam, lParam);
    }
    void SetWindowPosition() override { placements.push_back(GetCascadeOffset()); }
    void ShowSingleMessage() override { ++singleMessages; }
    void LoadSkinBackground() override { ++skinLoads; }

    int flag;
    int* destroyed = nullptr;
    std::function<void()> onDestroy;
    std::function<void(CTestDialog*)> onInit;
    std::vector<int> endCodes;
    std::vector<WPARAM> applicationMessages;
    std::vector<int> placements;
    int singleMessages = 0;
    int skinLoads = 0;
    int repaints = 0;
};

class TestDialogBuilder : public IDuiDialogBuilder {
public:
    CDlgBase* BuildDialog(UINT nIDTemplate, CWnd* pParentWnd, int flag) override {
        auto* dialog = new CTestDialog(nIDTemplate, pParentWnd, flag);
        dialog->destroyed = &destroyed;
        built.push_back({nIDTemplate, pParentWnd});
        if (onBuild) onBuild(dialog);
        return dialog;
    }
    struct Built {
        UINT templateId;
        CWnd* parent;
    };
    std::vector<Built> built;
    int destroyed = 0;
    std::function<void(CTestDialog*)> onBuild;
};

class DuiRuntimeTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        platform::SetClockForTesting(&clock_);
        ASSERT_TRUE(platform::InitWindowing(platform::WindowBackendKind::Headless));
        platform::SetDisplayDpi(96);
        InitDpi(96, 96);
        WriteText("xml/resource.xml", SkinList());
        DuiSystem::SetDlgBuilder(&builder_);
        DuiSystem::SetDefaultTemplateIdForTesting(0);
        system_ = &DuiSystem::Start(nullptr, nullptr, 0, CString(), 1116, 102, CString());
    }
    void TearDown() override {
        if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->ClearDialogsAndHandlers();
        DuiSystem::Release();
        DuiSystem::SetDlgBuilder(nullptr);
        DuiSystem::SetShellOps(DuiSystem::DefaultShellOps());
        DuiLogManager::Close();
        platform::ShutdownWindowing();
        platform::SetDisplayDpi(96);
        InitDpi(96, 96);
        platform::SetClockForTesting(nullptr);
        ProgramFolderTest::TearDown();
    }

    // The test skin: dialog XML keys and strings.
    virtual std::string SkinList() const {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n"
               "<res type=\"xml\" name=\"dlg_about\" file=\"dlg_about.xml\"/>\n"
               "<res type=\"xml\" name=\"dlg_single\" file=\"dlg_single.xml\"/>\n"
               "<res type=\"str\" name=\"APP_NAME\" value=\"雲杉七星\"/>\n"
               "<res type=\"str\" name=\"greeting\" value=\"hello [who]\"/>\n"
               "<res type=\"str\" name=\"who\" value=\"world\"/>\n"
               "<res type=\"str\" name=\"editor\" value=\"{platpath}tools\\Editor.exe|-Open a.txt\"/>\n"
               "<res type=\"cfg\" name=\"appMutex\" value=\"PLNX\"/>\n"
               "</root>\n";
    }

    void WriteText(const std::string& relative, const std::string& text) const { WriteBytes(relative, text); }

    // Runs every message that is due now.
    void Pump() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    }
    // Waits until the task worker has handled everything queued so far: a last task on the worker
    // signals it.
    bool WaitForWorker() {
        class Marker : public DuiCore::IBaseTask {
        public:
            explicit Marker(testsync::Signal* done) : m_done(done) { SetPriority(0x7FFFFFFF); }
            BOOL ProcessTask(DuiTaskManager*) override {
                m_done->Notify();
                return TRUE;
            }

        private:
            testsync::Signal* m_done;
        };
        testsync::Signal done;
        system_->GetTaskManager().QueueTask(std::make_unique<Marker>(&done));
        return done.WaitCount(1);
    }
    // The same, then runs what the worker posted to the UI thread.
    bool DrainWorker() {
        bool drained = WaitForWorker();
        Pump();
        return drained;
    }

    platform::FakeClock clock_;
    TestDialogBuilder builder_;
    DuiSystem* system_ = nullptr;
};
