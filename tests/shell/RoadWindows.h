// The skin windows of the main road as the staged skins make them, for the tests that look at them at
// several display DPIs: the update dialog and its question, the display-scale notice and the other
// message boxes, the consent, login, announcement and start-up notes dialogs. Each is made from its
// skin (no handler) and created as a window; what they hold is read back as the rectangles of their
// controls and the titles that do not fit their controls.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dui/controls/DuiListCtrl.h"
#include "dui/core/ControlBaseFont.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiMenu.h"
#include "dui/core/DuiMessageBox.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/MenuItem.h"
#include "platform/WinUser.h"
#include "shell/AppControls.h"
#include "shell/DisplayScale.h"
#include "shell/MainWindowStage.h"
#include "shell/PluginModules.h"
#include "shell/QVApp.h"
#include "shell/QVMainDlg.h"

namespace roadtest {

struct RoadWindow {
    std::string name;                 // for artifacts and messages
    const char* package;              // the staged skin, under SYS/SET
    std::function<CDlgBase*()> make;  // the dialog, not yet a window
};

inline CDlgBase* SkinDialog(const char16_t* key) {
    return DuiSystem::CreateDuiDialog(key, nullptr, CString(), TRUE, 0, 1);
}

// The display-scale notice as start-up asks for it at 150 %.
inline DuiMessageBoxRequest ScaleNotice() {
    CString text;
    text.Format(kDisplayScaleNotice, 150);
    return BuildDuiMessageBox(nullptr, text, u"訊息通知", 0, 350, 0, u"25,40,-25,-40", u"middle");
}

inline const std::vector<RoadWindow>& RoadWindows() {
    static const std::vector<RoadWindow> windows = {
        {"scale_notice", "Patch.ui", [] { return CreateDuiMessageBoxDialog(ScaleNotice()); }},
        {"update", "Patch.ui", [] { return SkinDialog(u"dlg_patch"); }},
        {"update_question", "Patch.ui", [] { return SkinDialog(u"dlg_msgbox_update_exe"); }},
        {"consent", "QV.ui", [] { return SkinDialog(u"dlg_license"); }},
        {"login", "QV.ui", [] { return SkinDialog(u"dlg_login"); }},
        {"announcement", "QV.ui",
         [] {
             // With what its handler shows: a title, a date and a text that needs the scroll bar.
             CDlgBase* dialog = SkinDialog(u"dlg_announcement_important");
             if (!dialog) return dialog;
             CString content;
             for (int line = 1; line <= 30; ++line)
                 content.AppendFormat(u"第%d點：系統維護期間暫停下單服務，請留意。\n", line);
             dialog->SetControlValue(u"text.title", u"title", u"系統維護公告");
             dialog->SetControlValue(u"text.date", u"title", u"2024/12/01");
             dialog->SetControlValue(u"text.content", u"title", content);
             return dialog;
         }},
        {"startup_notes", "QV.ui", [] { return SkinDialog(u"dlg_billborad"); }},
        {"exit_question", "QV.ui",
         [] {
             return CreateDuiMessageBoxDialog(
                 BuildDuiMessageBox(nullptr, u"是否結束程式?", u"", MB_YESNO | MB_ICONQUESTION, 0, 0, u"", u""));
         }},
        {"error_box", "QV.ui",
         [] {
             return CreateDuiMessageBoxDialog(
                 BuildDuiMessageBox(nullptr, u"登入失敗\n錯誤代碼為：E001\n錯誤訊息為：帳號或密碼錯誤", u"訊息通知",
                                    MB_OK | MB_ICONERROR, 0, 0, u"", u""));
         }},
    };
    return windows;
}

// Makes the dialog a window at (x, y) and shows it.
inline void Show(CDlgBase* dialog, int x, int y) {
    dialog->Create(dialog->GetTemplateId(), nullptr);
    dialog->SetModeless(TRUE);
    dialog->SetWindowPos(HWND(nullptr), x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

// The application with the project's own quote module, whose boards fill the main window's pages.
class QuoteModuleApp : public CQVApp {
public:
    bool LoadStagedQuoteModule() {
        m_quote.path = CString::FromUtf8(std::string(QV_STAGE_DIR) + "/SYS/DLL/QVQuote.dll");
        return LoadQuoteModuleFrom(m_quote, this) != FALSE;
    }
    ~QuoteModuleApp() override { FreeQuoteModule(m_quote); }
};

struct MainLayout {
    int mode;
    const char16_t* skin;
    const char* name;
    int width, height;  // of the window at 96 DPI: more than the skin's own, its smallest
};

inline const std::vector<MainLayout>& MainLayouts() {
    static const std::vector<MainLayout> layouts = {
        {kMainModeFull, u"dlg_main", "main_full", 1400, 900},
        {kMainModeSingleLine, u"dlg_main_single_line", "main_single_line", 1400, 900},
        {kMainModeLite, u"dlg_main_lite", "main_lite", 360, 900},
    };
    return layouts;
}

// The main window in a layout, as the main-window stage builds it, on the runtime of the main skin
// (the application becomes its dialog builder and its controls are registered; its quote module must
// be loaded): shown at (x, y) with the layout's size at `dpi`.
inline CQVMainDlg* OpenMainWindow(QuoteModuleApp& app, const MainLayout& layout, int dpi, int x, int y) {
    auto [dialog, created] = AttachMainWindow(app, layout.mode, layout.mode != kMainModeFull);
    if (!created) return nullptr;
    RestoreMainLayout(*dialog, layout.mode);
    // The client area is the one at 96 scaled: the resizable window's frame is a pixel wide at any DPI.
    CRect window, client;
    dialog->GetWindowRect(&window);
    dialog->GetClientRect(&client);
    const int frameWidth = window.Width() - client.Width();
    const int frameHeight = window.Height() - client.Height();
    dialog->SetWindowPos(HWND(nullptr), x, y, MulDiv(layout.width - frameWidth, dpi, 96) + frameWidth,
                         MulDiv(layout.height - frameHeight, dpi, 96) + frameHeight, SWP_NOZORDER | SWP_SHOWWINDOW);
    return dialog;
}

// Removes the main window as a rebuild does (the modules are not finished).
inline void CloseMainWindow(QuoteModuleApp& app, CQVMainDlg* dialog) {
    dialog->m_nRequestedMode = dialog->m_nDialogMode;
    app.m_pMainWnd = nullptr;
    DuiSystem::Instance()->RemoveDuiDialog(dialog);
}

struct ControlBox {
    std::string path;  // "base/2/0": the layer, then the index at each level
    std::string name;
    CRect rect;
};

inline void CollectBoxes(const std::vector<std::unique_ptr<CControlBase>>& controls, const std::string& prefix,
                         std::vector<ControlBox>& out) {
    for (size_t i = 0; i < controls.size(); ++i) {
        CControlBase* control = controls[i].get();
        if (!control->IsControlVisible()) continue;
        const std::string path = prefix + "/" + std::to_string(i);
        // A control of no size shows nothing (a text's scroll bar that it never placed).
        if (!control->GetRect().IsRectEmpty()) out.push_back({path, control->GetName().ToUtf8(), control->GetRect()});
        CollectBoxes(control->GetControls(), path, out);
    }
}

// The rectangles of the visible controls of both layers that have a size, in the dialog's client
// coordinates.
inline std::vector<ControlBox> Boxes(CDlgBase& dialog) {
    std::vector<ControlBox> boxes;
    CollectBoxes(dialog.GetBaseControls(), "base", boxes);
    CollectBoxes(dialog.GetBodyControls(), "body", boxes);
    return boxes;
}

// The painted rows of a list whose lines run out of their row, or whose text is taller than its line.
inline void CollectCutRows(CDuiListCtrl& list, std::vector<std::string>& out) {
    for (int row = 0; row < list.GetRowCount(); ++row) {
        const CRect rowRect = list.GetRowRect(row);
        for (int line = 0; line < 2; ++line) {
            const CRect rect = list.GetLineRect(row, line);
            if (rect.IsRectEmpty()) continue;
            const Gdiplus::Size size = list.GetLineTextSize(row, line);
            CRect inside;
            inside.IntersectRect(&rect, &rowRect);
            if (inside != rect || size.Height > rect.Height()) {
                out.push_back(list.GetName().ToUtf8() + " row " + std::to_string(row) + " line " +
                              std::to_string(line) + ": " + std::to_string(size.Height) + " pixels high text in " +
                              std::to_string(rect.top) + ".." + std::to_string(rect.bottom) + " of the row's " +
                              std::to_string(rowRect.top) + ".." + std::to_string(rowRect.bottom));
            }
        }
    }
}

inline void CollectCutTitles(const std::vector<std::unique_ptr<CControlBase>>& controls,
                             std::vector<std::string>& out) {
    for (const auto& owned : controls) {
        CControlBase* control = owned.get();
        if (!control->IsControlVisible()) continue;
        if (auto* list = dynamic_cast<CDuiListCtrl*>(control)) CollectCutRows(*list, out);
        if (auto* font = dynamic_cast<CControlBaseFont*>(control)) {
            const CString title = font->GetTitle();
            const CRect rect = control->GetRect();
            // A title on one line: no line break, in a control too low for a second line (a line takes
            // about 1.3 times the font's size).
            const int lineHeight = (font->GetFontSize() * 13 + 9) / 10;
            if (!title.IsEmpty() && title.Find(u'\n') < 0 && rect.Height() < 2 * lineHeight) {
                const Gdiplus::Size size = font->GetTitleSize();
                if (size.Width > rect.Width()) {
                    out.push_back(control->GetName().ToUtf8() + " \"" + title.ToUtf8() + "\" is " +
                                  std::to_string(size.Width) + " pixels wide in " + std::to_string(rect.Width()));
                }
            }
        }
        CollectCutTitles(control->GetControls(), out);
    }
}

// The one-line titles of the visible controls that are wider than their controls, and the list rows
// whose lines do not hold their text.
inline std::vector<std::string> CutTitles(CDlgBase& dialog) {
    std::vector<std::string> cut;
    CollectCutTitles(dialog.GetBaseControls(), cut);
    CollectCutTitles(dialog.GetBodyControls(), cut);
    return cut;
}

// What a dialog shows: its client area, the rectangles of its controls and the titles that do not fit.
struct Look {
    CRect client;
    std::vector<ControlBox> boxes;
    std::vector<std::string> cut;
};

inline Look ReadLook(CDlgBase& dialog) {
    Look look;
    dialog.GetClientRect(&look.client);
    look.boxes = Boxes(dialog);
    look.cut = CutTitles(dialog);
    return look;
}

// The main menu as the main window opens it, owned by `owner`, at the screen point (x, y).
inline CDuiMenu* OpenMainMenu(CDlgBase* owner, int x, int y) {
    DuiMenuRequest request;
    request.xml = u"menu_main";
    request.opener = owner;
    request.owner = owner;
    request.point = CPoint(x, y);
    return DuiOpenMenu(request);
}

// What a menu shows: its client area and its visible items (a path "<menu>/<index>" each), the
// titles that do not fit their items (wider than the room before the sub-menu arrow, or taller than
// the row) and each item's font size by path.
struct MenuLook {
    std::vector<ControlBox> boxes;
    std::vector<std::string> cut;
    std::map<std::string, int> fontSizes;
};

// Reads the menu and, in turn, every sub-menu its items open (opened from the item, read, closed; the
// closed sub-menus go away at the next pumping of messages, so the caller pumps before it reads the
// menu again or closes it).
inline void ReadMenu(CDuiMenu& menu, const std::string& path, MenuLook& look) {
    CRect client;
    menu.GetClientRect(&client);
    look.boxes.push_back({path, "client of " + path, client});
    for (size_t i = 0; i < menu.GetControls().size(); ++i) {
        CControlBase* control = menu.GetControls()[i].get();
        if (!control->IsControlVisible() || control->GetRect().IsRectEmpty()) continue;
        const std::string itemPath = path + "/" + std::to_string(i);
        look.boxes.push_back({itemPath, control->GetName().ToUtf8(), control->GetRect()});
        auto* item = dynamic_cast<CMenuItem*>(control);
        if (!item) continue;
        look.fontSizes[itemPath] = item->GetFontSize();
        const Gdiplus::Size size = item->GetTitleSize();
        if (size.Width > item->GetTitleRoom() || size.Height > item->GetRect().Height()) {
            look.cut.push_back(item->GetName().ToUtf8() + " \"" + item->GetTitle().ToUtf8() + "\" is " +
                               std::to_string(size.Width) + "x" + std::to_string(size.Height) + " in " +
                               std::to_string(item->GetTitleRoom()) + "x" + std::to_string(item->GetRect().Height()));
        }
        if (!item->HasSubMenu()) continue;
        item->ShowSubMenu();
        CDuiMenu* subMenu = item->GetSubMenu();
        if (!subMenu) {
            look.cut.push_back(item->GetName().ToUtf8() + " opens no sub-menu");
            continue;
        }
        ReadMenu(*subMenu, itemPath + "/menu", look);
        subMenu->CloseWindow();
    }
}

// Every control at `dpi` stands where the one at 96 stands, scaled by dpi / 96, within a pixel on
// every edge; the client area is scaled the same way.
inline void ExpectScaled(const std::vector<ControlBox>& at96, const CRect& client96, const std::vector<ControlBox>& at,
                         const CRect& client, int dpi) {
    auto near = [dpi](int scaledFrom, int value) { return std::abs(MulDiv(scaledFrom, dpi, 96) - value) <= 1; };
    EXPECT_TRUE(near(client96.Width(), client.Width()) && near(client96.Height(), client.Height()))
        << "client " << client96.Width() << "x" << client96.Height() << " at 96, " << client.Width() << "x"
        << client.Height() << " at " << dpi;
    std::map<std::string, const ControlBox*> scaled;
    for (const ControlBox& box : at) scaled[box.path] = &box;
    for (const ControlBox& box96 : at96) {
        auto found = scaled.find(box96.path);
        if (found == scaled.end()) {
            ADD_FAILURE() << box96.name << " (" << box96.path << ") shows at 96, not at " << dpi;
            continue;
        }
        const ControlBox& box = *found->second;
        scaled.erase(found);
        const CRect& a = box96.rect;
        const CRect& b = box.rect;
        EXPECT_TRUE(near(a.left, b.left) && near(a.top, b.top) && near(a.right, b.right) && near(a.bottom, b.bottom))
            << box.name << " (" << box.path << ") at 96: " << a.left << "," << a.top << "," << a.right << ","
            << a.bottom << "; at " << dpi << ": " << b.left << "," << b.top << "," << b.right << "," << b.bottom;
    }
    for (const auto& [path, box] : scaled)
        ADD_FAILURE() << box->name << " (" << path << ") shows at " << dpi << ", not at 96";
}

}  // namespace roadtest
