/*
 * Turns a request's channel, api number and version into a file path, returns that file's bytes,
 * and builds the short JSON answers and log lines that need no file. FixtureFolder only composes
 * paths; its reads go through FixtureFiles, which compares a fresh stat with the identity it holds
 * and goes to the disk when they differ. Copies of a FixtureFolder share one FixtureFiles, whose
 * mutex guards the map of held files. The free functions keep no state and work on text that was
 * already read.
 */
#include "devservice/Fixtures.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>

#include "platform/Files.h"

namespace devservice {

std::optional<std::string> FixtureFiles::Read(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = held_.find(path);
        if (it != held_.end() && it->second.identity == platform::FileIdentity::Of(info)) return *it->second.bytes;
    }
    // Taken before the read starts, so that IsSettled can judge the file's identity against that
    // moment. The read runs without the lock: a slow file does not hold up other callers, and two
    // threads that miss together may both read it.
    const int64_t readStart = platform::RealTimeNanoseconds();
    auto bytes = std::make_shared<std::string>();
    if (!platform::ReadFileBytes(path, *bytes, info)) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.erase(path);
        return std::nullopt;
    }
    platform::FileIdentity identity = platform::FileIdentity::Of(info);
    std::lock_guard<std::mutex> lock(mutex_);
    if (platform::IsSettled(identity, readStart)) {
        held_[path] = Held{identity, bytes};
    } else {
        // Bytes that are not settled are still returned but not held, so the next call reads the
        // file again.
        held_.erase(path);
    }
    return *bytes;
}

std::string FixtureFolder::ZrnAnswerPath(ZrnChannel channel, uint32_t api, uint16_t version) const {
    return folder_ + (channel == ZrnChannel::kLogin ? "/tolm/" : "/zrn/") + std::to_string(api) + "-" +
           std::to_string(version) + ".json";
}

std::optional<std::string> FixtureFolder::ZrnAnswer(ZrnChannel channel, uint32_t api, uint16_t version) const {
    return files_->Read(ZrnAnswerPath(channel, api, version));
}

bool FixtureKeyIsPlain(const std::string& key) {
    if (key.empty() || key.size() > 64) return false;
    for (char c : key) {
        const bool plain =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
        if (!plain) return false;
    }
    return true;
}

std::optional<std::string> FixtureFolder::ZrnKeyedAnswer(ZrnChannel channel, uint32_t api, uint16_t version,
                                                         const std::string& key) const {
    if (!FixtureKeyIsPlain(key)) return std::nullopt;
    std::string path = ZrnAnswerPath(channel, api, version);
    // ZrnAnswerPath must keep ending in these five characters. On the queued channel, api 2
    // version 1 with the key "77" goes from "/zrn/2-1.json" to "/zrn/2-1/77.json" below the
    // folder.
    path.resize(path.size() - 5);  // without ".json"
    return files_->Read(path + "/" + key + ".json");
}

std::optional<std::string> FixtureFolder::LoginAccounts() const {
    return files_->Read(folder_ + "/tolm/accounts.json");
}

namespace {

std::string StringMemberOf(const rapidjson::Value& object, const char* name) {
    auto member = object.FindMember(name);
    if (member == object.MemberEnd() || !member->value.IsString()) return {};
    return std::string(member->value.GetString(), member->value.GetStringLength());
}

}  // namespace

bool AccountListed(const std::string& accounts, const std::string& loginBody) {
    rapidjson::Document list;
    list.Parse(accounts.data(), accounts.size());
    rapidjson::Document login;
    login.Parse(loginBody.data(), loginBody.size());
    if (list.HasParseError() || !list.IsObject() || login.HasParseError() || !login.IsObject()) return false;
    const std::string account = StringMemberOf(login, "acc");
    const std::string digest = StringMemberOf(login, "upw");
    // StringMemberOf gives an empty text for a member that is missing or not a string. Without
    // this check a login lacking "upw" would match an entry of the same account that lacks it too.
    if (account.empty() || digest.empty()) return false;
    auto entries = list.FindMember("accounts");
    if (entries == list.MemberEnd() || !entries->value.IsArray()) return false;
    for (const rapidjson::Value& entry : entries->value.GetArray()) {
        if (entry.IsObject() && StringMemberOf(entry, "acc") == account && StringMemberOf(entry, "upw") == digest) {
            return true;
        }
    }
    return false;
}

std::string RefusedAccountAnswer() { return "{\"code\":\"10001\",\"message\":\"帳號或密碼錯誤\"}"; }

std::string ExpandFixtureValues(std::string text, const FixtureValues& values) {
    for (const auto& [name, value] : values) {
        // An empty name is found at every position, so the loop below would never end.
        if (name.empty()) continue;
        // The search resumes behind the inserted value, so a value holding its own name is not
        // expanded again. A later pair does see text that an earlier one inserted, so the order of
        // the pairs can matter.
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
            text.replace(at, name.size(), value);
        }
    }
    return text;
}

std::string UsageTimeLogLine(const std::string& body) {
    rapidjson::Document report;
    report.Parse(body.data(), body.size());
    if (report.HasParseError() || !report.IsObject()) {
        return "usage time: a body that is not a JSON object (" + std::to_string(body.size()) + " bytes)";
    }
    auto token = report.FindMember("vornel_token");
    if (token != report.MemberEnd()) token->value.SetString("****");
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    // The writer escapes control characters, so the report stays on one log line and has no zero
    // byte that would cut GetString short.
    report.Accept(writer);
    return std::string("usage time: ") + text.GetString();
}

std::string MissingZrnAnswer(uint32_t api, uint16_t version) {
    return "{\"code\":\"99999\",\"message\":\"devservice has no answer for api " + std::to_string(api) + " version " +
           std::to_string(version) + "\"}";
}

}  // namespace devservice
