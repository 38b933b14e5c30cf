/*
 * Splits received form texts into names and values, for two formats with separate readers.
 * ParseUrlEncodedForm cuts at "&" and "=" and then decodes the pieces. ParseMultipartForm takes
 * the boundary from the Content-Type with HeaderParameters, walks the body from delimiter to
 * delimiter, and uses HeaderParameters again for a part's Content-Disposition. Nothing is kept
 * between calls, and the results own their text, so they outlive the body they came from.
 */
#include "devservice/HttpForms.h"

#include <map>

#include "platform/String.h"

namespace devservice {

namespace {

// Works on plain ranges instead of tolower, so the locale has no influence and bytes above 127
// pass through unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Trim(std::string_view text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return std::string();
    size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

FieldList ParseUrlEncodedForm(std::string_view body) {
    FieldList fields;
    size_t start = 0;
    while (start < body.size()) {
        size_t amp = body.find('&', start);
        if (amp == std::string_view::npos) amp = body.size();
        std::string_view pair = body.substr(start, amp - start);
        start = amp + 1;
        if (pair.empty()) continue;
        size_t eq = pair.find('=');
        std::string_view name = pair.substr(0, eq);
        // A piece without "=" is a name with an empty value: "a=1&&b" gives (a, 1) and (b, empty).
        std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        // Decoding comes after the cutting, so an escaped "&" or "=" (%26, %3D) stays part of its
        // name or value.
        fields.emplace_back(PercentDecode(name, true), PercentDecode(value, true));
    }
    return fields;
}

namespace {

// The parameters of a header value such as `form-data; name="a"; filename="b"`.
std::map<std::string, std::string> HeaderParameters(std::string_view value) {
    std::map<std::string, std::string> parameters;
    size_t start = value.find(';');
    while (start != std::string_view::npos) {
        size_t end = start + 1;
        bool quoted = false;
        // A semicolon inside quotes does not end the parameter: name="a;b" stays one item.
        while (end < value.size() && (quoted || value[end] != ';')) {
            if (value[end] == '"') quoted = !quoted;
            ++end;
        }
        std::string_view item = value.substr(start + 1, end - start - 1);
        size_t eq = item.find('=');
        if (eq != std::string_view::npos) {
            std::string key = Trim(item.substr(0, eq));
            for (char& c : key) c = LowerAscii(c);
            std::string text = Trim(item.substr(eq + 1));
            // The length check keeps a lone quote from counting as both the opening and the
            // closing one.
            if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
            parameters[key] = text;
        }
        start = end < value.size() ? end : std::string_view::npos;
    }
    return parameters;
}

}  // namespace

std::vector<MultipartPart> ParseMultipartForm(std::string_view contentType, std::string_view body) {
    std::string boundary = HeaderParameters(contentType)["boundary"];
    if (boundary.empty()) return {};
    const std::string delimiter = "--" + boundary;
    // The line break before a delimiter belongs to the delimiter, so it is not part of the data.
    // Data "ab" followed by a line break and the delimiter is stored as two bytes, while line
    // breaks within the data are kept.
    const std::string nextDelimiter = "\r\n" + delimiter;
    std::vector<MultipartPart> parts;
    size_t pos = body.find(delimiter);
    if (pos == std::string_view::npos) return {};
    pos += delimiter.size();
    for (;;) {
        if (body.substr(pos, 2) == "--") return parts;
        if (body.substr(pos, 2) != "\r\n") return {};
        pos += 2;
        size_t headerEnd = body.find("\r\n\r\n", pos);
        if (headerEnd == std::string_view::npos) return {};
        MultipartPart part;
        std::string_view headerText = body.substr(pos, headerEnd - pos);
        size_t lineStart = 0;
        // The last line has no line break after it: lineEnd becomes the size and lineStart passes
        // it by two, which ends the loop.
        while (lineStart <= headerText.size()) {
            size_t lineEnd = headerText.find("\r\n", lineStart);
            if (lineEnd == std::string_view::npos) lineEnd = headerText.size();
            std::string_view line = headerText.substr(lineStart, lineEnd - lineStart);
            lineStart = lineEnd + 2;
            size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            std::string_view name = line.substr(0, colon);
            std::string value = Trim(line.substr(colon + 1));
            if (EqualsIgnoringCase(name, "Content-Disposition")) {
                auto parameters = HeaderParameters(value);
                part.name = parameters["name"];
                part.fileName = parameters["filename"];
            } else if (EqualsIgnoringCase(name, "Content-Type")) {
                part.contentType = value;
            }
        }
        size_t dataStart = headerEnd + 4;
        size_t dataEnd = body.find(nextDelimiter, dataStart);
        // Data with no delimiter after it means a truncated body; the parts read so far are
        // dropped too, so a caller gets the whole form or nothing.
        if (dataEnd == std::string_view::npos) return {};
        part.data = std::string(body.substr(dataStart, dataEnd - dataStart));
        parts.push_back(std::move(part));
        pos = dataEnd + nextDelimiter.size();
    }
}

}  // namespace devservice
