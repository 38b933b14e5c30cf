// The input method of a window of the gtk backend for a windowless text field (the rich edit): one
// context that the field's top-level window lends its keys to while the field has the focus. Its
// commits become input-method results for the window and its composition is reported to the window
// (the field draws it at its caret). No GTK header here: the widget types are only named.
#pragma once

#include <string>

#include "platform/window/NativeEditGtk.h"

namespace platform::window::gtkime {

using gtkedit::KeyResult;

// Turns the method on for `hwnd` in the top-level widget (off with a null window).
void Enable(_GtkWidget* topLevel, HWND hwnd, bool password);
// Where the candidates go: a rectangle in the top-level window's coordinates.
void Place(const RECT& rect);
// Ends the composition and returns its text; the method commits nothing of it afterwards.
std::u16string End();
// The method's part in a key of a top-level window: nothing unless it is on there.
KeyResult FilterKey(_GtkWidget* topLevel, _GdkEventKey* key);
void TopLevelFocusChanged(_GtkWidget* topLevel, bool focused);

}  // namespace platform::window::gtkime
