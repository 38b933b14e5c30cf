/*
 * Splits texts, converts UTF-8, masks server addresses, writes flat JSON objects and asks the
 * platform whether a path exists. The functions keep no state between calls: each works on locals
 * and returns its result or writes it to the caller's out parameter. The JSON part is layered.
 * BuildJsonObjectText writes the keys and hands the values to AppendJsonValue, and both send their
 * texts through AppendJsonString to EscapeJsonText, so that escaping is done in one place.
 */
#include "foundation/StringHelpers.h"

#include "platform/Files.h"

std::vector<std::string> SplitString(const std::string& text, char delimiter) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // The test against the size drops an empty last piece: "a," gives "a", then start is 2 and the
    // loop ends, while ",a" gives "" and "a".
    while (start < text.size()) {
        size_t end = text.find(delimiter, start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::vector<CString> SplitCString(const CString& text, const CString& delimiter, int maxCount) {
    std::vector<CString> pieces;
    std::u16string_view rest = text.View();
    std::u16string_view delim = delimiter.View();
    // An empty delimiter would be found at 0 each time and remove nothing, so the loop would never
    // end.
    if (!delim.empty()) {
        for (;;) {
            // Stops one piece short because the rest is added after the loop: "a,b,c" with
            // maxCount 2 gives "a" and "b,c". Zero or a negative count sets no limit.
            if (maxCount > 0 && static_cast<int>(pieces.size()) == maxCount - 1) break;
            size_t at = rest.find(delim);
            if (at == std::u16string_view::npos) break;
            pieces.emplace_back(rest.substr(0, at));
            rest.remove_prefix(at + delim.size());
        }
    }
    pieces.emplace_back(rest);
    return pieces;
}

int Utf8ToCString(const char* utf8, CString& out) {
    // A string_view must not be made from a null pointer, so null is taken as an empty text.
    out = CString::FromUtf8(utf8 ? std::string_view(utf8) : std::string_view());
    return 1;
}

namespace {

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

CString MaskAddressForLog(const CString& address) {
    std::u16string text = address.Str();
    bool hasLetter = false;
    for (char16_t c : text) hasLetter = hasLetter || IsAsciiLetter(c);

    // One ASCII letter anywhere makes the text a host name: "ab.cde.fg:80" becomes "ab.***.**:80".
    // A name without a dot is returned unchanged.
    if (hasLetter) {
        size_t firstDot = text.find(u'.');
        if (firstDot == std::u16string::npos) return address;
        size_t lastColon = text.rfind(u':');
        size_t end = lastColon == std::u16string::npos ? text.size() : lastColon;
        for (size_t i = firstDot; i < end; ++i) {
            if (text[i] != u'.') text[i] = u'*';
        }
        return CString(std::move(text));
    }

    // Digits are hidden up to the second dot. With fewer than two dots the whole text is covered,
    // port included: "12.3:80" becomes "**.*:**".
    size_t secondDot = text.find(u'.');
    if (secondDot != std::u16string::npos) secondDot = text.find(u'.', secondDot + 1);
    size_t end = secondDot == std::u16string::npos ? text.size() : secondDot;
    for (size_t i = 0; i < end; ++i) {
        if (IsDigit(text[i])) text[i] = u'*';
    }
    return CString(std::move(text));
}

CString EscapeJsonText(std::u16string_view text) {
    static const char16_t kHex[] = u"0123456789abcdef";
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        switch (c) {
            case u'"':
                out += u"\\\"";
                break;
            case u'\\':
                out += u"\\\\";
                break;
            case u'\b':
                out += u"\\b";
                break;
            case u'\f':
                out += u"\\f";
                break;
            case u'\n':
                out += u"\\n";
                break;
            case u'\r':
                out += u"\\r";
                break;
            case u'\t':
                out += u"\\t";
                break;
            default:
                if (c < 0x20) {
                    out += u"\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 15]);
                } else {
                    out.push_back(c);
                }
        }
    }
    return CString(std::move(out));
}

namespace {

void AppendJsonString(std::u16string& out, std::u16string_view text) {
    out.push_back(u'"');
    out += EscapeJsonText(text).View();
    out.push_back(u'"');
}

// Appends the JSON form of a value; false for a type the writer does not take.
bool AppendJsonValue(std::u16string& out, const boost::any& value) {
    // The pointer form of any_cast gives null on another type instead of throwing. The stored type
    // must match exactly, so a short is not taken as an int.
    if (const auto* s = boost::any_cast<CString>(&value)) {
        AppendJsonString(out, s->View());
    } else if (const auto* p = boost::any_cast<const char16_t*>(&value)) {
        AppendJsonString(out, *p ? std::u16string_view(*p) : std::u16string_view());
    } else if (const auto* i = boost::any_cast<int>(&value)) {
        std::string digits = std::to_string(*i);
        out.append(digits.begin(), digits.end());
    } else if (const auto* list = boost::any_cast<std::vector<CString>>(&value)) {
        out.push_back(u'[');
        for (size_t k = 0; k < list->size(); ++k) {
            if (k > 0) out.push_back(u',');
            AppendJsonString(out, (*list)[k].View());
        }
        out.push_back(u']');
    } else {
        return false;
    }
    return true;
}

}  // namespace

CString BuildJsonObjectText(const std::map<CString, boost::any>& values) {
    std::u16string out = u"{";
    bool first = true;
    for (const auto& [key, value] : values) {
        // Each entry is built apart, so that a refused value leaves neither its key nor a stray
        // comma in the output.
        std::u16string entry;
        AppendJsonString(entry, key.View());
        entry.push_back(u':');
        if (!AppendJsonValue(entry, value)) continue;
        if (!first) out.push_back(u',');
        out += entry;
        first = false;
    }
    out.push_back(u'}');
    return CString(std::move(out));
}

bool FileExists(const CString& path) {
    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(path, &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool found = data.cFileName[0] != 0;
    FindClose(find);
    return found;
}
