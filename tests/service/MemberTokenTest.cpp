/*
 * Checks three requests of the queued channel (member token, announcements, key token) together
 * with the parsing, ordering and remembering of announcements. A channel test sets the local
 * service's answer, makes the call through RunQueued and then reads back what the reply left in
 * the service records. The announcement rules are mostly tested without a channel, by handing
 * reply texts to ParseAnnouncementReply and comparing both the notice list and
 * User_Instructions.ini. The records and that file outlast a single case, so the table loops put
 * them into a known state before each call. Dates such as 2026-01-05 come from the fixture's fake
 * clock.
 */
#include "service/MemberToken.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/Profile.h"
#include "service/Announcements.h"
#include "service/ServiceJson.h"
#include "tests/service/MemberTestSupport.h"

namespace {

using membertest::MemberServiceTest;
using membertest::ZrnChannel;

// The operation numbers under which answers are set and received requests are looked up. The
// version goes with the number: the answers here are set for version 1 of 229 and 228, but for
// version 3 of 214.
constexpr uint32_t kMemberTokenApi = 229;
constexpr uint32_t kAnnouncementApi = 228;
constexpr uint32_t kKeyTokenApi = 214;

// The texts of the service record that the token replies write. The tables fill it by position, so
// the order t, d, k, sdt, url must stay; the defaulted comparison covers all five, so one stray
// write fails a case.
struct TokenTexts {
    CString t, d, k, sdt, url;
    bool operator==(const TokenTexts&) const = default;
};

// Builds copies inside the read callback, so the caller compares values that no longer depend on
// the record.
TokenTexts StoredTokenTexts() {
    return ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& r) {
        return TokenTexts{r.info.t, r.info.d, r.info.k, r.info.sdt, r.info.url};
    });
}

// Overwrites all five texts, so nothing of an earlier case shows through.
void SetTokenTexts(const TokenTexts& texts) {
    ZRN::WriteServiceRecords([&texts](const ZRN::ServiceRecords& r) {
        r.info.t = texts.t;
        r.info.d = texts.d;
        r.info.k = texts.k;
        r.info.sdt = texts.sdt;
        r.info.url = texts.url;
    });
}

// Starting values that no answer in the tables sends. A text still holding its old value was left
// alone by the reply, while an empty one was actively emptied.
const TokenTexts kOld{u"t0", u"d0", u"k0", u"s0", u"u0"};

// Keeps the order of the notice list, so comparing the result checks the sorting as well as which
// announcements are listed.
std::vector<CString> ListedIds() {
    return ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& r) {
        std::vector<CString> ids;
        for (const ZRN::_notice& notice : r.info.notice_list) ids.push_back(notice.id);
        return ids;
    });
}

// Needed between parses, because a reply adds to the notice list and does not empty it first.
void ClearNotices() {
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& r) { r.info.notice_list.clear(); });
}

using MemberTokenTest = MemberServiceTest;

TEST_F(MemberTokenTest, MemberTokenAnswers) {
    ConnectQueuedChannel();
    // A reply that parses replaces all five texts, whatever its code: members it lacks become
    // empty, so {"code":"99"} fails and clears everything, and {"t":"1"} fails for want of a code
    // yet still stores t. Text that is not JSON leaves the old values standing.
    struct Case {
        std::string answer;
        BOOL result;
        TokenTexts texts;
    } cases[] = {
        {R"({"code":"00000","t":"1","url":"u"})", TRUE, {u"1", u"", u"", u"", u"u"}},
        {R"({"code":"00000","t":"a","d":"b","k":"c","sdt":"d","url":"e"})", TRUE, {u"a", u"b", u"c", u"d", u"e"}},
        {R"({"code":"99"})", FALSE, {}},
        {R"({"t":"1"})", FALSE, {u"1", u"", u"", u"", u""}},
        {"no json", FALSE, kOld},
    };
    for (const Case& c : cases) {
        // Without this reset the "no json" row could not show that the old texts survive, since
        // the row before it leaves t as "1".
        SetTokenTexts(kOld);
        service_.SetAnswer(kMemberTokenApi, 1, c.answer);
        CString error = u"unchanged";
        EXPECT_EQ(RunQueued([] {
                      // With a channel in place the error text stays as the caller gave it, on
                      // success and on a refused or broken answer alike. The check sits inside the
                      // operation because the text is local to RunQueued's thread.
                      CString e = u"unchanged";
                      BOOL result = TCPZRNGetMemberToken(u"M0001", e);
                      EXPECT_EQ(e, CString(u"unchanged"));
                      return result;
                  }),
                  c.result)
            << c.answer;
        EXPECT_EQ(StoredTokenTexts(), c.texts) << c.answer;
    }
    // One request for each of the five cases: a refused or unreadable answer is not asked for
    // again.
    auto requests = Requests(ZrnChannel::kQueued, kMemberTokenApi);
    ASSERT_EQ(requests.size(), 5u);
    // The identity texts are those ConnectQueuedChannel gave the manager, "mbid" is the argument,
    // and "t" is the fake time down to milliseconds: 2026-01-05 09:00:00.000 becomes
    // 20260105090000000. The first request is the one compared because RunQueued may move the
    // clock to deliver a reply, which changes "t" in later ones.
    EXPECT_EQ(requests[0].body, R"({"pid":"PLNX","app_key":"com.vornel.plnx","app_ver":"39","platform":"WINDOWS",)"
                                R"("device":"PC","hid":"0123456789AB","mbid":"M0001","t":"20260105090000000"})");
}

// The service answers an announcement's details by its id ("mbid"); an id with no details of its own
// gets the operation's plain answer.
TEST_F(MemberTokenTest, TheServiceAnswersEachAnnouncementByItsId) {
    ConnectQueuedChannel();
    // The fallback for ids without a keyed answer. It holds neither t nor sdt, so a refused id
    // must leave both empty instead of keeping the old texts.
    service_.SetAnswer(kMemberTokenApi, 1, R"({"code":"40401","message":"none"})");
    service_.SetKeyedAnswer(kMemberTokenApi, 1, "2", R"({"code":"00000","t":"two","sdt":"2026-12-01 09:00:00"})");
    service_.SetKeyedAnswer(kMemberTokenApi, 1, "3", R"({"code":"00000","t":"three","sdt":"2026-11-20 14:30:00"})");
    // Id 3 is asked for before 2, so answers handed out in the order they were set would fail.
    // "../2" must be looked up as a whole text: were it reduced to "2", it would wrongly succeed.
    struct Case {
        const char16_t* id;
        BOOL result;
        CString t, sdt;
    } cases[] = {
        {u"3", TRUE, u"three", u"2026-11-20 14:30:00"},
        {u"2", TRUE, u"two", u"2026-12-01 09:00:00"},
        {u"9", FALSE, u"", u""},
        {u"../2", FALSE, u"", u""},
    };
    for (const Case& c : cases) {
        SetTokenTexts(kOld);
        const CString id = c.id;
        EXPECT_EQ(RunQueued([id] {
                      CString error;
                      return TCPZRNGetMemberToken(id, error);
                  }),
                  c.result)
            << CString(c.id).ToUtf8();
        EXPECT_EQ(StoredTokenTexts().t, c.t) << CString(c.id).ToUtf8();
        EXPECT_EQ(StoredTokenTexts().sdt, c.sdt) << CString(c.id).ToUtf8();
    }
}

// Without a queued channel no failure reads as "Successfully": the request reports the failed
// connection.
TEST_F(MemberTokenTest, WithoutChannelTheRequestsReportAFailedConnection) {
    // The calls are made directly, not through RunQueued: no manager exists in this test, and
    // RunQueued reads the manager's count of filed replies while it waits.
    CString error;
    EXPECT_FALSE(TCPZRNGetMemberToken(u"M0001", error));
    EXPECT_EQ(error, CString(u"連線失敗"));
    // Emptied before each further call so that a text left by the previous one cannot pass for
    // this one's. The member token request reports a readable message, the other two the status
    // "1", which differs from the "0" of an answer that arrived but was refused.
    error.Empty();
    EXPECT_FALSE(TCPZRNGetAnnouncement(error));
    EXPECT_EQ(error, CString(u"1"));
    // The code is written from an answer; with no connection the caller's own value must remain.
    CString code = u"none";
    error.Empty();
    EXPECT_FALSE(TCPZRNGetKeyToken(code, error));
    EXPECT_EQ(error, CString(u"1"));
    EXPECT_EQ(code, CString(u"none"));
}

TEST_F(MemberTokenTest, KeyTokenAnswers) {
    ConnectQueuedChannel();
    // Unlike the member token, these texts change only when the code is 00000. Within "pub", an
    // absent member leaves its text alone (d stays d0), while one that is present but not a string
    // empties it ({"t":5} gives an empty t). A "pub" that is not an object changes nothing and
    // still counts as success. A refused, codeless or broken answer gives the error "0".
    struct Case {
        std::string answer;
        BOOL result;
        CString code;
        CString error;
        CString t, d, sdt;
    } cases[] = {
        {R"({"code":"00000","pub":{"t":"a","d":"b"}})", TRUE, u"00000", u"", u"a", u"b", u"s0"},
        // The announcement's publication date comes with it when the service sends one.
        {R"({"code":"00000","pub":{"t":"a","d":"b","sdt":"2026-12-10 09:00:00"}})", TRUE, u"00000", u"", u"a", u"b",
         u"2026-12-10 09:00:00"},
        {R"({"code":"1","pub":{"t":"a","sdt":"x"}})", FALSE, u"1", u"0", u"t0", u"d0", u"s0"},
        {R"({"pub":{"t":"a","d":"b"}})", FALSE, u"", u"0", u"t0", u"d0", u"s0"},
        {R"({"code":"00000","pub":{"t":5}})", TRUE, u"00000", u"", u"", u"d0", u"s0"},
        {R"({"code":"00000","pub":"x"})", TRUE, u"00000", u"", u"t0", u"d0", u"s0"},
        {"{", FALSE, u"", u"0", u"t0", u"d0", u"s0"},
    };
    for (const Case& c : cases) {
        SetTokenTexts(kOld);
        service_.SetAnswer(kKeyTokenApi, 3, c.answer);
        // Result, code and error travel back together as a tuple, because the operation's
        // variables live on the thread that RunQueued starts and joins.
        auto [result, code, error] = RunQueued([] {
            CString code, error;
            BOOL result = TCPZRNGetKeyToken(code, error);
            return std::make_tuple(result, code, error);
        });
        EXPECT_EQ(result, c.result) << c.answer;
        EXPECT_EQ(code, c.code) << c.answer;
        EXPECT_EQ(error, c.error) << c.answer;
        EXPECT_EQ(StoredTokenTexts().t, c.t) << c.answer;
        EXPECT_EQ(StoredTokenTexts().d, c.d) << c.answer;
        EXPECT_EQ(StoredTokenTexts().sdt, c.sdt) << c.answer;
    }
    // The request itself must carry version 3, not just find the answer registered for it. Using
    // at() makes a missing request throw instead of reading past the end.
    EXPECT_EQ(Requests(ZrnChannel::kQueued, kKeyTokenApi).at(0).version, 3);
}

TEST(AnnouncementOrderTest, NewestFirstByTheDigitsOfTheTime) {
    // Times compare as the number their digits form: 2024-03-04 09:00:00 is 20240304090000 and
    // beats 20240102100000, so the date outweighs the time of day.
    struct Case {
        std::vector<const char16_t*> sdts;
        std::vector<const char16_t*> expected;
    } cases[] = {
        {{u"2024-01-02 10:00:00", u"2024-03-04 09:00:00"}, {u"2024-03-04 09:00:00", u"2024-01-02 10:00:00"}},
        {{u"2024-01-01 00:00:01", u"2025-01-01 00:00:00", u"2024-06-01 12:00:00"},
         {u"2025-01-01 00:00:00", u"2024-06-01 12:00:00", u"2024-01-01 00:00:01"}},
        // Equal times keep their order; a text without digits counts as 0.
        {{u"x", u"2024-01-01 00:00:00", u"2024-01-01 00:00:00"},
         {u"2024-01-01 00:00:00", u"2024-01-01 00:00:00", u"x"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<ZRN::_notice> notices;
        for (size_t i = 0; i < c.sdts.size(); ++i) {
            ZRN::_notice notice;
            notice.id.Format(u"%d", static_cast<int>(i));
            notice.sdt = c.sdts[i];
            notices.push_back(notice);
        }
        service::SortNoticesNewestFirst(notices);
        // An assertion that stops the test, because the loop below indexes the expected list by
        // the size of the sorted one.
        ASSERT_EQ(notices.size(), c.expected.size());
        for (size_t i = 0; i < notices.size(); ++i) EXPECT_EQ(notices[i].sdt, CString(c.expected[i]));
    }
    // The table compares times only and cannot tell equal entries apart, so the ids are checked
    // here on a tied pair.
    std::vector<ZRN::_notice> ties(2);
    ties[0].id = u"first";
    ties[1].id = u"second";
    ties[0].sdt = ties[1].sdt = u"2024-01-01 00:00:00";
    service::SortNoticesNewestFirst(ties);
    EXPECT_EQ(ties[0].id, CString(u"first"));
}

// The order of the exchange that orders the announcements, ties included, on lists of few distinct
// times (and texts without digits, which count as 0): each entry in turn changes places with every
// earlier one of a smaller time.
TEST(AnnouncementOrderTest, TheOrderOfTheExchangeTiesIncluded) {
    const std::vector<const char16_t*> times = {u"2024-01-01 00:00:00", u"2024-03-04 09:00:00", u"x",
                                                u"2023-12-31 23:59:59", u"2024-03-04 09:00:00"};
    // A fixed seed gives the same lists on every run, so a failing round can be repeated by its
    // number. Plain remainders are used because the results of the standard distributions may
    // differ between libraries.
    std::mt19937 random(74);
    for (int round = 0; round < 400; ++round) {
        // Sizes run from 0 to 39, so empty and single-entry lists can occur. Using only the first
        // 1 to 5 texts makes ties frequent; with one kind every entry is tied.
        const size_t size = random() % 40;
        const size_t kinds = 1 + random() % times.size();
        std::vector<ZRN::_notice> notices(size);
        for (size_t i = 0; i < size; ++i) {
            // The id records the starting position, which is what makes tied entries
            // distinguishable afterwards.
            notices[i].id.Format(u"%d", static_cast<int>(i));
            notices[i].sdt = times[random() % kinds];
        }
        std::vector<ZRN::_notice> exchanged = notices;
        // Gives 2024-01-01 00:00:00 as 20240101000000, which needs a 64-bit conversion.
        auto number = [](const ZRN::_notice& notice) {
            CString digits = notice.sdt;
            digits.Remove(u'-');
            digits.Remove(u' ');
            digits.Remove(u':');
            return wtoi64_16(digits);
        };
        // This order is not that of a stable sort. Take times 3a, 3b, 1, 4: when 4 is reached it
        // changes places with 3a, then 3a, now in the last place, is not greater than 3b but is
        // greater than 1, giving 4, 3b, 3a, 1. A stable sort would give 4, 3a, 3b, 1, so
        // SortNoticesNewestFirst cannot be replaced by one without failing here.
        for (size_t i = 0; i < exchanged.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                if (number(exchanged[i]) > number(exchanged[j])) std::swap(exchanged[i], exchanged[j]);
            }
        }
        service::SortNoticesNewestFirst(notices);
        std::vector<CString> got, expected;
        // Id and time are joined so that a mismatch shows which tied entry moved.
        for (const ZRN::_notice& notice : notices) got.push_back(notice.id + u"@" + notice.sdt);
        for (const ZRN::_notice& notice : exchanged) expected.push_back(notice.id + u"@" + notice.sdt);
        ASSERT_EQ(got, expected) << "round " << round;
    }
}

using AnnouncementTest = MemberServiceTest;

// The read list and the once-a-day date decide which announcements are listed, over runs and days.
TEST_F(AnnouncementTest, ReadListAndDayTable) {
    // The rows fix these rules. With p "3" an id is listed unless already read, and is remembered
    // at once. With p "2" and c "2" it is also skipped once read, but listing does not remember
    // it; with c "1" it is listed regardless. With p "1" it is listed when LoginDate is not today,
    // which then becomes the date. For ",b,x,a,b" and an answer naming a, b and c, the second b
    // and the unnamed x go and the new c is appended: ",b,a,c".
    struct Case {
        const char* name;
        std::string readIds;    // "ReadIDList" before the answer
        std::string loginDate;  // "LoginDate" before the answer
        std::string list;       // the answer's "list"
        std::vector<const char16_t*> listed;
        std::string readIdsAfter;
        std::string loginDateAfter;
    } cases[] = {
        {"read-once announcement listed and remembered", "", "", R"([{"id":"5","p":"3","c":"1"}])", {u"5"}, ",5", ""},
        {"read-once announcement passed over next time", ",5", "", R"([{"id":"5","p":"3","c":"1"}])", {}, ",5", ""},
        // The read list keeps only the ids the answer still names.
        {"not listed again once read", ",7,12", "", R"([{"id":"12","p":"2","c":"2"}])", {}, ",12", ""},
        {"an id read only as part of a longer one is not read",
         ",12,a1",
         "",
         R"([{"id":"1","p":"3","c":"2"}])",
         {u"1"},
         ",1",
         ""},
        {"listed while not read", ",12", "", R"([{"id":"3","p":"2","c":"2"}])", {u"3"}, "", ""},
        {"each id kept once, in its order",
         ",b,x,a,b",
         "",
         R"([{"id":"a","p":"3"},{"id":"b","p":"2","c":"2"},{"id":"c","p":"3"}])",
         {u"c"},
         ",b,a,c",
         ""},
        {"an ordinary announcement is listed every time",
         ",7",
         "",
         R"([{"id":"7","p":"2","c":"1"}])",
         {u"7"},
         ",7",
         ""},
        {"two once-a-day ones on the first run of a day",
         "",
         "2026-01-04",
         R"([{"id":"a","p":"1","sdt":"2026-01-01 00:00:00"},{"id":"b","p":"1","sdt":"2026-01-02 00:00:00"}])",
         {u"b", u"a"},
         "",
         "2026-01-05"},
        {"once-a-day ones on a later run of the day",
         "",
         "2026-01-05",
         R"([{"id":"a","p":"1"},{"id":"b","p":"1"}])",
         {},
         "",
         "2026-01-05"},
    };
    const CString file = platform::GetProgramFolder() + u"\\USER\\UPDATE\\User_Instructions.ini";
    for (const Case& c : cases) {
        ClearNotices();
        // Rewrites the whole file, so neither the read list nor the date of the previous row
        // carries over.
        WriteBytes("USER/UPDATE/User_Instructions.ini",
                   "[Announcement]\r\nReadIDList=" + c.readIds + "\r\nLoginDate=" + c.loginDate + "\r\n");
        // TRUE is expected even in rows that list nothing: it says the answer was walked to its
        // end, not that there is something to show.
        EXPECT_TRUE(ParseAnnouncementReply(R"({"code":"00000","list":)" + c.list + "}")) << c.name;
        std::vector<CString> expected(c.listed.begin(), c.listed.end());
        EXPECT_EQ(ListedIds(), expected) << c.name;
        CString value;
        GetAnnouncementValue(value, u"ReadIDList");
        EXPECT_EQ(value.ToUtf8(), c.readIdsAfter) << c.name;
        GetAnnouncementValue(value, u"LoginDate");
        EXPECT_EQ(value.ToUtf8(), c.loginDateAfter) << c.name;
    }

    // A read list longer than any read buffer is matched whole; what the answer no longer names goes.
    std::string longList;
    // About 3,500 characters, with id599 at the very end. A read that stopped short would miss it
    // and list that announcement again.
    for (int i = 0; i < 600; ++i) longList += ",id" + std::to_string(i);
    ClearNotices();
    WriteBytes("USER/UPDATE/User_Instructions.ini", "[Announcement]\r\nReadIDList=" + longList + "\r\n");
    // This answer has no "code" and is accepted all the same; a code that is present and not 00000
    // is what refuses an announcement answer, as RefusedAndBrokenAnswers shows.
    EXPECT_TRUE(ParseAnnouncementReply(R"({"list":[{"id":"id599","p":"3"},{"id":"new","p":"3"}]})"));
    EXPECT_EQ(ListedIds(), std::vector<CString>{u"new"});
    CString readList;
    GetAnnouncementValue(readList, u"ReadIDList");
    EXPECT_EQ(readList.ToUtf8(), ",id599,new");

    // The next day the once-a-day announcements are listed again.
    ClearNotices();
    // Today is taken from the fake clock, so this moves the program from 2026-01-05 to 2026-01-06
    // at once.
    clock_.Advance(std::chrono::hours(24));
    EXPECT_TRUE(ParseAnnouncementReply(R"({"list":[{"id":"a","p":"1"}]})"));
    EXPECT_EQ(ListedIds(), std::vector<CString>{u"a"});
    CString date;
    GetAnnouncementValue(date, u"LoginDate");
    EXPECT_EQ(date, CString(u"2026-01-06"));
}

TEST_F(AnnouncementTest, RefusedAndBrokenAnswers) {
    // A code of "1" refuses the answer before its list is looked at, so x is not listed. A missing
    // list, one that is not an array and an empty one fail too. The last row shows that FALSE does
    // not mean an untouched list: x was added before the 7 ended the walk, and y was never
    // reached.
    struct Case {
        std::string answer;
        BOOL result;
        std::vector<const char16_t*> listed;
    } cases[] = {
        {"not json", FALSE, {}},
        {R"({"code":"1","list":[{"id":"x"}]})", FALSE, {}},
        {R"({"code":"00000"})", FALSE, {}},
        {R"({"code":"00000","list":{}})", FALSE, {}},
        {R"({"code":"00000","list":[]})", FALSE, {}},
        // An element that is not an object ends the walk; the ones before it stay listed.
        {R"({"code":"00000","list":[{"id":"x","sdt":"2024-01-01"},7,{"id":"y"}]})", FALSE, {u"x"}},
    };
    for (const Case& c : cases) {
        ClearNotices();
        EXPECT_EQ(ParseAnnouncementReply(c.answer), c.result) << c.answer;
        std::vector<CString> expected(c.listed.begin(), c.listed.end());
        EXPECT_EQ(ListedIds(), expected) << c.answer;
    }
}

// An answer may hold kMaxAnswerListElements announcements (array elements in all); one of more is
// refused before anything is listed or written.
TEST_F(AnnouncementTest, AnAnswerPastTheListBoundIsRefusedWhole) {
    // Builds a well-formed answer of `count` read-once announcements with ids n0, n1 and so on, so
    // only the number of elements can cause a refusal.
    auto answer = [](size_t count) {
        std::string text = R"({"code":"00000","list":[)";
        for (size_t i = 0; i < count; ++i) {
            text += (i ? "," : "") + std::string(R"({"id":"n)") + std::to_string(i) + R"(","p":"3"})";
        }
        return text + "]}";
    };
    ClearNotices();
    // The answer that is too long has to come first: the accepted one below creates the file,
    // after which its absence could no longer be checked.
    EXPECT_FALSE(ParseAnnouncementReply(answer(kMaxAnswerListElements + 1)));
    EXPECT_TRUE(ListedIds().empty());
    EXPECT_FALSE(Exists("USER/UPDATE/User_Instructions.ini"));

    EXPECT_TRUE(ParseAnnouncementReply(answer(kMaxAnswerListElements)));
    EXPECT_EQ(ListedIds().size(), kMaxAnswerListElements);
    CString readList;
    GetAnnouncementValue(readList, u"ReadIDList");
    // Ids count from n0, so ending in n4095 means all 4096 were remembered, down to the last.
    EXPECT_TRUE(readList.View().ends_with(u",n4094,n4095")) << readList.GetLength();
    ClearNotices();
}

// Answers of read-once announcements with long ids, one after another in one process: an id past
// kMaxAnnouncementIdLength is refused (neither listed nor remembered), and the read list keeps only
// the ids the latest answer names, so the file stays within one answer's ids however many answers
// come, and a small answer after them reads and writes a small file.
TEST_F(AnnouncementTest, TheReadListStaysWithinOneAnswersIdsOverManyAnswers) {
    // Pads each id with dashes to exactly `length` characters. Tag and number come first, so the
    // ids stay distinct within an answer, and different tags keep them distinct between answers.
    auto answer = [](char tag, size_t length) {
        std::string text = R"({"code":"00000","list":[)";
        for (size_t i = 0; i < kMaxAnswerListElements; ++i) {
            std::string id = tag + std::to_string(i);
            id.resize(length, '-');
            text += (i ? "," : "") + std::string(R"({"id":")") + id + R"(","p":"3","c":"2"})";
        }
        return text + "]}";
    };
    // The longest read list one answer can produce: every id at its full length plus the comma
    // before it.
    const size_t listBound = kMaxAnswerListElements * (kMaxAnnouncementIdLength + 1);
    // Each round uses new tags (x, y, z for the oversized ids and a, b, c for those at the limit).
    // No id repeats, so a list that kept old ids would be twice the bound by the second round.
    for (char round = 0; round < 3; ++round) {
        SCOPED_TRACE(static_cast<int>(round));
        ClearNotices();
        // Oversized ids are passed over one by one; the answer as a whole still succeeds.
        EXPECT_TRUE(ParseAnnouncementReply(answer('x' + round, 2048)));
        EXPECT_TRUE(ListedIds().empty());

        EXPECT_TRUE(ParseAnnouncementReply(answer('a' + round, kMaxAnnouncementIdLength)));
        EXPECT_EQ(ListedIds().size(), kMaxAnswerListElements);
        CString readIds;
        GetAnnouncementValue(readIds, u"ReadIDList");
        // Equality, not an upper limit: all of this round's ids are there and none of the last
        // round's.
        EXPECT_EQ(static_cast<size_t>(readIds.GetLength()), listBound);
        EXPECT_TRUE(readIds.View().starts_with(u"," + std::u16string(1, u'a' + round) + u"0-")) << round;
        // The 64 bytes leave room for the section line, the key and the line ends around the list.
        EXPECT_LE(ReadBytes("USER/UPDATE/User_Instructions.ini").size(), listBound + 64);
    }
    ClearNotices();
    EXPECT_TRUE(ParseAnnouncementReply(R"({"code":"00000","list":[{"id":"small","p":"3"}]})"));
    EXPECT_EQ(ListedIds(), std::vector<CString>{u"small"});
    CString readIds;
    GetAnnouncementValue(readIds, u"ReadIDList");
    EXPECT_EQ(readIds, CString(u",small"));
    EXPECT_LE(ReadBytes("USER/UPDATE/User_Instructions.ini").size(), 64u);
    ClearNotices();

    // The login window's read mark refuses an id as long too.
    AppendAnnouncementList(CString(u'z', kMaxAnnouncementIdLength + 1), u"ReadIDList");
    // An id within the limit is still appended after the refused one, so the refusal left the list
    // intact and usable.
    AppendAnnouncementList(u"opened", u"ReadIDList");
    GetAnnouncementValue(readIds, u"ReadIDList");
    EXPECT_EQ(readIds, CString(u",small,opened"));
}

// What one answer lists goes to the announcement file in one write at the end of the walk, however many
// announcements it lists, also when an element ends the walk early.
TEST_F(AnnouncementTest, TheFileIsWrittenOncePerAnswer) {
    WriteBytes("USER/UPDATE/User_Instructions.ini", "[Announcement]\r\nReadIDList=,old\r\nLoginDate=2026-01-04\r\n");
    std::string list;
    // A hundred announcements that each change the read list, so writing after each one would show
    // clearly in the count below.
    for (int i = 0; i < 100; ++i) list += R"({"id":"r)" + std::to_string(i) + R"(","p":"3"},)";
    // "day" also changes LoginDate, the 7 ends the walk, and "after" must be neither listed nor
    // remembered.
    list += R"({"id":"day","p":"1"},7,{"id":"after","p":"3"})";
    platform::SetProfileFilesSettledForTesting(true);
    // The counter keeps running through the process, so only its growth across the one parse is
    // compared.
    const uint64_t parsedBefore = platform::ProfileFilesParsedForTesting();
    ClearNotices();
    EXPECT_FALSE(ParseAnnouncementReply(R"({"code":"00000","list":[)" + list + "]}"));
    // The file is read before the walk and once more to write: never again after each announcement.
    EXPECT_LE(platform::ProfileFilesParsedForTesting() - parsedBefore, 2u);
    platform::SetProfileFilesSettledForTesting(false);
    // The hundred read-once announcements and "day"; the walk ended before "after".
    EXPECT_EQ(ListedIds().size(), 101u);
    std::string readIds;  // "old" is no longer named
    for (int i = 0; i < 100; ++i) readIds += ",r" + std::to_string(i);
    // Comparing the exact bytes shows that both keys were saved although the parse returned FALSE,
    // with the date moved from 2026-01-04 to today.
    EXPECT_EQ(ReadBytes("USER/UPDATE/User_Instructions.ini"),
              "[Announcement]\r\nReadIDList=" + readIds + "\r\nLoginDate=2026-01-05\r\n");
    ClearNotices();
}

// Over the channel: the announcements are added to the list (never emptied) and the whole list is
// ordered newest first; the members of an announcement are its answer's.
TEST_F(AnnouncementTest, OverTheQueuedChannel) {
    // The exact list expected below needs an empty notice list at the start, so this test depends
    // on earlier ones having put their notices back.
    ConnectQueuedChannel();
    service_.SetAnswer(
        kAnnouncementApi, 1,
        R"({"code":"00000","list":[{"id":"1","t":"舊公告","p":"2","k":"K","c":"1","sdt":"2024-01-02 10:00:00"},)"
        R"({"id":"2","t":"新公告","p":"2","c":"1","sdt":"2024-03-04 09:00:00"}]})");
    EXPECT_TRUE(RunQueued([] {
        CString error = u"unchanged";
        return TCPZRNGetAnnouncement(error);
    }));
    // The new announcement's time lies between the two already listed. Appending it, or sorting
    // only the new answer, would give 2, 1, 3 instead of 2, 3, 1.
    service_.SetAnswer(kAnnouncementApi, 1,
                       R"({"code":"00000","list":[{"id":"3","p":"2","c":"1","sdt":"2024-02-01 00:00:00"}]})");
    EXPECT_TRUE(RunQueued([] {
        CString error;
        return TCPZRNGetAnnouncement(error);
    }));
    EXPECT_EQ(ListedIds(), (std::vector<CString>{u"2", u"3", u"1"}));
    // The last entry is id 1, from the first answer. Its members are checked after the second
    // reply, so they must have moved with it when the list was sorted.
    ZRN::_notice oldest =
        ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& r) { return r.info.notice_list[2]; });
    EXPECT_EQ(oldest.t, CString(u"舊公告"));
    EXPECT_EQ(oldest.k, CString(u"K"));
    EXPECT_EQ(oldest.p, CString(u"2"));
    EXPECT_EQ(oldest.c, CString(u"1"));
    EXPECT_EQ(oldest.sdt, CString(u"2024-01-02 10:00:00"));
    // The same identity texts and time as the member token request, but without "mbid", since this
    // request names no member.
    EXPECT_EQ(Requests(ZrnChannel::kQueued, kAnnouncementApi).at(0).body,
              R"({"pid":"PLNX","app_key":"com.vornel.plnx","app_ver":"39","platform":"WINDOWS","device":"PC",)"
              R"("hid":"0123456789AB","t":"20260105090000000"})");

    // A refused answer fails with the channel's status, "0".
    service_.SetAnswer(kAnnouncementApi, 1, R"({"code":"1"})");
    EXPECT_FALSE(RunQueued([] {
        // A refused answer leaves the caller's error text alone, whereas the same call without a
        // channel sets it to "1".
        CString error = u"unchanged";
        BOOL result = TCPZRNGetAnnouncement(error);
        EXPECT_EQ(error, CString(u"unchanged"));
        return result;
    }));
}

}  // namespace
