// The service information answers, in both forms (HTTPS and message channel), applied to the process's
// record as the update step applies them, and to a record that already holds servers (a retry), with
// a message server in use whose "qdn" entry picks the API server.
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "service/ServiceInfo.h"
#include "service/ZRN.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ProgramFolder();
    const std::string_view answer = fuzz::AsText(data, size);
    CString code;
    ParseServiceInfo(answer, code);
    ParseZRNServiceInfo(answer, code);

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
