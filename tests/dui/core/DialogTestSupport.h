// Helpers of the skin dialog tests: a probe control that records what the dialog's routing gives it,
// a probe dialog that records its own steps, and a runtime on a small skin of dialog XML files, with
// the headless display and the fake clock.
#pragma once

#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <vector>

#include "dui/core/ControlBaseFont.h"
#include "dui/core/DuiMessageBox.h"
#include "platform/HeadlessDisplay.h"
#include "platform/Wnd.h"
#include "tests/dui/TestBmp.h"
#include "tests/dui/core/DuiRuntimeTestSupport.h"

// One ordered record of everything the probes and the probe dialog saw.
inline std::vector<std::string>& ProbeLog() {
    static std::vector<std::string> log;
    return log;
}

// A control that records its events (as "name event ..."), the attributes it receives and the titles
// it is given; draws one colour through its memory DC; saves one value as its state.
class CProbeControl : public CSolidControl<CControlBaseFont> {
    DUI_DECLARE_CLASS(u"probe", CControlBaseFont)

public:
    CProbeControl(HWND hWnd, CDuiObject* pParent) : CSolidControl(hWnd, pParent) { m_color = RGB(0, 0, 255); }

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override {
        if (strName == u"color") {
            m_color = static_cast<COLORREF>(wtoi16(strValue));
            return bLoading;
        }
        if (strName == u"value") {
            m_value = wtoi16(strValue);
            return bLoading;
        }
        if (strName == u"consume") {
            m_consume = wtoi16(strValue) != 0;
            return bLoading;
        }
        if (strName == u"droptarget") {
            m_dropTarget = wtoi16(strValue) != 0;
            return bLoading;
        }
        if (strName == u"animate") {
            AnimateFor(wtoi16(strValue));
            return bLoading;
        }
        if (strName != u"pos" && strName != u"name") Log("attr " + strName.ToUtf8() + "=" + strValue.ToUtf8());
        return CControlBaseFont::SetAttribute(strName, strValue, bLoading);
    }
    void SetTitle(CString strTitle) override {
        Log("title " + strTitle.ToUtf8());
        CControlBaseFont::SetTitle(strTitle);
    }

    BOOL OnControlMouseMove(UINT, CPoint point) override {
        if (logMoves) Log("move " + Point(point));
        return m_consume;
    }
    BOOL OnControlLButtonDown(UINT, CPoint point) override {
        Log("ldown " + Point(point));
        if (captureOnPress) {
            if (CDlgBase* dlg = GetParentDialog()) dlg->SetCapturedControl(this);
        }
        return m_consume;
    }
    BOOL OnControlLButtonUp(UINT, CPoint point) override {
        Log("lup " + Point(point));
        return m_consume;
    }
    BOOL OnControlLButtonDblClk(UINT, CPoint point) override {
        Log("ldbl " + Point(point));
        return m_consume;
    }
    BOOL OnControlRButtonDown(UINT, CPoint point) override {
        Log("rdown " + Point(point));
        return m_consume;
    }
    BOOL OnControlRButtonUp(UINT, CPoint point) override {
        Log("rup " + Point(point));
        return m_consume;
    }
    BOOL OnControlScroll(BOOL, UINT nFlags, CPoint, int nDelta) override {
        Log("wheel " + std::to_string(nFlags) + " " + std::to_string(nDelta));
        return m_consume;
    }
    BOOL OnControlKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override {
        Log("key " + std::to_string(nChar) + " " + std::to_string(nFlags));
        if (CControlBaseFont::OnControlKeyDown(nChar, nRepCnt, nFlags)) return TRUE;
        return m_consume;
    }
    BOOL OnControlKeyUp(UINT nChar, UINT, UINT) override {
        Log("keyup " + std::to_string(nChar));
        return m_consume;
    }
    BOOL SetControlFocus(BOOL bFocus) override {
        Log(std::string(bFocus ? "focus" : "blur"));
        return CControlBaseFont::SetControlFocus(bFocus);
    }
    // Animates for that many ticks of its window's animation tick, then stands still.
    void AnimateFor(int ticks) {
        m_ticksLeft = ticks;
        SetAnimating(ticks > 0);
    }
    BOOL OnControlTimer() override {
        ++ticks;
        if (m_ticksLeft > 0 && --m_ticksLeft == 0) SetAnimating(FALSE);
        return TRUE;
    }
    BOOL IsDropTarget() override { return m_dropTarget; }
    BOOL OnDropPage(const CString& strXml, const CString& strKind) override {
        Log("droppage " + strXml.ToUtf8() + " " + strKind.ToUtf8());
        return TRUE;
    }
    BOOL OnDropFile(CPoint point, const CString& strFileName) override {
        Log("dropfile " + strFileName.ToUtf8());
        return CControlBaseFont::OnDropFile(point, strFileName) || m_consume;
    }
    BOOL OnDragMouseMove(UINT, CPoint point) override {
        Log("dragmove " + Point(point));
        return TRUE;
    }

    void SaveState(rapidjson::Value& object,
                   rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) override {
        rapidjson::Value state(rapidjson::kObjectType);
        state.AddMember("value", m_value, allocator);
        std::string key = m_strName.ToUtf8();
        object.AddMember(rapidjson::Value(key.c_str(), static_cast<rapidjson::SizeType>(key.size()), allocator), state,
                         allocator);
    }
    void LoadState(const rapidjson::Value& object) override {
        std::string key = m_strName.ToUtf8();
        auto it = object.FindMember(key.c_str());
        if (it != object.MemberEnd() && it->value.IsObject() && it->value.HasMember("value")) {
            m_value = it->value["value"].GetInt();
        }
    }

    void Log(const std::string& event) { ProbeLog().push_back(m_strName.ToUtf8() + " " + event); }
    static std::string Point(CPoint point) { return std::to_string(point.x) + "," + std::to_string(point.y); }

    int ticks = 0;  // animation ticks received
    int m_ticksLeft = 0;
    int m_value = 0;
    bool m_consume = false;
    bool m_dropTarget = false;
    bool logMoves = false;
    bool captureOnPress = false;
};

// The application's dialog class as the tests see it: it maps WM_SHOWWINDOW to OnShowWindow, records
// its steps and the end codes it receives, and can end itself as soon as it is initialised.
class CProbeDialog : public CDlgBase {
public:
    using CDlgBase::CDlgBase;
    ~CProbeDialog() override {
        if (destroyed) ++*destroyed;
    }

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override {
        ProbeLog().push_back("dlg attr " + strName.ToUtf8() + "=" + strValue.ToUtf8());
        return CDlgBase::SetAttribute(strName, strValue, bLoading);
    }
    void InitUI(CRect rcClient, DuiXmlNode nodeBody) override {
        ProbeLog().push_back("dlg initui");
        CDlgBase::InitUI(rcClient, nodeBody);
    }
    void LoadSkinBackground() override {
        ProbeLog().push_back("dlg skin");
        CDlgBase::LoadSkinBackground();
    }
    void SetWindowPosition() override {
        ProbeLog().push_back("dlg place");
        CDlgBase::SetWindowPosition();
    }
    BOOL OnInitDialog() override {
        BOOL result = CDlgBase::OnInitDialog();
        ProbeLog().push_back("dlg initialised");
        if (onInit) onInit(this);
        if (endOnInit) PostMessage(DUI_WM_END_DIALOG, static_cast<WPARAM>(endOnInit), 0);
        return result;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (onMessage) onMessage(message, wParam, lParam);
        if (message == WM_SHOWWINDOW) {
            ProbeLog().push_back(wParam ? "dlg shown" : "dlg hidden");
            OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
        }
        if (message == DUI_WM_END_DIALOG) {
            endCodes.push_back(static_cast<int>(wParam));
            ProbeLog().push_back("dlg end " + std::to_string(wParam));
        }
        return CDlgBase::WindowProc(message, wParam, lParam);
    }

    // Deletes a body control, as a handler that rebuilds the dialog's content does; false when it is
    // not one.
    // Sees every message of the window before the dialog does.
    std::function<void(UINT, WPARAM, LPARAM)> onMessage;

    bool DeleteBodyControl(CControlBase* control) {
        for (auto it = m_vecControl.begin(); it != m_vecControl.end(); ++it) {
            if (it->get() != control) continue;
            m_vecControl.erase(it);
            return true;
        }
        return false;
    }

    int endOnInit = 0;
    int* destroyed = nullptr;
    std::function<void(CProbeDialog*)> onInit;
    std::vector<int> endCodes;
    using CDlgBase::m_vecTimer;
};

class ProbeDialogBuilder : public IDuiDialogBuilder {
public:
    CDlgBase* BuildDialog(UINT nIDTemplate, CWnd* pParentWnd, int flag) override {
        auto* dialog = new CProbeDialog(nIDTemplate, pParentWnd, flag);
        dialog->destroyed = &destroyed;
        built.push_back(dialog);
        if (onBuild) onBuild(dialog);
        return dialog;
    }
    std::vector<CProbeDialog*> built;
    int destroyed = 0;
    std::function<void(CProbeDialog*)> onBuild;
};

class DialogTest : public DuiRuntimeTest {
protected:
    void SetUp() override {
        DuiRuntimeTest::SetUp();
        ProbeLog().clear();
        DuiSystem::SetDlgBuilder(&probes_);
        // The runtime takes the entry and frees it when it is released.
        system_->AddControlFactory(DuiFactoryEntry<CProbeControl>());
        SetDuiMessageBoxRunner([this](const DuiMessageBoxRequest& request) {
            boxes_.push_back(request.values.empty() ? std::string() : request.values.front().value.ToUtf8());
            return boxResult_;
        });
    }
    void TearDown() override {
        SetDuiMessageBoxRunner(nullptr);
        DuiRuntimeTest::TearDown();
        ProbeLog().clear();
    }

    std::string SkinList() const override {
        std::string list = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n";
        for (const auto& [key, file] : dialogs_) {
            list += "<res type=\"xml\" name=\"" + key + "\" file=\"" + file + "\"/>\n";
        }
        list += "<res type=\"str\" name=\"title_key\" value=\"報價視窗\"/>\n";
        list += "<res type=\"cfg\" name=\"appMutex\" value=\"PLNX\"/>\n";
        list += extraResources_;
        list += "</root>\n";
        return list;
    }

    // Runs every message that is due now as the program's loops do: pre-translated (tooltips, the
    // dialog's broadcasts), translated, dispatched.
    void Pump() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (AfxPreTranslateDefault(&msg)) continue;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }

    // Writes a dialog XML and lists it under `key` (before SetUp has read the list: call from the
    // constructor, or call ReloadSkin afterwards).
    void AddDialog(const std::string& key, const std::string& xml) {
        dialogs_.emplace_back(key, key + ".xml");
        WriteText(key + ".xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + xml);
    }
    // The runtime's log into "Log\dui.log" of the program folder, every level; Logged looks in it.
    void LogToFile() {
        MakeFolder("Log");
        DuiLogManager::Instance().SetLogFile(DuiSystem::GetPlatPath() + u"Log\\dui.log");
        DuiLogManager::Instance().SetLevel(DUI_LOG_DEBUG);
    }
    bool Logged(const std::string& text) const { return ReadBytes("Log/dui.log").find(text) != std::string::npos; }

    // Reads the resource list again (after AddDialog).
    void ReloadSkin() {
        WriteText("xml/resource.xml", SkinList());
        system_->LoadResource();
    }

    // A modeless dialog made and shown through the runtime.
    CProbeDialog* Open(const std::string& key, CDuiObject* parent = nullptr) {
        auto* dialog = static_cast<CProbeDialog*>(
            DuiSystem::CreateDuiDialog(CString::FromUtf8(key), parent, CString(), FALSE, 0, 1));
        Pump();
        return dialog;
    }
    static CProbeControl* Probe(CDlgBase* dialog, const char16_t* name) {
        CControlBase* control = dialog->GetControl(CString(name));
        if (!control) control = dialog->GetBaseControl(CString(name));
        return dynamic_cast<CProbeControl*>(control);
    }
    // The events logged since the last call, without the attribute records.
    std::vector<std::string> TakeEvents() {
        std::vector<std::string> events;
        for (const std::string& line : ProbeLog()) {
            if (line.find(" attr ") == std::string::npos) events.push_back(line);
        }
        ProbeLog().clear();
        return events;
    }
    // The pointer over a client point of the dialog; the buttons (1 left, 3 right) down and up.
    void MoveTo(CDlgBase* dialog, int x, int y) {
        POINT p = Screen(dialog, x, y);
        platform::headless::MovePointer(p.x, p.y);
        Pump();
    }
    void Press(int button = 1) {
        platform::headless::PressButton(button);
        Pump();
    }
    void Release(int button = 1) {
        platform::headless::ReleaseButton(button);
        Pump();
    }
    // Screen point of a client point of the dialog.
    static POINT Screen(CDlgBase* dialog, int x, int y) {
        POINT point{x, y};
        ::ClientToScreen(dialog->GetSafeHwnd(), &point);
        return point;
    }

    ProbeDialogBuilder probes_;
    std::vector<std::pair<std::string, std::string>> dialogs_;
    std::string extraResources_;
    std::vector<std::string> boxes_;
    int boxResult_ = IDOK;
};
