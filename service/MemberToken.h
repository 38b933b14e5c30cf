// The member token for the member web pages and the public key token, fetched on the queued message
// channel. Both answers land in the five member-token texts of ZRN::_ZRN (t, d, k, sdt, url).
#pragma once

#include <string_view>

#include "platform/String.h"
#include "platform/Types.h"

// Asks for the member-token texts of member `mbid` (api 229). A transport failure gives FALSE with the
// text of the channel's status ("連線失敗" when no answer came or there is no channel); an answer goes
// to ParseMemberTokenReply, whose result is returned (its failures leave `error` as it was).
BOOL TCPZRNGetMemberToken(CString mbid, CString& error);

// Not JSON: FALSE and nothing changes. Otherwise the five member-token texts are emptied and filled from
// the answer's string members "t", "d", "k", "sdt" and "url"; TRUE when "code" is "00000".
BOOL ParseMemberTokenReply(std::string_view reply);

// Asks for the public key token (api 214). A transport failure gives FALSE with the channel's status as
// a decimal number in `error`; otherwise TRUE only when the answer was read and its code (copied to
// `code`) is "00000", else FALSE with the status ("0") in `error`.
BOOL TCPZRNGetKeyToken(CString& code, CString& error);

// Not JSON: FALSE. A string "code" is copied to `code`; when it is "00000", a "pub" object sets the
// texts t, d and sdt from its members of those names (a member that is there but not a string empties
// its text; a missing one leaves it). TRUE.
BOOL ParseKeyTokenReply(std::string_view reply, CString& code);
