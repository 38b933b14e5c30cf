/*
 * Gives requests their shared pieces: a status as decimal text, the API base address copied out
 * under the service-records lock, and a local time stamp.
 */
#include "service/ServiceApi.h"

#include "platform/Time.h"
#include "service/ZRN.h"

namespace service {

CString ChannelStatusText(int status) {
    CString text;
    text.Format(u"%d", status);
    return text;
}

bool GetApiBaseInUse(CString& base) {
    return ZRN::ReadServiceRecords([&](const ZRN::ConstServiceRecords& records) {
        const auto& servers = records.info.api_servers;
        const int index = records.info.api_server_index;
        // With two servers, indexes 0 and 1 pass and 2 fails; an empty list refuses every index.
        if (index < 0 || index >= servers.GetSize()) {
            base.Empty();
            return false;
        }
        base = servers[index];
        return true;
    });
}

}  // namespace service

CString GetLocalTimestamp() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    CString text;
    // Zero padding keeps fields aligned: 07:08:09 and 4 ms end the text with "070809004".
    text.Format(u"%04d%02d%02d%02d%02d%02d%03d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                st.wMilliseconds);
    return text;
}
