#include "service/ServiceApi.h"

#include "platform/Time.h"

namespace service {

CString ChannelStatusText(int status) {
    CString text;
    text.Format(u"%d", status);
    return text;
}

}  // namespace service

CString GetLocalTimestamp() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    CString text;
    text.Format(u"%04d%02d%02d%02d%02d%02d%03d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                st.wMilliseconds);
    return text;
}
