// The dialog and control XML loader: an input is up to four skin files (cut at "@@@@"): f0.xml is the
// dialog "dlg_fuzz", f1.xml and f2.xml the panels "panel_a" and "panel_b", f3.xml the menu
// "menu_fuzz" (fuzz/skin/xml/resource.xml lists them with pictures, fonts and strings). The dialog is
// opened as the program opens its dialogs, with every control type the program registers, then
// shown, painted, hovered, clicked, scrolled, typed at (shortcuts included), resized, timed, its
// state saved and restored, the menu opened over it, and closed. Every attribute of every element
// goes through its parser on the way: colours, positions, shortcuts, fonts, pictures, [key] texts.
#include <rapidjson/document.h>

#include <cstdint>
#include <string>

#include "dui/core/DuiMenu.h"
#include "dui/core/DuiObjectRef.h"
#include "fuzz/DuiFuzzSupport.h"
#include "fuzz/FuzzSupport.h"
#include "platform/HeadlessDisplay.h"
#include "shell/AppControls.h"

namespace hd = platform::headless;

namespace {

constexpr unsigned kTab = 0xff09, kReturn = 0xff0d, kEscape = 0xff1b, kControl = 0xffe3, kAlt = 0xffe9, kF5 = 0xffc2,
                   kDown = 0xff54;

void Interact(fuzz::SkinRuntime& runtime, CDlgBase* dialog) {
    CRect window;
    dialog->GetWindowRect(&window);
    const int w = std::max(window.Width(), 1), h = std::max(window.Height(), 1);
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) hd::MovePointer(window.left + w * i / 4, window.top + h * j / 4);
    }
    runtime.Pump();
    hd::Click(window.left + w / 2, window.top + h / 2);
    hd::Click(window.left + w / 4, window.top + h / 4);
    runtime.Drain();
    hd::MovePointer(window.left + w / 2, window.top + h / 2);
    hd::Wheel(-120);
    hd::Wheel(120, true);
    hd::TapKey(kTab);
    hd::TapKey(kTab);
    hd::TapKey(kDown);
    hd::TapKey('a');
    hd::PressKey(kControl);
    hd::TapKey(kF5);
    hd::ReleaseKey(kControl);
    hd::PressKey(kAlt);
    hd::TapKey('x');
    hd::ReleaseKey(kAlt);
    hd::TapKey(kReturn);
    runtime.Drain();
    hd::LeaveAllWindows();
    runtime.Advance(200);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SkinRuntime& runtime = fuzz::SkinRuntime::Get();
    static const bool registered = [&] {
        RegisterAppControlTypes(runtime.System());
        return true;
    }();
    (void)registered;

    const auto files = fuzz::Split(fuzz::AsText(data, size), "@@@@", 4);
    for (size_t i = 0; i < 4; ++i) {
        fuzz::WriteProgramFile("xml/f" + std::to_string(i) + ".xml", i < files.size() ? files[i] : std::string_view());
    }

    if (CDlgBase* opened = runtime.OpenDialog(u"dlg_fuzz"); opened && ::IsWindow(opened->GetSafeHwnd())) {
        // Enter or Escape may end the dialog, which frees it: follow it through a checked reference.
        DuiObjectRef<CDlgBase> dialog(opened);
        dialog->UpdateWindow();
        Interact(runtime, opened);
        if (dialog && ::IsWindow(dialog->GetSafeHwnd())) {
            ::SetWindowPos(dialog->GetSafeHwnd(), nullptr, 0, 0, 320, 240, SWP_NOMOVE | SWP_NOZORDER);
            runtime.Pump();
            rapidjson::Document state;
            dialog->SaveState(state, state.GetAllocator());
            dialog->LoadState(state);

            DuiMenuRequest menu;
            menu.xml = u"menu_fuzz";
            menu.opener = dialog.Get();
            menu.owner = dialog.Get();
            menu.point = CPoint(40, 40);
            if (DuiOpenMenu(menu)) {
                runtime.Pump();
                hd::TapKey(kDown);
                hd::TapKey(kEscape);
                runtime.Pump();
            }
        }
    }
    runtime.Clear();
    runtime.Drain();
    return 0;
}
