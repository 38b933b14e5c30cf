// Usage-time reporting: the periods during which the member used the program go to the service as a
// record with the member's and the machine's identity and the period's start and end. The store,
// section "UseTime" of "USER\UPDATE\UpdateNote.ini", keeps the open period ("LoginTime"), the end of a
// period still to report ("EndTime") and the whole body of an upload that failed ("PostJson"), which
// the next upload sends again unchanged.
//
// "PostJson" carries the member token, so it is kept encrypted with the ini-secret cipher, and every
// write of the section makes the file the owner's alone (0600); the accessors below encrypt and
// decrypt it, and callers see the plain body.
#pragma once

#include <string_view>

#include "platform/String.h"

inline constexpr char16_t kUseTimeLoginTimeKey[] = u"LoginTime";
inline constexpr char16_t kUseTimeEndTimeKey[] = u"EndTime";
inline constexpr char16_t kUseTimePostJsonKey[] = u"PostJson";

// The value of `key` in section "UseTime" (at most 2048 characters; empty when missing). "PostJson" is
// decrypted.
CString GetUseTimeValue(CString key);
// Writes `value` as `key` of section "UseTime"; a non-empty "PostJson" is written encrypted.
void SetUseTimeValue(CString value, CString key);

// Uploads a period over HTTPS to "<API base>/v1/useTimeLog": the stored body when `stored` is not empty,
// otherwise the record of `sdt` to `edt`. 1 when the service accepted it ("PostJson" is emptied), 0
// when not (the body sent becomes "PostJson", also when the transfer failed). Without an API base
// address (no list, or an index outside it) nothing is sent, the store is not touched and the result
// is 0.
int HttpUseTimeLog(CString sdt, CString edt, CString stored);

// The same upload as a direct call on the login-server client. Without a connected client, or when
// the send or the receive fails, 0 and the store is not touched.
int TCPUseTimeLog(CString sdt, CString edt, CString stored);

// Not JSON: false. An answer without a string "code", or with "00000", is accepted.
bool ParseUseTimeReply(std::string_view reply);
