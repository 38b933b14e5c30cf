#include "devservice/Fixtures.h"

#include <rapidjson/document.h>

#include <fstream>
#include <iterator>

namespace devservice {

std::string FixtureFolder::ZrnAnswerPath(ZrnChannel channel, uint32_t api, uint16_t version) const {
    return folder_ + (channel == ZrnChannel::kLogin ? "/tolm/" : "/zrn/") + std::to_string(api) + "-" + std::to_string(version) + ".json";
}

std::optional<std::string> FixtureFolder::ZrnAnswer(ZrnChannel channel, uint32_t api, uint16_t version) const {
    std::ifstream in(ZrnAnswerPath(channel, api, version), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> FixtureFolder::LoginAccounts() const {
    std::ifstream in(folder_ + "/tolm/accounts.json", std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

std::string RefusedAccountAnswer() {
    return "{\"code\":\"10001\",\"message\":\"帳號或密碼錯誤\"}";
}

std::string ExpandFixtureValues(std::string text, const FixtureValues& values) {
    for (const auto& [name, value] : values) {
        if (name.empty()) continue;
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
            text.replace(at, name.size(), value);
        }
    }
    return text;
}

std::string MissingZrnAnswer(uint32_t api, uint16_t version) {
    return "{\"code\":\"99999\",\"message\":\"devservice has no answer for api " + std::to_string(api) + " version " +
           std::to_string(version) + "\"}";
}

}  // namespace devservice
