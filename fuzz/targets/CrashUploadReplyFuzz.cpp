// The crash upload's reply, as the reporter judges the body the service answered an upload with
// (the reading of an HTTP answer itself is the http_body target's; uploads go over https only, which
// a local plain server cannot serve).
//
// What must hold: the upload counts as done exactly when the reply is a JSON object whose "code" is the
// text "0000".
//
// Input: a choice byte (kept for the corpus's form; unused), then the reply's body.
#include <rapidjson/document.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "service/ServiceJson.h"
#include "shell/CrashReporter.h"

namespace {

bool SaysDone(const std::string& reply) {
    // Read as the program reads any JSON (however deep a reply nests, it is refused past the bound).
    rapidjson::Document doc;
    if (!ParseJsonObject(reply, doc)) return false;
    auto code = doc.FindMember("code");
    return code != doc.MemberEnd() && code->value.IsString() &&
           std::string(code->value.GetString(), code->value.GetStringLength()) == "0000";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader input(data, size);
    input.Byte();
    const std::string reply(input.Rest());
    const bool done = UploadReplySaysDone(reply);
    if (done != SaysDone(reply)) {
        fuzz::Fail(std::string("the upload ") + (done ? "counted as done" : "failed") + ", the reply says otherwise");
    }
    return 0;
}
