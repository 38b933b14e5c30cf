// The account logins: the trading-platform login that the shell performs after the trading module has
// logged the customer in (over HTTPS when the switch set holds "http", otherwise as a direct call on the
// login-server client), its repetition with a key token when the service asks for one ("90085"), and
// the member centre's login with account and password. Every login answers with the member login data
// (member id, token, user id, member token, authorities), which ParseLoginReply keeps in ZRN::_ZRN for
// the later member requests.
//
// The requests block their thread for the whole exchange; the shell runs them on one-shot timer
// callbacks. The login log (WriteLoginLog) gets the bodies of the direct logins without their secrets.
#pragma once

#include <rapidjson/fwd.h>

#include <string>
#include <string_view>

#include "platform/String.h"
#include "platform/Types.h"

// Texts that the login callers show.
inline constexpr char16_t kLoginFailedText[] = u"登入失敗";
// A refused login: the service's code and message.
inline constexpr char16_t kLoginRefusedFormat[] = u"登入失敗\n錯誤代碼為：%s\n錯誤訊息為：%s";
// A member login without a connected login-server client.
inline constexpr char16_t kLoginConnectFailedText[] = u"連線登入失敗，請稍後再試。";

// The service's code that asks for the login again with a key token ("kid", "ktime").
inline constexpr char16_t kCodeKeyTokenRequired[] = u"90085";

// The trading-platform login over HTTPS: POST of the login body to "<API base>/v2/login" on the shared
// HTTPS client; the answer, whatever the transfer's result, goes to ParseLoginReply. Without an API
// base address (no list, or an index outside it) nothing is sent and the login fails with "登入失敗".
BOOL HttpTPLogin(CString uid, CString acc, CString& error);

// The login repeated with a key token on the login-server client; the reply goes to ParseLoginReply.
// Without a connected client, or when the send or the receive fails, FALSE with `error` unchanged.
BOOL TCPTPKeyLogin(CString uid, CString acc, CString& error, CString ktime, CString kid);

namespace ZRNHelper {

// The trading-platform login as a direct call. Without a connected client, or when the send or the
// receive fails, FALSE with `error` unchanged; otherwise the result of ParseLoginReply.
BOOL TCPTPLogin(CString uid, CString acc, CString& error);

// The member login with account and password (the password is sent as its digest). Without a
// connected client FALSE with "連線登入失敗，請稍後再試。"; a failed send or receive leaves `error`.
BOOL TCPLogin(CString acc, CString password, CString& error);

}  // namespace ZRNHelper

// Reads a login answer and stores the member login data in ZRN::_ZRN (mem, token, uid, member_token,
// authority entries). `error` becomes "登入失敗" first, the refusal text for a code with a message, or
// the answer's own "message" when the answer lacks a member of the login data. A "90085" answer starts
// TCPTPKeyLogin with its key id and key time (always on the login-server client) and its outcome is
// the outcome of the login.
BOOL ParseLoginReply(const char* reply, CString& error);

// The key-token proof "ak" of a key id and key time: 32 lower-case hexadecimal digits of an MD5 digest.
// The local service computes the same proof to check it.
std::string MakeKeyTokenProof(std::string_view kid, std::string_view ktime);

// The refusal text of a login answer with a code and a message.
CString LoginRefusedText(const CString& code, const CString& message);

namespace service {

// The maker's own edition code. A build whose product code is this one logs in to the trading platform
// as a mobile client and gets other fixed authorities.
inline constexpr char16_t kMakerEditionCode[] = u"VNL";
bool IsMakerEdition();

// The number of times a key-token login may be answered "90085" again and be repeated before the
// login fails with "登入失敗".
inline constexpr int kMaxKeyLoginRepeats = 2;

// What the login answers share after their code has been accepted: "mem", "token" and "uid" (each
// required; a missing one ends with false, `error` becoming the answer's "message" when it has one),
// then "vornel_token" and the "authority" entries. Members read before a missing one stay stored.
bool StoreMemberLoginData(const rapidjson::Value& answer, CString& error);

// The login log line of a direct login: "<label> LOGIN:<body>", where the body is the copy made for
// the log (its secrets emptied).
void WriteLoginRequestLog(const char16_t* label, const CString& logBody);

}  // namespace service
