#include "service/Announcements.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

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

// The whole entries of the "," separated id list ("1" is not read when "12" was), looked up once each.
class ReadIdSet {
public:
    explicit ReadIdSet(const CString& list) {
        std::u16string_view rest = list.View();
        while (true) {
            const size_t comma = rest.find(u',');
            ids_.insert(rest.substr(0, comma));
            if (comma == std::u16string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    bool Holds(const CString& id) const { return ids_.count(id.View()) > 0; }

private:
    std::unordered_set<std::u16string_view> ids_;  // views into the list, which outlives the set
};

// Counts over the positions 0 to n - 1 (a Fenwick tree): added to, summed over a prefix, and searched
// for the position of the k-th unit, each in log n steps.
class CountTree {
public:
    explicit CountTree(size_t size) : tree_(size + 1, 0) {}

    void Add(size_t position, long long delta) {
        for (size_t i = position + 1; i < tree_.size(); i += i & (0 - i)) tree_[i] += delta;
    }
    // The count over the positions before `end`.
    long long Before(size_t end) const {
        long long sum = 0;
        for (size_t i = end; i > 0; i -= i & (0 - i)) sum += tree_[i];
        return sum;
    }
    // The position that holds the unit numbered `k` (from 0) in position order.
    size_t Find(long long k) const {
        size_t position = 0;
        for (size_t step = std::bit_floor(tree_.size() - 1); step > 0; step >>= 1) {
            if (position + step < tree_.size() && tree_[position + step] <= k) {
                position += step;
                k -= tree_[position];
            }
        }
        return position;
    }

private:
    std::vector<long long> tree_;
};

// The order, newest first, in which the announcement list's exchange leaves entries of the times
// `times`: for each entry i in turn and each entry j before it, the two change places when i's time is
// greater. The entries before i are then ordered, so entry i lands after every entry of its own time or
// a later one, and the place it frees is handed down the list: at each earlier time, the first entry of
// that time's run moves to the run's end. So each run ends as its entries taken in list order, rotated by
// one whenever a later time arrived after it began. The rotations are counted (entries of a later time
// that came before each entry of the run) and replayed as places of insertion, then the places are
// filled from the last insertion back: n log n steps in all where the exchange takes n * n.
std::vector<size_t> ExchangeOrder(const std::vector<long long>& times) {
    std::vector<long long> distinct(times);
    std::sort(distinct.begin(), distinct.end(), std::greater<>());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // Rank 0 is the latest time; each run holds its entries in list order, each with the count of
    // entries of a later time before it.
    struct Entry {
        size_t index;
        size_t laterBefore;
    };
    std::vector<std::vector<Entry>> runs(distinct.size());
    CountTree arrived(distinct.size());
    for (size_t i = 0; i < times.size(); ++i) {
        const size_t rank = static_cast<size_t>(
            std::lower_bound(distinct.begin(), distinct.end(), times[i], std::greater<>()) - distinct.begin());
        runs[rank].push_back(Entry{i, static_cast<size_t>(arrived.Before(rank))});
        arrived.Add(rank, 1);
    }

    std::vector<size_t> order;
    order.reserve(times.size());
    size_t laterInAll = 0;  // the entries of a later time than the run's, in the whole list
    for (const std::vector<Entry>& run : runs) {
        // The run as a rotation, starting at `start`, of `base`; an entry that joins goes in at `start`.
        const size_t count = run.size();
        std::vector<size_t> insertAt(count);
        size_t start = 0;
        for (size_t t = 0; t < count; ++t) {
            if (t > 0) start = (start + run[t].laterBefore - run[t - 1].laterBefore) % t;
            insertAt[t] = start++;
        }
        start = (start + laterInAll - run.back().laterBefore) % count;
        // The last entry to join keeps the place it took; each one before it takes its place among the
        // places the later ones left.
        std::vector<size_t> base(count);
        CountTree open(count);
        for (size_t place = 0; place < count; ++place) open.Add(place, 1);
        for (size_t t = count; t-- > 0;) {
            const size_t place = open.Find(static_cast<long long>(insertAt[t]));
            base[place] = run[t].index;
            open.Add(place, -1);
        }
        order.insert(order.end(), base.begin() + static_cast<ptrdiff_t>(start), base.end());
        order.insert(order.end(), base.begin(), base.begin() + static_cast<ptrdiff_t>(start));
        laterInAll += count;
    }
    return order;
}

// The read list kept after an answer: the ids of the list as it was that the answer still names, each
// once and in their order, then `readIdsListed` (the ids the answer listed as read, each after a ",").
CString KeptReadIds(const CString& readIds, const std::unordered_set<std::u16string_view>& named,
                    const CString& readIdsListed) {
    CString kept;
    std::unordered_set<std::u16string_view> seen;
    std::u16string_view rest = readIds.View();
    while (!rest.empty()) {
        const size_t comma = rest.find(u',');
        const std::u16string_view id = rest.substr(0, comma);
        if (!id.empty() && named.count(id) > 0 && seen.insert(id).second) {
            kept += u',';
            kept += id;
        }
        if (comma == std::u16string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    kept += readIdsListed;
    return kept;
}

// Records what one walk over the answer listed, in one write of the announcement file: the read list
// kept, when it changed, and today as the day a once-a-day announcement was listed.
void RecordListed(const CString& readIds, const CString& keptReadIds, const CString& loginDate) {
    std::vector<platform::ProfileKeyValue> values;
    if (keptReadIds != readIds) values.push_back({kReadIdListKey, keptReadIds});
    if (!loginDate.IsEmpty()) values.push_back({kLoginDateKey, loginDate});
    if (!values.empty()) platform::WriteProfileStrings(AnnouncementFile(), kSection, values);
}

}  // namespace

namespace service {

void SortNoticesNewestFirst(std::vector<ZRN::_notice>& notices) {
    std::vector<long long> times;
    times.reserve(notices.size());
    for (const ZRN::_notice& notice : notices) times.push_back(NoticeTime(notice.sdt));
    std::vector<ZRN::_notice> sorted;
    sorted.reserve(notices.size());
    for (size_t index : ExchangeOrder(times)) sorted.push_back(std::move(notices[index]));
    notices = std::move(sorted);
}

}  // namespace service

void GetAnnouncementValue(CString& value, CString key) {
    // Read whole: a list cut at a buffer's end would be written back cut.
    value = CString(platform::ReadProfileValue(AnnouncementFile(), kSection, key.View()).value_or(u""));
}

void AppendAnnouncementList(CString value, CString key) {
    if (value.GetLength() > kMaxAnnouncementIdLength) return;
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
    if (!ParseServiceAnswer(reply, answer, u"announcements")) return FALSE;
    CString code;
    if (ReadJsonString(answer, service::kKeyCode, code) && code != service::kCodeSuccess) return FALSE;
    auto list = answer.FindMember("list");
    if (list == answer.MemberEnd() || !list->value.IsArray() || list->value.Empty()) return FALSE;

    CString readIds;
    GetAnnouncementValue(readIds, kReadIdListKey);
    const ReadIdSet read(readIds);
    // The ids the whole answer names, also past an element that ends the walk.
    std::vector<CString> namedIds;
    for (const rapidjson::Value& element : list->value.GetArray()) {
        CString id;
        if (ReadJsonString(element, "id", id) && id.GetLength() <= kMaxAnnouncementIdLength) {
            namedIds.push_back(std::move(id));
        }
    }
    std::unordered_set<std::u16string_view> named;
    for (const CString& id : namedIds) named.insert(id.View());
    CString readIdsListed;  // "," and the id of each announcement that counts as read once listed
    bool dailyListed = false;
    std::vector<ZRN::_notice> listed;
    BOOL result = TRUE;
    for (const rapidjson::Value& element : list->value.GetArray()) {
        if (!element.IsObject()) {
            result = FALSE;
            break;
        }
        ZRN::_notice notice;
        ReadJsonString(element, "id", notice.id);
        if (notice.id.GetLength() > kMaxAnnouncementIdLength) continue;
        ReadJsonString(element, "t", notice.t);
        ReadJsonString(element, "p", notice.p);
        ReadJsonString(element, "k", notice.k);
        ReadJsonString(element, "c", notice.c);
        if (read.Holds(notice.id) && (notice.c == u"2" || notice.p == u"3")) continue;
        if (notice.p == u"3") {
            readIdsListed += u",";
            readIdsListed += notice.id;
        } else if (notice.p == u"1") {
            if (loginDate == today) continue;
            dailyListed = true;
        }
        ReadJsonString(element, "sdt", notice.sdt);
        listed.push_back(std::move(notice));
    }
    RecordListed(readIds, KeptReadIds(readIds, named, readIdsListed), dailyListed ? today : CString());
    ZRN::WriteServiceRecords([&listed, result](const ZRN::ServiceRecords& records) {
        auto& notices = records.info.notice_list;
        notices.insert(notices.end(), listed.begin(), listed.end());
        if (result) service::SortNoticesNewestFirst(notices);
    });
    return result;
}
