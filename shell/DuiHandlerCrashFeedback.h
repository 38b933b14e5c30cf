// CDuiHandlerCrashFeedback: the crash feedback dialog "win_crash_feedback" that the crash handler shows
// once a crash has been reported. It apologises, shows when the problem happened, lets the user
// describe it (with a live count against 300 characters, taken at every change of the description) and leave a name,
// phone number and e-mail address, and posts that to the crash-report service's "/feedback" with the crash's
// identification. When the report itself was not sent, the dialog says so and why. A feedback that cannot be sent is
// kept with the dump in the dump list, for the next start to send after the dump.
// What the user types into the name, phone and e-mail fields is never written to the standard output
// or a log.
#pragma once

#include <array>
#include <string>

#include "dui/core/DuiHandler.h"
#include "dui/core/DuiObjectRef.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "shell/CrashReporter.h"

class CDlgBase;
class CControlBase;

class CDuiHandlerCrashFeedback : public CDuiHandler {
public:
    // `identity`: the program's seven identity texts; `exceptionBody`: the exception form that was
    // posted; `paths`: the crash-report service's base address (the feedback goes there over https
    // only) and the dump list, where a feedback not sent is kept under `dumpName`; `upload`: what
    // became of the dump's upload.
    CDuiHandlerCrashFeedback(CDlgBase* dialog, const std::array<std::string, 7>& identity, const CString& productCode,
                             const CString& md5, const CString& exceptionBody, const DumpPaths& paths,
                             const std::string& dumpName, CrashSendOutcome upload);
    ~CDuiHandlerCrashFeedback() override;

    void OnInit() override;
    // Posts the feedback (nothing when the description is empty), keeps it with the dump when it
    // cannot be sent, and closes the dialog.
    void SendFeedback();
    // The first text of the dialog: the apology, and whether the report was sent.
    static CString Apology(CrashSendOutcome upload);

    // The form text of the feedback post (values encoded as the form content type requires).
    static std::string FeedbackForm(const CString& md5, const CString& feedback, const CString& name,
                                    const CString& phone, const CString& mail, const CString& exceptionBody);

private:
    // 送出 and 取消 pressed; every change of the description (typed, pasted, deleted, an input method's
    // commit) updates the count to what the field holds.
    LRESULT OnSendPressed();
    LRESULT OnCancelPressed();
    LRESULT OnFeedbackChanged();
    CString TextOf(CControlBase* control) const;

    // The dialog and its fields are the runtime's: held by checked references that answer null once
    // the dialog is gone.
    DuiObjectRef<CDlgBase> m_pDlg;
    std::array<std::string, 7> m_identity;
    CString m_strProductCode;
    CString m_strMd5;
    CString m_strExceptionBody;
    DumpPaths m_paths;
    std::string m_dumpName;
    CrashSendOutcome m_upload;
    DuiObjectRef<CControlBase> m_pSend;
    DuiObjectRef<CControlBase> m_pCancel;
    DuiObjectRef<CControlBase> m_pFeedback;
    DuiObjectRef<CControlBase> m_pWordCount;
    DuiObjectRef<CControlBase> m_pName;
    DuiObjectRef<CControlBase> m_pPhone;
    DuiObjectRef<CControlBase> m_pMail;
};
