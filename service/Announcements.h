// The announcements shown at login, fetched on the queued message channel (api 228) and kept in
// `notice_list` of ZRN::_ZRN, newest first. The client remembers in the user file
// "USER\UPDATE\User_Instructions.ini", section "Announcement", which announcements were read
// ("ReadIDList": each id after a ",") and on which day the once-a-day ones were last listed
// ("LoginDate", "%Y-%m-%d").
#pragma once

#include <string_view>
#include <vector>

#include "platform/String.h"
#include "platform/Types.h"
#include "service/ZRN.h"

// The longest announcement id the program takes. The service's ids are short numbers and codes; an
// announcement whose id is longer is no real one: it is passed over (neither listed nor remembered as
// read), and the login window's read mark refuses such an id too.
inline constexpr int kMaxAnnouncementIdLength = 64;

// Asks for the announcements. A transport failure gives FALSE with the channel's status as a decimal
// number in `error`; otherwise the result of ParseAnnouncementReply (its failures leave `error`).
BOOL TCPZRNGetAnnouncement(CString& error);

// Reads the announcements of an answer into `notice_list` (which is never emptied) and sorts the list
// newest first. An announcement is passed over when it was read already ("ReadIDList" holds its id
// as a whole entry) and it is one that is not listed again once read ("c" "2") or one that counts as
// read when listed ("p" "3"), or when it is a once-a-day one ("p" "1") and the day's one was listed already. Listing a
// "p" "3" announcement adds its id to "ReadIDList"; listing a once-a-day one records today; both are
// written at the end of the walk, in one write of the file. "ReadIDList" keeps only the ids the answer
// still names (an id the service no longer names is of a withdrawn announcement), so it never holds
// more than one answer's ids, each of at most kMaxAnnouncementIdLength characters, however many
// answers come. FALSE for an answer that is not JSON (or holds more than kMaxAnswerListElements
// array elements, ServiceJson.h; that refusal is logged), a refused code, no announcement, or an
// element that is not an object (the announcements before it stay listed).
BOOL ParseAnnouncementReply(std::string_view reply);

// The whole value of `key` in section "Announcement" of the announcement file (empty when missing).
void GetAnnouncementValue(CString& value, CString key);
// Appends "," and `value` to `key` of the same section; an id longer than kMaxAnnouncementIdLength is
// refused (nothing is written).
void AppendAnnouncementList(CString value, CString key);

namespace service {

// Orders announcements newest first by their "sdt" (its digits, "-", " " and ":" taken out, read as a
// number), in the order of an exchange in which each announcement in turn changes places with every
// earlier one of a smaller number. Announcements of equal time keep their order until a later one is
// placed before them: each time one is, the first of them moves behind the others. Each time is read
// once, and the order is found in n log n steps.
void SortNoticesNewestFirst(std::vector<ZRN::_notice>& notices);

}  // namespace service
