// Product trees: data files (".tree") that the service publishes in versions and the client keeps in
// "DAT\TREE" of the program folder. The update step, the daily clear-out and the main window's
// reconnect action ask for the current tree list, download the trees whose versions changed, remove
// the trees that are no longer listed, and warn the user when a listed tree is missing. The program
// never reads a tree's content.
//
// The request carries "tree_ver", the stored "AATreetimestamp" (UpdateNotes.h). The answer fills
// ZRN::AATreeList: "00000" with the list's "ver", "path" and entries (each answer replaces the
// entries of the one before), "80009" when nothing changed.
#pragma once

#include <string_view>

#include "platform/String.h"

// POST "/v1/getTree" to the API server in use (the shared HTTPS client, UTF-8 URL and body). The
// result is the parser's: a failed transfer, or an API server index that selects no server (nothing
// is sent), gives false with an empty code.
bool HttpGetTree(CString& code);

// The same request on the queued channel (api 207, version 2), with the rules of TCPZRNGetFileList.
bool TCPZRNGetAATree(CString& code, CString& error);

// Applies a tree-list answer (UTF-8 JSON) to the process's ZRN::AATreeList, with the rules of
// ParseFileList.
bool ParseTreeList(std::string_view answer, CString& code);

// Deletes the ".tree" files of "DAT\TREE" that the current tree list does not name and empties their
// [AATreeVerInfo] keys; does nothing while the list is empty. Folders are left alone. Names compare
// exactly; a file whose name differs from a listed name only in case is the listed tree as the
// program's case-blind file names find it, and stays, unless the listed name's own file is also
// there. The key of such a case variant belongs to the listed tree and is left as it is. A file that
// cannot be deleted still has its key emptied (and a log line written).
void RemoveStaleTreeFiles();

// The folder of the trees as the missing-tree warning names it: "<program folder>\DAT\TREE\".
CString TreeFolderPath();

// Whether a pair of [AATreeVerInfo] names a tree that should be there and is not: the key contains
// ".tree", the value is not empty, and `folder` followed by the key is not a file. A key that would
// name a file outside the folder (a ".." component, an absolute path, a drive) counts as missing
// without the disk being asked.
bool IsMissingTreeFile(const CString& key, const CString& value, const CString& folder);

// The first pair of the range whose tree is missing (IsMissingTreeFile), or `last`.
template <class Iterator>
Iterator FindMissingTreeFile(Iterator first, Iterator last, const CString& folder) {
    for (; first != last; ++first) {
        if (IsMissingTreeFile(first->first, first->second, folder)) return first;
    }
    return last;
}
