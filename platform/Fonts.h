// Fonts of the program: the fontconfig file it ships decides which installed fonts the Windows face
// names of skins and code resolve to (Noto Sans CJK TC and DejaVu), with zh-TW as the language of text.
#pragma once

#include <string>
#include <string_view>
#include <thread>

namespace platform {

// Loads the program's fontconfig file, a path of the program (the program passes
// "SYS\SET\fonts.conf", tests the copy in the source tree). Text drawn afterwards, on any thread and
// in GTK's widgets, resolves face names through it. False when the file cannot be loaded; the
// system's configuration stays in use then.
bool LoadFontConfiguration(std::u16string_view path);

// Loads what text of the face `face` needs (fontconfig's choice of fonts, the font files and their
// tables, regular and bold, for Chinese and Latin letters) on a thread of its own, and returns that
// thread: the program's first text otherwise spends 10 to 20 ms of the first window's paint on it. Each
// thread keeps its own Pango fonts, so the first window still makes its own; what it finds loaded is
// what the process shares (fontconfig, FreeType's faces through cairo). The thread is joined when it is
// destroyed; keep it until the process ends (empty when none could be started).
std::jthread StartFontWarmUp(std::u16string face);

// The family that draws text of the face `face` (for example "Noto Sans CJK TC" for "微軟正黑體").
std::u16string ResolveFontFamily(std::u16string_view face);

}  // namespace platform
