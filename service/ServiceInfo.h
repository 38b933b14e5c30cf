// The service information: what the service tells the program about itself at start-up (the newest
// application version, the disclaimer and announcements, the servers of every kind), fetched once by
// the update step over HTTPS ("/v3/getInfo", LoadServiceInfo) or over the queued channel (api 101,
// TCPZRNGetInfo), and applied to the service record ZRN::_ZRN.
//
// An answer is applied member by member in the parser's order. A required member that is missing
// ends the parse with false, and what was applied before it stays applied. Each list member that is
// present replaces its list, so an answer fetched again (a retry) never repeats entries; the indexes
// into the lists are those of the answer's arrays, as the plug-in modules read them. An answer that
// holds more than kMaxAnswerListElements array elements in all (ServiceJson.h) is refused as one that
// is not JSON: nothing of it is applied.
#pragma once

#include <string_view>

#include "platform/String.h"
#include "service/ZRN.h"

// Asks the HTTPS service for the service information and applies it. The base address is the saved
// API server at the process's API server cursor (the next one after each failed attempt, round the
// saved list once), or one of the two built-in endpoints when none is saved, or the "ZRN" value of
// "ZRN.ini". On success the server lists are saved, the server in use is published and the start-up
// overrides of "ZRN.ini" are applied. Returns 1 on success, 0 on failure; `code` receives the answer's
// "code" (empty when there was none or no answer; kCodeAnswerRefused, ServiceApi.h, for an answer
// refused unread). Blocks for the requests (called by the update step).
int LoadServiceInfo(CString& code);

// Applies an HTTPS service-information answer (UTF-8 JSON) to the process's record.
bool ParseServiceInfo(std::string_view answer, CString& code);

// Asks the queued channel for the service information (api 101, version 5) and applies it. On a
// failure `error` is the channel's status as a decimal number ("0" when the channel worked and the
// answer was refused) and the result is false. On success the built-in news-site base joins
// `news_urls`, the server lists are saved, the server in use is published and the overrides of
// "ZRN.ini" are applied.
bool TCPZRNGetInfo(CString& code, CString& error);

// Applies a message-channel service-information answer (UTF-8 JSON) to the process's record.
bool ParseZRNServiceInfo(std::string_view answer, CString& code);

namespace service {

// The two forms of the answer: members, order and required members differ.
enum class ServiceInfoForm { kHttps, kMessage };

// Applies an answer of the given form to `record`; `currentMessageHost` is the host of the queued
// channel's current message server (a "qdn" entry of that host chooses the API server index). The
// parsers above call it on the process's record under the service-records lock. An answer refused
// unread (ParseServiceAnswer, ServiceJson.h, which logs why) gives false with the code
// kCodeAnswerRefused (ServiceApi.h); a "tf" or "qdn" entry longer than a server's can be
// (kMaxServerEntryLength, ServerLists.h) is passed over.
bool ApplyServiceInfoAnswer(ServiceInfoForm form, std::string_view answer, ZRN::_ZRN& record,
                            const CString& currentMessageHost, CString& code);

// The URL-decoding of the disclaimer text: "+" becomes a blank, "%" and two hexadecimal digits (either
// case) the byte they give; a "%" with fewer than two characters after it is dropped, and one followed
// by characters that are not two hexadecimal digits is kept as it is. The bytes are read as UTF-8 up to
// the first zero byte.
CString UrlDecodeUtf8(std::string_view text);

// For tests: the process's API server cursor (the saved server the next attempt starts with).
int GetApiServerCursorForTesting();
void SetApiServerCursorForTesting(int cursor);

}  // namespace service
