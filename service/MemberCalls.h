// What the member operations (member token, announcements, key token, usage time, portfolio lists)
// share: the body of a queued member request and the member's ids from the last login.
#pragma once

#include "platform/String.h"
#include "service/ClientIdentity.h"
#include "service/ServiceApi.h"

namespace service {

// The body of a queued member request (the member token, announcement and key-token requests): a
// template whose first six values are "pid", "app_key", "app_ver", "platform", "device" and "hid" (the
// MAC text), followed by the request's own values `rest`.
template <class... A>
CString FormatQueuedMemberBody(const char16_t* format, const A&... rest) {
    ClientIdentity& identity = GetClientIdentity();
    return FormatJsonTemplate(format, kProductCode, GetApplicationKey(), identity.AppVersion(), identity.Platform(),
                              kDeviceText, IdentityForRequest(IdentityRequest::QueuedMemberRequest).hid, rest...);
}

// The member's ids from the last login: "mem" and the member token ("vornel_token").
struct MemberIds {
    CString mem;
    CString memberToken;
};
MemberIds ReadMemberIds();

}  // namespace service
