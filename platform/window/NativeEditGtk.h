// The native edit of the gtk backend, as BackendGtk.cpp sees it (no GTK header here: the widget
// types are only named).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/window/Backend.h"

struct _GtkWidget;
struct _GdkEventKey;

namespace platform::window::gtkedit {

// A GtkEntry (a GtkTextView in a GtkScrolledWindow for ES_MULTILINE) showing the edit window's text,
// with an input-method context of its own.
std::unique_ptr<NativeEdit> Create(HWND hwnd);

// What the input method made of a key of a top-level window: nothing happens (`handled` false) unless
// an edit of that window has the focus.
struct KeyResult {
    bool handled = false;
    bool processed = false;  // the key was the method's: it arrives as VK_PROCESSKEY
    HWND window = nullptr;
    std::vector<std::u16string> commits;  // to queue after the key
};
KeyResult FilterKey(_GtkWidget* topLevel, _GdkEventKey* key);

// The top-level window gained or lost the keyboard: the focused edit's input method follows it.
void TopLevelFocusChanged(_GtkWidget* topLevel, bool focused);

}  // namespace platform::window::gtkedit
