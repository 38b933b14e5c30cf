/*
 * Looks up link addresses by key in the settings file and opens them, reading the setting again on
 * each call.
 */
#include "shell/Links.h"

#include <optional>
#include <string>

#include "dui/core/DuiActions.h"
#include "platform/Profile.h"

namespace shell {

namespace {

constexpr char16_t kSettingsFile[] = u"SYS\\SET\\SystemSetting.ini";
constexpr char16_t kLinksSection[] = u"Links";

}  // namespace

CString LinkAddress(const char16_t* key) {
    std::optional<std::u16string> value = platform::ReadProfileValue(kSettingsFile, kLinksSection, key);
    CString address = value ? CString(*value) : CString();
    address.Trim();
    return address;
}

bool OpenLinkOf(const char16_t* key) {
    const CString address = LinkAddress(key);
    // A missing or blank setting gives false without DuiOpenLink being called; otherwise its
    // result is returned.
    return !address.IsEmpty() && DuiOpenLink(address);
}

}  // namespace shell
