// The control factory: the built-in tags in their order, entries without a control class, entries the
// application adds, exact tags, and controls that create their own children.
#include <gtest/gtest.h>

#include <memory>

#include "dui/core/ControlFactory.h"
#include "tests/dui/core/DuiRuntimeTestSupport.h"

namespace {

class CTestButton : public CTestControl {
    DUI_DECLARE_CLASS(u"testbtn", CTestControl)

public:
    using CTestControl::CTestControl;
};

int g_cleanups = 0;

class ControlFactoryTest : public DuiRuntimeTest {};

TEST_F(ControlFactoryTest, BuiltInTagsAreListedInOrderAndCreateOnlyOnceTheirControlExists) {
    ASSERT_EQ(system_->GetControlFactoryCount(), 37);
    // "flash" makes no control without the Flash player.
    EXPECT_EQ(DuiSystem::CreateControlByName(u"flash", nullptr, nullptr), nullptr);
    // The core's own (the panel, the split layout, the menu item) and the rich edit.
    for (const char16_t* tag : {u"div", u"layout", u"menuitem", u"richedit"}) {
        std::unique_ptr<CControlBase> made = DuiSystem::CreateControlByName(tag, nullptr, nullptr);
        ASSERT_NE(made, nullptr) << CString(tag).ToUtf8();
        EXPECT_EQ(CString(made->GetClassName()), CString(tag));
    }
}

TEST_F(ControlFactoryTest, ApplicationEntriesCreateByExactTag) {
    // The runtime takes the entry: handed over once, it is listed once.
    int index = system_->AddControlFactory(DuiFactoryEntry<CTestButton>());
    EXPECT_EQ(index, 37);
    EXPECT_EQ(system_->AddControlFactory(nullptr), -1);  // no entry lists nothing
    EXPECT_EQ(system_->GetControlFactoryCount(), 38);

    CControlBase parent(nullptr, nullptr, 1, CRect());
    std::unique_ptr<CControlBase> made = DuiSystem::CreateControlByName(u"testbtn", nullptr, &parent);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsClass(u"testbtn"));
    EXPECT_EQ(made->GetParent(), &parent);
    EXPECT_EQ(DuiSystem::CreateControlByName(u"TestBtn", nullptr, &parent),
              nullptr);                                                               // tags are case-sensitive
    EXPECT_EQ(DuiSystem::CreateControlByName(u"testbt", nullptr, &parent), nullptr);  // whole text
    EXPECT_EQ(DuiSystem::CreateControlByName(u"unknown", nullptr, &parent), nullptr);
}

TEST_F(ControlFactoryTest, TheFirstEntryThatAcceptsATagWins) {
    system_->AddControlFactory(DuiFactoryEntry<CTestButton>());
    // A later entry for the same tag is never asked.
    auto laterCreator = [](LPCTSTR, HWND, CDuiObject*) -> std::unique_ptr<CControlBase> {
        ADD_FAILURE() << "the later entry was asked";
        return nullptr;
    };
    system_->AddControlFactory(
        std::make_unique<DuiControlFactory>(DuiControlFactory{&CTestButton::GetClassTag, laterCreator, nullptr}));
    std::unique_ptr<CControlBase> made = DuiSystem::CreateControlByName(u"testbtn", nullptr, nullptr);
    EXPECT_NE(made, nullptr);
}

TEST_F(ControlFactoryTest, ReInitListsTheBuiltInEntriesAgainBeforeTheApplications) {
    system_->ReInit(CString(), nullptr, nullptr, 0, CString(), 1116, 102, CString());
    EXPECT_EQ(system_->GetControlFactoryCount(), 74);
}

TEST_F(ControlFactoryTest, CleanupsRunOnceAtShutdown) {
    g_cleanups = 0;
    system_->AddControlFactory(DuiFactoryEntry<CTestButton>([] { ++g_cleanups; }));
    system_->ClearDialogsAndHandlers();
    DuiSystem::Release();
    EXPECT_EQ(g_cleanups, 1);
}

TEST_F(ControlFactoryTest, AControlCreatesItsChildWithTheOwningDialogsWindow) {
    system_->AddControlFactory(DuiFactoryEntry<CTestButton>());
    CDlgBase* dialog = DuiSystem::CreateDuiDialog(u"dlg_about", nullptr, CString(), FALSE, 0, 1);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->GetSafeHwnd(), nullptr);
    auto* panel = dialog->AddBodyControl(std::make_unique<CTestControl>(nullptr, dialog, 70, CRect()));
    std::unique_ptr<CControlBase> child = panel->CreateControl(u"testbtn");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetHWND(), dialog->GetSafeHwnd());
    EXPECT_EQ(child->GetParent(), panel);

    CControlBase orphan(nullptr, nullptr, 71, CRect());
    EXPECT_EQ(orphan.CreateControl(u"testbtn"), nullptr);  // no window to draw in
}

}  // namespace
