// The built-in control types, in the order they are asked, and the factory operations of DuiSystem.
#include "dui/core/ControlFactory.h"

#include <algorithm>

#include "dui/controls/CheckButton.h"
#include "dui/controls/DuiActiveX.h"
#include "dui/controls/DuiActiveXControls.h"
#include "dui/controls/DuiAnimateImage.h"
#include "dui/controls/DuiButton.h"
#include "dui/controls/DuiComboBox.h"
#include "dui/controls/DuiEdit.h"
#include "dui/controls/DuiGridCtrl.h"
#include "dui/controls/DuiImageString.h"
#include "dui/controls/DuiListCtrl.h"
#include "dui/controls/DuiPicture.h"
#include "dui/controls/DuiProgress.h"
#include "dui/controls/DuiRichEdit.h"
#include "dui/controls/DuiScroll.h"
#include "dui/controls/DuiSlider.h"
#include "dui/controls/DuiTabCtrl.h"
#include "dui/controls/DuiText.h"
#include "dui/controls/DuiTextButton.h"
#include "dui/controls/DuiTreeCtrl.h"
#include "dui/controls/LinkButton.h"
#include "dui/controls/NativeWnd.h"
#include "dui/controls/SelectBox.h"
#include "dui/controls/Shapes.h"
#include "dui/core/ControlBase.h"
#include "dui/core/DuiLayout.h"
#include "dui/core/DuiPanel.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/MenuItem.h"
#include "dui/core/SkinLimits.h"
#include "platform/String.h"

bool DuiFactoryTagMatches(LPCTSTR lpszTag, LPCTSTR lpszOwnTag) {
    return lpszTag && lpszOwnTag && wcscmp16(lpszTag, lpszOwnTag) == 0;
}

namespace {

// A tag whose control class is not part of the program yet: listed in its place, creating nothing.
template <const char16_t* Tag>
LPCTSTR TagOf() {
    return Tag;
}

struct BuiltinType {
    DuiTypeNameGetter getTypeName;
    DuiControlCreator create;
};

#define DUI_PENDING_TYPE(name, text)          \
    constexpr char16_t k##name##Tag[] = text; \
    constexpr BuiltinType k##name = {&TagOf<k##name##Tag>, nullptr};

// A control class of the program: its own tag, made on (owner window, parent).
#define DUI_BUILTIN_TYPE(name, Class) constexpr BuiltinType k##name = {&Class::GetClassTag, &DuiCreateControl<Class>};

DUI_BUILTIN_TYPE(Div, CDuiPanel)
DUI_BUILTIN_TYPE(Layout, CDuiLayout)
DUI_BUILTIN_TYPE(NativeWnd, CDuiNativeWnd)
DUI_BUILTIN_TYPE(Button, CDuiButton)
DUI_BUILTIN_TYPE(ImgBtn, CImageButton)
DUI_BUILTIN_TYPE(TagBtn, CHashTagButton)
DUI_BUILTIN_TYPE(ChkBtn, CDuiCheckButton)
DUI_BUILTIN_TYPE(RadioBtn, CDuiRadioButton)
DUI_BUILTIN_TYPE(HideBtn, CHideButton)
DUI_BUILTIN_TYPE(LinkBtn, CLinkButton)
DUI_BUILTIN_TYPE(TextBtn, CTextButton)
DUI_BUILTIN_TYPE(ListCtrl, CDuiListCtrl)
DUI_BUILTIN_TYPE(GridCtrl, CDuiGridCtrl)
DUI_BUILTIN_TYPE(TreeCtrl, CDuiTreeCtrl)
DUI_BUILTIN_TYPE(Area, CArea)
DUI_BUILTIN_TYPE(ImgStr, CDuiImageString)
DUI_BUILTIN_TYPE(Rect, CRectangle)
DUI_BUILTIN_TYPE(AnimateImg, CDuiAnimateImage)
DUI_BUILTIN_TYPE(ScrollV, CDuiScrollVertical)
DUI_BUILTIN_TYPE(ScrollH, CDuiScrollHorizontal)
DUI_BUILTIN_TYPE(SelectBox, CSelectBox)
DUI_BUILTIN_TYPE(Img, CDuiPicture)
DUI_BUILTIN_TYPE(Progress, CDuiProgress)
DUI_BUILTIN_TYPE(Slider, CDuiSlider)
DUI_BUILTIN_TYPE(TabCtrl, CDuiTabCtrl)
DUI_BUILTIN_TYPE(Text, CDuiText)
DUI_BUILTIN_TYPE(MenuItem, CMenuItem)
DUI_BUILTIN_TYPE(Edit, CDuiEdit)
DUI_BUILTIN_TYPE(RichEdit, CDuiRichEdit)
DUI_BUILTIN_TYPE(ComboBox, CDuiComboBox)
DUI_BUILTIN_TYPE(ActiveX, CDuiActiveX)
DUI_BUILTIN_TYPE(WebBrowser, CDuiWebBrowserCtrl)
// Made only where the Flash player is installed.
constexpr BuiltinType kFlash = {&CDuiFlashCtrl::GetClassTag, &CDuiFlashCtrl::NewIfFlashInstalled};
DUI_BUILTIN_TYPE(MediaPlayer, CDuiMediaPlayer)
DUI_BUILTIN_TYPE(Circle, CDuiCircle)
DUI_BUILTIN_TYPE(Line, CDuiLine)
DUI_BUILTIN_TYPE(Star, CDuiStar)

#undef DUI_PENDING_TYPE
#undef DUI_BUILTIN_TYPE

// In the order the factory asks them. A control class, once it exists, takes its place here as
// {&CClass::GetClassTag, &DuiCreateControl<CClass>}.
constexpr BuiltinType kBuiltinTypes[] = {
    kDiv,       kLayout,     kNativeWnd, kButton,      kImgBtn,  kTagBtn, kChkBtn,   kRadioBtn,   kHideBtn,  kLinkBtn,
    kTextBtn,   kListCtrl,   kGridCtrl,  kTreeCtrl,    kArea,    kImgStr, kRect,     kAnimateImg, kScrollV,  kScrollH,
    kSelectBox, kImg,        kProgress,  kSlider,      kTabCtrl, kText,   kMenuItem, kEdit,       kRichEdit, kComboBox,
    kActiveX,   kWebBrowser, kFlash,     kMediaPlayer, kCircle,  kLine,   kStar,
};
static_assert(std::size(kBuiltinTypes) == 37);

}  // namespace

void DuiSystem::InitControlFactory() {
    for (const BuiltinType& type : kBuiltinTypes) {
        auto* entry = new DuiControlFactory{type.getTypeName, type.create, nullptr};
        AddControlFactory(entry);
    }
}

int DuiSystem::AddControlFactory(DuiControlFactory* pFactory) {
    if (!pFactory) return -1;
    auto it = std::find_if(m_vecControlFactory.begin(), m_vecControlFactory.end(),
                           [pFactory](const auto& entry) { return entry.get() == pFactory; });
    if (it != m_vecControlFactory.end()) return static_cast<int>(it - m_vecControlFactory.begin());
    m_vecControlFactory.emplace_back(pFactory);
    return static_cast<int>(m_vecControlFactory.size()) - 1;
}

CControlBase* DuiSystem::CreateControlByName(LPCTSTR lpszName, HWND hWnd, CDuiObject* pParentObject) {
    DuiSystem* system = GetInstancePointer();
    if (!system || !lpszName) return nullptr;
    if (!CDuiXmlChain::AllowControl(lpszName, pParentObject)) return nullptr;
    for (const auto& entry : system->m_vecControlFactory) {
        if (!entry->create) continue;
        if (CControlBase* control = entry->create(lpszName, hWnd, pParentObject)) return control;
    }
    return nullptr;
}
