// The runtime's dialogs and handlers: template ids and parent windows, XML sources, modal and
// modeless dialogs, "only_one" dialogs, who owns and deletes what, the handler broadcast, DUI timers
// through the first dialog, the shown-dialog registry, the tray record, the second-instance record
// and the skin choice.
#include <gtest/gtest.h>

#include <cstring>

#include "dui/core/InterprocessRecord.h"
#include "platform/SingleInstance.h"
#include "tests/dui/core/DuiRuntimeTestSupport.h"

namespace {

// The base fixture supplies system_, builder_, clock_, root_ and Pump() to these tests. A test
// that ends the runtime itself has to point system_ at a running one again before it finishes,
// because the fixture still uses it at its end.
class DuiSystemRuntimeTest : public DuiRuntimeTest {
protected:
    // A modeless dialog with a window, listed.
    CTestDialog* OpenModeless(const char16_t* xml = u"dlg_about", CDuiObject* parent = nullptr,
                              const CString& name = CString()) {
        // The runtime lists and owns the new dialog, so tests get a plain pointer that they do not
        // have to delete. The cast is unchecked and relies on the test builder making CTestDialog
        // objects.
        return static_cast<CTestDialog*>(DuiSystem::CreateDuiDialog(xml, parent, name, FALSE, 0, 1));
    }
};

// ---- Template ids and parent windows -------------------------------------------------------------------

struct TemplateCase {
    // A word instead of a pointer, because the parent objects do not exist yet when the parameters
    // are made. The test body turns it into an object; "none" needs no branch there, since the
    // parent starts out null.
    const char* parent;  // "none", "dialog", "control", "object"
    UINT given;
    UINT expectedTemplate;
    // True when the new dialog's parent window should be the parent dialog. That includes the
    // "control" case, where the window is found through the dialog that holds the control.
    bool parentIsDialog;
};

// GoogleTest builds a new fixture for each parameter, so a dialog listed by one case is not there
// for the next.
class TemplateIds : public DuiSystemRuntimeTest, public ::testing::WithParamInterface<TemplateCase> {};

TEST_P(TemplateIds, ComeFromTheParentDialogOrTheDefault) {
    const TemplateCase& c = GetParam();
    // A parent dialog made with its own template id.
    CDlgBase* parentDialog = DuiSystem::CreateDuiDialog(u"dlg_about", nullptr, CString(), TRUE, 77, 1);
    ASSERT_NE(parentDialog, nullptr);
    auto* control = parentDialog->AddBodyControl(std::make_unique<CControlBase>(nullptr, parentDialog, 500, CRect()));
    // An object that is neither a dialog nor a control, so it leads to no parent window and no
    // template id.
    CDuiObject plainObject;

    CDuiObject* parent = nullptr;
    if (std::string(c.parent) == "dialog") parent = parentDialog;
    if (std::string(c.parent) == "control") parent = control;
    if (std::string(c.parent) == "object") parent = &plainObject;

    // Making the parent dialog was recorded too. Clearing the record here makes built[0] the
    // dialog under test and lets the size check below expect exactly one.
    builder_.built.clear();
    CDlgBase* dialog = DuiSystem::CreateDuiDialog(u"dlg_about", parent, CString(), TRUE, c.given, 1);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(builder_.built.size(), 1u);
    EXPECT_EQ(builder_.built[0].templateId, c.expectedTemplate) << c.parent << " " << c.given;
    EXPECT_EQ(builder_.built[0].parent, c.parentIsDialog ? static_cast<CWnd*>(parentDialog) : nullptr);
    // The parent object is kept just as it was passed, while the parent window is worked out from
    // it. In the "control" case the two differ: the object is the control and the window is its
    // dialog.
    EXPECT_EQ(dialog->GetParentObject(), parent);
    EXPECT_EQ(dialog->GetTemplateId(), c.expectedTemplate);
}

// A given id wins over the rest: 55 stays 55 with or without a parent dialog. With 0 given, a
// dialog as parent hands down its own 77. A control as parent does not hand it down, so that case
// ends at the default 102 although its window is still the dialog.
INSTANTIATE_TEST_SUITE_P(Dialogs, TemplateIds,
                         ::testing::Values(TemplateCase{"none", 0, 102, false}, TemplateCase{"none", 55, 55, false},
                                           TemplateCase{"dialog", 0, 77, true}, TemplateCase{"dialog", 55, 55, true},
                                           TemplateCase{"control", 0, 102, true},
                                           TemplateCase{"object", 0, 102, false}));

TEST_F(DuiSystemRuntimeTest, TheFirstNonZeroTemplateIdBecomesTheDefault) {
    // The default template id is set through static calls and is not tied to one runtime object.
    // The test therefore ends the fixture's runtime, sets the default to 0 and starts a new
    // runtime with 0, so that no earlier id is left to be found.
    DuiSystem::Release();
    DuiSystem::SetDefaultTemplateIdForTesting(0);
    system_ = &DuiSystem::Start(nullptr, nullptr, 0, CString(), 1116, 0, CString());
    EXPECT_EQ(DuiSystem::GetDialogTemplateId(), 0);
    DuiSystem::CreateDuiDialog(u"dlg_about", nullptr, CString(), TRUE, 0, 1);
    // With 0 given and 0 as the default there is nothing to fall back on: the dialog is still
    // built, with template 0, and the default stays open for the first real id.
    EXPECT_EQ(builder_.built.back().templateId, 0u);
    DuiSystem::CreateDuiDialog(u"dlg_about", nullptr, CString(), TRUE, 130, 1);
    EXPECT_EQ(DuiSystem::GetDialogTemplateId(), 130);
    DuiSystem::CreateDuiDialog(u"dlg_about", nullptr, CString(), TRUE, 140, 1);
    EXPECT_EQ(DuiSystem::GetDialogTemplateId(), 130);  // kept
    // The same call as the first one in this test, but it now resolves to 130, the id that the
    // second call left as the default. The 140 in between served its own dialog without replacing
    // it.
    DuiSystem::CreateDuiDialog(u"dlg_about", nullptr, CString(), TRUE, 0, 1);
    EXPECT_EQ(builder_.built.back().templateId, 130u);
}

// ---- XML sources ---------------------------------------------------------------------------------------

struct XmlCase {
    const char16_t* source;
    bool made;
    // What GetXmlFile() gives. It is empty for inline XML, which has no file, and is not compared
    // when no dialog is expected.
    const char16_t* file;
};

class XmlSources : public DuiSystemRuntimeTest, public ::testing::WithParamInterface<XmlCase> {};

TEST_P(XmlSources, ResolveToTheDialogsXmlFile) {
    const XmlCase& c = GetParam();
    CDlgBase* dialog = DuiSystem::CreateDuiDialog(c.source, nullptr, CString(), TRUE, 0, 1);
    // Compares the outcome with the expectation first, so the return below is reached only by
    // cases that expect no dialog, and the file check has a dialog to ask.
    ASSERT_EQ(dialog != nullptr, c.made) << CString(c.source).ToUtf8();
    if (!dialog) return;
    EXPECT_EQ(dialog->GetXmlFile(), CString(c.file));
}

// A plain key is looked up in the XML table, while a name ending in ".xml" is taken as a file and
// gets the "xml:" prefix. A source that already has the prefix does not get a second one, so both
// spellings end as "xml:my.xml".
INSTANTIATE_TEST_SUITE_P(Dialogs, XmlSources,
                         ::testing::Values(XmlCase{u"dlg_about", true, u"dlg_about.xml"},  // a key of the XML table
                                           XmlCase{u"dlg_unknown", false, u""},            // an unknown key
                                           XmlCase{u"", false, u""},                       // nothing
                                           XmlCase{u"my.xml", true, u"xml:my.xml"},
                                           XmlCase{u"xml:my.xml", true, u"xml:my.xml"},
                                           XmlCase{u"<?xml version=\"1.0\"?><dlg/>", true, u""}));

TEST_F(DuiSystemRuntimeTest, InlineXmlIsKeptAsTheDialogsContent) {
    const char16_t* inlineXml = u"<?xml version=\"1.0\"?><dlg width=\"10\"/>";
    CDlgBase* dialog = DuiSystem::CreateDuiDialog(inlineXml, nullptr, CString(), TRUE, 0, 1);
    ASSERT_NE(dialog, nullptr);
    // The text must come back unchanged, declaration included, since inline XML has no file from
    // which it could be read again.
    EXPECT_EQ(dialog->GetXmlContent(), CString(inlineXml));
}

// ---- Modal and modeless dialogs ------------------------------------------------------------------------

TEST_F(DuiSystemRuntimeTest, AModalDialogRunsIsDeletedAndGivesItsResult) {
    // The hooks have to be in place before ShowDuiDialog, because a modal call does not return
    // until the dialog ends. The end message is posted during initialisation, so it waits in the
    // queue for the modal loop. Its WPARAM, 6, becomes the result of the call.
    builder_.onBuild = [](CTestDialog* dialog) {
        dialog->onInit = [](CTestDialog* d) { d->PostMessage(DUI_WM_END_DIALOG, 6, 0); };
    };
    // Only the number of entries is used later: the dialog is deleted before ShowDuiDialog
    // returns, so the stored pointer must not be followed.
    std::vector<CDlgBase*> initialised;
    int result = DuiSystem::ShowDuiDialog(u"dlg_about", nullptr, u"about", TRUE, 999,
                                          [&](CDlgBase* dialog) { initialised.push_back(dialog); });
    EXPECT_EQ(result, 6);
    EXPECT_EQ(initialised.size(), 1u);
    EXPECT_EQ(builder_.destroyed, 1);
    EXPECT_EQ(system_->GetDuiDialogCount(), 0);
}

TEST_F(DuiSystemRuntimeTest, AModelessDialogIsShownAndCascadedUpToOffset169) {
    // A modeless call returns while the dialog is still open, so it has no result to give and
    // answers 0. The offsets 169 and 170 lie on the two sides of the limit.
    EXPECT_EQ(DuiSystem::ShowDuiDialog(u"dlg_about", nullptr, u"first", FALSE, 169, nullptr), 0);
    EXPECT_EQ(DuiSystem::ShowDuiDialog(u"dlg_about", nullptr, u"second", FALSE, 170, nullptr), 0);
    ASSERT_EQ(system_->GetDuiDialogCount(), 2);
    auto* first = static_cast<CTestDialog*>(system_->GetDuiDialog(0));
    auto* second = static_cast<CTestDialog*>(system_->GetDuiDialog(1));
    EXPECT_TRUE(first->IsModeless());
    EXPECT_TRUE(first->IsWindowVisible());
    EXPECT_EQ(first->GetPositionMode(), 7);
    // Each dialog places itself when it is initialised; only the first is cascaded afterwards.
    EXPECT_EQ(first->placements, (std::vector<int>{0, 169}));
    EXPECT_EQ(second->placements, std::vector<int>{0});
    // The name was applied to the dialog when it was initialised.
    EXPECT_EQ(system_->GetDuiDialogByName(u"second"), second);
    // Names are compared with case: "Second" does not find the dialog named "second".
    EXPECT_EQ(system_->GetDuiDialogByName(u"Second"), nullptr);
    // Both dialogs come from "dlg_about", so the keyword cannot tell them apart; the one listed
    // earlier is the answer.
    EXPECT_EQ(system_->GetDuiDialogByKeyword(u"about"), first);
}

TEST_F(DuiSystemRuntimeTest, AnOpenOnlyOneDialogIsShownAgainInsteadOfOpeningAnother) {
    // The flags are set while the dialog is being built, so they are already there when the
    // runtime handles it as an open dialog. The two words joined by "|" add up to 10, the bits 8
    // and 2.
    builder_.onBuild = [](CTestDialog* dialog) { dialog->SetAttribute(u"func", u"only_one|amount_limit", TRUE); };
    DuiSystem::ShowDuiDialog(u"dlg_single", nullptr, CString(), FALSE, 999, nullptr);
    ASSERT_EQ(builder_.built.size(), 1u);
    auto* open = static_cast<CTestDialog*>(system_->GetDuiDialog(0));
    EXPECT_EQ(open->GetFuncFlags(), 10u);
    // This call asks for a modal dialog, yet it neither builds one nor waits: the open modeless
    // dialog gets a message, and the call answers 0.
    EXPECT_EQ(DuiSystem::ShowDuiDialog(u"dlg_single", nullptr, CString(), TRUE, 999, nullptr), 0);
    EXPECT_EQ(builder_.built.size(), 1u);
    EXPECT_EQ(open->singleMessages, 1);
    // Another XML, and inline XML, open new dialogs.
    DuiSystem::ShowDuiDialog(u"dlg_about", nullptr, CString(), FALSE, 999, nullptr);
    DuiSystem::ShowDuiDialog(u"<?xml version=\"1.0\"?><dlg/>", nullptr, CString(), FALSE, 999, nullptr);
    EXPECT_EQ(builder_.built.size(), 3u);
    // Deleting the dialog forgets it.
    system_->RemoveDuiDialog(open);
    // The lookup goes by the resolved file name, "dlg_single.xml", not by the key "dlg_single"
    // with which the dialog was opened.
    EXPECT_EQ(system_->GetOnlyOneDialog(u"dlg_single.xml"), nullptr);
}

TEST_F(DuiSystemRuntimeTest, NotificationWindowIsHiddenAndReplaced) {
    system_->CreateNotifyMsgWindow(u"dlg_about", u"notify");
    CDlgBase* first = system_->GetNotifyMsgWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->IsWindowVisible());
    system_->CreateNotifyMsgWindow(u"dlg_about", u"notify");
    // The first window has been deleted by now, so its pointer is not compared with the new one:
    // the allocator may hand out the same address again. The destroyed count of 1 and the dialog
    // count of 1 show the replacement instead.
    EXPECT_NE(system_->GetNotifyMsgWindow(), nullptr);
    EXPECT_EQ(builder_.destroyed, 1);
    EXPECT_EQ(system_->GetDuiDialogCount(), 1);
}

// Counters are checked on both dialogs, since a pass that stopped after the first would still move
// the counters of "a".
TEST_F(DuiSystemRuntimeTest, RefreshAndReloadReachEveryListedDialog) {
    CTestDialog* a = OpenModeless();
    CTestDialog* b = OpenModeless();
    system_->RefreshAllDuiDialogs();
    system_->ReloadAllDialogSkins();
    EXPECT_EQ(a->repaints, 1);
    EXPECT_EQ(b->repaints, 1);
    // Once when each was initialised, once more for the reload.
    EXPECT_EQ(a->skinLoads, 2);
    EXPECT_EQ(b->skinLoads, 2);
}

// ---- Ownership -----------------------------------------------------------------------------------------

TEST_F(DuiSystemRuntimeTest, ADialogListedTwiceIsListedAndDeletedOnce) {
    CDlgBase* dialog = DuiSystem::CreateDuiDialog(u"dlg_about", nullptr, CString(), TRUE, 0, 1);
    // The runtime already owns this dialog, and here a second unique_ptr claims it. AddDuiDialog
    // has to give up that claim without deleting when the dialog is already listed; otherwise the
    // list would keep a pointer to a deleted dialog.
    EXPECT_EQ(system_->AddDuiDialog(std::unique_ptr<CDlgBase>(dialog)), dialog);
    EXPECT_EQ(system_->GetDuiDialog(0), dialog);
    EXPECT_EQ(system_->GetDuiDialogCount(), 1);
    system_->ClearDialogsAndHandlers();
    EXPECT_EQ(builder_.destroyed, 1);
}

TEST_F(DuiSystemRuntimeTest, ADialogRemovedTwiceIsDeletedOnce) {
    CDlgBase* dialog = OpenModeless();
    system_->RemoveDuiDialog(dialog);
    // The pointer now refers to a deleted dialog. RemoveDuiDialog may therefore look it up in the
    // list by address, but must not read from it before it has been found there.
    system_->RemoveDuiDialog(dialog);
    EXPECT_EQ(builder_.destroyed, 1);
    EXPECT_EQ(system_->GetDuiDialogCount(), 0);
}

TEST_F(DuiSystemRuntimeTest, RemoveDeletesOnlyWhatTheRuntimeLists) {
    // The caller owns an unlisted dialog: named to RemoveDuiDialog, it stays its owner's.
    std::unique_ptr<CDlgBase> dialog = DuiSystem::CreateUnlistedDuiDialog(u"dlg_about", nullptr, CString(), TRUE, 0, 1);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(system_->GetDuiDialogCount(), 0);
    system_->RemoveDuiDialog(dialog.get());
    EXPECT_EQ(builder_.destroyed, 0) << "deleted while its owner still holds it";
    // If the runtime did delete the dialog, the unique_ptr lets go of it, so the test ends with a
    // failed expectation instead of a second deletion and a crash.
    if (builder_.destroyed != 0) (void)dialog.release();
    dialog.reset();
    EXPECT_EQ(builder_.destroyed, 1);
}

TEST_F(DuiSystemRuntimeTest, AnUnlistedDialogIsTheCallersToDelete) {
    {
        std::unique_ptr<CDlgBase> dialog = DuiSystem::CreateUnlistedDuiDialog(u"dlg_about", nullptr, CString(), FALSE);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(::IsWindow(dialog->GetSafeHwnd()));  // a modeless one is a window at once
        EXPECT_EQ(system_->GetDuiDialogCount(), 0);
        EXPECT_EQ(builder_.destroyed, 0);
    }
    // The unique_ptr went out of scope with the block above. The count was still 0 inside it, so
    // this one deletion came from the caller's pointer and not from the runtime.
    EXPECT_EQ(builder_.destroyed, 1);
    EXPECT_EQ(DuiSystem::CreateUnlistedDuiDialog(u"no_such_dialog", nullptr), nullptr);
}

TEST_F(DuiSystemRuntimeTest, ADialogThatRemovesAnotherWhileAllAreClearedDeletesItOnce) {
    CTestDialog* owner = OpenModeless();
    CTestDialog* child = OpenModeless();
    // The owner takes its child dialog with it when it goes.
    owner->onDestroy = [this, child] { system_->RemoveDuiDialog(child); };
    // The removal of the child arrives from inside the clearing, while the runtime is busy with
    // the same dialogs. Whichever path reaches the child first must be the one that deletes it, so
    // the count is 2 and not 3.
    system_->ClearDialogsAndHandlers();
    EXPECT_EQ(builder_.destroyed, 2);
    EXPECT_EQ(system_->GetDuiDialogCount(), 0);
}

TEST_F(DuiSystemRuntimeTest, ADialogDeletedByItsCreatorLeavesTheList) {
    CTestDialog* dialog = OpenModeless();
    system_->RegisterShownDialog(dialog);
    // The deletion goes past RemoveDuiDialog, so the dialog's own destruction has to take it out
    // of the list and the shown-dialog registry. A pointer left in the list would be deleted again
    // when the runtime clears its dialogs.
    delete dialog;
    EXPECT_EQ(system_->GetDuiDialogCount(), 0);
    EXPECT_TRUE(system_->GetShownDialogs().empty());
    EXPECT_EQ(builder_.destroyed, 1);
}

TEST_F(DuiSystemRuntimeTest, TheTaskTargetFollowsTheFirstDialog) {
    CTestDialog* first = OpenModeless();
    CTestDialog* second = OpenModeless();
    system_->RemoveDuiDialog(first);
    EXPECT_EQ(system_->GetDuiDialog(0), second);
    // A posted record now reaches the new first dialog.
    auto record = std::make_unique<DuiInterprocessRecord>();
    // Zeroes the whole record, so the WPARAM set next is the only value in it.
    std::memset(record.get(), 0, sizeof(DuiInterprocessRecord));
    record->wParam = 1116;
    EXPECT_TRUE(system_->DeliverInterprocessRecord(record->ToBytes()));
    // Delivering the record only posts a message to the dialog; the dialog sees it when the queue
    // is run here.
    Pump();
    EXPECT_EQ(second->applicationMessages, std::vector<WPARAM>{1116});
}

// ---- Handlers ------------------------------------------------------------------------------------------

TEST_F(DuiSystemRuntimeTest, HandlersAreListedOnceAndOnlyListedOnesAreDeleted) {
    std::vector<std::string> log;
    int destroyed = 0;
    auto* handler = system_->AddDuiHandler(std::make_unique<RecordingHandler>(&log));
    handler->destroyed = &destroyed;
    // An empty pointer is answered with null and adds no entry, which the count of 1 below
    // confirms.
    EXPECT_EQ(system_->AddDuiHandler(std::unique_ptr<RecordingHandler>()), nullptr);
    // A plug-in module hands handlers over as plain pointers and may hand one over again: it stays
    // listed once, and the second hand-over deletes nothing.
    EXPECT_EQ(system_->AddDuiHandler(std::unique_ptr<RecordingHandler>(handler)), handler);
    EXPECT_EQ(system_->GetDuiHandlerCount(), 1);
    EXPECT_EQ(destroyed, 0);
    // This handler lives on the stack and was not listed. Removing it must answer FALSE and leave
    // it alone, as deleting a stack object would be undefined behaviour.
    RecordingHandler stranger(&log);
    EXPECT_FALSE(system_->RemoveDuiHandler(&stranger));
    EXPECT_TRUE(system_->RemoveDuiHandler(handler));
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(system_->RemoveDuiHandler(handler));  // not listed any more: nothing deleted again
}

TEST_F(DuiSystemRuntimeTest, BroadcastReachesHandlersAddedDuringIt) {
    std::vector<std::string> log;
    auto* first = system_->AddDuiHandler(std::make_unique<RecordingHandler>(&log, "a"));
    // The hook adds to the handler list while the broadcast is walking it, so the walk must cope
    // with a list that grows and moves in memory. Testing the message keeps other messages from
    // adding further handlers.
    first->onMessage = [&](UINT, CString, UINT msg, WPARAM, LPARAM) {
        if (msg == DUI_MSG_SCROLL_POSITION) system_->AddDuiHandler(std::make_unique<RecordingHandler>(&log, "late"));
    };
    EXPECT_EQ(system_->CallDuiHandler(3, u"x", DUI_MSG_SCROLL_POSITION, 1, 0), 0);
    EXPECT_EQ(log, (std::vector<std::string>{RecordingHandler::Line("a", 3, "x", DUI_MSG_SCROLL_POSITION, 1),
                                             RecordingHandler::Line("late", 3, "x", DUI_MSG_SCROLL_POSITION, 1)}));
}

TEST_F(DuiSystemRuntimeTest, BroadcastSurvivesHandlersRemovedDuringIt) {
    std::vector<std::string> log;
    int destroyed = 0;
    auto* a = system_->AddDuiHandler(std::make_unique<RecordingHandler>(&log, "a"));
    auto* b = system_->AddDuiHandler(std::make_unique<RecordingHandler>(&log, "b"));
    auto* c = system_->AddDuiHandler(std::make_unique<RecordingHandler>(&log, "c"));
    for (RecordingHandler* h : {a, b, c}) h->destroyed = &destroyed;
    // "a" removes itself and "b"; the broadcast goes on to "c" without touching either.
    a->onMessage = [&](UINT, CString, UINT, WPARAM, LPARAM) {
        // The hook that runs here is stored in "a" itself, so "a" must outlive the call even after
        // it has been removed. Removal takes a handler out of the list at once, and the deletion
        // waits until the broadcast is over.
        EXPECT_TRUE(system_->RemoveDuiHandler(b));
        EXPECT_TRUE(system_->RemoveDuiHandler(a));
        EXPECT_EQ(destroyed, 0);  // nothing goes while the broadcast runs
    };
    system_->CallDuiHandler(1, u"n", DUI_MSG_CLICKED, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{RecordingHandler::Line("a", 1, "n", DUI_MSG_CLICKED, 0),
                                             RecordingHandler::Line("c", 1, "n", DUI_MSG_CLICKED, 0)}));
    // Both waiting deletions are done by the time CallDuiHandler returns. The count was still 0
    // inside the hook.
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(system_->GetDuiHandlerCount(), 1);
    // A different message from the first broadcast, so that the last log line cannot be mistaken
    // for the one "c" wrote before.
    system_->CallDuiHandler(1, u"n", DUI_MSG_LBUTTON_DBLCLK, 0, 0);
    EXPECT_EQ(log.back(), RecordingHandler::Line("c", 1, "n", DUI_MSG_LBUTTON_DBLCLK, 0));
    c->destroyed = nullptr;  // "c" stays listed past this test's counter
}

TEST_F(DuiSystemRuntimeTest, ClearingDuringABroadcastDeletesAfterIt) {
    std::vector<std::string> log;
    int destroyed = 0;
    auto* a = system_->AddDuiHandler(std::make_unique<RecordingHandler>(&log, "a"));
    auto* b = system_->AddDuiHandler(std::make_unique<RecordingHandler>(&log, "b"));
    a->destroyed = b->destroyed = &destroyed;
    // The whole list is emptied from within a handler of that list. "b" still exists at that
    // moment, since deletion waits for the end of the broadcast, but it is no longer listed and
    // must not be called; the log holds the line of "a" alone.
    a->onMessage = [&](UINT, CString, UINT, WPARAM, LPARAM) { system_->ClearDialogsAndHandlers(); };
    system_->CallDuiHandler(1, u"n", DUI_MSG_CLICKED, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{RecordingHandler::Line("a", 1, "n", DUI_MSG_CLICKED, 0)}));
    EXPECT_EQ(destroyed, 2);
}

TEST_F(DuiSystemRuntimeTest, RegisterHandlerBindsToTheObjectOrANamedControl) {
    std::vector<std::string> log;
    CDlgBase* dialog = OpenModeless();
    auto* control = dialog->AddBodyControl(std::make_unique<CControlBase>(nullptr, dialog, 80, CRect()));
    control->SetName(u"btn.ok");

    // Without a control name the handler is bound to the object itself, and the link goes both
    // ways: the dialog knows its handler and the handler its object.
    auto* own = DuiSystem::RegisterHandler(dialog, std::make_unique<RecordingHandler>(&log, "dlg"));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(dialog->GetDuiHandler(), own);
    EXPECT_EQ(own->GetDuiObject(), dialog);

    auto* forButton =
        DuiSystem::RegisterHandler(dialog, std::make_unique<RecordingHandler>(&log, "btn"), u"btn.ok", FALSE);
    ASSERT_NE(forButton, nullptr);
    EXPECT_EQ(control->GetDuiHandler(), forButton);

    // The name matches no control, so nothing is bound and the caller gets null, yet the runtime
    // has already taken the handler over. That makes it the third listed handler.
    EXPECT_EQ(DuiSystem::RegisterHandler(dialog, std::make_unique<RecordingHandler>(&log, "none"), u"btn.nothing"),
              nullptr);
    EXPECT_EQ(system_->GetDuiHandlerCount(), 3);  // stays listed, deleted with the others
    // Without an object to bind to, the handler is not listed: it goes at once.
    int destroyed = 0;
    auto unbound = std::make_unique<RecordingHandler>(&log, "unbound");
    unbound->destroyed = &destroyed;
    EXPECT_EQ(DuiSystem::RegisterHandler(nullptr, std::move(unbound)), nullptr);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(system_->GetDuiHandlerCount(), 3);
    // One initialisation in all. "dlg" was bound with the default arguments, "btn" passed FALSE
    // and so was bound without being initialised, and "none" and "unbound" had nothing to be bound
    // to.
    EXPECT_EQ(log, (std::vector<std::string>{"dlg init"}));
}

// The object only observes its handler: once the runtime has removed (and deleted) the handler, the
// object reads none instead of the freed one.
TEST_F(DuiSystemRuntimeTest, AnObjectReadsNoHandlerOnceTheRuntimeRemovedIt) {
    std::vector<std::string> log;
    CDlgBase* dialog = OpenModeless();
    auto* control = dialog->AddBodyControl(std::make_unique<CControlBase>(nullptr, dialog, 81, CRect()));
    control->SetName(u"btn.gone");
    auto* handler =
        DuiSystem::RegisterHandler(dialog, std::make_unique<RecordingHandler>(&log, "btn"), u"btn.gone", FALSE);
    ASSERT_NE(handler, nullptr);
    ASSERT_EQ(control->GetDuiHandler(), handler);
    system_->RemoveDuiHandler(handler);
    EXPECT_EQ(control->GetDuiHandler(), nullptr);
}

// The runtime that Start made is held until Release ends it; Instance starts one when none exists.
TEST_F(DuiSystemRuntimeTest, AStartedRuntimeIsHeldUntilReleased) {
    system_->ClearDialogsAndHandlers();
    DuiSystem::Release();
    // The fixture's runtime has to be gone first; otherwise the checks below could be met by it
    // instead of by the one that Start makes.
    ASSERT_EQ(DuiSystem::GetInstancePointer(), nullptr);

    DuiSystem& started = DuiSystem::Start(nullptr, nullptr, 0, CString(), 1116, 102, CString());
    EXPECT_EQ(DuiSystem::GetInstancePointer(), &started);
    EXPECT_EQ(DuiSystem::Instance(), &started);
    DuiSystem::Release();
    EXPECT_EQ(DuiSystem::GetInstancePointer(), nullptr);

    // No runtime exists at this point, so Instance makes one, and Release ends it just like one
    // made by Start.
    DuiSystem* made = DuiSystem::Instance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(DuiSystem::GetInstancePointer(), made);
    DuiSystem::Release();
    EXPECT_EQ(DuiSystem::GetInstancePointer(), nullptr);
    system_ = DuiSystem::Instance();  // for the fixture's end
}

// A runtime its maker made itself is the maker's: Release leaves it, and the maker ends it.
TEST_F(DuiSystemRuntimeTest, ReleaseLeavesARuntimeThatStartDidNotMake) {
    system_->ClearDialogsAndHandlers();
    DuiSystem::Release();
    class CountedRuntime : public DuiSystem {
    public:
        // Calls the DuiSystem constructor directly instead of going through Start, which is what
        // leaves the ownership with the maker.
        explicit CountedRuntime(int* gone)
            : DuiSystem(nullptr, nullptr, 0, CString(), 1116, 102, CString()), m_gone(gone) {}
        ~CountedRuntime() override { ++*m_gone; }

    private:
        int* m_gone;
    };
    int gone = 0;
    auto own = std::make_unique<CountedRuntime>(&gone);
    DuiSystem::Release();
    EXPECT_EQ(gone, 0) << "Release deleted a runtime that its maker holds";
    // The same guard as for the unlisted dialog: if Release did delete the runtime, the unique_ptr
    // gives it up, so the failure is reported without a second deletion.
    if (gone != 0) {
        (void)own.release();
    } else {
        // Constructing a runtime is enough to make it the current instance, and destroying it
        // clears that again, as the check after this block shows. Release has to leave both the
        // object and this pointer as they are.
        EXPECT_EQ(DuiSystem::GetInstancePointer(), own.get());
        own.reset();
        EXPECT_EQ(gone, 1);
    }
    EXPECT_EQ(DuiSystem::GetInstancePointer(), nullptr);
    system_ = DuiSystem::Instance();  // for the fixture's end
}

TEST_F(DuiSystemRuntimeTest, ControlLookups) {
    CDlgBase* first = OpenModeless();
    CDlgBase* second = OpenModeless();
    auto* inFirst = first->AddBodyControl(std::make_unique<CControlBase>(nullptr, first, 90, CRect()));
    auto* inSecond = second->AddBodyControl(std::make_unique<CControlBase>(nullptr, second, 91, CRect()));
    inSecond->SetName(u"far");
    EXPECT_EQ(DuiSystem::GetControl(first, 90u), inFirst);
    EXPECT_EQ(DuiSystem::GetControl(first, 91u), inSecond);             // by id, every listed dialog is searched
    EXPECT_EQ(DuiSystem::GetControl(first, CString(u"far")), nullptr);  // by name, only the object
    EXPECT_EQ(DuiSystem::GetControl(second, CString(u"far")), inSecond);
    // The starting object may be the control itself, not just a dialog.
    EXPECT_EQ(DuiSystem::GetControl(inSecond, 91u), inSecond);
    // Without a starting object the search does not begin, even though a listed dialog does hold a
    // control with id 91.
    EXPECT_EQ(DuiSystem::GetControl(nullptr, 91u), nullptr);
}

TEST_F(DuiSystemRuntimeTest, AHandlerFindsControlsAndTheirDialogsFromItsObject) {
    CDlgBase* first = OpenModeless();
    CDlgBase* second = OpenModeless();
    auto* a = first->AddBodyControl(std::make_unique<CControlBase>(nullptr, first, 95, CRect()));
    a->SetName(u"a");
    second->AddBodyControl(std::make_unique<CControlBase>(nullptr, second, 96, CRect()));
    std::vector<std::string> log;
    // The handler is on the stack and is bound with SetDuiHandler, without being listed, so the
    // runtime does not delete it.
    RecordingHandler handler(&log);
    EXPECT_EQ(handler.GetControl(u"a"), nullptr);  // not bound yet
    first->SetDuiHandler(&handler);
    EXPECT_EQ(handler.GetControl(u"a"), a);
    EXPECT_EQ(handler.GetControlDialog(95), first);
    EXPECT_EQ(handler.GetControlDialog(96), second);  // found in another dialog
    // No control in either dialog has the id 97, so the search through the listed dialogs ends
    // with null.
    EXPECT_EQ(handler.GetControlDialog(97), nullptr);
}

// ---- DUI timers ----------------------------------------------------------------------------------------

TEST_F(DuiSystemRuntimeTest, TimersLiveOnTheFirstDialogAndTickEveryHandler) {
    std::vector<std::string> log;
    EXPECT_EQ(DuiSystem::AddDuiTimer(100, u"clock", 1), 0u);  // no dialog: refused
    OpenModeless();
    system_->AddDuiHandler(std::make_unique<RecordingHandler>(&log, "a"));
    system_->AddDuiHandler(std::make_unique<RecordingHandler>(&log, "b"));
    UINT id = DuiSystem::AddDuiTimer(100, u"clock", 1);
    ASSERT_NE(id, 0u);
    // Time comes from the test's clock. Advancing it by the full interval makes the timer due, and
    // Pump then delivers the tick.
    clock_.AdvanceMs(100);
    Pump();
    std::string tick = " timer " + std::to_string(id) + " clock";
    EXPECT_EQ(log, (std::vector<std::string>{"a" + tick, "b" + tick}));
    DuiSystem::RemoveDuiTimerByName(u"clock");
    // Another full interval passes, so a timer that was still alive would have added two more
    // lines, one for each handler.
    clock_.AdvanceMs(100);
    Pump();
    EXPECT_EQ(log.size(), 2u);
}

// ---- Shown dialogs -------------------------------------------------------------------------------------

TEST_F(DuiSystemRuntimeTest, ShownDialogsAreRegisteredByTheirFuncFlags) {
    CDlgBase* functional = OpenModeless();
    functional->SetAttribute(u"func", u"function_dlg", TRUE);
    EXPECT_EQ(functional->GetFuncFlags(), 13u);
    CDlgBase* main = OpenModeless(u"dlg_main.xml");
    system_->RegisterShownDialog(functional);
    system_->RegisterShownDialog(functional);
    system_->RegisterShownDialog(main);
    system_->RegisterShownDialog(nullptr);
    // Registering the same dialog twice counts once, and a null pointer adds nothing. The main
    // dialog has no flags set by this test and does not count either.
    EXPECT_EQ(system_->GetAmountLimitCount(), 1);
    EXPECT_EQ(system_->GetAutoOffsetDialogs().size(), 1u);
    EXPECT_EQ(system_->GetCustomSaveDialogs().size(), 1u);
    EXPECT_EQ(system_->GetShownDialogs().size(), 1u);  // "dlg_main" is never a pop-out
    system_->UnregisterShownDialog(functional);
    EXPECT_EQ(system_->GetAmountLimitCount(), 0);
    EXPECT_TRUE(system_->GetCustomSaveDialogs().empty());
    EXPECT_TRUE(system_->GetShownDialogs().empty());
    // A dialog that goes leaves no pointer behind.
    system_->RegisterShownDialog(functional);
    system_->RemoveDuiDialog(functional);
    // This time the dialog was not unregistered first: removing it from the runtime has to update
    // the registry as well.
    EXPECT_EQ(system_->GetAmountLimitCount(), 0);
}

// ---- Tray icon -----------------------------------------------------------------------------------------

TEST_F(DuiSystemRuntimeTest, TrayRecordOnTheFirstDialog) {
    std::vector<DuiTrayIconData> added;
    DuiShellOps ops;
    ops.notifyIcon = [&](DWORD message, const DuiTrayIconData& data) -> BOOL {
        // Only additions are collected; other messages are answered with TRUE and left out, so the
        // size check counts added icons.
        if (message == DUI_NIM_ADD) added.push_back(data);
        return TRUE;
    };
    DuiSystem::SetShellOps(ops);
    std::vector<std::string> log;
    RecordingHandler trayHandler(&log);
    EXPECT_FALSE(system_->SetTrayIcon(&trayHandler, u"x.ico", CString(), u"menu"));  // no dialog

    CDlgBase* first = OpenModeless();
    EXPECT_FALSE(system_->SetTrayIcon(&trayHandler, CString(), CString(), u"menu"));  // no icon source
    EXPECT_TRUE(system_->SetTrayIcon(&trayHandler, u"tray.ico", CString(), u"menu_tray2"));
    ASSERT_EQ(added.size(), 1u);
    const DuiTrayIconData& record = added[0];
    EXPECT_EQ(record.cbSize, 88u);
    EXPECT_EQ(record.hWnd, first->GetSafeHwnd());
    EXPECT_EQ(record.uID, 1u);
    EXPECT_EQ(record.uFlags, DUI_NIF_MESSAGE | DUI_NIF_ICON | DUI_NIF_TIP);
    EXPECT_EQ(record.uCallbackMessage, 1028u);
    EXPECT_EQ(CString(record.szTip), CString(u"雲杉七星"));  // APP_NAME
    EXPECT_EQ(first->GetTrayMenuHandler(), &trayHandler);
    EXPECT_EQ(first->GetTrayMenuName(), CString(u"menu_tray2"));

    CString longTip(u'字', 300);
    // A null handler and an empty menu name are accepted: the icon then simply has no menu. The
    // 300 characters become 127, which leaves the last place in the field for the terminator.
    EXPECT_TRUE(system_->SetTrayIcon(nullptr, u"tray.ico", longTip, CString()));
    EXPECT_EQ(CString(added.back().szTip).GetLength(), 127);  // cut to the field
}

// ---- Second instance -----------------------------------------------------------------------------------

TEST_F(DuiSystemRuntimeTest, SecondInstanceRecordTravelsWhole) {
    std::vector<BYTE> sent;
    DuiShellOps ops;
    ops.sendToFirstInstance = [&](const std::vector<BYTE>& record) -> BOOL {
        sent = record;
        return TRUE;
    };
    DuiSystem::SetShellOps(ops);
    ASSERT_TRUE(DuiSystem::SendInterprocessMessage(0, 1116, 1, u"PLNX", u"--open 2330"));
    // The size follows from the fields: texts of 128, 64 and 10240 characters at two bytes each
    // make 256 + 128 + 20480 = 20864, and five numbers of four bytes add 20, giving 20884.
    ASSERT_EQ(sent.size(), 20884u);
    DuiInterprocessRecord record{};
    ASSERT_TRUE(DuiInterprocessRecord::FromBytes(sent, record));
    EXPECT_EQ(CString(record.key), CString(u"PLNX"));
    // The caller passes neither this id nor a name; SendInterprocessMessage fills in 100 and
    // leaves the name empty.
    EXPECT_EQ(record.uID, 100);
    EXPECT_EQ(CString(record.name), CString());
    EXPECT_EQ(record.msg, 0);
    EXPECT_EQ(record.wParam, 1116);
    EXPECT_EQ(record.param, 1);
    EXPECT_EQ(CString(record.text), CString(u"--open 2330"));
    EXPECT_EQ(record.reserved, 0);

    // The first instance keeps the record and tells its first dialog.
    CTestDialog* first = OpenModeless();
    EXPECT_TRUE(system_->DeliverInterprocessRecord(sent));
    Pump();
    EXPECT_EQ(first->applicationMessages, std::vector<WPARAM>{1116});
    DuiInterprocessRecord received{};
    ASSERT_TRUE(system_->GetInterprocessRecord(received));
    EXPECT_EQ(CString(received.text), CString(u"--open 2330"));

    // Texts longer than their fields are cut; a record of another size is refused.
    CString longText(u'x', 20000);
    ASSERT_TRUE(DuiSystem::SendInterprocessMessage(0, 1116, 1, CString(u'k', 500), longText));
    ASSERT_TRUE(DuiInterprocessRecord::FromBytes(sent, record));
    EXPECT_EQ(CString(record.key).GetLength(), 127);
    EXPECT_EQ(CString(record.text).GetLength(), 10239);
    // One byte short, 20883 instead of 20884, is enough for the record to be refused.
    sent.pop_back();
    EXPECT_FALSE(system_->DeliverInterprocessRecord(sent));

    // Empty operations take the place of the hook that wrote to "sent", so there is no way left to
    // reach a first instance and the call answers FALSE.
    DuiSystem::SetShellOps(DuiShellOps());
    EXPECT_FALSE(DuiSystem::SendInterprocessMessage(0, 1116, 1, u"PLNX", CString()));  // no channel
}

TEST_F(DuiSystemRuntimeTest, TheRecordTravelsThroughThePlatformsSingleInstanceChannel) {
    // Both instances use the same key and the same folder, which is why the second one finds the
    // first. The folder lies under the test's own root, so instances outside this test do not meet
    // these.
    platform::SingleInstance::Options options{"PLNX", root_.string() + "/run", ""};
    platform::SingleInstance first;
    ASSERT_EQ(first.Acquire(options), platform::SingleInstance::Role::First);
    CTestDialog* dialog = OpenModeless();
    // The channel is one static setting for both directions, and both instances live in this
    // process. It therefore points to the first instance while listening starts, then to the
    // second for sending, and is cleared before the two objects go out of scope.
    DuiSystem::SetInstanceChannel(&first);
    ASSERT_TRUE(DuiSystem::ListenForSecondInstances());

    platform::SingleInstance second;
    ASSERT_EQ(second.Acquire(options), platform::SingleInstance::Role::Second);
    DuiSystem::SetInstanceChannel(&second);
    EXPECT_TRUE(DuiSystem::SendInterprocessMessage(0, 1116, 1, u"PLNX", u"/autologin 台北"));
    DuiSystem::SetInstanceChannel(nullptr);
    DuiInterprocessRecord received{};
    // The record may arrive some time after the send has returned, so the test waits for it
    // instead of reading once.
    ASSERT_TRUE(testsync::Eventually([&] { return system_->GetInterprocessRecord(received) != FALSE; }));
    EXPECT_EQ(CString(received.key), CString(u"PLNX"));
    EXPECT_EQ(CString(received.text), CString(u"/autologin 台北"));
    first.Release();
    Pump();
    EXPECT_EQ(dialog->applicationMessages, std::vector<WPARAM>{1116});
}

TEST_F(DuiSystemRuntimeTest, AReceivedRecordAlwaysEndsItsTexts) {
    // The size is right, so the record is accepted, but its text fields are filled to the last
    // byte. The runtime has to place the terminators itself, which leaves 127, 63 and 10239
    // characters; without them, reading a text would run on into the next field.
    std::vector<BYTE> bytes(sizeof(DuiInterprocessRecord), 'A');  // no terminator anywhere
    OpenModeless();
    ASSERT_TRUE(system_->DeliverInterprocessRecord(bytes));
    DuiInterprocessRecord record{};
    ASSERT_TRUE(system_->GetInterprocessRecord(record));
    EXPECT_EQ(CString(record.key).GetLength(), 127);
    EXPECT_EQ(CString(record.name).GetLength(), 63);
    EXPECT_EQ(CString(record.text).GetLength(), 10239);
}

// ---- Skin choice ---------------------------------------------------------------------------------------

// The first handler keeps the choice; a handler that keeps none, and no handler, answer FALSE.
TEST_F(DuiSystemRuntimeTest, SkinChoiceGoesThroughTheFirstHandler) {
    // Keeps the choices in the handler itself, so the test can see which of the two was asked to
    // save.
    class CKeeper : public CDuiHandler {
    public:
        BOOL ReadSkinChoice(DuiSkinChoice& choice) override {
            // With nothing kept, the caller's choice stays untouched, and back() is not called on
            // an empty vector.
            if (kept.empty()) return FALSE;
            choice = kept.back();
            return TRUE;
        }
        BOOL KeepSkinChoice(const DuiSkinChoice& choice) override {
            kept.push_back(choice);
            return TRUE;
        }
        std::vector<DuiSkinChoice> kept;
    };
    DuiSkinChoice choice;
    EXPECT_FALSE(system_->GetSkinChoice(choice));  // no handler
    EXPECT_FALSE(system_->SaveSkinChoice(DuiSkinChoice::OfColor(RGB(4, 5, 6))));
    auto* first = system_->AddDuiHandler(std::make_unique<CKeeper>());
    auto* second = system_->AddDuiHandler(std::make_unique<CKeeper>());
    // The colour offered above, before there was a handler, was not held back for a later one: the
    // new first handler has nothing to give.
    EXPECT_FALSE(system_->GetSkinChoice(choice));  // nothing kept yet
    EXPECT_TRUE(system_->SaveSkinChoice(DuiSkinChoice::OfFile(u"D:\\背景.png")));
    EXPECT_TRUE(system_->GetSkinChoice(choice));
    EXPECT_EQ(choice, DuiSkinChoice::OfFile(u"D:\\背景.png"));
    EXPECT_EQ(first->kept.size(), 1u);
    EXPECT_TRUE(second->kept.empty());
    system_->RemoveDuiHandler(first);
    EXPECT_FALSE(system_->GetSkinChoice(choice)) << "the second handler is first now, and keeps nothing";
}

}  // namespace
