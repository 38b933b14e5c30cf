// The start-up dump check and the minidump reader: a dump list ("dmp.list") and a dump file in
// "SYS\DMP" of the program folder as a previous run left them, then the check that resends the dumps
// whose upload failed (to a local server that answers with the input's reply) and clears out old ones;
// and the dump's bytes through the minidump reader: its streams and its exception.
//
// What must hold: a stream the reader finds lies inside the dump.
//
// Input: a choice byte, then up to three parts cut at "@@@@": the list, the dump, the upload's reply.
// Choice bit 0 set: the list is the text of one entry's members (an object, merged over an entry for
// the dump that is due for resending, its "code" the dump's MD5); clear: the list's whole JSON text.
// Bit 1 set: the list is written as it is, not encrypted.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/LocalHttpServer.h"
#include "platform/Minidump.h"
#include "platform/Time.h"
#include "service/ServiceJson.h"
#include "shell/CrashReporter.h"

namespace md = platform::minidump;

namespace {

constexpr char kDumpName[] = "20240301_101010.dmp";

// An entry of the list for the dump, due for resending, with the members of `extra` over it.
std::string EntryList(const std::string& md5, std::string_view extra) {
    rapidjson::Document list(rapidjson::kObjectType);
    auto& a = list.GetAllocator();
    rapidjson::Value entry(rapidjson::kObjectType);
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::string date = DumpDate(now);
    entry.AddMember("state", false, a);
    entry.AddMember("date", rapidjson::Value(date.c_str(), a), a);
    entry.AddMember("code", rapidjson::Value(md5.c_str(), a), a);
    for (const char* key : {"loginid", "os", "mac", "qv", "quote", "ordrix"}) {
        entry.AddMember(rapidjson::StringRef(key), rapidjson::Value("x", a), a);
    }
    rapidjson::Document members;
    if (ParseJsonObject(extra, members)) {
        for (auto& member : members.GetObject()) {
            rapidjson::Value key(member.name, a), value(member.value, a);
            entry.RemoveMember(key);
            entry.AddMember(key, value, a);
        }
    }
    list.AddMember(rapidjson::StringRef(kDumpName), entry, a);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    list.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

void ReadDump(const std::string& dump) {
    for (uint32_t type : {md::kThreadListStream, md::kModuleListStream, md::kMemoryListStream, md::kExceptionStream,
                          md::kSystemInfoStream, md::kLinuxProcStatusStream, md::kLinuxMapsStream}) {
        const void* stream = nullptr;
        uint32_t streamSize = 0;
        if (!md::MiniDumpReadDumpStream(dump.data(), dump.size(), type, &stream, &streamSize)) continue;
        const char* begin = static_cast<const char*>(stream);
        if (begin < dump.data() || begin + streamSize > dump.data() + dump.size()) {
            fuzz::Fail("stream " + std::to_string(type) + " lies outside the dump");
        }
    }
    uint32_t code = 0;
    md::ReadExceptionCode(dump.data(), dump.size(), &code);
    CString text;
    GetExceptionText(dump, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader input(data, size);
    const uint8_t choice = input.Byte();
    const auto parts = fuzz::Split(input.Rest(), "@@@@", 3);
    const std::string_view listPart = parts[0];
    const std::string dump(parts.size() > 1 ? parts[1] : std::string_view());
    const std::string reply(parts.size() > 2 ? parts[2] : std::string_view());

    ReadDump(dump);

    CString md5;
    Md5OfFile(dump.data(), dump.size(), md5);
    std::string list = (choice & 1) ? EntryList(md5.ToUtf8(), listPart) : std::string(listPart);
    std::string file = list;
    if (!(choice & 2)) EncryptDumpList(list, file);
    fuzz::RemoveProgramFile("SYS/DMP");
    fuzz::WriteProgramFile("SYS/DMP/dmp.list", file);
    fuzz::WriteProgramFile(std::string("SYS/DMP/") + kDumpName, dump);

    CrashReportInfo info;
    fuzz::LocalHttpServer* server = fuzz::LocalHttpServer::Get();
    if (server) {
        server->SetAnswer(fuzz::HttpAnswer("HTTP/1.1 200 OK\r\n", reply, 0));
        info.serviceBase = server->Url("");
    } else {
        info.serviceBase = "http://127.0.0.1:9";
    }
    DumpCheckThread(info);
    return 0;
}
