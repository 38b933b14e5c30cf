#include "service/ServiceApi.h"

#include "platform/Clock.h"

namespace service {

CString ChannelStatusText(int status) {
    CString text;
    text.Format(u"%d", status);
    return text;
}

CString JsonEscape(std::u16string_view text) {
    static const char16_t kHex[] = u"0123456789abcdef";
    std::u16string out;
    out.reserve(text.size());
    for (char16_t ch : text) {
        switch (ch) {
            case u'"': out += u"\\\""; break;
            case u'\\': out += u"\\\\"; break;
            case u'\b': out += u"\\b"; break;
            case u'\f': out += u"\\f"; break;
            case u'\n': out += u"\\n"; break;
            case u'\r': out += u"\\r"; break;
            case u'\t': out += u"\\t"; break;
            default:
                if (ch < 0x20) {
                    out += u"\\u00";
                    out += kHex[ch >> 4];
                    out += kHex[ch & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    return CString(std::move(out));
}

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
