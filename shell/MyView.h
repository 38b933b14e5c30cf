// CDuiMyView ("myview"): the host of a plug-in module's view inside a skin dialog. When it initialises
// it asks the quote module, then the trading module, for a view window of its "type" and "param",
// hosts what it gets as a native window, and records the pair in the application's list of hosted
// views (which the shell dialogs read to route focus to a view).
#pragma once

#include <vector>

#include "dui/controls/NativeWnd.h"

class CDuiMyView;

// The application's list of hosted views: the "myview" controls and their views, index-aligned (a
// control whose module gave no view has a null view). The application object keeps it and offers it as
// AppService<IHostedViews>() (shell/AppServices.h).
class IHostedViews {
public:
    virtual std::vector<CDuiMyView*>& ViewHosts() = 0;
    virtual std::vector<CWnd*>& Views() = 0;
    virtual void AddHostedView(CDuiMyView* host, CWnd* view) = 0;
    // Removes exactly the pair of `host` (nothing when it has none).
    virtual void RemoveHostedView(CDuiMyView* host) = 0;

protected:
    ~IHostedViews() = default;
};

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
