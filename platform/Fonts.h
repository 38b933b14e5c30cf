// Fonts of the program: the fontconfig file it ships decides which installed fonts the Windows face
// names of skins and code resolve to (Noto Sans CJK TC and DejaVu), with zh-TW as the language of text.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Loads the program's fontconfig file (the program passes the copy in its folder, tests the one in
// the source tree). Text drawn afterwards, on any thread and in GTK's widgets, resolves face names
// through it. False when the file cannot be loaded; the system's configuration stays in use then.
bool LoadFontConfiguration(const std::string& path);

// The family that draws text of the face `face` (for example "Noto Sans CJK TC" for "微軟正黑體").
std::u16string ResolveFontFamily(std::u16string_view face);

}  // namespace platform
