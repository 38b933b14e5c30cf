// The server lists of the service record beyond one answer: the API and message servers of the last
// successful service-information answer, kept encrypted in "SYS\SET\SBKIP.ini" so that the next start
// can reach the service even when the answer's servers change; the choice of the message server the
// queued channel starts with (falling back to the two built-in servers of ServiceEndpoints.h); and the
// local overrides of "SYS\SET\ZRN.ini".
//
// Threads: the lists live in ZRN::_ZRN and, like the two process-wide values below, are touched only
// under the service-records lock (ZRN.h). Files are read and written outside that lock.
#pragma once

#include <vector>

#include "platform/String.h"
#include "service/ZRN.h"

// ---- Saved lists ("SYS\SET\SBKIP.ini", section "ZRN") -------------------------------------------
// The longest host name the name system allows, in its text form.
inline constexpr int kMaxHostNameLength = 253;
// The longest server entry the lists keep, from the entries' formats: an API server
// "https://<host>:<port>;<location>" and a message server "<host>:<port>;<location>", with a port and
// a location of an int's widest text (11 characters, sign included). No server the program can reach
// has a longer entry: one that has is refused when an answer is read, and never saved or loaded, so
// that the saved lists (at most kMaxAnswerListElements entries each) stay near their real size.
inline constexpr int kMaxIntTextLength = 11;
inline constexpr int kMaxServerEntryLength = 8 + kMaxHostNameLength + 1 + kMaxIntTextLength + 1 + kMaxIntTextLength;
// Whether an API server entry ("address;location") is within kMaxServerEntryLength.
bool IsApiServerEntryWithinBound(const CString& entry);
// Whether a message server's saved entry ("host:port;location") is within kMaxServerEntryLength.
bool IsMessageServerWithinBound(const ZRN::_ip_port& server);

// Writes `api_servers` as "tf1" and `message_servers` as "qdn1" (each encrypted with EncryptString,
// entries joined with ","), strips the ";location" suffix from every entry of `api_servers` (they
// become the bare base addresses the HTTPS operations use) and deletes the old plain keys "tf" and
// "qdn"; the file is written once for all four keys. An entry past kMaxServerEntryLength is not written.
void SaveBackupServerLists();
// Appends the saved API servers to `api_servers` and the usable saved message servers to
// `message_servers` (the encrypted keys, or the old plain keys when those are empty). Nothing is
// emptied first; a saved entry that the list already holds is not appended again. A saved list ends
// after kMaxAnswerListElements items (ServiceJson.h), the most one answer can have given; an item past
// kMaxServerEntryLength is passed over, and a saved value longer than the longest the program writes
// is not read at all.
void LoadBackupServerLists();

// ---- The queued channel's servers ----------------------------------------------------------------
// Fills `message_servers` for a start of the queued channel: the saved servers, else the two built-in
// servers (shuffled on the first start); chooses `current_message_server` by the process's message
// server cursor (which wraps round the list); then a valid "QDN", and after it a valid "QDNOfficial",
// of "ZRN.ini" becomes the only server. The cursor moves on by one at every call.
void LoadMessageServerList();
// The built-in servers the queued channel tries after the saved ones, when the last
// `LoadMessageServerList` took its servers from "SBKIP.ini" (empty when it took the built-in servers
// or an override of "ZRN.ini"): a start whose saved servers have all gone still reaches the service.
std::vector<ZRN::_ip_port> FallbackMessageServers();
// A copy of the message server the queued channel starts with.
ZRN::_ip_port GetCurrentMessageServer();
// The same, for code that already holds the service-records lock.
const ZRN::_ip_port& CurrentMessageServerUnderLock();

// ---- Overrides of "SYS\SET\ZRN.ini" --------------------------------------------------------------
// The start-up overrides of the HTTPS service information: "KELP", "TRADE", "AI", "HWZ" (appended),
// "ORBA" (appended) and "CDN"; the keys are read even when the file is missing (they read as empty).
void ApplyStartupServerOverrides();
// The overrides of the message-channel service information: the same keys, with "HWZ" and "ORBA"
// replacing their lists, and "NEWS". False, with nothing changed, when "ZRN.ini" does not exist.
bool LoadServerOverrides();

// ---- host:port texts -----------------------------------------------------------------------------
// Splits `text` at the first ":" found from position `from` on. Valid (true, host and port set) when
// such a ":" has at least one character after it, the host before it is not empty and the port after
// it (leading decimal digits) is above 0; otherwise false and nothing set.
bool ParseHostPort(const CString& text, CString& host, int& port, int from = 0);
// The lenient split of the answers' server lists: the host before the first ":" and the port after it
// when that ":" stands at position 1 or later; otherwise an empty host and port 0 (the entry is kept).
void SplitHostPort(const CString& text, CString& host, int& port);
// The leading decimal digits of `text` from position `from` on as an int (0 when there are none; at
// most INT_MAX).
int ReadLeadingDecimal(const CString& text, int from = 0);

// For tests: the message server cursor, and a fresh state (cursor 0, no current message server).
int GetMessageServerCursorForTesting();
void ResetServerListStateForTesting();
