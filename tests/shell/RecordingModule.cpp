// A plug-in module for the start-up tests: every export of the interface records its call in the test
// program's record (the function "ShellTestRecord" that the test program exports), and the module
// records its unloading. QV_RECORDING_WITHOUT_PRETRANSLATE and QV_RECORDING_WITHOUT_DECRYPT leave one
// export out.
#include <dlfcn.h>

#include <string>

#include "modules/PluginInterface.h"
#include "platform/Module.h"

// Stands in for one of two plug-ins, chosen at build time: a nonzero QV_RECORDING_QUOTE compiles
// the QVDlg_ set, while zero or undefined compiles the other. The exports do no real work. Those
// that call Record pass it a line of text, which goes on to the host's function, so the order of
// the lines is the order of the calls; the rest return a neutral value and leave no trace.
QV_DEFINE_PRODUCT_VERSION(u"" QV_RECORDING_VERSION);

namespace {

void Record(const char* what) {
    using Recorder = void (*)(const char*);
    // The lookup runs once, on the first call, and its result is kept even when it is null. The
    // host must therefore have the symbol in its dynamic symbol table before anything is recorded.
    static auto recorder = reinterpret_cast<Recorder>(dlsym(RTLD_DEFAULT, "ShellTestRecord"));
    // In a host without the symbol the calls are silently dropped, so the module still loads and
    // runs there.
    if (recorder) recorder(what);
}

// Runs when dlclose really unmaps the module, or at process exit if it is still loaded.
// QV_RECORDING_NAME must be a string literal, since it is joined to the text at compile time.
__attribute__((destructor)) void RecordUnload() { Record(QV_RECORDING_NAME " unloaded"); }

}  // namespace

#if QV_RECORDING_QUOTE
int QVDlg_SetZRNInfo(ZRN::_ZRN&, checkconnect::_checkConnect&) {
    Record("QVDlg_SetZRNInfo");
    return 0;
}
void QVDlg_SetAlertCondition(ZRN::AlertCondition&) { Record("QVDlg_SetAlertCondition"); }
void QVDlg_SetDuiSystem(DuiSystem* system, UINT templateId) {
    // A null system, or any id but 102, gives the "without runtime" line: a valid system with 101
    // is recorded that way too.
    Record(system && templateId == 102 ? "QVDlg_SetDuiSystem" : "QVDlg_SetDuiSystem without runtime");
}
void QVDlg_Init(CWnd*) { Record("QVDlg_Init"); }
void QVDlg_Finish(CWnd*) { Record("QVDlg_Finish"); }
CWnd* QVDlg_GetView(CWnd*, LPCWSTR, LPCWSTR) {
    Record("QVDlg_GetView");
    return nullptr;
}
CDuiHandler* QVDlg_GetPanelHandler(CControlBase*, LPCWSTR) {
    Record("QVDlg_GetPanelHandler");
    return nullptr;
}
int QVDlg_DefWindowProc(UINT, WPARAM, LPARAM) { return 0; }
void QVDlg_OnTimer(UINT) {}
void QVDlg_SetDlgBuilder(IDuiDialogBuilder* builder) {
    Record(builder ? "QVDlg_SetDlgBuilder" : "QVDlg_SetDlgBuilder without builder");
}
bool QVDlg_SaveLayoutSetting(CDuiPanel*) { return false; }
bool QVDlg_LoadLayoutSetting(CDuiPanel*) { return false; }
void QVDlg_ControlFUZZYVIew(CDuiEdit*, LPARAM, int) {}
void* QVDlg_GetAllStockProfile() { return nullptr; }
CString QVDlg_GetStockMarketType(CString) { return CString(); }
int QVDlg_CreateDialog(UINT, WPARAM, LPARAM) { return 0; }
void QVDlg_SetSystemInfo(qvsystem::_systemInfo info) {
    // Versions 1.0, 2.0 and 3.0 give "QVDlg_SetSystemInfo 1.0|2.0|3.0"; an empty one keeps its
    // bar. The joined string dies when this statement ends, so the recorder has to copy the text
    // to keep it.
    Record(("QVDlg_SetSystemInfo " + info.programVersion.ToUtf8() + "|" + info.quoteModuleVersion.ToUtf8() + "|" +
            info.tradeModuleVersion.ToUtf8())
               .c_str());
}
void QVDlg_SetAppMainWnd(CWnd*) {}
void QVDlg_WriteLog(CString, WCHAR, bool) {}
#if !defined(QV_RECORDING_WITHOUT_PRETRANSLATE)
BOOL QVDlg_PreTranslateMessage(MSG*) { return FALSE; }
#endif
CWnd* QVDlg_FromHandlePermanent(HWND) { return nullptr; }
void QVDlg_SetSingletonManagerInstance(CSingletonManager* registry) {
    Record(registry ? "QVDlg_SetSingletonManagerInstance" : "QVDlg_SetSingletonManagerInstance without registry");
}
#else
int Ordrix_SetZRNInfo(ZRN::_ZRN&) {
    Record("Ordrix_SetZRNInfo");
    return 0;
}
void Ordrix_SetDuiSystem(DuiSystem* system, UINT templateId) {
    Record(system && templateId == 102 ? "Ordrix_SetDuiSystem" : "Ordrix_SetDuiSystem without runtime");
}
void Ordrix_Init(CWnd*) { Record("Ordrix_Init"); }
void Ordrix_SetDlgWnd(CWnd*) {}
void Ordrix_Finish(CWnd*) { Record("Ordrix_Finish"); }
void Ordrix_SetDlgBuilder(IDuiDialogBuilder* builder) {
    Record(builder ? "Ordrix_SetDlgBuilder" : "Ordrix_SetDlgBuilder without builder");
}
CWnd* Ordrix_GetView(CWnd*, LPCWSTR, LPCWSTR) { return nullptr; }
CDuiHandler* Ordrix_GetPanelHandler(CControlBase*, LPCWSTR) { return nullptr; }
int Ordrix_DefWindowProc(UINT, WPARAM, LPARAM) { return 0; }
void Ordrix_SetAllStockProfile(void*) {}
void Ordrix_OnLoginDone() {}
#if !defined(QV_RECORDING_WITHOUT_DECRYPT)
CString Ordrix_GetDecrypt(LPCWSTR) { return CString(); }
#endif
CString Ordrix_GetEncrypt(LPCWSTR) { return CString(); }
void Ordrix_GetAccount(std::vector<CUserDetailInfo>&) {}
void Ordrix_SendInventoryStock(std::string, std::string, std::string, HWND) {}
void Dlg_SendCloudDown(std::vector<CUserDetailInfo>&, CString, HWND) {}
void Ordrix_SetSingletonManagerInstance(CSingletonManager* registry) {
    Record(registry ? "Ordrix_SetSingletonManagerInstance" : "Ordrix_SetSingletonManagerInstance without registry");
}
#endif
