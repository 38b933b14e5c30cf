/*
 * Hosts a window supplied by a plug-in module inside a skin dialog. The attribute texts must be
 * stored before OnInit runs, because it passes them to the modules' GetView entries; what comes
 * back is attached and entered in the list of hosted views, and the destructor takes the entry out
 * again.
 */
#include "shell/MyView.h"

#include "dui/core/DuiAttributeTable.h"
#include "dui/core/SkinParsers.h"
#include "shell/AppServices.h"
#include "shell/PluginModules.h"

CDuiMyView::CDuiMyView(HWND hWnd, CDuiObject* pParent) : CDuiNativeWnd(hWnd, pParent) {}

CDuiMyView::~CDuiMyView() {
    // The list holds a raw pointer to this control, so its entry has to go before the object does.
    if (IHostedViews* views = AppService<IHostedViews>()) views->RemoveHostedView(this);
}

HRESULT CDuiMyView::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CDuiNativeWnd::SetAttribute(strName, strValue, bLoading);
    // Only a negative result from the base class lets the table below be tried, so a name the base
    // accepts never reaches it.
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiMyView>;
    static constexpr A::Row kRows[] = {
        A::KeyedText<&CDuiMyView::m_strType>(u"type"),
        A::KeyedText<&CDuiMyView::m_strParam>(u"param"),
        A::KeyedText<&CDuiMyView::m_strUserDelete>(u"user_delete"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

BOOL CDuiMyView::OnInit() {
    if (m_strUserDelete == u"1") SetUserDelete(true);
    CWnd* parent = GetParentDlgWnd();
    CWnd* view = nullptr;
    if (const IPluginModuleHost* modules = AppService<const IPluginModuleHost>()) {
        if (modules->Quote().GetView) view = modules->Quote().GetView(parent, m_strType, m_strParam);
        if (!view && modules->IsTradeModuleLoaded() && modules->Trade().GetView) {
            view = modules->Trade().GetView(parent, m_strType, m_strParam);
        }
    }
    // The view may still be null here. The pair is recorded all the same, after attaching, because
    // GetNativeWnd is what the list is given.
    AttachNativeWnd(view);
    if (IHostedViews* views = AppService<IHostedViews>()) views->AddHostedView(this, GetNativeWnd());
    // A view in a panel that is hidden (the order bar until it opens) shows with its panel, not over
    // what stands where the panel will be.
    SetControlVisible(IsControlVisible());
    return TRUE;
}

void CDuiMyView::HideNativeWindows() { SetControlVisible(FALSE); }

void CDuiMyView::ShowNativeWindows() { SetControlVisible(TRUE); }
