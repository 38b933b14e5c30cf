#include "service/ZRN.h"

namespace ZRN {

// Allocated once and never destroyed: threads that outlive main (the log writer, an abandoned probe)
// may still read them while the process ends.
_ZRN& GetServiceInfo() {
    static _ZRN* const info = new _ZRN();
    return *info;
}

PatchFileList& GetPatchFileList() {
    static PatchFileList* const files = new PatchFileList();
    return *files;
}

AATreeList& GetAATreeList() {
    static AATreeList* const trees = new AATreeList();
    return *trees;
}

std::shared_mutex& ServiceRecordsMutex() {
    static std::shared_mutex* const mutex = new std::shared_mutex();
    return *mutex;
}

}  // namespace ZRN
