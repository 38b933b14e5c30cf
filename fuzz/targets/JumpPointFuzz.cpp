// The jump-point answers of the three market letters, applied as the login step applies them: kept in
// the letter's file and read into the process's tables. The first byte picks the letter; with the
// letter's file present, a refused answer falls back to it.
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "service/JumpPoint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ProgramFolder();
    fuzz::InputReader input(data, size);
    static const char16_t* const kLetters[] = {u"S", u"F", u"O"};
    const uint8_t choice = input.Byte();
    const CString letter = kLetters[choice % 3];
    if (choice & 0x80) fuzz::RemoveProgramFile("DAT");
    UpdateJumpPointFiles(letter, input.Rest());
    ReadJumpPointTables([&](const JumpPointTables& tables) {
        const auto& entries = JumpPointsForMarketType(tables, u"01");
        return FindJumpPointEntry(entries, u"01A") != nullptr;
    });
    return 0;
}
