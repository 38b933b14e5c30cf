#include "service/ServiceApi.h"

#include "foundation/StringHelpers.h"
#include "platform/Clock.h"

namespace service {

CString ChannelStatusText(int status) {
    CString text;
    text.Format(u"%d", status);
    return text;
}

CString JsonEscape(std::u16string_view text) { return EscapeJsonText(text); }

}  // namespace service

CString GetLocalTimestamp() {
    platform::Clock& clock = platform::GetClock();
    int64_t utc = clock.UtcMillis();
    SYSTEMTIME st = platform::MillisToSystemTime(utc + clock.LocalOffsetMillis(utc));
    CString text;
    text.Format(u"%04d%02d%02d%02d%02d%02d%03d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                st.wMilliseconds);
    return text;
}
