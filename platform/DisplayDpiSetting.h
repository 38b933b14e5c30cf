// The display's DPI as the program sets it. The gtk backend reads the X server's (its "Xft.dpi"
// resource, else the screen's physical size); this setting overrides it.
#pragma once

namespace platform {

// The setting that overrides the X server's value for the whole program ([Display] "DPI" of the
// program's "SYS\SET\SystemSetting.ini", read before the window core starts); 0 leaves the server's.
// A value outside 48 to 480 is ignored.
void SetConfiguredDisplayDpi(int dpi);
int GetConfiguredDisplayDpi();

}  // namespace platform
