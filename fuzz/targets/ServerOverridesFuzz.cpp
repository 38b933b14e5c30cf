// The local server overrides of "SYS\SET\ZRN.ini" (section "SYS"): read as the start-up overrides of
// the HTTPS service information, as the overrides of the message channel's, and as the choice of the
// queued channel's message server ("QDN", "QDNOfficial") and of plain or TLS sockets.
//
// What must hold: an overriding server has a host and a port above 0, and the queued channel always
// has a message server to start with.
//
// Input: the file's bytes.
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "service/ServerLists.h"
#include "service/ZRN.h"
#include "service/ZrnSettings.h"

namespace {

void CheckServer(const CString& host, int port, const char* what) {
    if (host.IsEmpty() || port <= 0) fuzz::Fail(std::string(what) + " without a host or a port");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ProgramFolder();
    fuzz::WriteProgramFile("SYS/SET/ZRN.ini", fuzz::AsText(data, size));
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) {
        records.info.quote_servers.RemoveAll();
        records.info.trade_servers.RemoveAll();
        records.info.ai_servers.RemoveAll();
        records.info.hwz_servers.clear();
        records.info.orba_list.clear();
        records.info.news_urls.RemoveAll();
        records.info.cdn_urls.RemoveAll();
    });
    ApplyStartupServerOverrides();
    LoadServerOverrides();
    ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        for (INT_PTR i = 0; i < records.info.quote_servers.GetSize(); ++i)
            CheckServer(records.info.quote_servers[i].host, records.info.quote_servers[i].port, "a quote server");
        for (INT_PTR i = 0; i < records.info.ai_servers.GetSize(); ++i)
            CheckServer(records.info.ai_servers[i].host, records.info.ai_servers[i].port, "an AI server");
        for (INT_PTR i = 0; i < records.info.trade_servers.GetSize(); ++i) {
            const auto& servers = records.info.trade_servers[i].servers;
            for (INT_PTR j = 0; j < servers.GetSize(); ++j)
                CheckServer(servers[j].host, servers[j].port, "a trade server");
        }
        return true;
    });
    LoadMessageServerList();
    const ZRN::_ip_port current = GetCurrentMessageServer();
    CheckServer(current.host, current.port, "the message server");
    UsePlainZrnSockets();
    ReadZrnSetting(u"ZRN");
    return 0;
}
