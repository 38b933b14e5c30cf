// The alert conditions: an answer read as the update step reads it and applied to a record, once empty
// and once holding the conditions of an earlier answer.
//
// Input: the answer, or its pieces repeated (fuzz::ExpandedText), up to the 32 MiB of an HTTPS answer.
#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "service/AlertCondition.h"
#include "service/ServiceJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string storage;
    rapidjson::Document document;
    if (!ParseJsonObject(fuzz::ExpandedText(data, size, fuzz::kMaxAnswerBytes, storage), document)) return 0;
    ZRN::AlertCondition record;
    CString code;
    ParseAlertCondition(record, document, code);
    ParseAlertCondition(record, document, code);
    return 0;
}
