#include "service/Announcements.h"

#include <rapidjson/document.h>

#include <string>

#include "foundation/StringHelpers.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Time.h"
#include "service/MemberCalls.h"
#include "service/ServiceApi.h"
#include "service/ServiceJson.h"
#include "service/ZRNSocketManager.h"
#include "service/ZRNTcpClient.h"

namespace {

constexpr uint32_t kAnnouncementApi = 228;
constexpr uint16_t kAnnouncementVersion = 1;
constexpr char16_t kAnnouncementTemplate[] =
    u"{\"pid\":\"%s\",\"app_key\":\"%s\",\"app_ver\":\"%s\",\"platform\":\"%s\",\"device\":\"%s\",\"hid\":\"%s\","
    u"\"t\":\"%s\"}";

constexpr char16_t kSection[] = u"Announcement";
constexpr char16_t kReadIdListKey[] = u"ReadIDList";
constexpr char16_t kLoginDateKey[] = u"LoginDate";

CString AnnouncementFile() { return platform::GetProgramFolder() + u"\\USER\\UPDATE\\User_Instructions.ini"; }

CString Today() { return CString::FromUtf8(platform::FormatLocalTime("%Y-%m-%d")); }

// The digits of a date-time text as a number: "-", " " and ":" are taken out and the leading digits
// read.
long long NoticeTime(const CString& sdt) {
    CString digits = sdt;
    digits.Remove(u'-');
    digits.Remove(u' ');
    digits.Remove(u':');
    return wtoi64_16(digits);
}

// Whether the "," separated id list holds `id` as a whole entry ("1" is not read when "12" was).
bool IdListHolds(const CString& list, const CString& id) {
    std::u16string_view rest = list.View();
    while (true) {
        const size_t comma = rest.find(u',');
        if (rest.substr(0, comma) == id.View()) return true;
        if (comma == std::u16string_view::npos) return false;
        rest.remove_prefix(comma + 1);
    }
}

}  // namespace

namespace service {

void SortNoticesNewestFirst(std::vector<ZRN::_notice>& notices) {
    // Each entry is moved in front of every earlier one that is older; equal times never change places.
    for (size_t i = 0; i < notices.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (NoticeTime(notices[i].sdt) > NoticeTime(notices[j].sdt)) std::swap(notices[i], notices[j]);
        }
    }
}

}  // namespace service

void GetAnnouncementValue(CString& value, CString key) {
    // Read whole: the read list only grows, and a list cut at a buffer's end would be written back cut.
    value = CString(platform::ReadProfileValue(AnnouncementFile(), kSection, key.View()).value_or(u""));
}

void AppendAnnouncementList(CString value, CString key) {
    CString list;
    GetAnnouncementValue(list, key);
    list += u",";
    list += value;
    WritePrivateProfileString(kSection, key, list, AnnouncementFile());
}

BOOL TCPZRNGetAnnouncement(CString& error) {
    CString body = service::FormatQueuedMemberBody(kAnnouncementTemplate, GetLocalTimestamp());
    const ZrnQueuedReply reply = SendQueuedRequest(kAnnouncementApi, kAnnouncementVersion, body);
    if (!reply.Answered()) {
        error = service::ChannelStatusText(reply.status);
        return FALSE;
    }
    return ParseAnnouncementReply(reply.body);
}

BOOL ParseAnnouncementReply(std::string_view reply) {
    CString today = Today();
    CString loginDate;
    GetAnnouncementValue(loginDate, kLoginDateKey);

    rapidjson::Document answer;
    if (!ParseJsonObject(reply, answer)) return FALSE;
    CString code;
    if (ReadJsonString(answer, service::kKeyCode, code) && code != service::kCodeSuccess) return FALSE;
    auto list = answer.FindMember("list");
    if (list == answer.MemberEnd() || !list->value.IsArray() || list->value.Empty()) return FALSE;

    CString readIds;
    GetAnnouncementValue(readIds, kReadIdListKey);
    std::vector<ZRN::_notice> listed;
    BOOL result = TRUE;
    for (const rapidjson::Value& element : list->value.GetArray()) {
        if (!element.IsObject()) {
            result = FALSE;
            break;
        }
        ZRN::_notice notice;
        ReadJsonString(element, "id", notice.id);
        ReadJsonString(element, "t", notice.t);
        ReadJsonString(element, "p", notice.p);
        ReadJsonString(element, "k", notice.k);
        ReadJsonString(element, "c", notice.c);
        if (IdListHolds(readIds, notice.id) && (notice.c == u"2" || notice.p == u"3")) continue;
        if (notice.p == u"3") {
            AppendAnnouncementList(notice.id, kReadIdListKey);
        } else if (notice.p == u"1") {
            if (loginDate == today) continue;
            WritePrivateProfileString(kSection, kLoginDateKey, today, AnnouncementFile());
        }
        ReadJsonString(element, "sdt", notice.sdt);
        listed.push_back(std::move(notice));
    }
    ZRN::WriteServiceRecords([&listed, result](const ZRN::ServiceRecords& records) {
        auto& notices = records.info.notice_list;
        notices.insert(notices.end(), listed.begin(), listed.end());
        if (result) service::SortNoticesNewestFirst(notices);
    });
    return result;
}
