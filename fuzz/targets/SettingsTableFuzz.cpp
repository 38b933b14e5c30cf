// The encrypted settings tables ("switch.ini", "color.ini", "function_dic.ini"): a table file read,
// decrypted and parsed by its query as the program does on first use, then used as the program uses
// it: the enabled switches collected, the colours entered into a colour centre.
//
// Input: a choice byte, then the file. Choice bit 0 set: the rest is the table's text, encrypted here
// with the table key (so that the parser sees it); clear: the rest is the file's bytes as they are
// (the decryption and its padding). Bits 1 and 2 pick the table.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/CipherSettings.h"
#include "foundation/ColorCenter.h"
#include "foundation/DBQuery.h"
#include "foundation/VersionControl.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartDiscardingLog();
    static const foundation::CipherSettings cipher = foundation::DefaultCipherSettings();
    fuzz::InputReader input(data, size);
    const uint8_t choice = input.Byte();
    const std::string text(input.Rest());
    const std::string file = (choice & 1) ? dbquery::AesCbcEncryptString(text, cipher.tableKey, cipher.tableIv) : text;

    dbquery::CDBQueryManager tables;
    switch ((choice >> 1) % 3) {
        case 0: {
            fuzz::WriteProgramFile("SYS/UPDATE/switch.ini", file);
            CVersionControl versions;
            CollectEnabledSwitches(tables.GetQuery<dbquery::CSwitchQuery>(), versions);
            break;
        }
        case 1: {
            fuzz::WriteProgramFile("SYS/UPDATE/color.ini", file);
            CColorCenter colors;
            if (auto query = tables.GetQuery<dbquery::CColorQuery>()) {
                for (const auto& [id, record] : *query) colors.AddColorRecord(id, record);
            }
            break;
        }
        default:
            fuzz::WriteProgramFile("SYS/UPDATE/function_dic.ini", file);
            tables.GetQuery<dbquery::CFunctionDicQuery>();
            break;
    }
    return 0;
}
