// AES-256 in CBC mode over whole 16-byte blocks, as the ini secrets and the crash reporter's dump
// list use it. The context keeps the shell's layout (working key, encryption key, decryption key);
// the cipher itself runs on OpenSSL.
#pragma once

#include <cstdint>

struct SAes256Context {
    uint8_t key[32];     // working key
    uint8_t enckey[32];  // the cipher key as given
    uint8_t deckey[32];  // the key material after the full forward expansion
};

// Copies the key into the context and expands the decryption key.
void Aes256Init(SAes256Context* context, const uint8_t key[32]);

// Encrypts or decrypts `blocks` whole blocks; the IV is only read; input and output may be the same
// buffer. A block count of 0 or less does nothing. Returns false (output unspecified) only when the
// cipher library fails.
bool Aes256CbcEncrypt(const SAes256Context* context, const uint8_t* input, const uint8_t iv[16], uint8_t* output,
                      int32_t blocks);
bool Aes256CbcDecrypt(const SAes256Context* context, const uint8_t* input, const uint8_t iv[16], uint8_t* output,
                      int32_t blocks);
