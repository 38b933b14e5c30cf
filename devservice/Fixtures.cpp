#include "devservice/Fixtures.h"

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
