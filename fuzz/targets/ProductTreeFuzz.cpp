// The product-tree list, then the clear-out of the trees it no longer names (the program folder holds
// a few tree files and their versions), and the versions of the listed trees recorded as the update
// records them.
//
// What must hold: a tree's version, once recorded, reads back under the tree's name, and recording it
// never changes the version of the tree list itself.
//
// Input: the answer, or its pieces repeated (fuzz::ExpandedText), up to the 32 MiB of an HTTPS answer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "service/ProductTree.h"
#include "service/UpdateNotes.h"
#include "service/ZRN.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ProgramFolder();
    fuzz::RemoveProgramFile("USER/UPDATE");
    fuzz::WriteProgramFile("DAT/TREE/A.tree", "tree");
    fuzz::WriteProgramFile("DAT/TREE/b.TREE", "tree");
    CString code;
    std::string storage;
    if (!ParseTreeList(fuzz::ExpandedText(data, size, fuzz::kMaxAnswerBytes, storage), code)) return 0;
    RemoveStaleTreeFiles();
    const ZRN::AATreeList trees =
        ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) { return records.trees; });
    const CString listVersion = GetAATreeTimestamp();
    for (int i = 0; i < trees.list.GetSize() && i < 8; ++i) {
        const CString& name = trees.list[i].fileName;
        if (!SetAATreeVersion(name, u"20240301")) continue;
        if (GetAATreeVersion(name) != u"20240301" || GetAATreeTimestamp() != listVersion) {
            std::fprintf(stderr, "the version of tree \"%s\" does not read back as its own\n", name.ToUtf8().c_str());
            std::abort();
        }
    }
    return 0;
}
