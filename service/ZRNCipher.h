// The ZRN body cipher and the session key of a connection.
//
// Bodies flagged 3 are AES-256-ECB with PKCS#7 padding (no IV) under the connection's session key:
// 32 ASCII characters, the lower-case hexadecimal MD5 of the key request's pid, ver, os, times and
// app joined by kSessionKeySeparator, with the first d and the last d characters exchanged, d being
// the last digit of times. Client and local service derive it with the same function.
#pragma once

#include <string>

// The character between the five fields of the session key's digest input.
constexpr char kSessionKeySeparator = '|';
constexpr size_t kSessionKeyLength = 32;

// Results of AesEncrypt and AesDecrypt.
constexpr int kAesOk = 0;
constexpr int kAesEmptyInput = -1;
constexpr int kAesBadKey = -2;
constexpr int kAesNoContext = -3;
constexpr int kAesNoBuffer = -4;
constexpr int kAesInitFailed = -5;
constexpr int kAesUpdateFailed = -6;
// The last block does not decrypt to valid padding (or the input is not whole blocks): the body is
// damaged or was made with another key, never a shorter success.
constexpr int kAesFinalFailed = -7;

// 0 with the 32-character key, or 6 (ZRNTCP_KEY_FAILED) when pid, ver, os or app is empty, or times
// is not 14 characters ending in a decimal digit.
int MakeSessionKey(std::string& key, const std::string& pid, const std::string& ver, const std::string& os,
                   const std::string& times, const std::string& app);

// AES-256-ECB with PKCS#7 padding; the work buffer comes from the process's vnlCharPool (the class
// for the input length plus one block; inputs whose class would exceed 8 MiB fail with
// kAesNoBuffer). `out` is replaced only on success.
int AesEncrypt(std::string& out, const char* key, int keyLength, const char* input, int inputLength);
int AesDecrypt(std::string& out, const char* key, int keyLength, const char* input, int inputLength);
