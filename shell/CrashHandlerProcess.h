// The crash handler process: the program's own executable started with the crash-handler switch at
// start-up (InstallCrashFilter). It waits quietly for the program; when the program ends it ends too.
// When the program crashes, CrashFilter runs here, in a process whose state the crash cannot have
// damaged: it writes the dump from outside, lets the crashed process end, records and reports the
// crash, and shows the feedback dialog on its own display connection.
#pragma once

#include "platform/CrashCapture.h"
#include "shell/CrashReporter.h"

// The handler's whole life, on the descriptor its switch names; the process's exit code. Once a crash
// comes it writes to the program's application log (as the program, into "Log" of the program folder).
int RunCrashHandlerProcess(int fd);

// The crash: writes "SYS\DMP\<yyyymmdd>_<hhmmss>.dmp" (a name already taken fails it, and nothing more
// happens then), releases the crashed process, reports the dump and shows the feedback dialog. Only
// the first crash of a process reaches it. Returns 1.
int CrashFilter(const platform::CrashEvent& crash, const CrashReportInfo& info, platform::CrashHandlerChannel& channel);

// The feedback dialog "win_crash_feedback" of a reported crash (the dump `dumpName` of `paths`), modal,
// on the main skin; its end code (0 when it cannot be shown).
INT_PTR ShowCrashFeedback(const CrashReportInfo& info, const CrashReportResult& report, const DumpPaths& paths,
                          const std::string& dumpName);
