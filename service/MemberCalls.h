// What the member operations (logins, member token, announcements, usage time, portfolio lists) share
// about their transports: one request on the queued message channel, and the HTTPS API base address.
#pragma once

#include <cstdint>
#include <string>

#include "platform/String.h"
#include "service/ClientIdentity.h"
#include "service/ServiceApi.h"

namespace service {

// Sends a request of `api` and `version` with `body` on the queued channel and waits for its reply
// (about 10 seconds at most). True when a reply came with status 0; its body, as UTF-8, is then in
// `reply`. `status` is the channel's status for the request: 0 success, 1 no answer (also when the
// process has no queued channel at all, so that no failure reads as success), or the ZRNTCPErrorCode of
// the step that failed.
bool SendQueuedRequest(uint32_t api, uint16_t version, const CString& body, std::string& reply, int& status);

// The body of a queued member request (the member token, announcement and key-token requests): a
// template whose first six values are "pid", "app_key", "app_ver", "platform", "device" and "hid" (the
// MAC text), followed by the request's own values `rest`.
template <class... A>
CString FormatQueuedMemberBody(const char16_t* format, const A&... rest) {
    ClientIdentity& identity = GetClientIdentity();
    return FormatJsonTemplate(format, kProductCode, GetApplicationKey(), identity.AppVersion(), identity.Platform(),
                              kDeviceText, IdentityForRequest(IdentityRequest::QueuedMemberRequest).hid, rest...);
}

// The API base address in use: the entry of `api_servers` at `api_server_index`; empty when the list
// is empty or the index selects no entry.
CString CurrentApiBase();

// The member's ids from the last login: "mem" and the member token ("vornel_token").
struct MemberIds {
    CString mem;
    CString memberToken;
};
MemberIds ReadMemberIds();

}  // namespace service
