// CDuiMyView ("myview"): the host of a plug-in module's view inside a skin dialog. When it initialises
// it asks the quote module, then the trading module, for a view window of its "type" and "param",
// hosts what it gets as a native window, and records the pair in the application's list of hosted
// views (which the shell dialogs read to route focus to a view).
#pragma once

#include "dui/controls/NativeWnd.h"

class CDuiMyView : public CDuiNativeWnd {
    DUI_DECLARE_CLASS(u"myview", CDuiNativeWnd)

public:
    CDuiMyView(HWND hWnd, CDuiObject* pParent);
    ~CDuiMyView() override;

    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    BOOL OnInit() override;
    void HideNativeWindows() override;
    void ShowNativeWindows() override;

    const CString& GetType() const { return m_strType; }
    const CString& GetParam() const { return m_strParam; }

private:
    CString m_strType;
    CString m_strParam;
    CString m_strUserDelete;
};
