/*
 * Waits in a process of its own for the program to crash and then makes a dump, a report and a
 * feedback dialog, in that order. RunCrashHandlerProcess blocks on the channel and turns the last
 * context the program sent into a CrashReportInfo. CrashFilter needs the crashed process for as
 * long as the dump is being written, so it releases the channel only after the dump file is
 * closed, and the slow network and dialog work comes after that.
 */
#include "shell/CrashHandlerProcess.h"

#include <unistd.h>

#include <cstdio>
#include <functional>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiSystem.h"
#include "foundation/Log.h"
#include "foundation/SingletonManager.h"
#include "platform/Fonts.h"
#include "platform/MinidumpWriter.h"
#include "platform/Paths.h"
#include "platform/Time.h"
#include "platform/Windowing.h"
#include "shell/DuiHandlerCrashFeedback.h"
#include "shell/UsageTime.h"

namespace {

constexpr char16_t kMainSkin[] = u".\\SYS\\SET\\QV.ui";
constexpr char16_t kFeedbackDialog[] = u"win_crash_feedback";

// The handler writes to the program's application log, as the program does: a log that cannot start
// leaves the report to go on without it, where the program would end.
void StartHandlerLog() {
    // Installed before Log_init, so a failure to start the log arrives here, is printed and lets
    // the handler carry on.
    foundation::SetFatalErrorHandler(
        [](const CString& message, int) { WriteCrashDiagnostic("crash handler log: " + message.ToUtf8() + "\n"); });
    const CString folder = platform::GetProgramFolder();
    Log_init(folder, folder + u"\\Log");
}

}  // namespace

int RunCrashHandlerProcess(int fd) {
    platform::CrashHandlerChannel channel(fd);
    platform::CrashEvent crash;
    // No crash came: the process ends before it touches the log or the fonts.
    if (!channel.WaitForCrash(crash)) return 0;
    StartHandlerLog();
    // The feedback dialog draws with the program's fonts.
    platform::LoadFontConfiguration(u"SYS\\SET\\fonts.conf");
    CrashReportInfo info;
    // The result is not needed: Parse leaves `info` as it was on failure, so an unreadable context
    // gives a report with empty fields instead of none.
    CrashReportInfo::Parse(channel.LastContext(), info);
    CrashFilter(crash, info, channel);
    return 0;
}

int CrashFilter(const platform::CrashEvent& crash, const CrashReportInfo& info,
                platform::CrashHandlerChannel& channel) {
    WriteCrashDiagnostic("\nCrash callback function...\n");
    KeepCrashEndTime();
    const DumpPaths paths = GetDumpPaths(info.serviceBase);
    SYSTEMTIME now;
    // Taken once for both the file name and the list's date, so the two agree even around
    // midnight.
    GetLocalTime(&now);
    const CString name = DumpFileName(now);
    const std::string path = platform::ResolvePath(paths.folder + u"\\" + name);

    int out = CreateDumpFile(paths, name);
    std::string error = out < 0 ? "the file exists or cannot be made" : "";
    DumpModuleFilter modules;
    platform::MinidumpOptions options;
    // Passed by reference: a copied filter would do the counting and WriteSummary would report 0
    // of 0.
    options.moduleFilter = std::ref(modules);
    bool written = out >= 0 && platform::WriteMinidump(out, crash, options, &error);
    // A write error may show up only at close, so a failing close also makes the dump count as not
    // written.
    if (out >= 0 && close(out) != 0) written = false;
    if (written) modules.WriteSummary();
    // The threads are detached: the crashed process may end now.
    channel.Release();
    if (!written) {
        // Deletes only a file made by this call; when `out` is negative the name may belong to an
        // earlier dump, which must stay.
        if (out >= 0) unlink(path.c_str());
        WriteCrashDiagnostic("crash dump " + name.ToUtf8() + " not written: " + error + "\n");
        return 1;
    }

    CrashReportResult report;
    if (!ReportCrashDump(paths, name, DumpDate(now), info, report)) return 1;
    ShowCrashFeedback(info, report, paths, name.ToUtf8());
    return 1;
}

INT_PTR ShowCrashFeedback(const CrashReportInfo& info, const CrashReportResult& report, const DumpPaths& paths,
                          const std::string& dumpName) {
    // The handler's own display connection, made only now that there is something to show.
    if (!platform::InitWindowing(platform::WindowBackendKind::Gtk)) {
        WriteCrashDiagnostic("crash feedback: no display\n");
        return 0;
    }
    CSingletonManager::Instance()->Init();
    // Comes after the windowing and the singletons are up. 1116 and 102 are the values of
    // kAppMessageId and kDefaultDialogTemplate.
    auto runtime = std::make_unique<DuiSystem>(nullptr, nullptr, 0, kMainSkin, 1116, 102, CString());
    INT_PTR result = 0;
    if (CDlgBase* dialog = DuiSystem::CreateDuiDialog(kFeedbackDialog, nullptr, CString(), TRUE, 0)) {
        auto* handler = DuiSystem::RegisterHandler(
            dialog,
            std::make_unique<CDuiHandlerCrashFeedback>(
                dialog, info.identity, CString::FromUtf8(kCrashProductCode), CString::FromUtf8(report.md5),
                CString::FromUtf8(report.exceptionBody), paths, dumpName, report.upload),
            CString(), FALSE);
        result = dialog->DoModal();
        // By now the modal loop is over, so neither the dialog nor its handler is in use when they
        // are taken out.
        runtime->RemoveDuiDialog(dialog);
        runtime->RemoveDuiHandler(handler);
    }
    // The runtime goes while the display connection is still open, then the connection itself.
    runtime.reset();
    platform::ShutdownWindowing();
    return result;
}
