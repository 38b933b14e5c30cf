// The jump-point answers of the three market letters, applied as the login step applies them: kept in
// the letter's file and read into the process's tables. The first byte picks the letter; with the
// letter's file present, a refused answer falls back to it.
//
// Input: the choice byte, then the answer or its pieces repeated (fuzz::ExpandedText), up to the 32 MiB
// of an HTTPS answer.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "service/JumpPoint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ProgramFolder();
    fuzz::InputReader input(data, size);
    static const char16_t* const kLetters[] = {u"S", u"F", u"O"};
    const uint8_t choice = input.Byte();
    const CString letter = kLetters[choice % 3];
    if (choice & 0x80) fuzz::RemoveProgramFile("DAT");
    const std::string_view rest = input.Rest();
    std::string storage;
    UpdateJumpPointFiles(letter, fuzz::ExpandedText(reinterpret_cast<const uint8_t*>(rest.data()), rest.size(),
                                                    fuzz::kMaxAnswerBytes, storage));
    ReadJumpPointTables([&](const JumpPointTables& tables) {
        const auto& entries = JumpPointsForMarketType(tables, u"01");
        return FindJumpPointEntry(entries, u"01A") != nullptr;
    });
    return 0;
}
