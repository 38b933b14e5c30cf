// The cipher of secrets kept in ini files (saved member logins, backup server lists): the text in the
// ANSI code page, padded with bytes 0x10 to the next whole block (always at least one byte of
// padding), encrypted with AES-256-CBC under the settings-secret key and a zero IV, then base64.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/String.h"

// The base64 text of the encrypted secret. An empty text gives one encrypted block of padding.
CString EncryptString(const CString& text);

// The secret back from its base64 text. Only the padding is removed; bytes after the last whole
// block are ignored; a text that does not decode gives an empty secret.
CString DecryptString(const CString& text);

// Pads `data` with bytes 0x10 to `outLength` (a multiple of 16, at least `length`) and encrypts it
// into `out` (which may be `data`). Returns false when the lengths do not fit or the cipher fails.
bool Aes256CbcEncryptPadded(const uint8_t* data, size_t length, uint8_t* out, size_t outLength);

// Decrypts the whole blocks of `data` into `out` (room for `length` bytes; it may be `data`) and turns the trailing
// padding bytes into 0. Returns the length without the padding (0 when the cipher fails).
size_t Aes256CbcDecryptUnpadded(const uint8_t* data, size_t length, uint8_t* out);
