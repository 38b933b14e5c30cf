// The built-in tags of the framework's controls: each creates its own class through the factory.
#include <memory>
#include <set>
#include <string>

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
#include "dui/core/CoreParts.h"
#include "dui/core/DlgBase.h"
#include "tests/dui/controls/ControlTestSupport.h"

namespace {

// Checks the route from a tag name in a skin to a control object, and the table of built-in types
// behind it. One test creates controls by tag and looks at the class, parent and class name of the
// result. Another compares the whole table with a fixed list of names, so adding or renaming a
// built-in type means changing that list. The last calls the makers through which the core gets
// its scroll bars, separator and frame picture, and checks that what comes back is the control
// class expected.
class ControlFactoryTagsTest : public ControlTest {};

// True when the tag yields a T that has the given parent and reports the tag as its class name.
// The cast alone would also accept a class derived from T; comparing the name rules out one that
// carries another tag. If the factory returns null the cast gives null too, and the && stops
// before the pointer is used.
template <class T>
bool Creates(const char16_t* tag) {
    // Declared before the control, so it is destroyed after it and the control's parent pointer
    // stays valid throughout.
    CControlBase parent(nullptr, nullptr, 1, CRect());
    std::unique_ptr<CControlBase> control = DuiSystem::CreateControlByName(tag, nullptr, &parent);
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
    // Tags are matched with their case: "star" is registered, "Star" is not, and an unknown tag
    // gives null.
    EXPECT_EQ(DuiSystem::CreateControlByName(u"Star", nullptr, nullptr), nullptr);
}

// Every built-in type is registered from its own file, once: a control whose file forgot its entry,
// or whose object the linker dropped, is missing from this list.
TEST_F(ControlFactoryTagsTest, EveryBuiltinTypeIsRegisteredOnce) {
    // A multiset keeps duplicates, so a type registered twice makes the comparison fail just as a
    // missing one does; a plain set would hide it. Being sorted, it also makes the order of
    // registration irrelevant, which matters as each type registers from its own file.
    const std::multiset<std::string> expected = {
        "div",     "layout",      "nativewnd", "button",   "imgbtn",    "tagbtn",   "chkbtn",   "radiobtn",
        "hidebtn", "linkbtn",     "textbtn",   "listctrl", "gridctrl",  "treectrl", "area",     "imgstr",
        "rect",    "animateimg",  "scrollv",   "scrollh",  "selectbox", "img",      "progress", "slider",
        "tabctrl", "text",        "menuitem",  "edit",     "richedit",  "combobox", "activex",  "webbrowser",
        "flash",   "mediaplayer", "circle",    "line",     "star",
    };
    std::multiset<std::string> registered;
    for (const DuiControlFactory& type : DuiBuiltinControlTypes()) {
        // Stops the test before the name function is called below through a null pointer.
        ASSERT_NE(type.getTypeName, nullptr);
        ASSERT_NE(type.create, nullptr);
        registered.insert(CString(type.getTypeName()).ToUtf8());
    }
    EXPECT_EQ(registered, expected);
    // A runtime lists at least these.
    EXPECT_GE(DuiSystem::Instance()->GetControlFactoryCount(), static_cast<int>(expected.size()));
}

// The parts the core builds in code come from the controls' own makers: a panel's bars, a menu's
// separator and a dialog's frame picture, with the id, place and colour the core asks for.
TEST_F(ControlFactoryTagsTest, TheCoresPartsAreMadeByTheControlsMakers) {
    // The core reaches these controls only through the makers in this table, so each entry must be
    // filled before it can be called.
    const DuiCoreParts& parts = DuiCorePartMakers();
    ASSERT_NE(parts.scrollBar, nullptr);
    ASSERT_NE(parts.separator, nullptr);
    ASSERT_NE(parts.framePicture, nullptr);
    CControlBase parent(nullptr, nullptr, 1, CRect());

    // The first argument picks the direction, FALSE for vertical and TRUE for horizontal, and the
    // last says whether the bar starts visible. The id and rectangle must arrive unchanged.
    std::unique_ptr<CDuiScrollBar> vertical = parts.scrollBar(FALSE, nullptr, &parent, 41, CRect(0, 0, 8, 100), TRUE);
    ASSERT_NE(dynamic_cast<CDuiScrollVertical*>(vertical.get()), nullptr);
    EXPECT_EQ(vertical->GetID(), 41u);
    EXPECT_EQ(vertical->GetRect(), CRect(0, 0, 8, 100));
    // An empty rectangle is accepted, and the bar is created even when it starts hidden.
    std::unique_ptr<CDuiScrollBar> horizontal = parts.scrollBar(TRUE, nullptr, &parent, 42, CRect(), FALSE);
    ASSERT_NE(dynamic_cast<CDuiScrollHorizontal*>(horizontal.get()), nullptr);
    EXPECT_FALSE(horizontal->GetVisible());

    // Unlike the scroll bar's maker, this one takes a colour and no rectangle.
    std::unique_ptr<CControlBase> separator = parts.separator(nullptr, &parent, 43, 0xFEE3E5E6);
    EXPECT_NE(dynamic_cast<CRectangle*>(separator.get()), nullptr);
    EXPECT_EQ(separator->GetID(), 43u);

    std::unique_ptr<CControlBase> frame =
        parts.framePicture(nullptr, &parent, CRect(0, 0, 50, 50), CString(u"frame.png"), 0, 0, 0, 0, 3);
    ASSERT_NE(dynamic_cast<CDuiPicture*>(frame.get()), nullptr);
    // No id is passed in: the maker itself gives the picture the fixed id DUI_ID_FRAME.
    EXPECT_EQ(frame->GetID(), DUI_ID_FRAME);
}

}  // namespace
