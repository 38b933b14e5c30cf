// CDialog: dialogs from templates, modal (DoModal) or modeless (Create). Template ids name the
// application's empty popup template (the skin draws everything); in-memory templates give style,
// position and size in dialog units of the default GUI font.
#pragma once

#include "platform/Wnd.h"

// An in-memory template without controls: the header, then the empty menu, class and title words.
#pragma pack(push, 2)
struct EmptyDialogTemplate {
    DLGTEMPLATE header;
    WORD menu = 0;
    WORD windowClass = 0;
    WORD title = 0;
};
#pragma pack(pop)

class CDialog : public CWnd {
public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);

    // Modeless: creates the dialog owned by `parent` and runs OnInitDialog.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    BOOL CreateIndirect(LPCDLGTEMPLATE dialogTemplate, CWnd* parent = nullptr, void* initParam = nullptr);
    // Prepares DoModal to build the dialog from an in-memory template.
    BOOL InitModalIndirect(LPCDLGTEMPLATE dialogTemplate, CWnd* parent = nullptr, void* initParam = nullptr);
    // Disables the owner (the parent's top-level window, else the main window's last active popup),
    // creates the dialog, runs its modal loop, hides and destroys it, enables and reactivates the
    // owner, and returns the end code (-1 when it could not be created).
    virtual INT_PTR DoModal();
    void EndDialog(int result);

    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // The dialog keyboard navigation of the platform is not used: the skin's controls are windowless.
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;

protected:
    BOOL CreateFromTemplate(LPCDLGTEMPLATE dialogTemplate, HWND owner, void* initParam);

private:
    LPCDLGTEMPLATE m_lpDialogTemplate = nullptr;
    void* m_lpDialogInit = nullptr;
};

// The pixel size of dialog units for in-memory templates (the default GUI font's base units at the
// display's DPI): x pixels = units * cx / 4, y pixels = units * cy / 8.
SIZE GetDialogBaseUnitsPixels();
