/*
 * Keeps one process-wide list of pointers to resource entries and answers Win32-style lookups from
 * it. Registration appends to the list and unregistration removes from it, both under the mutex
 * that a lookup also holds. A found entry is itself the handle, from which the later calls read
 * data and size without locking, so it is good only while its module stays loaded.
 */
#include "platform/Resource.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CaseFold.h"

namespace platform {
namespace {

struct ResourceTable {
    std::mutex mutex;
    std::vector<const ResourceEntry*> entries;
};
ResourceTable& Table() {
    // Never deleted, so modules that unregister during program exit still find a live table and
    // mutex.
    static ResourceTable* table = new ResourceTable();
    return *table;
}

// A name or type given as a number: MAKEINTRESOURCE, or the text "#123".
bool AsNumber(LPCWSTR p, WORD* out) {
    if (IS_INTRESOURCE(p)) {
        *out = static_cast<WORD>(reinterpret_cast<uintptr_t>(p));
        return true;
    }
    if (p[0] != u'#' || !p[1]) return false;
    unsigned v = 0;
    for (LPCWSTR c = p + 1; *c; ++c) {
        // The range test precedes the multiplication, so v cannot wrap however many digits follow:
        // "#655360" stops at its last digit, with v already 65536.
        if (*c < u'0' || *c > u'9' || v > 0xFFFF) return false;
        v = v * 10 + static_cast<unsigned>(*c - u'0');
    }
    if (v > 0xFFFF) return false;
    *out = static_cast<WORD>(v);
    return true;
}

bool NameMatches(const ResourceEntry& e, LPCWSTR name) {
    WORD id;
    // A numeric name matches only unnamed entries, so "#123" and MAKEINTRESOURCE(123) find the
    // same one.
    if (AsNumber(name, &id)) return !e.name && e.id == id;
    return e.name && EqualsNoCase(e.name, name);
}

bool TypeMatches(const ResourceEntry& e, LPCWSTR type) {
    if (IS_INTRESOURCE(type)) {
        // Numeric types are written "#n" in the table.
        std::u16string text = u"#";
        for (char c : std::to_string(reinterpret_cast<uintptr_t>(type))) text += static_cast<char16_t>(c);
        return EqualsNoCase(e.type, text);
    }
    return EqualsNoCase(e.type, type);
}

}  // namespace

bool RegisterResources(const ResourceEntry* entries, size_t count) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    for (size_t i = 0; i < count; ++i) table.entries.push_back(&entries[i]);
    return true;
}

void UnregisterResources(const ResourceEntry* entries, size_t count) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    // std::less orders pointers into unrelated arrays, which the built-in < does not guarantee.
    std::less<> before;
    std::erase_if(table.entries,
                  [&](const ResourceEntry* e) { return !before(e, entries) && before(e, entries + count); });
}

}  // namespace platform

HRSRC FindResource(HMODULE, LPCWSTR name, LPCWSTR type) {
    if (!name || !type) return nullptr;
    auto& table = platform::Table();
    std::lock_guard lock(table.mutex);
    // Newest first, so a later registration hides an earlier one.
    for (auto it = table.entries.rbegin(); it != table.entries.rend(); ++it)
        if (platform::NameMatches(**it, name) && platform::TypeMatches(**it, type)) return *it;
    return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) { return resource ? const_cast<uint8_t*>(resource->data) : nullptr; }

LPVOID LockResource(HGLOBAL loaded) { return loaded; }

DWORD SizeofResource(HMODULE, HRSRC resource) { return resource ? static_cast<DWORD>(resource->size) : 0; }

// Nothing to free: LoadResource returns the entry's own bytes, not a copy.
BOOL FreeResource(HGLOBAL) { return FALSE; }
