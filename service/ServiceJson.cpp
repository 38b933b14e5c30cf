#include "service/ServiceJson.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <bitset>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "service/ServiceApi.h"

namespace {

// The document's own handler, with a count of the arrays and objects open: one past kMaxJsonDepth ends
// the parse as a handler's refusal, before anything deeper is kept. It also counts the values that
// stand in arrays, and refuses the one past the answer's bound of array elements the same way.
class BoundedHandler {
public:
    BoundedHandler(rapidjson::Document& document, size_t maxArrayElements)
        : document_(document), elementsLeft_(maxArrayElements) {}

    bool Null() { return Element() && document_.Null(); }
    bool Bool(bool value) { return Element() && document_.Bool(value); }
    bool Int(int value) { return Element() && document_.Int(value); }
    bool Uint(unsigned value) { return Element() && document_.Uint(value); }
    bool Int64(int64_t value) { return Element() && document_.Int64(value); }
    bool Uint64(uint64_t value) { return Element() && document_.Uint64(value); }
    bool Double(double value) { return Element() && document_.Double(value); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) {
        return Element() && document_.RawNumber(text, length, copy);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return Element() && document_.String(text, length, copy);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return document_.Key(text, length, copy); }
    bool StartObject() { return Element() && Open(false) && document_.StartObject(); }
    bool EndObject(rapidjson::SizeType members) { return Close() && document_.EndObject(members); }
    bool StartArray() { return Element() && Open(true) && document_.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) { return Close() && document_.EndArray(elements); }

private:
    // A value that begins: when it stands in an array, one more of the answer's elements.
    bool Element() {
        if (depth_ == 0 || !inArray_[depth_ - 1]) return true;
        if (elementsLeft_ == 0) {
            refusal_ = JsonRefusal::kTooManyElements;
            return false;
        }
        --elementsLeft_;
        return true;
    }
    bool Open(bool array) {
        if (depth_ >= kMaxJsonDepth) {
            refusal_ = JsonRefusal::kTooDeep;
            return false;
        }
        inArray_[depth_++] = array;
        return true;
    }
    bool Close() {
        --depth_;
        return true;
    }

public:
    // Why the handler ended the parse (kNotJson when it did not: the text itself is malformed).
    JsonRefusal refusal_ = JsonRefusal::kNotJson;

private:
    rapidjson::Document& document_;
    size_t elementsLeft_;
    unsigned depth_ = 0;
    // Whether each open level is an array (else an object).
    std::bitset<kMaxJsonDepth> inArray_;
};

}  // namespace

bool ParseJson(std::string_view text, rapidjson::Document& document, size_t maxArrayElements, JsonRefusal* refusal) {
    document.SetNull();
    bool parsed = false;
    JsonRefusal why = JsonRefusal::kNone;
    // The document takes the values the handler passes on only when the generator says the parse
    // went through; otherwise it drops them and stays null.
    auto generate = [&](rapidjson::Document& target) {
        BoundedHandler handler(target, maxArrayElements);
        rapidjson::MemoryStream bytes(text.data(), text.size());
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
        rapidjson::Reader reader;
        parsed = !reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler).IsError();
        if (!parsed) why = handler.refusal_;
        return parsed;
    };
    document.Populate(generate);
    if (refusal) *refusal = why;
    return parsed;
}

bool ParseJsonObject(std::string_view text, rapidjson::Document& document, size_t maxArrayElements,
                     JsonRefusal* refusal) {
    if (!ParseJson(text, document, maxArrayElements, refusal)) return false;
    if (document.IsObject()) return true;
    if (refusal) *refusal = JsonRefusal::kNotObject;
    return false;
}

bool ParseServiceAnswer(std::string_view answer, rapidjson::Document& document, const char16_t* name) {
    JsonRefusal refusal = JsonRefusal::kNone;
    if (ParseJsonObject(answer, document, kMaxAnswerListElements, &refusal)) return true;
    CString why;
    switch (refusal) {
        case JsonRefusal::kTooManyElements:
            why = FormatString(u"more than %zu array elements, past the bound of %zu", kMaxAnswerListElements,
                               kMaxAnswerListElements);
            break;
        case JsonRefusal::kTooDeep:
            why = FormatString(u"nested deeper than the bound of %u levels", kMaxJsonDepth);
            break;
        case JsonRefusal::kNotObject:
            why = u"not a JSON object";
            break;
        case JsonRefusal::kNotJson:
        case JsonRefusal::kNone:
            why = u"not JSON";
            break;
    }
    WriteLog(FormatString(u"[ServiceAnswer]The %s answer of %zu bytes is refused: %s.", name, answer.size(), why),
             u'E');
    return false;
}

bool ReadJsonString(const rapidjson::Value& object, const char* key, CString& out) {
    const rapidjson::Value* value = FindJsonMember(object, key);
    if (value && value->IsString()) {
        out = CString::FromUtf8(std::string_view(value->GetString(), value->GetStringLength()));
        return true;
    }
    out.Empty();
    return false;
}

const rapidjson::Value* FindJsonMember(const rapidjson::Value& object, const char* key) {
    if (!object.IsObject()) return nullptr;
    auto member = object.FindMember(key);
    return member == object.MemberEnd() ? nullptr : &member->value;
}

bool ParseTolmHeartbeatReply(std::string_view reply, CString& code) {
    rapidjson::Document document;
    if (!ParseJsonObject(reply, document)) return false;
    CString value;
    if (ReadJsonString(document, service::kKeyCode, value)) {
        code = value;
        if (value != service::kCodeSuccess) return false;
    }
    return true;
}

namespace {

// Members whose values never reach a log: password digests, one-time codes, access keys, tokens
// (the member-token and key-token texts "t", "d", "k"), device-key ids and times, and the key
// request's time, which together with its public fields makes the session key.
bool IsSecretMember(std::string_view name) {
    static constexpr std::string_view kSecretMembers[] = {
        "upw",          "pw", "pwd", "password", "otp", "ak",    "key",   "token",
        "vornel_token", "t",  "d",   "k",        "kid", "ktime", "times",
    };
    for (std::string_view secret : kSecretMembers) {
        if (name == secret) return true;
    }
    return false;
}

void Redact(rapidjson::Value& value, rapidjson::Document::AllocatorType& allocator) {
    if (value.IsObject()) {
        for (auto& member : value.GetObject()) {
            if (IsSecretMember(std::string_view(member.name.GetString(), member.name.GetStringLength()))) {
                member.value.SetString("***", allocator);
            } else {
                Redact(member.value, allocator);
            }
        }
    } else if (value.IsArray()) {
        for (auto& element : value.GetArray()) Redact(element, allocator);
    }
}

}  // namespace

std::string RedactJsonForLog(std::string_view text) {
    rapidjson::Document document;
    if (!ParseJson(text, document)) return "(" + std::to_string(text.size()) + " bytes, not JSON)";
    Redact(document, document.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}
