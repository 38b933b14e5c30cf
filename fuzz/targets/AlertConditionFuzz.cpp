// The alert conditions: an answer read as the update step reads it and applied to a record, once empty
// and once holding the conditions of an earlier answer.
#include <rapidjson/document.h>

#include <cstdint>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "service/AlertCondition.h"
#include "service/ServiceJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rapidjson::Document document;
    if (!ParseJsonObject(fuzz::AsText(data, size), document)) return 0;
    ZRN::AlertCondition record;
    CString code;
    ParseAlertCondition(record, document, code);
    ParseAlertCondition(record, document, code);
    return 0;
}
