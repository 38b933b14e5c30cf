// Helpers of the control tests: the runtime on a small skin (images written as BMP files into the
// program folder), a parent that records what its children report and repaints them as a container
// does, and a canvas to draw controls on and read pixels from.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "dui/core/ControlBase.h"
#include "platform/DC.h"
#include "tests/dui/TestBmp.h"
#include "tests/dui/core/DuiRuntimeTestSupport.h"

// The name of a case of a test table: its `name` with every character other than a letter or a digit
// made "_".
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

// Choices that a seed fixes, the same on every machine (a linear congruential sequence).
struct SeededChoices {
    uint32_t state;
    // 0 .. bound - 1 (0 for a bound below 1).
    int Below(int bound) {
        state = state * 1664525u + 1013904223u;
        return bound <= 0 ? 0 : static_cast<int>((state >> 8) % static_cast<uint32_t>(bound));
    }
};

// What a parent heard from its children, as (id, message, wParam).
struct ChildEvent {
    UINT id;
    UINT msg;
    WPARAM wParam;
    bool operator==(const ChildEvent& other) const {
        return id == other.id && msg == other.msg && wParam == other.wParam;
    }
};
inline void PrintTo(const ChildEvent& e, std::ostream* os) {
    *os << "{" << e.id << ", " << e.msg << ", " << e.wParam << "}";
}

// A container of 400 by 300 that records its children's events and, like a panel or a dialog, marks a
// child's picture out of date when the child asks for a repaint with bUpdate.
class CRecordingParent : public CControlBase {
public:
    CRecordingParent() : CControlBase(nullptr, nullptr, 500, CRect(0, 0, 400, 300)) {}
    bool OnChildMessage(CControlBase* pSender, const DuiEvent& event) override {
        // Recorded as the numbers a handler would receive (valid during this call).
        const auto [uMsg, wParam, lParam] = ToHandlerMessage(event);
        events.push_back({pSender->GetID(), uMsg, wParam});
        lParams.push_back(lParam);
        if (onMessage) onMessage(pSender, uMsg, wParam, lParam);
        return true;
    }
    LRESULT OnControlUpdate(CRect, BOOL bUpdate, CControlBase* pControl) override {
        ++updates;
        if (bUpdate && pControl) pControl->SetUpdate(FALSE);
        return 0;
    }
    void OnScrollPosChanged(int nPos) override { positions.push_back(nPos); }
    // The message numbers heard since the last call, in order.
    std::vector<UINT> TakeMessages() {
        std::vector<UINT> messages;
        for (const ChildEvent& e : events) messages.push_back(e.msg);
        events.clear();
        lParams.clear();
        return messages;
    }
    std::vector<ChildEvent> events;
    std::vector<LPARAM> lParams;  // beside `events`
    // Called during each event (an address in lParam is valid only then).
    std::function<void(CControlBase*, UINT, WPARAM, LPARAM)> onMessage;
    std::vector<int> positions;
    int updates = 0;
};

// What a row control (grid, list, tree) reported to its parent, as (message, wParam, lParam).
struct RowEvent {
    UINT msg;
    long long wParam;
    long long lParam;
    bool operator==(const RowEvent& other) const = default;
};
inline void PrintTo(const RowEvent& e, std::ostream* os) {
    *os << "{" << e.msg << ", " << e.wParam << ", " << e.lParam << "}";
}

// A container of 800 by 600 that records what its row control reports and, like a panel, marks the
// control's picture out of date when it asks for a repaint with bUpdate.
class CRowEventParent : public CControlBase {
public:
    CRowEventParent() : CControlBase(nullptr, nullptr, 500, CRect(0, 0, 800, 600)) {}
    bool OnChildMessage(CControlBase*, const DuiEvent& event) override {
        const auto [uMsg, wParam, lParam] = ToHandlerMessage(event);
        events.push_back({uMsg, static_cast<long long>(static_cast<int64_t>(wParam)), static_cast<long long>(lParam)});
        kinds.push_back(event.Kind());
        return true;
    }
    LRESULT OnControlUpdate(CRect, BOOL bUpdate, CControlBase* pControl) override {
        if (bUpdate && pControl) pControl->SetUpdate(FALSE);
        return 0;
    }
    std::vector<RowEvent> events;
    std::vector<DuiEventKind> kinds;  // beside `events`
};

// A 32-bit picture filled with one colour, to draw controls on.
class Canvas {
public:
    Canvas(int width, int height, COLORREF background) : m_width(width), m_height(height) {
        m_dc.CreateCompatibleDC(nullptr);
        m_bitmap.CreateCompatibleBitmap(&m_dc, width, height);
        m_old = m_dc.SelectObject(&m_bitmap);
        m_dc.FillSolidRect(0, 0, width, height, background);
    }
    ~Canvas() { m_dc.SelectObject(m_old); }
    CDC& dc() { return m_dc; }
    COLORREF Pixel(int x, int y) const { return m_dc.GetPixel(x, y); }
    // Draws the control (its whole tree) as the dialog's paint does.
    void Draw(CControlBase& control) { control.Draw(m_dc, CRect(0, 0, m_width, m_height)); }

private:
    int m_width;
    int m_height;
    CDC m_dc;
    CBitmap m_bitmap;
    HBITMAP m_old = nullptr;
};

inline int Red(COLORREF c) { return GetRValue(c); }
inline int Green(COLORREF c) { return GetGValue(c); }
inline int Blue(COLORREF c) { return GetBValue(c); }
// Each component within `tolerance` of the expected one.
inline bool Near(COLORREF actual, COLORREF expected, int tolerance = 2) {
    return std::abs(Red(actual) - Red(expected)) <= tolerance &&
           std::abs(Green(actual) - Green(expected)) <= tolerance &&
           std::abs(Blue(actual) - Blue(expected)) <= tolerance;
}

class ControlTest : public DuiRuntimeTest {
protected:
    // The test skin lists one dialog, "dlg_controls", whose XML a test writes (WriteDialog).
    std::string SkinList() const override {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n"
               "<res type=\"xml\" name=\"dlg_controls\" file=\"dlg_controls.xml\"/>\n"
               "<res type=\"str\" name=\"orange\" value=\"FF8000\"/>\n"
               "<res type=\"str\" name=\"mark\" value=\"同意\"/>\n"
               "</root>\n";
    }
    // The dialog XML of "dlg_controls": a body of controls in a dialog of that size.
    void WriteDialog(int width, int height, const std::string& body) {
        WriteText("dlg_controls.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<dlg width=\"" +
                                          std::to_string(width) + "\" height=\"" + std::to_string(height) +
                                          "\"><base></base><body>" + body + "</body></dlg>");
    }
    // The "dlg_controls" dialog, modeless, made through the runtime and initialised.
    CDlgBase* OpenDialog() {
        CDlgBase* dialog = DuiSystem::CreateDuiDialog(u"dlg_controls", nullptr, CString(), FALSE, 0, 1);
        Pump();
        return dialog;
    }

    // An opaque 24-bit BMP file in the program folder; `color` gives each pixel (top row first).
    void WriteBmp(const std::string& relative, int width, int height, const std::function<COLORREF(int, int)>& color) {
        WriteBytes(relative, Bmp(width, height, [&](int x, int y) {
                       COLORREF c = color(x, y);
                       return static_cast<uint32_t>(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
                   }));
    }
    // An image of `frames` equal frames side by side, each one plain colour.
    void WriteStrip(const std::string& relative, int frameWidth, int height, const std::vector<COLORREF>& frames) {
        WriteBmp(relative, frameWidth * static_cast<int>(frames.size()), height,
                 [&](int x, int) { return frames[static_cast<size_t>(x / frameWidth)]; });
    }
    // The absolute path of a program-folder file, as skins may give it.
    CString PathOf(const std::string& relative) const { return CString::FromUtf8(Native(relative)); }

    // From now on the links that actions open (from the task worker too) are recorded, not opened.
    void RecordLinks() {
        DuiShellOps ops = DuiSystem::DefaultShellOps();
        ops.openLink = [this](const CString& url) {
            std::lock_guard<std::mutex> lock(linksMutex_);
            links_.push_back(url.ToUtf8());
            return TRUE;
        };
        DuiSystem::SetShellOps(ops);
    }
    // The links opened since the last call, in order.
    std::vector<std::string> Links() {
        std::lock_guard<std::mutex> lock(linksMutex_);
        return std::exchange(links_, {});
    }

    // Binds a handler to the dialog that keeps each scroll position (message 5) it hears as "id name"
    // in `positionsHeard_`.
    void HearScrollPositions(CDlgBase* dialog) {
        auto* handler = DuiSystem::RegisterHandler(dialog, std::make_unique<RecordingHandler>(&heard_));
        ASSERT_NE(handler, nullptr);
        handler->onMessage = [this](UINT uID, CString strName, UINT uMsg, WPARAM, LPARAM) {
            if (uMsg == DUI_MSG_SCROLL_POSITION)
                positionsHeard_.push_back(std::to_string(uID) + " " + strName.ToUtf8());
        };
    }
    std::vector<std::string> positionsHeard_;

private:
    std::vector<std::string> heard_;
    std::mutex linksMutex_;
    std::vector<std::string> links_;
};
