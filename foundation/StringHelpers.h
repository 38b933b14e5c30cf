// Text helpers used across the shell: splitting narrow and wide texts, UTF-8 conversion, the address
// mask of log lines, a small JSON object writer, a file-existence test and one-line formatting.
#pragma once

#include <boost/any.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/String.h"

// The pieces between delimiters as a line reader gives them: an empty text gives no piece, an empty
// piece between two delimiters (or before a leading one) is kept, a delimiter at the very end adds no
// empty last piece.
std::vector<std::string> SplitString(const std::string& text, char delimiter);

// The pieces between occurrences of `delimiter`, empty pieces kept; the last piece is the rest after the
// last delimiter used (empty when the text ends with it). With maxCount > 0 there are at most that many
// pieces, the last holding the rest of the text. A text without the delimiter (or an empty delimiter)
// gives one piece, the whole text.
std::vector<CString> SplitCString(const CString& text, const CString& delimiter, int maxCount);

// UTF-8 to UTF-16 into `out`; invalid sequences become U+FFFD. Always returns 1.
int Utf8ToCString(const char* utf8, CString& out);

// A copy of a server address for log lines with parts hidden by "*": a host name keeps its first
// label, its dots and its port; an IPv4 address keeps its last two numbers.
CString MaskAddressForLog(const CString& address);

// The text as the inside of a JSON string: quote, backslash and control characters escaped.
CString EscapeJsonText(std::u16string_view text);

// One JSON object: the entries in ascending key order, no blanks. Values may be CString,
// const char16_t*, int or std::vector<CString>; entries of any other type are left out. Keys and
// texts are escaped as JSON requires.
CString BuildJsonObjectText(const std::map<CString, boost::any>& values);

// True when the platform's file search finds an entry for the path (wildcards allowed, names without
// case); a folder counts.
bool FileExists(const CString& path);

// CString::Format in one expression.
template <class... A>
CString FormatString(const CString& format, const A&... args) {
    CString text;
    text.Format(format, args...);
    return text;
}

// Deletes the owned object and clears the pointer.
template <class T>
void ResetOwnedPointer(T*& pointer) {
    delete pointer;
    pointer = nullptr;
}
template <class T>
void ResetOwnedPointer(std::unique_ptr<T>& pointer) {
    pointer.reset();
}
