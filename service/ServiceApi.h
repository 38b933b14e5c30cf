// Conventions shared by every operation of the service API: the fixed identity values and the keys
// of the request bodies, the answer codes, and the small routines every request uses (the request
// time stamp, safe filling of the body templates, the error text of a failed message-channel
// request).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/StringHelpers.h"
#include "platform/String.h"

namespace service {

// Fixed values of the request bodies (the machine-dependent values are in ClientIdentity.h).
inline constexpr char16_t kProductCode[] = u"PLNX";
inline constexpr char16_t kAppVersion[] = u"39";           // "app_ver"
inline constexpr char16_t kPlatformText[] = u"WINDOWS";    // "platform": the service knows no other
inline constexpr char16_t kDeviceText[] = u"PC";           // "device"
inline constexpr char16_t kConnTypeHttps[] = u"NET";       // "conn_type" over HTTPS
inline constexpr char16_t kConnTypeMessage[] = u"WIFI";    // "conn_type" over the message channels
inline constexpr char16_t kHttpsInfoPlatformOs[] = u"25";  // "platform_os" of the HTTPS service information

// The version member of the versioned answers (jump points).
inline constexpr char kKeyVer[] = "ver";

// Answer members and codes. "00000" is success with data; "80009" tells the versioned downloads
// (file list, product trees, alert conditions, jump points) that the client's copy is current; any
// other code is a failure whose text, where an operation shows it, is in "message".
inline constexpr char kKeyCode[] = "code";
inline constexpr char kKeyMessage[] = "message";
inline constexpr char16_t kCodeSuccess[] = u"00000";
inline constexpr char16_t kCodeNoNewData[] = u"80009";
// The code the service information reports for an answer it refused to read (ParseServiceAnswer,
// ServiceJson.h: not JSON, or past its bounds): the channel's code for a reply whose JSON cannot be
// read (ZRNTCP_JSON_FAILED, 8). The update window shows it in its error box, where a connection that
// failed shows no code, so that the two are told apart.
inline constexpr char16_t kCodeAnswerRefused[] = u"8";

// The error text of a message-channel operation whose request failed or was refused: the status of
// the channel's wait as a decimal number ("0" when the transport worked and the answer was refused).
CString ChannelStatusText(int status);

// The API base address the HTTPS operations use: the entry of `api_servers` at `api_server_index`.
// False, with `base` emptied, when the index selects no entry; the operation then sends nothing.
bool GetApiBaseInUse(CString& base);

// A text argument of a request template, escaped; any other argument as it is.
template <class T>
decltype(auto) JsonTemplateArg(const T& value) {
    if constexpr (std::is_same_v<T, CString>) {
        return EscapeJsonText(value.View());
    } else if constexpr (std::is_convertible_v<const T&, const char16_t*>) {
        const char16_t* text = value;
        return EscapeJsonText(text ? std::u16string_view(text) : std::u16string_view());
    } else {
        return (value);
    }
}

// Fills a request-body template ("{\"pid\":\"%s\",...}") the way CString::Format does, with every
// text escaped first, so that no value (an account, a host name, a settings text) can change the
// shape of the body. Values without such characters give exactly the text Format gives.
template <class... A>
CString FormatJsonTemplate(const char16_t* format, const A&... args) {
    CString body;
    body.Format(format, JsonTemplateArg(args)...);
    return body;
}

}  // namespace service

// The local time of the process clock as 17 digits: year, month, day, hour, minute, second and
// milliseconds ("%04d%02d%02d%02d%02d%02d%03d"); the "t" of every message-channel request.
CString GetLocalTimestamp();
