// Small services of the shell: the skin message box the shell shows in place of the system's, the
// texts that describe the machine (operating system, processor, memory, product versions) for the
// service, the crash reporter and the quote module, the machine key, and stopping a worker thread.
#pragma once

#include <memory>

#include "platform/Module.h"
#include "platform/String.h"
#include "platform/Thread.h"
#include "platform/Types.h"

// The skin message box "dlg_msgbox", modal: the text, the title (empty: the skin's), the type (low
// four bits: the button group "msgbox.type.N"; next four: the icon), the width (0: the skin's), the
// text's "pos" and "valign" (empty: the skin's). Returns the dialog's end code (1 OK, 2 cancel,
// 6 yes, 7 no), 0 when it cannot be built. UI thread only.
int ShowDuiMessageBox(const CString& text, const CString& title, UINT type, int width = 0,
                      const CString& pos = CString(), const CString& valign = CString());

// The "ProductVersion" of a module (null: the program); empty when it has none.
CString GetModuleProductVersion(HMODULE module);

// The operating system's name ("Debian GNU/Linux 12 (bookworm)") and its service-pack text (always
// empty here: the system has none).
void GetOsVersionName(CString& name, CString& servicePack);

// The processor's name, from the registry's processor key ("ProcessorNameString", at most 100 bytes,
// a string value only); left as it was when it cannot be read.
void GetCpuName(CString& name);

// The physical memory as "%d MB".
void GetMemorySizeText(CString& text);

// The machine key ("3009" when nothing better is known): chosen once, then saved to the user settings
// (SaveComputerKey), stored in the client identity and copied into the service information.
void GetMachineGuid();
CString GetMachineKey();
void ResetMachineKeyForTesting();

// Waits up to `timeoutMs` for the thread, abandons it when it still runs, and clears the pointer.
void StopWorkerThread(std::unique_ptr<platform::WorkerThread>& thread, DWORD timeoutMs);
