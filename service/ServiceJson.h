// Reading the JSON answers of the service. Every answer is a JSON object whose string members are
// UTF-8; a member that is missing or of another JSON type is skipped. RapidJSON's document types are
// only declared here, so including this header stays cheap.
#pragma once

#include <rapidjson/fwd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/String.h"

// How deep arrays and objects may nest in any JSON text the program reads (the service's answers, the
// files it keeps, the user's files). Every walk over a parsed value (a copy, the writer, the readers'
// own) recurses once a level, so one answer of a million "[" would end the thread's stack wherever it
// is walked; a text nested deeper is refused as malformed instead. The program's own texts nest far
// less: a saved window state at most about two levels for each of the skins' 64 levels of controls.
inline constexpr unsigned kMaxJsonDepth = 256;

// How many array elements in all an answer may hold whose lists the service record keeps whole: the
// service information (every server list, its announcements) and the announcements of the message
// channel. A service lists tens of servers and announcements; an answer of more is refused as
// malformed, so that one answer (up to 32 MiB over HTTPS, 64 MiB over the message channel) cannot
// fill the record, the saved server lists and the read-announcement file with millions of entries.
inline constexpr size_t kMaxAnswerListElements = 4096;

// Why a JSON text was refused.
enum class JsonRefusal { kNone, kNotJson, kTooDeep, kTooManyElements, kNotObject };

// Parses `text` (UTF-8, one JSON value of any kind) into `document` with the parser's own stack, never
// the thread's. False, with `document` null, when the text is not exactly one JSON value, nests
// deeper than kMaxJsonDepth, or holds more than `maxArrayElements` elements in all its arrays
// together; `refusal`, when given, says which. Every JSON text the program reads is parsed here,
// never with RapidJSON's own `Parse`, whose result knows no depth (`HasParseError` says nothing about
// this parse).
bool ParseJson(std::string_view text, rapidjson::Document& document, size_t maxArrayElements = SIZE_MAX,
               JsonRefusal* refusal = nullptr);

// Parses `text` (UTF-8) into `document` as ParseJson does. True only when the text is one JSON value
// and that value is an object: an answer of any other shape has no members to read.
bool ParseJsonObject(std::string_view text, rapidjson::Document& document, size_t maxArrayElements = SIZE_MAX,
                     JsonRefusal* refusal = nullptr);

// Parses an answer whose lists the service record keeps whole (the service information, the
// announcements) as ParseJsonObject does, within kMaxAnswerListElements. An answer it refuses is
// logged at 'E' with `name`, its size and why (not JSON, not an object, nested past kMaxJsonDepth, or
// more array elements than the bound), so that a start that such an answer stops says what stopped it.
bool ParseServiceAnswer(std::string_view answer, rapidjson::Document& document, const char16_t* name);

// When `object` is an object with the member `key` and that member is a string, its UTF-8 value
// becomes `out` and the result is true; otherwise `out` is emptied and the result is false.
bool ReadJsonString(const rapidjson::Value& object, const char* key, CString& out);

// The value of the member `key` of `object`; null when `object` is no object or has no such member.
const rapidjson::Value* FindJsonMember(const rapidjson::Value& object, const char* key);

// The keep-alive answer of the login-server channel. False when the text is not a JSON object;
// a string "code" is copied to `code`, and any value other than "00000" gives false; an answer
// without "code" is accepted ("dt", the server's time, is not used).
bool ParseTolmHeartbeatReply(std::string_view reply, CString& code);

// A request or answer body as the debug log may show it: the JSON text with the value of every
// member that can carry a secret (passwords, one-time codes, keys, tokens, and the key request's
// time, from which the session key is made) replaced by "***", at any depth. A text that is not
// JSON is shown only by its length.
std::string RedactJsonForLog(std::string_view text);
