#include "service/MemberCalls.h"

#include "service/ZRN.h"

#include "service/ZRNSocketManager.h"
#include "service/ZRNTcpClient.h"

namespace service {

bool SendQueuedRequest(uint32_t api, uint16_t version, const CString& body, std::string& reply, int& status) {
    SZRNMessage message;
    message.kind = SZRNMessage::kRequest;
    message.api = api;
    message.version = version;
    message.body = body;
    SZRNReply answer;
    // Without a channel the reply stays untouched: it must not read as a success then.
    answer.status = ZRNTCP_CONNECT_FAILED;
    bool answered = SendRequestAndWait(message, answer);
    status = answer.status;
    if (!answered || answer.status != ZRNTCP_SUCCESS) {
        if (status == ZRNTCP_SUCCESS) status = ZRNTCP_CONNECT_FAILED;
        return false;
    }
    reply = answer.body.ToUtf8();
    return true;
}

CString CurrentApiBase() {
    return ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        const auto& servers = records.info.api_servers;
        int index = records.info.api_server_index;
        return index >= 0 && index < servers.GetSize() ? servers[index] : CString();
    });
}

MemberIds ReadMemberIds() {
    return ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        return MemberIds{records.info.mem, records.info.member_token};
    });
}

}  // namespace service
