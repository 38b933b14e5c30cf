// The built-in tags of the framework's controls: each creates its own class through the factory.
#include <memory>

#include "dui/controls/CheckButton.h"
#include "dui/controls/DuiButton.h"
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
#include "dui/controls/SelectBox.h"
#include "dui/controls/Shapes.h"
#include "tests/dui/controls/ControlTestSupport.h"

namespace {

class ControlFactoryTagsTest : public ControlTest {};

template <class T>
bool Creates(const char16_t* tag) {
    CControlBase parent(nullptr, nullptr, 1, CRect());
    std::unique_ptr<CControlBase> control(DuiSystem::CreateControlByName(tag, nullptr, &parent));
    return dynamic_cast<T*>(control.get()) != nullptr && control->GetParent() == &parent &&
           CString(control->GetClassName()) == CString(tag);
}

TEST_F(ControlFactoryTagsTest, EachTagMakesItsClass) {
    EXPECT_TRUE(Creates<CDuiButton>(u"button"));
    EXPECT_TRUE(Creates<CImageButton>(u"imgbtn"));
    EXPECT_TRUE(Creates<CDuiScrollVertical>(u"scrollv"));
    EXPECT_TRUE(Creates<CDuiScrollHorizontal>(u"scrollh"));
    EXPECT_TRUE(Creates<CDuiText>(u"text"));
    EXPECT_TRUE(Creates<CDuiEdit>(u"edit"));
    EXPECT_TRUE(Creates<CDuiRichEdit>(u"richedit"));
    EXPECT_TRUE(Creates<CDuiPicture>(u"img"));
    EXPECT_TRUE(Creates<CDuiImageString>(u"imgstr"));
    EXPECT_TRUE(Creates<CArea>(u"area"));
    EXPECT_TRUE(Creates<CRectangle>(u"rect"));
    EXPECT_TRUE(Creates<CDuiCircle>(u"circle"));
    EXPECT_TRUE(Creates<CDuiLine>(u"line"));
    EXPECT_TRUE(Creates<CDuiStar>(u"star"));
    EXPECT_TRUE(Creates<CDuiGridCtrl>(u"gridctrl"));
    EXPECT_TRUE(Creates<CDuiTreeCtrl>(u"treectrl"));
    EXPECT_TRUE(Creates<CDuiListCtrl>(u"listctrl"));
    EXPECT_TRUE(Creates<CTextButton>(u"textbtn"));
    EXPECT_TRUE(Creates<CHashTagButton>(u"tagbtn"));
    EXPECT_TRUE(Creates<CDuiTabCtrl>(u"tabctrl"));
    EXPECT_TRUE(Creates<CDuiCheckButton>(u"chkbtn"));
    EXPECT_TRUE(Creates<CDuiRadioButton>(u"radiobtn"));
    EXPECT_TRUE(Creates<CHideButton>(u"hidebtn"));
    EXPECT_TRUE(Creates<CLinkButton>(u"linkbtn"));
    EXPECT_TRUE(Creates<CSelectBox>(u"selectbox"));
    EXPECT_TRUE(Creates<CDuiProgress>(u"progress"));
    EXPECT_TRUE(Creates<CDuiSlider>(u"slider"));
    EXPECT_EQ(DuiSystem::CreateControlByName(u"Star", nullptr, nullptr), nullptr);
}

}  // namespace
