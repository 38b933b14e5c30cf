// The product-tree list, then the clear-out of the trees it no longer names (the program folder holds
// a few tree files and their versions).
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "service/ProductTree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ProgramFolder();
    fuzz::WriteProgramFile("DAT/TREE/A.tree", "tree");
    fuzz::WriteProgramFile("DAT/TREE/b.TREE", "tree");
    CString code;
    if (ParseTreeList(fuzz::AsText(data, size), code)) RemoveStaleTreeFiles();
    return 0;
}
