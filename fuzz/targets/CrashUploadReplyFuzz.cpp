// The crash upload's reply: a local server answers the multipart upload of a dump (to base + "/upload")
// with the input as the reply's body, and the reporter reads it.
//
// What must hold: the upload counts as done exactly when the reply is a JSON object whose "code" is the
// text "0000".
//
// Input: a choice byte (bits 0-1 the framing of the reply: by its length, in chunks, by the end of the
// connection), then the reply's body.
#include <rapidjson/document.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/LocalHttpServer.h"
#include "shell/CrashReporter.h"

namespace {

bool SaysDone(const std::string& reply) {
    rapidjson::Document doc;
    doc.Parse(reply.c_str(), reply.size());
    if (doc.HasParseError() || !doc.IsObject()) return false;
    auto code = doc.FindMember("code");
    return code != doc.MemberEnd() && code->value.IsString() &&
           std::string(code->value.GetString(), code->value.GetStringLength()) == "0000";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::ProgramFolder();
    fuzz::WriteProgramFile("SYS/DMP/20240301_101010.dmp", "MDMP");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::LocalHttpServer* server = fuzz::LocalHttpServer::Get();
    if (!server) return 0;
    fuzz::InputReader input(data, size);
    const int framing = input.Byte() % 3;
    const std::string reply(input.Rest());
    server->SetAnswer(fuzz::HttpAnswer("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n", reply, framing));

    SUploadFormInfo form;
    form.md5 = "0123456789abcdef0123456789abcdef";
    form.filePath = fuzz::ProgramFolder() + "/SYS/DMP/20240301_101010.dmp";
    form.productId = kCrashProductCode;
    form.mac = "001122334455";
    form.reportText = "LoginID: A123\n\nErrorCode: 0xb";
    form.os = "Debian";
    form.version1 = form.version2 = form.version3 = "1.0.0";
    const bool done = UploadDump(form, server->Url("")) == 0;
    if (done != SaysDone(reply)) {
        fuzz::Fail(std::string("the upload ") + (done ? "counted as done" : "failed") + ", the reply says otherwise");
    }
    return 0;
}
