// Reading the JSON answers of the service. Every answer is a JSON object whose string members are
// UTF-8; a member that is missing or of another JSON type is skipped. RapidJSON's document types are
// only declared here, so including this header stays cheap.
#pragma once

#include <rapidjson/fwd.h>

#include <string>
#include <string_view>

#include "platform/String.h"

// Parses `text` (UTF-8) into `document`. True only when the text is one JSON value and that value is
// an object: an answer of any other shape has no members to read.
bool ParseJsonObject(std::string_view text, rapidjson::Document& document);

// When `object` is an object with the member `key` and that member is a string, its UTF-8 value
// becomes `out` and the result is true; otherwise `out` is emptied and the result is false.
bool ReadJsonString(const rapidjson::Value& object, const char* key, CString& out);

// The keep-alive answer of the login-server channel. False when the text is not a JSON object;
// a string "code" is copied to `code`, and any value other than "00000" gives false; an answer
// without "code" is accepted ("dt", the server's time, is not used).
bool ParseTolmHeartbeatReply(std::string_view reply, CString& code);

// A request or answer body as the debug log may show it: the JSON text with the value of every
// member that can carry a secret (passwords, one-time codes, keys, tokens, and the key request's
// time, from which the session key is made) replaced by "***", at any depth. A text that is not
// JSON is shown only by its length.
std::string RedactJsonForLog(std::string_view text);
