/*
 * Runs the dialog that apologizes after a crash and takes the user's feedback. OnInit looks up the
 * controls and writes the apology, worded by how the report's upload went. Pressing send collects
 * the fields into one form, logs a copy without personal details, posts the form and keeps it on
 * disk if posting fails. Both buttons end the dialog by a posted message, with IDOK for send and
 * IDCANCEL for cancel.
 */
#include "shell/DuiHandlerCrashFeedback.h"

#include <cstdio>

#include "dui/core/ControlBase.h"
#include "dui/core/ControlBaseFont.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiSystem.h"
#include "platform/String.h"
#include "platform/Time.h"
#include "shell/CrashReporter.h"

namespace {

constexpr char16_t kSend[] = u"crash.feedback.button.send";
constexpr char16_t kCancel[] = u"crash.feedback.button.cancel";
constexpr char16_t kFeedback[] = u"crash.feedback.edit.feedback";
constexpr char16_t kWordCount[] = u"crash.feedback.edit.wordcount";
constexpr char16_t kName[] = u"crash.feedback.edit.name";
constexpr char16_t kPhone[] = u"crash.feedback.edit.phone";
constexpr char16_t kMail[] = u"crash.feedback.edit.mail";

// The apology names the program as its skin does ("APP_NAME"); the text control wraps it to its width.
constexpr char16_t kApology[] =
    u"親愛的用戶您好，%s執行時發生錯誤，對此造成您的不便深感抱歉。我們已經產生此問題的錯誤報告，希望您傳送錯誤回報，"
    u"協助我們解決此問題並改善。";
// The same when the report was not sent, with why (the outcome's text).
constexpr char16_t kApologyNotSent[] =
    u"親愛的用戶您好，%s執行時發生錯誤，對此造成您的不便深感抱歉。我們已經產生此問題的錯誤報告，但%s"
    u"您仍可傳送錯誤回報，無法傳送時將與錯誤報告一併保留。";
// Used by Apology when the skin offers no "APP_NAME".
constexpr char16_t kProductName[] = u"雲杉七星";

// What stands in the printed form for the user's name, phone number and e-mail address.
constexpr char kWithheld[] = "(withheld)";

CControlBaseFont* AsText(CControlBase* control) { return dynamic_cast<CControlBaseFont*>(control); }

// Joins the parts exactly as given, so callers must encode the values beforehand. It serves both
// the form that is sent and the copy that is logged, which keeps their layout the same.
std::string BuildForm(const std::string& md5, const std::string& feedback, const std::string& name,
                      const std::string& phone, const std::string& mail, const std::string& exceptionBody) {
    return "MD5=" + md5 + "&feedback=" + feedback + "&username=" + name + "&phoneNo=" + phone + "&email=" + mail + "&" +
           exceptionBody;
}

}  // namespace

CDuiHandlerCrashFeedback::CDuiHandlerCrashFeedback(CDlgBase* dialog, const std::array<std::string, 7>& identity,
                                                   const CString& productCode, const CString& md5,
                                                   const CString& exceptionBody, const DumpPaths& paths,
                                                   const std::string& dumpName, CrashSendOutcome upload)
    : m_pDlg(dialog),
      m_identity(identity),
      m_strProductCode(productCode),
      m_strMd5(md5),
      m_strExceptionBody(exceptionBody),
      m_paths(paths),
      m_dumpName(dumpName),
      m_upload(upload) {
    // The feedback's keys would carry the user's typing.
    TraceAs(u"CDuiHandlerCrashFeedback", KeyTrace::kWithoutKeys);
    // The controls are bound by name here, while the pointers to them are filled only in OnInit.
    BindEvent(kSend, DUI_MSG_PRESSED, &CDuiHandlerCrashFeedback::OnSendPressed);
    BindEvent(kCancel, DUI_MSG_PRESSED, &CDuiHandlerCrashFeedback::OnCancelPressed);
    BindEvent(kFeedback, DUI_MSG_EDIT_TEXT_CHANGE, &CDuiHandlerCrashFeedback::OnFeedbackChanged);
}

CDuiHandlerCrashFeedback::~CDuiHandlerCrashFeedback() { m_pDlg = nullptr; }

void CDuiHandlerCrashFeedback::OnInit() {
    if (!m_pDlg) return;
    m_pSend = m_pDlg->GetControl(CString(kSend));
    m_pCancel = m_pDlg->GetControl(CString(kCancel));
    m_pFeedback = m_pDlg->GetControl(CString(kFeedback));
    m_pWordCount = m_pDlg->GetControl(CString(kWordCount));
    m_pName = m_pDlg->GetControl(CString(kName));
    m_pPhone = m_pDlg->GetControl(CString(kPhone));
    m_pMail = m_pDlg->GetControl(CString(kMail));

    if (CControlBaseFont* title = AsText(m_pDlg->GetControl(CString(u"crash.feedback.edit.tex1")))) {
        title->SetTitleAndRedraw(Apology(m_upload));
    }
    if (CControlBaseFont* when = AsText(m_pDlg->GetControl(CString(u"crash.feedback.edit.tex2")))) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        CString text;
        text.Format(u"問題發生時間：%04d/%02d/%02d %02d:%02d:%02d\n問題發生描述：", now.wYear, now.wMonth, now.wDay,
                    now.wHour, now.wMinute, now.wSecond);
        when->SetTitleAndRedraw(text);
    }
    if (m_pFeedback) m_pFeedback->SetAttribute(u"tabstop", u"0", FALSE);
}

CString CDuiHandlerCrashFeedback::Apology(CrashSendOutcome upload) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    // With no DuiSystem instance the name stays empty and falls through to the built-in one, so
    // the sentence always has a program name.
    CString name = system ? system->GetString(u"APP_NAME") : CString();
    if (name.IsEmpty()) name = kProductName;
    CString text;
    if (upload == CrashSendOutcome::kSent) {
        text.Format(kApology, name);
    } else {
        // The order of arguments follows the two placeholders: the program's name first, then the
        // reason the report was not sent.
        text.Format(kApologyNotSent, name, CrashSendOutcomeText(upload));
    }
    return text;
}

CString CDuiHandlerCrashFeedback::TextOf(CControlBase* control) const {
    CControlBaseFont* text = AsText(control);
    // A control that is missing or holds no text yields an empty string, so its field goes out
    // with an empty value instead of stopping the send.
    return text ? text->GetTitle() : CString();
}

LRESULT CDuiHandlerCrashFeedback::OnSendPressed() {
    SendFeedback();
    return 1;
}

LRESULT CDuiHandlerCrashFeedback::OnCancelPressed() {
    // Cancelling sends nothing and keeps nothing of what was typed.
    if (m_pDlg) m_pDlg->PostMessage(DUI_WM_END_DIALOG, IDCANCEL, 0);
    return 1;
}

LRESULT CDuiHandlerCrashFeedback::OnFeedbackChanged() {
    if (CControlBaseFont* count = AsText(m_pWordCount.Get())) {
        CString text;
        // This only displays the count, for example "(12/300)" after twelve letters; no limit is
        // enforced here.
        text.Format(u"(%d/300)", TextOf(m_pFeedback.Get()).GetLength());
        count->SetTitleAndRedraw(text);
    }
    return 1;
}

std::string CDuiHandlerCrashFeedback::FeedbackForm(const CString& md5, const CString& feedback, const CString& name,
                                                   const CString& phone, const CString& mail,
                                                   const CString& exceptionBody) {
    // Each typed value is turned into UTF-8 and percent-encoded, so that a "&" or "=" in it cannot
    // start a new field: "a&b" travels as "a%26b". The exception body is appended as it is, so it
    // has to arrive as finished form text.
    return BuildForm(PercentEncode(md5.ToUtf8()), PercentEncode(feedback.ToUtf8()), PercentEncode(name.ToUtf8()),
                     PercentEncode(phone.ToUtf8()), PercentEncode(mail.ToUtf8()), exceptionBody.ToUtf8());
}

void CDuiHandlerCrashFeedback::SendFeedback() {
    const CString feedback = TextOf(m_pFeedback.Get());
    // With no feedback text nothing is posted or kept, even if a name or phone number was filled
    // in, and the dialog still ends with IDOK.
    if (!feedback.IsEmpty()) {
        const std::string form = FeedbackForm(m_strMd5, feedback, TextOf(m_pName.Get()), TextOf(m_pPhone.Get()),
                                              TextOf(m_pMail.Get()), m_strExceptionBody);
        // The logged form is built anew with the name, phone number and mail address withheld. The
        // feedback text itself does appear in it, so `form` must not be logged in its place.
        WriteCrashDiagnostic("crash report post feedback: " +
                             BuildForm(PercentEncode(m_strMd5.ToUtf8()), PercentEncode(feedback.ToUtf8()), kWithheld,
                                       kWithheld, kWithheld, m_strExceptionBody.ToUtf8()) +
                             "\n");
        // Typed once, never lost: what cannot be sent now goes with the dump to the next start.
        const CrashSendOutcome sent = PostFeedback(form, m_paths.baseUrl);
        if (sent != CrashSendOutcome::kSent) {
            // The very form that failed is kept, already encoded, under the dump's name. The base
            // address goes along only when the outcome was kNotSecure; for other failures that
            // argument is empty.
            KeepFeedback(m_paths.list, m_dumpName, form,
                         sent == CrashSendOutcome::kNotSecure ? m_paths.baseUrl : std::string());
        }
    }
    // Reached whether the form was sent, kept or never built, so the user is not held in the
    // dialog by a failed connection.
    if (m_pDlg) m_pDlg->PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
}
