// Base64 in the standard alphabet ("+" and "/" last, "=" padding, no line breaks), as the login
// digests and the ini secrets carry it.
#pragma once

#include <cstddef>
#include <string>

// Encodes `length` bytes; an empty input gives an empty text.
std::string Base64Encode(const void* data, size_t length);
inline std::string Base64Encode(const std::string& bytes) { return Base64Encode(bytes.data(), bytes.size()); }

// Decodes up to the first "=" or the first character outside the alphabet; what came before it is
// kept, and a final group of two or three characters gives one or two bytes.
std::string Base64Decode(const std::string& text);
