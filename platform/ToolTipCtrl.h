// MFC's CToolTipCtrl over the tooltip window (CommCtrl.h).
#pragma once

#include "platform/CommCtrl.h"
#include "platform/Wnd.h"

// Adds no fields to CWnd, so a tool exists only in the window and nothing here can list it.
class CToolTipCtrl : public CWnd {
public:
    BOOL Create(CWnd* parent, DWORD style = 0);
    // The default id suits one tool per window; several areas of one window need different ids.
    BOOL AddTool(CWnd* wnd, LPCTSTR text, LPCRECT rect = nullptr, UINT_PTR id = 0);
    void DelTool(CWnd* wnd, UINT_PTR id = 0);
    void UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR id = 0);
    void Activate(BOOL activate);
    int SetMaxTipWidth(int width);
    void SetDelayTime(DWORD which, int ms);
    void RelayEvent(MSG* msg);
    void Pop();
    int GetToolCount() const;
};
