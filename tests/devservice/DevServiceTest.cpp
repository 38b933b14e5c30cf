/*
 * Checks the local service from its command line up to running servers. The parser, fixture and
 * log tests call the code directly, while the server tests start a service and speak to it over a
 * loopback socket as a client would. Each test builds its own options, files or service, so none
 * depends on another having run first. Two of the fixture tests read the folder at
 * QV_DEVSERVICE_FIXTURE_DIR, so an edit to the answers there can make them fail.
 */
#include "devservice/DevService.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "devservice/AccountLockout.h"
#include "devservice/CommandLine.h"
#include "devservice/Fixtures.h"
#include "service/AccountLogin.h"
#include "service/BaseSocket.h"
#include "service/TolmClient.h"
#include "tests/service/ZrnTestSupport.h"

namespace {

using devservice::CommandLineResult;
using devservice::Misbehaviour;
using devservice::Options;

TEST(DevServiceCommandLineTest, ReadsEveryOptionOverTheDefaults) {
    Options options;
    // Set beforehand so that the check below proves --fixtures replaces a value already there, not
    // just an empty one.
    options.fixtureFolder = "default";
    std::string error;
    // The arguments are names and values in turn, with no program name in front. The ASSERT stops
    // here on a refusal, since the field checks would then only repeat the same failure.
    ASSERT_EQ(devservice::ParseCommandLine(
                  {"--fixtures",     "/tmp/f", "--zrn-port",  "7001",      "--zrn-tls-port",   "-1",
                   "--https-port",   "7002",   "--tolm-port", "7003",      "--tolm-tls-port",  "-1",
                   "--cert",         "a.crt",  "--key",       "a.key",     "--misbehave",      "close-mid-header",
                   "--reply-flag",   "0",      "--bind",      "127.0.0.2", "--program-folder", "/tmp/p",
                   "--fail-uploads", "1"},
                  options, &error),
              CommandLineResult::kRun)
        << error;
    EXPECT_EQ(options.fixtureFolder, "/tmp/f");
    EXPECT_EQ(options.programFolder, "/tmp/p");
    EXPECT_EQ(options.zrnPort, 7001);
    EXPECT_EQ(options.zrnTlsPort, -1);
    EXPECT_EQ(options.httpsPort, 7002);
    EXPECT_EQ(options.tolmPort, 7003);
    EXPECT_EQ(options.tolmTlsPort, -1);
    EXPECT_EQ(options.certificateFile, "a.crt");
    EXPECT_EQ(options.privateKeyFile, "a.key");
    EXPECT_EQ(options.misbehaviour, Misbehaviour::kCloseMidHeader);
    // Zero is a usable flag and must not be taken for an option left out; 256 is refused in
    // RefusesWhatItCannotUse.
    EXPECT_EQ(options.replyFlag, 0);
    EXPECT_EQ(options.bindAddress, "127.0.0.2");
    EXPECT_EQ(options.failedUploads, 1);

    // No arguments at all is a valid way to run. The port then stays 0, the number with which a
    // socket bind takes any free port.
    Options untouched;
    EXPECT_EQ(devservice::ParseCommandLine({}, untouched, &error), CommandLineResult::kRun);
    EXPECT_EQ(untouched.zrnPort, 0);
    // Help wins even after a valid option. The options are not looked at again, because the port
    // in front of --help may already have been stored.
    EXPECT_EQ(devservice::ParseCommandLine({"--zrn-port", "1", "--help"}, untouched, &error), CommandLineResult::kHelp);
}

// Both options shape the same single entry, in either order: split-echo before port 7005 and
// silent after port 7006 each give one probe with both values. Without them there is one echo
// probe on port 0, and port -1 leaves the list empty even when a behaviour is named.
TEST(DevServiceCommandLineTest, ProbeOptions) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<devservice::ProbeListenerOptions> probes;
    } cases[] = {
        {{}, {{0, devservice::ProbeBehaviour::kEcho}}},
        {{"--probe-port", "7004"}, {{7004, devservice::ProbeBehaviour::kEcho}}},
        {{"--probe", "split-echo", "--probe-port", "7005"}, {{7005, devservice::ProbeBehaviour::kSplitEcho}}},
        {{"--probe-port", "7006", "--probe", "silent"}, {{7006, devservice::ProbeBehaviour::kSilent}}},
        {{"--probe-port", "-1", "--probe", "close"}, {}},
    };
    for (const Case& c : cases) {
        Options options;
        std::string error;
        ASSERT_EQ(devservice::ParseCommandLine(c.arguments, options, &error), CommandLineResult::kRun) << error;
        // The sizes must match before the loop indexes both lists. In the -1 case both are empty
        // and the loop does not run.
        ASSERT_EQ(options.probes.size(), c.probes.size());
        for (size_t i = 0; i < c.probes.size(); ++i) {
            EXPECT_EQ(options.probes[i].port, c.probes[i].port);
            EXPECT_EQ(options.probes[i].behaviour, c.probes[i].behaviour);
        }
    }
    for (auto behaviour : {devservice::ProbeBehaviour::kEcho, devservice::ProbeBehaviour::kSplitEcho,
                           devservice::ProbeBehaviour::kSilent, devservice::ProbeBehaviour::kClose}) {
        // This has no starting value, so the parse has to succeed before it is compared.
        devservice::ProbeBehaviour parsed;
        ASSERT_TRUE(devservice::ParseProbeBehaviour(devservice::ProbeBehaviourName(behaviour), &parsed));
        EXPECT_EQ(parsed, behaviour);
    }
}

TEST(DevServiceCommandLineTest, RefusesWhatItCannotUse) {
    // Each row fails for one reason: a value left out, a port just above 65535 or just below -1,
    // digits followed by a letter, a flag of 256, an unknown name, or a word that is no option.
    const std::vector<std::vector<std::string>> bad = {
        {"--zrn-port"},           {"--zrn-port", "65536"},  {"--zrn-port", "-2"},  {"--zrn-port", "12x"},
        {"--reply-flag", "256"},  {"--misbehave", "rude"},  {"--unknown", "1"},    {"stray"},
        {"--https-port", "x"},    {"--tolm-port", "70000"}, {"--probe-port", "x"}, {"--probe", "loud"},
        {"--fail-uploads", "-1"},
    };
    for (const auto& arguments : bad) {
        Options options;
        std::string error;
        EXPECT_EQ(devservice::ParseCommandLine(arguments, options, &error), CommandLineResult::kError) << arguments[0];
        // A refusal must come with its text, or the user would not learn which argument was wrong.
        EXPECT_FALSE(error.empty());
    }
}

TEST(DevServiceCommandLineTest, EveryMisbehaviourHasANameThatReadsBack) {
    for (Misbehaviour m :
         {Misbehaviour::kNone, Misbehaviour::kSplitBytes, Misbehaviour::kCloseMidHeader, Misbehaviour::kWrongMagic,
          Misbehaviour::kOversizedLength, Misbehaviour::kBadBody, Misbehaviour::kSilent, Misbehaviour::kTwoRecords,
          Misbehaviour::kCorruptRecord, Misbehaviour::kLateByOne}) {
        // Starting from kNone means the comparison alone proves nothing for kNone, so for that
        // name the returned true is what counts.
        Misbehaviour parsed = Misbehaviour::kNone;
        EXPECT_TRUE(devservice::ParseMisbehaviour(devservice::MisbehaviourName(m), &parsed));
        EXPECT_EQ(parsed, m);
    }
}

// The list has both wildcard addresses, one from the range kept for documentation, and a name.
// Even localhost is refused, although it normally means loopback, so the address has to be given
// as a number.
TEST(DevServiceServerTest, ListensOnLoopbackOnly) {
    for (const char* address : {"0.0.0.0", "192.0.2.1", "::", "localhost"}) {
        Options options;
        options.bindAddress = address;
        options.zrnTlsPort = -1;
        options.tolmTlsPort = -1;
        devservice::Server server(options);
        std::string error;
        EXPECT_FALSE(server.Start(&error)) << address;
        // Start can also fail for other reasons, such as a missing certificate, so the text has to
        // show that the address was the cause.
        EXPECT_NE(error.find("loopback"), std::string::npos) << error;
    }
}

TEST(DevServiceServerTest, TwoServicesOnFreePortsNeverCollide) {
    zrntest::ServiceUnderTest first;
    zrntest::ServiceUnderTest second;
    // A set drops duplicates, so four entries mean four different ports. A single -1 would still
    // leave four entries, which is why it is looked for separately.
    std::set<int> ports = {first.Port(false), first.Port(true), second.Port(false), second.Port(true)};
    EXPECT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports.count(-1), 0u);
    first.server().Stop();
    // A stopped server reports -1 and not the port it used to have, so a caller cannot go on using
    // a stale number.
    EXPECT_EQ(first.server().ZrnPort(), -1);
}

TEST(DevServiceServerTest, AMissingCertificateIsReportedAtStart) {
    Options options;
    // Only the certificate is missing; the key path names the usual one, so the error has to point
    // at the certificate file.
    options.certificateFile = zrntest::CertPath("missing.crt");
    options.privateKeyFile = zrntest::CertPath("server.key");
    devservice::Server server(options);
    std::string error;
    EXPECT_FALSE(server.Start(&error));
    EXPECT_NE(error.find("missing.crt"), std::string::npos) << error;
    // Without TLS listeners no certificate is needed.
    options.zrnTlsPort = -1;
    options.tolmTlsPort = -1;
    options.httpsPort = -1;
    // A second server is built from the changed options; the one that failed is not started again.
    devservice::Server plainOnly(options);
    EXPECT_TRUE(plainOnly.Start(&error)) << error;
    EXPECT_EQ(plainOnly.ZrnTlsPort(), -1);
}

// The body has a pid and nothing else. The refusal is an ordinary answer with its own code, unlike
// a wrong magic, which ends the connection.
TEST(DevServiceServerTest, AKeyRequestWithoutTheKeyFieldsIsRefused) {
    zrntest::ServiceUnderTest service;
    auto client = zrntest::Connect(false, service.Port(false));
    ASSERT_TRUE(client);
    ASSERT_EQ(zrntest::SendRequest(*client, 0, zrn::kPlainBody, zrn::kApiKeyRequest, 2, "{\"pid\":\"PLNX\"}"),
              ZRNTCP_SUCCESS);
    std::string reply;
    ASSERT_EQ(client->ReceiveFrameHeader(reply), ZRNTCP_SUCCESS);
    // The quotes are part of the search, so the code must be a whole JSON string and not a piece
    // of a longer number.
    EXPECT_NE(reply.find("\"99001\""), std::string::npos) << reply;
}

TEST(DevServiceServerTest, ARequestWithAWrongMagicClosesTheConnection) {
    zrntest::ServiceUnderTest service;
    auto client = zrntest::Connect(false, service.Port(false));
    ASSERT_TRUE(client);
    // Only four bytes are given and the language fills the rest with zeros. The header therefore
    // goes out at full length, and the server is not left waiting for more of it.
    uint8_t header[zrn::kRequestHeaderSize] = {0x88, 0x02, 0x52, 0x00};
    ASSERT_EQ(client->SendFrame(header, nullptr, 0), ZRNTCP_SUCCESS);
    char byte;
    // Zero bytes received means the other side closed the stream, here without sending any answer
    // first.
    EXPECT_EQ(client->socket->Receive(&byte, 1), 0);
}

TEST(DevServiceFixturesTest, AnswersAreNamedByApiAndVersion) {
    devservice::FixtureFolder fixtures(QV_DEVSERVICE_FIXTURE_DIR);
    using devservice::ZrnChannel;
    // The channel picks the folder, and the API number and version make the file name. The same
    // pair, 2 and 1, thus leads to two different files, which keeps the answers of the channels
    // apart.
    EXPECT_EQ(fixtures.ZrnAnswerPath(ZrnChannel::kQueued, 2, 1),
              std::string(QV_DEVSERVICE_FIXTURE_DIR) + "/zrn/2-1.json");
    EXPECT_EQ(fixtures.ZrnAnswerPath(ZrnChannel::kLogin, 2, 1),
              std::string(QV_DEVSERVICE_FIXTURE_DIR) + "/tolm/2-1.json");
    for (ZrnChannel channel : {ZrnChannel::kQueued, ZrnChannel::kLogin}) {
        ASSERT_TRUE(fixtures.ZrnAnswer(channel, 2, 1).has_value());
        EXPECT_NE(fixtures.ZrnAnswer(channel, 2, 1)->find("\"00000\""), std::string::npos);
        // No fixture has this number, and it is too large for a signed 32-bit integer. A missing
        // file has to give no value, not an empty text.
        EXPECT_FALSE(fixtures.ZrnAnswer(channel, 4000000000u, 1).has_value());
    }
}

// The shipped answers are those a real service sends: the important announcement with its date, and
// each listed announcement's details under its own id (an id the service does not know is refused);
// a key that is not a plain name never names a file.
TEST(DevServiceFixturesTest, AnnouncementsAreAnsweredByTheirIdsWithTheirDates) {
    devservice::FixtureFolder fixtures(QV_DEVSERVICE_FIXTURE_DIR);
    using devservice::ZrnChannel;
    // A missing answer gives a null document, so the IsObject checks below fail cleanly. Parse
    // copies the strings, so the document may outlive the text it was read from.
    auto json = [](const std::optional<std::string>& text) {
        rapidjson::Document document;
        if (text) document.Parse(text->c_str());
        return document;
    };
    rapidjson::Document important = json(fixtures.ZrnAnswer(ZrnChannel::kQueued, 214, 3));
    // The order matters: HasMember may only be called on an object.
    ASSERT_TRUE(important.IsObject() && important.HasMember("pub"));
    EXPECT_STREQ(important["pub"]["sdt"].GetString(), "2026-12-10 09:00:00");

    rapidjson::Document list = json(fixtures.ZrnAnswer(ZrnChannel::kQueued, 228, 1));
    ASSERT_TRUE(list.IsObject() && list["list"].IsArray());
    std::set<std::string> titles;
    for (const rapidjson::Value& entry : list["list"].GetArray()) {
        rapidjson::Document details =
            json(fixtures.ZrnKeyedAnswer(ZrnChannel::kQueued, 229, 1, entry["id"].GetString()));
        // Checked before the members are read, since indexing a null document is not allowed in
        // RapidJSON.
        ASSERT_TRUE(details.IsObject()) << entry["id"].GetString();
        EXPECT_STREQ(details["code"].GetString(), "00000");
        EXPECT_STREQ(details["t"].GetString(), entry["t"].GetString());
        EXPECT_STREQ(details["sdt"].GetString(), entry["sdt"].GetString());
        EXPECT_GT(details["d"].GetStringLength(), 0u);
        titles.insert(details["t"].GetString());
    }
    // Equal titles would fall together in the set, so equal sizes show that each id led to an
    // announcement of its own.
    EXPECT_EQ(titles.size(), list["list"].Size());
    // Asked without an id, the same API still has an answer, but one whose code is not the success
    // code.
    EXPECT_STRNE(json(fixtures.ZrnAnswer(ZrnChannel::kQueued, 229, 1))["code"].GetString(), "00000");
    // Both the check and the lookup that relies on it are tried. The escaped dots must be refused
    // as they stand, because a percent sign is not part of a plain name.
    for (const char* key : {"", "../1", "1/../2", "a b", "%2e%2e"}) {
        EXPECT_FALSE(devservice::FixtureKeyIsPlain(key)) << key;
        EXPECT_FALSE(fixtures.ZrnKeyedAnswer(ZrnChannel::kQueued, 229, 1, key).has_value()) << key;
    }
}

TEST(DevServiceFixturesTest, AFixtureChangedWhileTheServiceRunsIsAnsweredAsItIsNow) {
    zrntest::TempFolder folder;
    const std::string path = folder.Path() + "/answer.json";
    devservice::FixtureFiles files;
    // Read before the file exists, so that the next read also proves that an absence is not
    // remembered.
    EXPECT_FALSE(files.Read(path).has_value());
    // The unnamed stream is closed at the end of the statement, so the text is on disk before it
    // is read.
    std::ofstream(path, std::ios::binary) << "{\"v\":1}";
    EXPECT_EQ(files.Read(path), "{\"v\":1}");
    EXPECT_EQ(files.Read(path), "{\"v\":1}");
    // The new text has 8 bytes and the old one 7, so the change shows in the size even when both
    // writes get the same file time.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "{\"v\":22}";  // rewritten in place
    EXPECT_EQ(files.Read(path), "{\"v\":22}");
    std::ofstream(folder.Path() + "/next.json", std::ios::binary) << "{\"v\":3}";
    std::filesystem::rename(folder.Path() + "/next.json", path);  // replaced
    EXPECT_EQ(files.Read(path), "{\"v\":3}");
    std::filesystem::remove(path);
    // Once the file is gone, the text read earlier must not be given out again.
    EXPECT_FALSE(files.Read(path).has_value());
}

TEST(DevServiceFixturesTest, TheUsageTimeLogLineNeverShowsTheMemberToken) {
    const std::string report =
        R"({"mem":"M0001","vornel_token":"secret-token-123","pid":"PLNX","sdt":"2026-01-05 09:00:00"})";
    const std::string line = devservice::UsageTimeLogLine(report);
    // Only the value of the token is replaced; the other members keep their values and their
    // order.
    EXPECT_EQ(line, R"(usage time: {"mem":"M0001","vornel_token":"****","pid":"PLNX","sdt":"2026-01-05 09:00:00"})");
    // Neither body is a JSON object with a token member to mask, so here the value has to be kept
    // out of the line in another way.
    for (const std::string& body :
         {std::string("vornel_token=secret-token-123"), std::string("[\"secret-token-123\"]")}) {
        EXPECT_EQ(devservice::UsageTimeLogLine(body).find("secret"), std::string::npos) << body;
    }
}

// The key-token logins of the login channel are answered only with the proof of their key token.
TEST(DevServiceServerTest, KeyTokenLoginsNeedTheirProof) {
    zrntest::ServiceUnderTest service;
    // Both APIs get a good answer in advance, so a refusal below cannot come from a missing
    // fixture.
    service.SetAnswer(devservice::ZrnChannel::kLogin, 141, 1, "{\"code\":\"00000\"}");
    service.SetAnswer(devservice::ZrnChannel::kLogin, 104, 6, "{\"code\":\"00000\"}");
    zrntest::ClientPtr client = zrntest::ConnectWithKey(false, service.TolmPort(false));
    ASSERT_TRUE(client);
    // The proof is made from K and T. The first row matches it, the second sends the same proof
    // with T2 and is refused, and the third sends none. The last row shows that API 104 with just
    // a uid is answered without a proof.
    const std::string proof = MakeKeyTokenProof("K", "T");
    struct Case {
        uint32_t api;
        uint16_t version;
        std::string body;
        std::string answer;
    } cases[] = {
        {141, 1, "{\"kid\":\"K\",\"ktime\":\"T\",\"ak\":\"" + proof + "\"}", "{\"code\":\"00000\"}"},
        {141, 1, "{\"kid\":\"K\",\"ktime\":\"T2\",\"ak\":\"" + proof + "\"}", "90086"},
        {141, 1, "{\"kid\":\"K\",\"ktime\":\"T\"}", "90086"},
        {104, 6, "{\"uid\":\"A\"}", "{\"code\":\"00000\"}"},
    };
    uint32_t id = 2000;
    for (const Case& c : cases) {
        std::string reply;
        // A refusal also counts as a successful round trip, because it arrives as an answer. The
        // same connection then serves the next row.
        ASSERT_EQ(zrntest::RoundTrip(*client, ++id, c.api, c.version, c.body, &reply), ZRNTCP_SUCCESS);
        EXPECT_NE(reply.find(c.answer), std::string::npos) << c.body << " gave " << reply;
    }
}

// A flood of made-up accounts, each with one wrong password, as many as the service's count of wrong
// passwords holds: the customer who has typed no wrong password still logs in with the right one.
TEST(DevServiceServerTest, AFloodOfMadeUpAccountsDoesNotKeepACustomerOut) {
    zrntest::ServiceUnderTest service;
    // Only the customer is listed, so each made-up name below is unknown to the service and still
    // gets the answer for a wrong password.
    service.SetFixtureFile("tolm/accounts.json", R"({"accounts":[{"acc":"A123456789","upw":"right"}]})");
    service.SetAnswer(devservice::ZrnChannel::kLogin, tolm::kLogin.api, tolm::kLogin.version, "{\"code\":\"00000\"}");
    zrntest::ClientPtr client = zrntest::ConnectWithKey(false, service.TolmPort(false));
    ASSERT_TRUE(client);
    uint32_t id = 3000;
    // A failed round trip is returned as text, so a comparison that fails shows the error number
    // in place of an empty reply.
    auto login = [&](const std::string& account, const std::string& digest) {
        std::string reply;
        const int rc = zrntest::RoundTrip(*client, ++id, tolm::kLogin.api, tolm::kLogin.version,
                                          R"({"acc":")" + account + R"(","upw":")" + digest + "\"}", &reply);
        return rc == ZRNTCP_SUCCESS ? reply : "error " + std::to_string(rc);
    };
    // The names F0, F1 and so on differ, so no account gets a second wrong password and none
    // should be made to wait.
    for (size_t i = 0; i < devservice::AccountLockout::kMaxTracked; ++i) {
        const std::string reply = login("F" + std::to_string(i), "wrong");
        ASSERT_NE(reply.find("\"10001\""), std::string::npos) << i << ": " << reply;
    }
    EXPECT_EQ(login("A123456789", "right"), "{\"code\":\"00000\"}");
}

}  // namespace
