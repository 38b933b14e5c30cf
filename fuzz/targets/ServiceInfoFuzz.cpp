// The service information answers, in both forms (HTTPS and message channel), applied to the process's
// record as the starts apply them, and to a record that already holds servers (a retry), with a message
// server in use whose "qdn" entry picks the API server. On the process's record: as a start over
// HTTPS, the saved server lists ("SYS\SET\SBKIP.ini") are loaded and the answer applied; then, as a
// start of the queued channel, its message server is taken from the saved lists and the message
// answer applied on that server's host (its "qdn" entries choose among the "tf" entries). The lists are
// saved after each answer, applied in full or not, so that the next input's start reads them.
//
// Input: the answer (UTF-8), or its pieces repeated (fuzz::ExpandedText), up to the 32 MiB of an HTTPS
// answer.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "service/ServerLists.h"
#include "service/ServiceInfo.h"
#include "service/ZRN.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ProgramFolder();
    std::string storage;
    const std::string_view answer = fuzz::ExpandedText(data, size, fuzz::kMaxAnswerBytes, storage);
    CString code;
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) { records.info.api_servers.RemoveAll(); });
    LoadBackupServerLists();
    ParseServiceInfo(answer, code);
    SaveBackupServerLists();
    LoadMessageServerList();
    ParseZRNServiceInfo(answer, code);
    SaveBackupServerLists();

    ZRN::_ZRN record;
    record.api_servers.Add(CString(u"https://saved:443;1"));
    ZRN::_ip_port saved{u"qdn.example", 443, 3, 0};
    record.message_servers.Add(saved);
    record.trade_server_index = 4;
    record.api_server_index = 7;
    service::ApplyServiceInfoAnswer(service::ServiceInfoForm::kMessage, answer, record, u"qdn.example", code);
    service::ApplyServiceInfoAnswer(service::ServiceInfoForm::kHttps, answer, record, u"qdn.example", code);
    return 0;
}
