// Readers of HTTP texts that the local service receives: percent-escapes, URL-encoded forms and
// multipart/form-data bodies (what the crash-report endpoints are sent), and header names.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devservice {

using FieldList = std::vector<std::pair<std::string, std::string>>;

// ASCII letters compared without case, as header names are.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// "a=1&b=x%20y" -> (a, 1), (b, x y); "+" is a blank, empty pieces are skipped.
FieldList ParseUrlEncodedForm(std::string_view body);

struct MultipartPart {
    std::string name;
    std::string fileName;  // empty for a text field
    std::string contentType;
    std::string data;
};

// The parts of a multipart/form-data body, in order; `contentType` is the request's Content-Type
// header with its boundary. Empty when the body is not a well-formed multipart body.
std::vector<MultipartPart> ParseMultipartForm(std::string_view contentType, std::string_view body);

}  // namespace devservice
