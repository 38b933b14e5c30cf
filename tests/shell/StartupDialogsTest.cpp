// The consent dialog and the start-up notes on the main skin, on the fake clock and the headless
// window core: consent is recorded only once the text was read to its end, the exit question, the
// notes' seven lines, their end and the guard against notes that nothing ends.
#include <gtest/gtest.h>

#include "dui/controls/DuiScroll.h"
#include "dui/controls/DuiText.h"
#include "dui/core/ControlBaseFont.h"
#include "dui/core/ControlSupport.h"
#include "foundation/StringHelpers.h"
#include "platform/HeadlessDisplay.h"
#include "shell/DuiHandlerBillborad.h"
#include "shell/DuiHandlerLicense.h"
#include "tests/shell/UpdateTestSupport.h"

namespace {

using updatetest::Note;

// Tests two dialogs of the start-up by driving their handlers directly. A test puts its text in
// the service records, opens a dialog through Open, then moves the fake clock with Advance and
// lets queued messages run with Pump. Results are read from three places: the controls, the notes
// file, and endCodes_, which collects the codes the dialogs ended with. The disclaimer has to be
// set before Open, and one dialog with its handler is held at a time for TearDown to remove.
class StartupDialogsTest : public updatetest::UpdateShellTest {
protected:
    void SetUp() override {
        UpdateShellTest::SetUp();
        StartRuntime(u".\\SYS\\SET\\QV.ui");
    }
    // The dialog goes before its handler, and both before the base fixture takes down the rest.
    // Either pointer is null when a test never called Open, or cleared it after removing the
    // object itself.
    void TearDown() override {
        if (dialog_) DuiSystem::Instance()->RemoveDuiDialog(dialog_);
        if (handler_) DuiSystem::Instance()->RemoveDuiHandler(handler_);
        UpdateShellTest::TearDown();
    }

    // The raw pointer is taken before the move, because owned is empty afterwards and the test
    // still needs the handler. The callback sets m_pDlg, through which the handler reaches its
    // dialog. A second Open overwrites both members, so the earlier pair must be removed first.
    template <class Handler>
    Handler* Open(const char16_t* xml) {
        auto owned = std::make_unique<Handler>();
        auto* handler = owned.get();
        handler_ = handler;
        dialog_ = OpenDialog(xml, std::move(owned), [handler](CDlgBase* dialog) { handler->m_pDlg = dialog; });
        EXPECT_NE(dialog_, nullptr);
        ::ShowWindow(dialog_->GetSafeHwnd(), SW_SHOW);
        Pump();
        return handler;
    }

    // Changes the shared service records, not an open dialog: call it before Open, or open the
    // dialog again to see the new text.
    static void SetDisclaimer(const CString& text) {
        ZRN::WriteServiceRecords([&text](const ZRN::ServiceRecords& r) { r.info.disclaimer_content = text; });
    }

    CControlBase* Control(const char16_t* name) { return dialog_->GetControl(CString(name)); }
    // Null when the skin has no such control or it is of another type. It is looked up afresh on
    // each call, so it stays right after a dialog is reopened.
    CDuiText* NoteText() { return dynamic_cast<CDuiText*>(Control(u"license.note")); }

    // Plain pointers to objects that DuiSystem removes. Whoever removes them earlier must null
    // them, or TearDown would remove them a second time.
    CDlgBase* dialog_ = nullptr;
    CDuiHandler* handler_ = nullptr;
};

// ---- Consent ----------------------------------------------------------------------------------------

TEST_F(StartupDialogsTest, ConsentIsRecordedOnlyAfterTheTextWasReadToItsEnd) {
    CString longText;
    for (int i = 1; i <= 80; ++i) longText.AppendFormat(u"第%d條 投資人應瞭解期貨及選擇權交易之風險。\n", i);
    SetDisclaimer(longText);
    auto* license = Open<CDuiHandlerLicense>(u"dlg_license");
    ASSERT_NE(NoteText(), nullptr);
    EXPECT_EQ(NoteText()->GetTitle(), longText);
    // A low note, so that the text needs scrolling whatever the fonts of the machine.
    CRect rc = NoteText()->GetRect();
    NoteText()->SetControlRect(CRect(rc.left, rc.top, rc.right, rc.top + 40));
    NoteText()->UpdateControl(TRUE, TRUE);
    Pump();
    CControlBase* ok = Control(u"license.ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->GetDisable());

    // Unread: OK stays disabled, and a press that reaches the handler records nothing.
    Advance(CDuiHandlerLicense::kTimerPeriod);
    EXPECT_TRUE(ok->GetDisable());
    // The message goes straight to the handler, past the disabled button, so the handler's own
    // check is what is tested. It answers 1 even though it records nothing.
    EXPECT_EQ(license->OnDuiMessage(ok->GetID(), u"license.ok", DUI_MSG_CLICKED, 0, 0), 1);
    Pump();
    EXPECT_EQ(Note(u"VerInfo", u"licenseCheck"), "");
    EXPECT_TRUE(endCodes_.empty());
    EXPECT_FALSE(IsLicenseAccepted());

    // Scrolled to the end, the next tick enables OK; OK records the consent with its time.
    CDuiScroll* bar = NoteText()->m_pControlScrollV;
    ASSERT_NE(bar, nullptr);
    // Makes sure there is something to scroll; a text that fits would enable OK without any
    // reading and the halfway step would prove nothing.
    ASSERT_GT(bar->m_nMaxRange, bar->m_nPageRange);
    bar->SetCurPos(bar->m_nMaxRange / 2);
    Advance(CDuiHandlerLicense::kTimerPeriod);
    EXPECT_TRUE(ok->GetDisable());
    bar->SetCurPos(bar->m_nMaxRange);
    Advance(CDuiHandlerLicense::kTimerPeriod);
    EXPECT_FALSE(ok->GetDisable());
    EXPECT_EQ(license->OnDuiMessage(ok->GetID(), u"license.ok", DUI_MSG_CLICKED, 0, 0), 1);
    Pump();
    EXPECT_EQ(Note(u"VerInfo", u"licenseCheck"), "1");
    // rfind with position 0 returns 0 only when the text begins with this prefix, so whatever
    // follows the minute is left open. The date and hour come from the fake clock.
    EXPECT_EQ(Note(u"VerInfo", u"Evidence").rfind("同意風險預告書的時間 2026-01-05-09點00分", 0), 0u)
        << Note(u"VerInfo", u"Evidence");
    EXPECT_EQ(endCodes_, std::vector<int>{IDOK});
    EXPECT_TRUE(IsLicenseAccepted());
}

// The disclosure is read with the keyboard too: Page Down moves it a page, End to its end, which
// enables OK at the next tick.
TEST_F(StartupDialogsTest, TheKeyboardReadsTheDisclosureToItsEnd) {
    CString longText;
    for (int i = 1; i <= 80; ++i) longText.AppendFormat(u"第%d條 投資人應瞭解期貨及選擇權交易之風險。\n", i);
    SetDisclaimer(longText);
    Open<CDuiHandlerLicense>(u"dlg_license");
    CControlBase* ok = Control(u"license.ok");
    ASSERT_NE(ok, nullptr);
    Advance(CDuiHandlerLicense::kTimerPeriod);
    ASSERT_TRUE(ok->GetDisable());
    ASSERT_EQ(NoteText()->GetShownOffset(), 0);
    platform::headless::TapKey(0xff56);  // Page Down
    Pump();
    // More than half the note's height is asked for, not an exact page, so the step may keep some
    // lines in view. It must still fall short of the end, as the disabled OK below shows.
    EXPECT_GT(NoteText()->GetShownOffset(), NoteText()->GetRect().Height() / 2);
    Advance(CDuiHandlerLicense::kTimerPeriod);
    EXPECT_TRUE(ok->GetDisable());
    platform::headless::TapKey(0xff57);  // End
    Pump();
    Advance(CDuiHandlerLicense::kTimerPeriod);
    EXPECT_FALSE(ok->GetDisable());
}

// A disclosure whose every paragraph fills a line of the note less 8 pixels and wraps beside the
// note's wider bar: the wheel brings it to its end, where the band shown holds its last line as drawn,
// and the next tick enables OK.
TEST_F(StartupDialogsTest, ALongDisclosureWheeledToItsEndShowsItsLastLineAndEnablesOk) {
    // This first dialog, with a short text, serves only to give the real font, note width and bar
    // width from which the long text is built.
    SetDisclaimer(u"短的風險預告書。");
    Open<CDuiHandlerLicense>(u"dlg_license");
    CDuiText* note = NoteText();
    ASSERT_NE(note, nullptr);
    const CRect rc = note->GetRect();
    const int drawnWidth = rc.Width() - note->m_pControlScrollV->GetRect().Width();
    ASSERT_LT(drawnWidth, rc.Width() - 8) << "the skin's bar is no wider than 8 pixels";
    Gdiplus::Font font = MakeControlFont(note->GetFontFace(), note->GetFontSize(), note->GetFontStyle());
    Gdiplus::StringFormat format;
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoClip | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    // Returns the number of lines a text takes at a given width and the bottom edge of its last
    // line. The layout height of 0 sets no limit on the lines.
    const auto measure = [&](const CString& s, int width) {
        Gdiplus::RectF box;
        INT lines = 0;
        graphics.MeasureString(s, s.GetLength(), &font, Gdiplus::RectF(0, 0, static_cast<Gdiplus::REAL>(width), 0),
                               &format, &box, nullptr, &lines);
        return std::make_pair(lines, box.GetBottom());
    };
    // Characters of several widths, until a paragraph fits the one width and not the other.
    CString wide;
    while (measure(wide + u"險", rc.Width() - 8).first == 1) wide += u"險";
    CString paragraph;
    // Tries up to 4 x 4 x 8 = 128 variants: 0 to 3 wide characters cut, then 0 to 3 digits and 0
    // to 7 narrow letters added. An empty paragraph means nothing is found yet, and filling it
    // ends all three loops.
    for (int cut = 0; cut < 4 && paragraph.IsEmpty(); ++cut) {
        for (int digits = 0; digits < 4 && paragraph.IsEmpty(); ++digits) {
            for (int narrow = 0; narrow < 8 && paragraph.IsEmpty(); ++narrow) {
                CString p = wide.Left(wide.GetLength() - cut);
                for (int i = 0; i < digits; ++i) p += u"1";
                for (int i = 0; i < narrow; ++i) p += u"i";
                if (measure(p, rc.Width() - 8).first == 1 && measure(p, drawnWidth).first == 2) paragraph = p;
            }
        }
    }
    ASSERT_FALSE(paragraph.IsEmpty()) << "no paragraph wraps between the two widths";
    CString whole;
    // Each paragraph takes two lines beside the bar but one at the larger width. With the last
    // line that makes 81 lines drawn against 41, so a height measured at the wrong width would end
    // the scrolling far too early.
    for (int i = 0; i < 40; ++i) whole += paragraph + u"\n";
    whole += u"最後一行";
    SetDisclaimer(whole);
    // The open dialog took its text when it was opened, so it is replaced. The note pointer dies
    // with it and is fetched again below.
    DuiSystem::Instance()->RemoveDuiDialog(dialog_);
    DuiSystem::Instance()->RemoveDuiHandler(handler_);
    dialog_ = nullptr;
    handler_ = nullptr;
    Open<CDuiHandlerLicense>(u"dlg_license");
    note = NoteText();
    ASSERT_EQ(note->GetTitle(), whole);
    CControlBase* ok = Control(u"license.ok");
    Advance(CDuiHandlerLicense::kTimerPeriod);
    ASSERT_TRUE(ok->GetDisable());

    CPoint inside = note->GetRect().CenterPoint();
    ::ClientToScreen(dialog_->GetSafeHwnd(), &inside);
    // The wheel call carries no position, so the pointer must first rest on the note, in screen
    // coordinates.
    platform::headless::MovePointer(inside.x, inside.y);
    Pump();
    const CDuiScroll& bar = *note->m_pControlScrollV;
    // The limit of 200 notches keeps a bar that never reaches its end from hanging the test; the
    // assertion after the loop then reports it.
    for (int notch = 0; notch < 200 && bar.m_nCurrentPos != bar.m_nMaxRange; ++notch) {
        platform::headless::Wheel(-120);
        Pump();
    }
    ASSERT_EQ(bar.m_nCurrentPos, bar.m_nMaxRange);
    const Gdiplus::REAL bottom = measure(whole, drawnWidth).second;
    // Offset plus height is the lower edge of the visible band, which must reach the bottom of the
    // text as measured at the width it is drawn in.
    EXPECT_GE(note->GetShownOffset() + note->GetRect().Height(), bottom);
    EXPECT_GE(note->GetContentHeight(), bottom);
    Advance(CDuiHandlerLicense::kTimerPeriod);
    EXPECT_FALSE(ok->GetDisable());
}

// Even a short text waits for the timer: OK is still disabled one millisecond before the period is
// over and enabled exactly at it.
TEST_F(StartupDialogsTest, ATextThatNeedsNoScrollingEnablesOkAtTheFirstTick) {
    SetDisclaimer(u"短的風險預告書。");
    Open<CDuiHandlerLicense>(u"dlg_license");
    CControlBase* ok = Control(u"license.ok");
    EXPECT_TRUE(ok->GetDisable());
    Advance(CDuiHandlerLicense::kTimerPeriod - 1);
    EXPECT_TRUE(ok->GetDisable());
    Advance(1);
    EXPECT_FALSE(ok->GetDisable());
}

// An empty disclaimer must not overwrite the text already in the note.
TEST_F(StartupDialogsTest, WithoutADisclaimerTheSkinsTextStays) {
    SetDisclaimer(CString());
    Open<CDuiHandlerLicense>(u"dlg_license");
    EXPECT_FALSE(NoteText()->GetTitle().IsEmpty());
}

// The two answers are used in turn. Cancel leaves the dialog without an end code; OK ends it with
// IDNO, and no consent is recorded either way.
TEST_F(StartupDialogsTest, LeavingAsksFirstAndCancelKeepsTheDialog) {
    SetDisclaimer(u"短的風險預告書。");
    auto* license = Open<CDuiHandlerLicense>(u"dlg_license");
    boxes_.answers = {IDCANCEL, IDOK};
    EXPECT_EQ(license->OnDuiMessage(0, u"license.exit", DUI_MSG_CLICKED, 0, 0), 1);
    Pump();
    ASSERT_EQ(boxes_.asked.size(), 1u);
    EXPECT_EQ(boxes_.asked[0].text, "確認是否要離開程式");
    EXPECT_EQ(boxes_.asked[0].buttons, 1);
    EXPECT_EQ(boxes_.asked[0].icon, "skin:IDB_ICON_ERROR");
    EXPECT_TRUE(endCodes_.empty());
    EXPECT_EQ(license->OnDuiMessage(0, u"license.exit", DUI_MSG_CLICKED, 0, 0), 1);
    Pump();
    EXPECT_EQ(endCodes_, std::vector<int>{IDNO});
    EXPECT_EQ(Note(u"VerInfo", u"licenseCheck"), "");
}

// The value is deliberately not the "1" that the dialog writes.
TEST_F(StartupDialogsTest, AnyRecordedValueCountsAsConsent) {
    EXPECT_FALSE(IsLicenseAccepted());
    WritePrivateProfileString(u"VerInfo", u"licenseCheck", u"yes", UpdateNotePath());
    EXPECT_TRUE(IsLicenseAccepted());
}

// ---- Start-up notes -----------------------------------------------------------------------------------

TEST_F(StartupDialogsTest, EightNotesLeaveSevenLines) {
    auto* notes = Open<CDuiHandlerBillborad>(u"dlg_billborad");
    // Counting starts at 2 because the dialog opens with a note of its own. Note 8 is therefore
    // the eighth, and the opening one drops out.
    for (int i = 2; i <= 8; ++i) {
        const CString note = FormatString(u"note %d", i);
        // The text is passed by address and is gone after each turn of the loop, so the handler
        // has to keep its own copy.
        notes->OnDuiMessage(0, u"AddPatchNode", DUI_MSG_NOTICE, reinterpret_cast<WPARAM>(&note), 0);
    }
    // A null text adds nothing.
    notes->OnDuiMessage(0, u"AddPatchNode", DUI_MSG_NOTICE, 0, 0);
    ASSERT_EQ(notes->GetNotes().size(), 7u);
    // The note's own text starts after the first 20 bytes of the line.
    EXPECT_EQ(notes->GetNotes().front().ToUtf8().substr(20), "note 2");
    EXPECT_EQ(notes->GetNotes().back().ToUtf8().substr(20), "note 8");
    auto* line1 = dynamic_cast<CControlBaseFont*>(Control(u"PatchNote.Line1"));
    auto* line7 = dynamic_cast<CControlBaseFont*>(Control(u"PatchNote.Line7"));
    ASSERT_NE(line1, nullptr);
    EXPECT_EQ(line1->GetTitle(), notes->GetNotes().front());
    EXPECT_EQ(line7->GetTitle(), notes->GetNotes().back());
}

// The first end, at 0 ms, would close the dialog at 1000. The second, at 500, replaces it, so
// nothing happens at 1000 and the dialog ends at 1500.
TEST_F(StartupDialogsTest, TheNotesEndOneSecondAfterTheLastEndOfWork) {
    auto* notes = Open<CDuiHandlerBillborad>(u"dlg_billborad");
    EXPECT_EQ(notes->GetNotes().front().ToUtf8().substr(20), "報價主機連線中.......");
    EXPECT_EQ(notes->OnDuiMessage(0, u"EndPatchNode", DUI_MSG_NOTICE, 0, 0), 1);
    Advance(500);
    EXPECT_EQ(notes->OnDuiMessage(0, u"EndPatchNode", DUI_MSG_NOTICE, 0, 0), 1);
    EXPECT_EQ(notes->GetNotes().back().ToUtf8().substr(20), "結束");
    // The first timer's tick is not the stored one's.
    Advance(500);
    EXPECT_TRUE(endCodes_.empty());
    Advance(500);
    EXPECT_EQ(endCodes_, std::vector<int>{IDOK});
}

// No EndPatchNode is sent here. The guard ends the dialog exactly at its period, with the same
// IDOK as an ordinary end.
TEST_F(StartupDialogsTest, NotesThatNothingEndsCloseByThemselves) {
    Open<CDuiHandlerBillborad>(u"dlg_billborad");
    Advance(CDuiHandlerBillborad::kGuardPeriod - 1);
    EXPECT_TRUE(endCodes_.empty());
    Advance(1);
    EXPECT_EQ(endCodes_, std::vector<int>{IDOK});
}

}  // namespace
