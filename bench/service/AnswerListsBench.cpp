// The service's answers of long lists, at sizes up to the bound of one answer (kMaxAnswerListElements
// elements in all): the service information of n "tf" and n "qdn" entries, every "qdn" entry on the
// current message host; the saved server lists of n API and n message servers loaded beside the same
// n held ones (every saved entry found held); an announcement answer of n read-once announcements
// (each one's id recorded in the announcement file); and the ordering of n announcements of four
// times. Each step took time growing with the square of n (10,000 servers: seconds under the
// service-records lock at every start; 2,000 read-once announcements: one rewrite of the file each,
// 14 s). Compare "per entry", which stays about the same from the smallest size to the largest. Each
// run checks that it applied, loaded, listed or ordered the entries it names.
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "foundation/SecretCipher.h"
#include "platform/Paths.h"
#include "service/Announcements.h"
#include "service/ServerLists.h"
#include "service/ServiceInfo.h"
#include "service/ServiceJson.h"
#include "service/ZRN.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr int64_t kBound = static_cast<int64_t>(kMaxAnswerListElements);

TempFolder& Folder() {
    static TempFolder folder("qv-bench");
    static const bool set = [] {
        platform::SetProgramFolderForTesting(folder.Wide());
        folder.MakeFolder("SYS/SET");
        folder.MakeFolder("USER/UPDATE");
        return true;
    }();
    (void)set;
    return folder;
}

void PerEntry(benchmark::State& state, int64_t entries, const char* label) {
    state.counters["per entry"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(entries),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(label);
}

std::string Numbered(const char* before, int64_t i, const char* after) { return before + std::to_string(i) + after; }

void BM_ApplyServiceInfoOfServersOnTheCurrentHost(benchmark::State& state) {
    const int64_t n = state.range(0);
    std::string answer = R"({"code":"00000","app":{"ver":"40"},"quote":[],"cdn":[],"tolm":[],"tf":[)";
    for (int64_t i = 0; i < n; ++i) {
        answer += Numbered(i ? R"(,{"ip":"https://a)" : R"({"ip":"https://a)", i, R"(","sl":")") +
                  std::to_string(1 + i % 4) + R"("})";
    }
    answer += R"(],"qdn":[)";
    for (int64_t i = 0; i < n; ++i) {
        answer += Numbered(i ? R"(,{"ip":"current:)" : R"({"ip":"current:)", i + 1, R"(","sl":"3"})");
    }
    answer += "]}";
    ZRN::_ZRN record;
    for (auto _ : state) {
        record = ZRN::_ZRN();
        CString code;
        if (!service::ApplyServiceInfoAnswer(service::ServiceInfoForm::kMessage, answer, record, u"current", code)) {
            state.SkipWithError("the answer was not applied");
            return;
        }
    }
    if (record.message_servers.GetSize() != n || record.api_server_index != n - 2) {
        state.SkipWithError(("applied " + std::to_string(record.message_servers.GetSize()) + " message servers, API " +
                             "server " + std::to_string(record.api_server_index))
                                .c_str());
        return;
    }
    PerEntry(state, 2 * n, "argument: tf entries, and as many qdn entries");
}
BENCHMARK(BM_ApplyServiceInfoOfServersOnTheCurrentHost)->Arg(512)->Arg(kBound / 2)->Unit(benchmark::kMillisecond);

void BM_LoadSavedServerListsBesideTheHeldOnes(benchmark::State& state) {
    const int64_t n = state.range(0);
    ZRN::_ZRN held;
    CString api, message;
    for (int64_t i = 0; i < n; ++i) {
        CString server = CString::FromUtf8(Numbered("https://a", i, ";1"));
        ZRN::_ip_port entry{CString::FromUtf8(Numbered("h", i, "")), 443, 3, 0};
        held.api_servers.Add(server);
        held.message_servers.Add(entry);
        if (i > 0) {
            api += u",";
            message += u",";
        }
        api += server;
        message += entry.host + u":443;3";
    }
    Folder().Write("SYS/SET/SBKIP.ini", "[ZRN]\r\ntf1=" + EncryptString(api).ToUtf8() +
                                            "\r\nqdn1=" + EncryptString(message).ToUtf8() + "\r\n");
    INT_PTR loaded = 0;
    for (auto _ : state) {
        ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) { records.info = held; });
        LoadBackupServerLists();
        loaded = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
            return records.info.api_servers.GetSize() + records.info.message_servers.GetSize();
        });
    }
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) { records.info = ZRN::_ZRN(); });
    if (loaded != 2 * n) {
        state.SkipWithError(("the lists hold " + std::to_string(loaded) + " entries after the load").c_str());
        return;
    }
    PerEntry(state, 2 * n, "argument: saved API servers, and as many message servers");
}
BENCHMARK(BM_LoadSavedServerListsBesideTheHeldOnes)->Arg(1024)->Arg(kBound)->Unit(benchmark::kMillisecond);

// The saved server lists at their longest: n API and n message servers of entries of
// kMaxServerEntryLength characters, saved (joined, encrypted, written) and read back by the load.
// An entry cannot be longer, so this is the most a start reads (the lists of 4,096 entries of 8 KB that
// an answer could save before took seconds at every start).
void BM_SaveAndLoadServerListsOfTheLongestEntries(benchmark::State& state) {
    const int64_t n = state.range(0);
    ZRN::_ZRN held;
    for (int64_t i = 0; i < n; ++i) {
        CString number = CString::FromUtf8(std::to_string(i));
        held.api_servers.Add(u"https://" + number + CString(u'a', kMaxServerEntryLength - 14 - number.GetLength()) +
                             u":443;2");
        held.message_servers.Add(
            ZRN::_ip_port{number + CString(u'm', kMaxServerEntryLength - 6 - number.GetLength()), 443, 2, 0});
    }
    Folder();
    INT_PTR loaded = 0;
    for (auto _ : state) {
        ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) { records.info = held; });
        SaveBackupServerLists();
        ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) { records.info = ZRN::_ZRN(); });
        LoadBackupServerLists();
        loaded = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
            return records.info.api_servers.GetSize() + records.info.message_servers.GetSize();
        });
    }
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) { records.info = ZRN::_ZRN(); });
    if (loaded != 2 * n) {
        state.SkipWithError(("the lists hold " + std::to_string(loaded) + " entries after the load").c_str());
        return;
    }
    PerEntry(state, 2 * n, "argument: API servers, and as many message servers, each of the longest entry");
}
BENCHMARK(BM_SaveAndLoadServerListsOfTheLongestEntries)->Arg(1024)->Arg(kBound)->Unit(benchmark::kMillisecond);

void BM_ListReadOnceAnnouncements(benchmark::State& state) {
    const int64_t n = state.range(0);
    std::string answer = R"({"code":"00000","list":[)";
    for (int64_t i = 0; i < n; ++i) {
        answer += Numbered(i ? R"(,{"id":"n)" : R"({"id":"n)", i, R"(","p":"3","sdt":"2026-01-0)") +
                  std::to_string(1 + i % 4) + R"( 09:00:00"})";
    }
    answer += "]}";
    const std::string file = Folder() / "USER/UPDATE/User_Instructions.ini";
    size_t listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(file);
        ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) { records.info.notice_list.clear(); });
        state.ResumeTiming();
        if (!ParseAnnouncementReply(answer)) {
            state.SkipWithError("the answer was refused");
            return;
        }
        listed = ZRN::ReadServiceRecords(
            [](const ZRN::ConstServiceRecords& records) { return records.info.notice_list.size(); });
    }
    CString readIds;
    GetAnnouncementValue(readIds, u"ReadIDList");
    if (listed != static_cast<size_t>(n) ||
        !readIds.View().ends_with(CString::FromUtf8(Numbered(",n", n - 1, "")).View())) {
        state.SkipWithError(("listed " + std::to_string(listed) + " announcements").c_str());
        return;
    }
    PerEntry(state, n, "argument: read-once announcements");
}
BENCHMARK(BM_ListReadOnceAnnouncements)->Arg(1024)->Arg(kBound)->Unit(benchmark::kMillisecond);

void BM_OrderAnnouncementsOfFourTimes(benchmark::State& state) {
    const int64_t n = state.range(0);
    std::vector<ZRN::_notice> notices(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        notices[static_cast<size_t>(i)].id = CString::FromUtf8(std::to_string(i));
        notices[static_cast<size_t>(i)].sdt = CString::FromUtf8(Numbered("2026-01-0", 1 + i * 7 % 4, " 09:00:00"));
    }
    std::vector<ZRN::_notice> ordered;
    for (auto _ : state) {
        ordered = notices;
        service::SortNoticesNewestFirst(ordered);
    }
    if (ordered.size() != notices.size() || ordered.front().sdt != u"2026-01-04 09:00:00" ||
        ordered.back().sdt != u"2026-01-01 09:00:00") {
        state.SkipWithError("the announcements are not ordered newest first");
        return;
    }
    PerEntry(state, n, "argument: announcements");
}
BENCHMARK(BM_OrderAnnouncementsOfFourTimes)->Arg(1024)->Arg(kBound)->Arg(4 * kBound)->Unit(benchmark::kMillisecond);

}  // namespace
