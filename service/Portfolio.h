// The member's portfolio and main-force common-use list, kept by the service. The plug-in modules ask
// for them through the main window: the portfolio as direct calls on the login-server client (the raw
// answer goes back to the requester), the main-force list as the telegram functions 1024 (set) and 1025
// (get), which send queued requests.
#pragma once

#include <string_view>
#include <vector>

#include "platform/String.h"
#include "platform/Types.h"
#include "service/Stream.h"

// Asks for the portfolio of `gsn`. `reply` becomes the answer's bytes (UTF-8, not parsed).
// Without a connected login-server client, or when the send or the receive fails, `reply` is emptied
// and the result is FALSE.
BOOL TCPGetPortfolio(CString gsn, CStringA& reply);

// Stores the portfolio. `rest` carries the rest of the request object after the member's identity
// (its further members, each after a ",", and the closing "}"). The answer as TCPGetPortfolio's.
BOOL TCPSetPortfolio(CString rest, CStringA& reply);

// Telegram function 1024: the first value of `params` must be the list's codes (a
// std::vector<CString>); they are sent as the member's main-force common-use list. Nothing is written
// to `answer`. False when the parameters hold no such list, when the channel gave no answer, or when
// the answer is unreadable or refused.
bool TCPSetMainForceCommonUse(const utility::CStream& params, utility::CStream& answer);

// Telegram function 1025: asks for the list; on success its codes (a std::vector<CString>) are added to
// `answer`.
bool TCPGetMainForceCommonUse(const utility::CStream& params, utility::CStream& answer);

// Reads the list answer: false for an answer that is not JSON or a refused code (both logged at 'E');
// otherwise the string elements of "list" are appended to `codes` in order (other elements are
// skipped) and the result is true, also without "list".
bool ParseMainForceCommonUse(std::string_view reply, std::vector<CString>& codes);

// Registers the telegram functions of the start-up: the main-force list operations under 1024 and
// 1025.
void RegisterTelegramFunctions();

namespace service {

inline constexpr int kTelegramSetMainForceCommonUse = 1024;
inline constexpr int kTelegramGetMainForceCommonUse = 1025;

}  // namespace service
