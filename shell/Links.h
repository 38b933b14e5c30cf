// The broker's web pages that the program opens in the desktop's browser: the system bar's 使用說明
// (help) and 教學影片 (tutorial videos) and the member centre's 修改密碼 (the member site's password
// page). Their addresses are [Links] "HelpUrl", "VideoUrl" and "PasswordUrl" of
// "SYS\SET\SystemSetting.ini"; a button whose address is not set is not shown, so that no button does
// nothing.
#pragma once

#include "platform/String.h"

namespace shell {

inline constexpr char16_t kHelpLink[] = u"HelpUrl";
inline constexpr char16_t kVideoLink[] = u"VideoUrl";
inline constexpr char16_t kPasswordLink[] = u"PasswordUrl";

// The address of that key, trimmed; empty when it is not set.
CString LinkAddress(const char16_t* key);

// Opens the page of that key in the browser (a desktop without one is told in a box); false when the
// address is not set or nothing was opened.
bool OpenLinkOf(const char16_t* key);

}  // namespace shell
