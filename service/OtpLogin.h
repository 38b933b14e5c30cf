// One-time passwords and device logins of the member centre, as direct calls on the login-server
// client: the request for an SMS one-time password, the login with it, and the two device logins (the
// device confirmation, which the service may answer with a key token, and the login with that token).
// A successful login stores the member login data as the account login does and fixes the authority
// entries 7 to 13.
//
// Each request blocks its thread for the exchange; the shell runs them on one-shot timer callbacks.
// The login log gets the bodies without the one-time password and without the key token.
#pragma once

#include <map>

#include "platform/String.h"
#include "platform/Types.h"

// A one-time-password request without a connected login-server client.
inline constexpr char16_t kOtpConnectFailedText[] = u"連線失敗，請稍後再試。";
// A one-time-password request that the service did not accept.
inline constexpr char16_t kOtpSendFailedText[] = u"發送失敗";

// Asks the service to send a one-time password to `mobile`. The reply goes to ParseOtpRequestReply.
BOOL TCPRequestOtp(CString mobile, CString& error);

namespace ZRNHelper {

// Logs the member in with the user id and the one-time password; the reply goes to ParseOtpLoginReply.
BOOL TCPOtpLogin(CString uid, CString otp, CString& error);

// Logs the machine in as a device. `deviceId` receives the device id the request carries before it is
// sent; a refusal hands back its key id and key time in `kid` and `ktime`. The parser's message text
// is dropped: a refused confirmation leaves `error` as it was (the key login that follows reports).
BOOL TCPConfirmLogin(CString& error, CString& kid, CString& ktime, CString& deviceId);

// Logs the device in with the key token of a refused confirmation; the reply goes to
// ParseOtpLoginReply.
BOOL TCPTryLogin(CString& error, CString& kid, CString& ktime);

}  // namespace ZRNHelper

// The answer to the one-time-password request: `error` becomes "發送失敗" first; an answer without a
// string "code", or with "00000", is accepted; another code fails, with the refusal text when the answer
// has a "message".
BOOL ParseOtpRequestReply(const char* reply, CString& error);

// The answer to the one-time-password and device key logins: "登入失敗" first; a refused code fails
// (with the refusal text when there is a "message"); otherwise the member login data are stored and
// the fixed authority entries set.
BOOL ParseOtpLoginReply(const char* reply, CString& error);

// The answer to the device confirmation. Not JSON: false with no text changed. A refused code hands
// back "message", "ktime" and "kid" (each when it is a string). Otherwise as ParseOtpLoginReply, a
// missing member putting the answer's "message" into `message`.
BOOL ParseConfirmLoginReply(const char* reply, CString& ktime, CString& kid, CString& message);

namespace service {

// Sets the authority entries that a one-time-password or device login fixes: 7 to 13 "C"; for the
// maker's own edition (`makerEdition`) 11, 12 and 13 "D".
void ApplyFixedAuthorities(std::map<int, CString>& authority, bool makerEdition);

}  // namespace service
