// The toolbar's user files in "USER\SCR": the last split button ("..._toolbar_split.json") and the
// custom pages ("..._custom_<n>.json"), under the current or the older name (which the naming rule
// moves to the current one first), read as the main window reads them.
//
// What must hold: a button name read back and saved again reads back the same.
//
// Input: a choice byte (bit 0: the user's product code is the maker's "VNL", so the older names are
// used as they are; bit 1: the file lies under the older name; bits 2-4: which custom page, 0 for the
// button file), then the file's bytes.
#include <rapidjson/document.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "service/ZRN.h"
#include "shell/CustomViews.h"
#include "shell/ToolbarSplit.h"
#include "shell/UserFiles.h"

namespace {

constexpr char16_t kUid[] = u"A123456789";

void SetUser(const CString& pid) {
    ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) {
        records.info.uid = kUid;
        records.info.pid = pid;
        return true;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ProgramFolder();
    fuzz::InputReader input(data, size);
    const uint8_t choice = input.Byte();
    const std::string_view bytes = input.Rest();
    const bool maker = choice & 1;
    const bool older = choice & 2;
    const int page = (choice >> 2) & 7;
    SetUser(maker ? u"VNL" : u"PLNX");
    fuzz::RemoveProgramFile("USER/SCR");

    std::string suffix = "_toolbar_split.json";
    if (page >= 1 && page <= kCustomPageCount) suffix = "_custom_" + std::to_string(page) + ".json";
    const std::string uid = CString(kUid).ToUtf8();
    const std::string name =
        older ? uid + suffix : std::string("W") + (maker ? "VNL" : "PLNX") + uid.substr(uid.size() - 5) + suffix;
    fuzz::WriteProgramFile("USER/SCR/" + name, bytes);

    if (page >= 1 && page <= kCustomPageCount) {
        rapidjson::Document document;
        const CString path = shell::CustomPageFilePath(page);
        if (!path.IsEmpty()) ReadJsonFile(document, path);
        return 0;
    }
    std::string button;
    if (!LoadSplitButtonName(button) || button.empty()) return 0;
    if (!SaveSplitButtonName(button)) return 0;
    std::string again;
    if (!LoadSplitButtonName(again) || again != button) {
        std::fprintf(stderr, "a button name does not read back as it was saved\n");
        std::abort();
    }
    return 0;
}
