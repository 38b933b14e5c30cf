/*
 * Reads and writes section/key text files behind the Windows private-profile functions and a set
 * of `platform` functions that return strings and lists. Reads go through `Load`, which hands out
 * a shared, parsed and indexed `Document`, from a process-wide cache when a fresh `stat` still
 * matches the identity stored with it. Writes go through `Rewrite`, which bypasses that cache: it
 * takes the file's write lock, reads the lines from disk, lets a callback edit a copy of them,
 * replaces the file only if the callback reports a change, and then drops the cached entries for
 * that path. The cache map is guarded by one mutex, while the documents in it are constant and
 * stay alive through the `shared_ptr` each reader holds.
 */
#include "platform/Profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/AtomicFile.h"
#include "platform/CaseFold.h"
#include "platform/CodePage.h"
#include "platform/FileIdentity.h"
#include "platform/Files.h"
#include "platform/Paths.h"

using platform::EqualsNoCase;
using platform::FailWith;
using platform::FailWithErrno;
using platform::ProfileEncoding;

namespace {

// --- lines ---

enum class Kind { Blank, Comment, Section, Entry };

// One parsed line. The views point into the text given to `Parse`, so a `Line` must not outlive
// that text or be used after the text is changed. `hasValue` tells `key=` (true, empty value) from
// a bare `key` (false).
struct Line {
    Kind kind = Kind::Blank;
    std::u16string_view name;
    std::u16string_view value;
    bool hasValue = false;
};

bool IsBlank(char16_t c) { return platform::IsProfileBlank(c); }

std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The caller's section and key names and default value lose only spaces, as on Windows: a tab or
// another blank in them is part of the name (lines of the file are trimmed of every blank).
std::u16string_view TrimSpaces(std::u16string_view s) {
    while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
    return s;
}

std::u16string_view TrimTrailingSpaces(std::u16string_view s) {
    while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
    return s;
}

// Removes one matching pair of quotes, so `"a"` gives `a` and `""a""` gives `"a"`. The size test
// keeps a lone quote character from counting as both its opening and its closing quote.
std::u16string_view StripQuotes(std::u16string_view v) {
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

// Classifies a line by its first character that is not blank; whatever is not blank, a comment or
// a section header is an entry. The entry splits at the first `=`, so ` key = a=b ` gives the name
// `key` and the value `a=b`.
Line Parse(std::u16string_view raw) {
    Line line;
    std::u16string_view t = Trim(raw);
    if (t.empty()) return line;
    if (t[0] == u';') {
        line.kind = Kind::Comment;
        return line;
    }
    if (t[0] == u'[') {
        line.kind = Kind::Section;
        size_t close = t.find(u']');
        // For `[ab]` the bracket is at 3 and the name is the 2 characters from index 1. Without a
        // closing bracket the rest of the line is the name, and text after a closing bracket is
        // ignored.
        line.name = Trim(t.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1));
        return line;
    }
    line.kind = Kind::Entry;
    size_t eq = t.find(u'=');
    if (eq == std::u16string_view::npos) {
        line.name = t;
    } else {
        line.name = Trim(t.substr(0, eq));
        line.value = Trim(t.substr(eq + 1));
        line.hasValue = true;
    }
    return line;
}

// --- the text of a file ---

// Section and key names compared without case, for the index of a file.
struct NoCaseHash {
    using is_transparent = void;
    // Folds each character before mixing it in, because names that `NoCaseEqual` treats as equal
    // must have equal hashes or the map would not find them.
    size_t operator()(std::u16string_view name) const {
        size_t hash = 14695981039346656037ull;
        for (char16_t c : name) hash = (hash ^ platform::FoldCase(c)) * 1099511628211ull;
        return hash;
    }
};

struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const { return EqualsNoCase(a, b); }
};

// The first section of a name: where it starts and ends, and the first value of each of its keys
// (quotes not yet removed).
struct SectionIndex {
    // Both are positions in `Document::parsed`: the section's own lines run from `header + 1` up
    // to, but not including, `end`.
    size_t header = 0;
    size_t end = 0;
    std::unordered_map<std::u16string_view, std::u16string_view, NoCaseHash, NoCaseEqual> firstValues;
};

// The text of a file and its lines; a document read for lookups also holds each line parsed and
// the index of its sections. Its views point into its own text, so it never moves.
struct Document {
    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    ProfileEncoding encoding = ProfileEncoding::Ansi;
    std::u16string text;
    std::vector<std::u16string_view> lines;
    // `parsed` and `sections` are filled by `Index`. They stay empty in a document loaded for
    // writing, where the lines are about to change anyway.
    std::vector<Line> parsed;
    std::unordered_map<std::u16string_view, SectionIndex, NoCaseHash, NoCaseEqual> sections;
};

// Parses the lines once and records the first section of each name. With the lines `[a]`, `x=1`,
// `x=2`, `[b]`, `[A]`, `x=3`, section `a` gets header 0, end 3 and `x` as `1`; the later `[A]`
// adds nothing to it.
void Index(Document& doc) {
    doc.parsed.reserve(doc.lines.size());
    for (std::u16string_view raw : doc.lines) doc.parsed.push_back(Parse(raw));
    SectionIndex* current = nullptr;  // null inside a later section of a name already indexed
    for (size_t i = 0; i < doc.parsed.size(); ++i) {
        const Line& line = doc.parsed[i];
        if (line.kind == Kind::Section) {
            if (current) current->end = i;
            // `try_emplace` leaves an existing section as it is and reports that through `first`.
            // The pointer kept in `current` stays valid while more sections are added, since an
            // `unordered_map` does not move its elements when it grows.
            auto [it, first] = doc.sections.try_emplace(line.name);
            current = first ? &it->second : nullptr;
            if (current) current->header = i;
        } else if (line.kind == Kind::Entry && current) {
            // The first value of a repeated key stays; a plain assignment would let the last one
            // win, and lookups would then disagree with `SetValue`, which edits the first.
            current->firstValues.try_emplace(line.name, line.value);
        }
    }
    // The last section has no following header to close it, so it ends with the file.
    if (current) current->end = doc.parsed.size();
}

const SectionIndex* FindSection(const Document& doc, std::u16string_view app) {
    auto it = doc.sections.find(TrimSpaces(app));
    return it == doc.sections.end() ? nullptr : &it->second;
}

// Picks the encoding from the byte order mark, removes the mark and splits the text into lines;
// without a mark the bytes are taken as ANSI. The encoding is remembered so that `Rewrite` can
// write an existing file back in the same one.
void Decode(std::string_view bytes, Document& doc) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        doc.encoding = ProfileEncoding::Utf16Le;
        doc.text = Utf16LeBytesToWide(bytes.substr(2));
    } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        doc.encoding = ProfileEncoding::Utf8;
        doc.text = Utf8ToWide(bytes.substr(3));
    } else {
        doc.encoding = ProfileEncoding::Ansi;
        doc.text = AnsiToWide(bytes);
    }
    // The lines are views into `doc.text`, so the text must have its final content before the
    // first line is cut.
    std::u16string_view text(doc.text);
    doc.lines.reserve(text.size() / 24);
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c != u'\n' && c != u'\r') continue;
        doc.lines.push_back(text.substr(start, i - start));
        // A carriage return followed by a line feed is one break, so `a\r\n\r\nb` gives `a`, an
        // empty line and `b`. A lone `\r` or `\n` also ends a line.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    // Keeps a last line that has no break. A text that ends with a break gets no extra empty line
    // here, so repeated rewriting does not make the file grow.
    if (start < text.size()) doc.lines.push_back(text.substr(start));
}

// Ends each line with `\r\n`, the last one too, so a rewritten file has uniform line breaks
// whatever it used before. The byte order mark that `Decode` removed is put back for the two
// Unicode encodings.
std::string Encode(const std::vector<std::u16string>& lines, ProfileEncoding encoding) {
    // Sized once: a file of long values is copied into the text once, not again at each growth.
    size_t length = 0;
    for (const std::u16string& line : lines) length += line.size() + 2;
    std::u16string text;
    text.reserve(length);
    for (const std::u16string& line : lines) {
        text += line;
        text += u"\r\n";
    }
    switch (encoding) {
        case ProfileEncoding::Utf16Le:
            return "\xFF\xFE" + WideToUtf16LeBytes(text);
        case ProfileEncoding::Utf8:
            return "\xEF\xBB\xBF" + WideToUtf8(text);
        case ProfileEncoding::Ansi:
            break;
    }
    return WideToAnsi(text);
}

// `Missing` is kept apart from `Failed` because a writer may create a missing file, but must not
// replace one it could not read.
enum class LoadResult { Loaded, Missing, Failed };

// Reads the file straight from disk, without the cache and without an index. `Rewrite` calls it
// under the write lock, so the edit starts from the current content.
LoadResult LoadNative(const std::string& path, Document& doc) {
    std::string bytes;
    if (!platform::ReadFileBytes(path, bytes))
        return errno == ENOENT || errno == ENOTDIR ? LoadResult::Missing : LoadResult::Failed;
    Decode(bytes, doc);
    return LoadResult::Loaded;
}

// --- the cache of parsed files ---
//
// Reads keep the parsed text of each file they read, keyed by the name the caller gave, and use it
// again while the file is still the one they parsed: on every call the file's identity is compared
// with the one it had when it was read (platform/FileIdentity.h, which also says when a file read a
// moment after it changed may be kept). A write through the project's writer drops the files it
// replaced.

using platform::FileIdentity;

// When set, `ReadDocument` keeps a file in the cache even if `IsSettled` would refuse it.
std::atomic<bool> g_settledForTesting{false};
std::atomic<uint64_t> g_filesParsed{0};
// A limit on names, not on bytes. `Load` empties the whole map when a new name would exceed it, so
// with 64 names held the 65th ends up as the sole entry.
constexpr size_t kMaxCachedFiles = 64;

// What the cache holds for one caller-given name. `nativePath` is the resolved path, used to
// `stat` the file without resolving the name again and to find the entries to drop after a write.
struct CachedFile {
    uint64_t folderGeneration = 0;  // a relative name resolves in the program folder of its time
    std::string nativePath;
    FileIdentity identity;
    std::shared_ptr<const Document> doc;
};

struct NameHash {
    using is_transparent = void;
    // Being transparent, it lets the map be searched with a view, so a cache hit does not build a
    // string for the name.
    size_t operator()(std::u16string_view name) const { return std::hash<std::u16string_view>()(name); }
};

struct DocumentCache {
    std::mutex mutex;
    // Entries are replaced, never changed, so a reader holds one without the lock.
    std::unordered_map<std::u16string, std::shared_ptr<const CachedFile>, NameHash, std::equal_to<>> byName;
};

DocumentCache& Cache() {
    // Never destroyed: settings are read by timer callbacks and workers until the process ends.
    static auto* cache = new DocumentCache;
    return *cache;
}

// Reads and parses the file, with the identity of what was read when it may be kept.
LoadResult ReadDocument(const std::string& path, Document& doc, std::optional<FileIdentity>& keepable) {
    keepable.reset();
    // Taken before the read begins, so that `IsSettled` judges the file against a moment when none
    // of its bytes had been read yet.
    const int64_t readStart = platform::RealTimeNanoseconds();
    std::string bytes;
    struct stat st;
    if (!platform::ReadFileBytes(path, bytes, st)) {
        return errno == ENOENT || errno == ENOTDIR ? LoadResult::Missing : LoadResult::Failed;
    }
    Decode(bytes, doc);
    Index(doc);
    // Counts actual parses; a cache hit does not reach this line, which lets a test tell the two
    // apart.
    ++g_filesParsed;
    // Uses the `stat` data that came with the read. A separate `stat` by path could describe a
    // different file, put in place after the bytes were read.
    FileIdentity identity = FileIdentity::Of(st);
    if (platform::IsSettled(identity, readStart) || g_settledForTesting) keepable = identity;
    return LoadResult::Loaded;
}

// The parsed file named by the caller, from the cache while the file is unchanged.
LoadResult Load(LPCTSTR fileName, std::shared_ptr<const Document>& out) {
    // Never destroyed: settings are read by timer callbacks and workers until the process ends.
    static const auto* kEmpty = new std::shared_ptr<const Document>(std::make_shared<const Document>());
    // `out` always points to a document, an empty one when nothing was loaded, so callers may
    // dereference it without looking at the result.
    out = *kEmpty;
    if (!fileName || !*fileName) return LoadResult::Missing;
    std::u16string_view name(fileName);
    // Read before the path is resolved. If the program folder changes in between, the entry is
    // stored under the older generation and the next call loads the file again instead of trusting
    // a path of uncertain origin.
    const uint64_t generation = platform::ProgramFolderGeneration();
    DocumentCache& cache = Cache();
    std::shared_ptr<const CachedFile> known;
    {
        // The lock covers just the map lookup. The `stat`, the read and the parse run without it,
        // so a slow file does not hold up readers of others; two threads may then parse the same
        // file, and the later one to finish replaces the entry.
        std::lock_guard<std::mutex> lock(cache.mutex);
        auto it = cache.byName.find(name);
        if (it != cache.byName.end() && it->second->folderGeneration == generation) known = it->second;
    }
    struct stat st;
    // A failed `stat` or a different identity falls through to a fresh read, which settles whether
    // the file is missing and updates or removes the entry.
    if (known && stat(known->nativePath.c_str(), &st) == 0 && FileIdentity::Of(st) == known->identity) {
        out = known->doc;
        return LoadResult::Loaded;
    }

    std::string path = platform::ResolvePath(name);
    auto doc = std::make_shared<Document>();
    std::optional<FileIdentity> keepable;
    LoadResult result = ReadDocument(path, *doc, keepable);
    if (result == LoadResult::Loaded) out = doc;
    std::lock_guard<std::mutex> lock(cache.mutex);
    // Searched again because the lock was released meanwhile and another thread may have added,
    // replaced or removed the entry.
    auto it = cache.byName.find(name);
    // Nothing may be kept when the file was missing, unreadable or not yet settled. The old entry
    // goes as well, but the caller still gets the document if it was loaded.
    if (!keepable) {
        if (it != cache.byName.end()) cache.byName.erase(it);
        return result;
    }
    auto fresh = std::make_shared<const CachedFile>(CachedFile{generation, std::move(path), *keepable, std::move(doc)});
    if (it != cache.byName.end()) {
        it->second = std::move(fresh);
        return result;
    }
    // Clearing drops only the cache's own references; documents that readers hold live on until
    // they release them.
    if (cache.byName.size() >= kMaxCachedFiles) cache.byName.clear();
    cache.byName.emplace(std::u16string(name), std::move(fresh));
    return result;
}

// Forgets what the cache holds of the file at `path` (a file-system path).
void DropCached(const std::string& path) {
    DocumentCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // One file can be cached under several names, such as a relative and an absolute one, so the
    // entries are matched by resolved path and not by key.
    std::erase_if(cache.byName, [&](const auto& entry) { return entry.second->nativePath == path; });
}

// Finds the next header of that name at or after `from`, or returns `npos`. It parses the lines as
// it goes, since lines being edited have no index that would still be right after an insert or
// erase.
template <class Lines>
size_t FindSectionLine(const Lines& lines, std::u16string_view app, size_t from = 0) {
    app = TrimSpaces(app);
    for (size_t i = from; i < lines.size(); ++i) {
        Line line = Parse(lines[i]);
        if (line.kind == Kind::Section && EqualsNoCase(line.name, app)) return i;
    }
    return std::u16string_view::npos;
}

// Returns the position of the next header of whatever name, or the number of lines, so the
// section's own lines are `header + 1` up to but not including the result.
template <class Lines>
size_t SectionEnd(const Lines& lines, size_t header) {
    for (size_t i = header + 1; i < lines.size(); ++i) {
        if (Parse(lines[i]).kind == Kind::Section) return i;
    }
    return lines.size();
}

// The first value of the key in the first section of that name.
std::optional<std::u16string_view> Lookup(const Document& doc, std::u16string_view app, std::u16string_view key) {
    const SectionIndex* section = FindSection(doc, app);
    if (!section) return std::nullopt;
    auto it = section->firstValues.find(TrimSpaces(key));
    if (it == section->firstValues.end()) return std::nullopt;
    // The index keeps values as written and quotes come off only here; `GetPrivateProfileSection`
    // relies on that to list values with their quotes.
    return StripQuotes(it->second);
}

// --- buffers ---

DWORD CopyValue(std::u16string_view value, LPTSTR buffer, DWORD size) {
    // `size` must be at least 1, which the callers check; with 0 the `size - 1` below would wrap.
    // The value needs room for its null: `abc` fits in 4, while `hello` in 4 becomes `hel` with
    // `ERROR_MORE_DATA` and a result of 3.
    if (value.size() < size) {
        std::copy(value.begin(), value.end(), buffer);
        buffer[value.size()] = 0;
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(value.size());
    }
    std::copy_n(value.begin(), size - 1, buffer);
    buffer[size - 1] = 0;
    SetLastError(ERROR_MORE_DATA);
    return size - 1;
}

// Null-separated strings ending with a second null. The count excludes the final null.
DWORD CopyList(const std::vector<std::u16string_view>& items, LPTSTR buffer, DWORD size) {
    std::u16string joined;
    for (std::u16string_view item : items) {
        if (item.empty()) continue;  // an empty string would end the list early
        joined += item;
        joined.push_back(0);
    }
    // The extra 1 is the final null. `a` and `bc` join to 5 characters including their own nulls,
    // so they need a buffer of 6 and the result is 5.
    if (joined.size() + 1 <= size) {
        std::copy(joined.begin(), joined.end(), buffer);
        buffer[joined.size()] = 0;
        // An empty list also ends in two nulls where there is room, so a caller that looks for the
        // double null finds it.
        if (joined.empty() && size >= 2) buffer[1] = 0;
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(joined.size());
    }
    // A buffer of 1 cannot hold the double null, and `size - 2` below would wrap.
    if (size < 2) {
        buffer[0] = 0;
        SetLastError(ERROR_MORE_DATA);
        return 0;
    }
    // Cuts the list so that it still ends in two nulls: `a` and `bc` in a buffer of 5 become `a`,
    // null, `b`, null, null, with a result of 3. The last string may be cut short.
    std::copy_n(joined.begin(), size - 2, buffer);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    SetLastError(ERROR_MORE_DATA);
    return size - 2;
}

// --- writing ---

using Lines = std::vector<std::u16string>;

// A break inside a name or value would turn into additional lines when the file is next read, so
// writers refuse it. Null counts as having none, which lets `WriteString` pass its optional
// arguments unchecked.
bool HasLineBreak(const char16_t* s) {
    return s && std::u16string_view(s).find_first_of(u"\r\n") != std::u16string_view::npos;
}

// Runs `change` on the file's lines under the file's write lock and replaces the file when the
// change says it changed something. A missing file starts empty and is created only then.
BOOL Rewrite(LPCTSTR fileName, ProfileEncoding newFileEncoding, platform::FileAccess fileAccess,
             const std::function<bool(Lines&)>& change) {
    if (!fileName || !*fileName) return FailWith(ERROR_INVALID_PARAMETER);
    std::string path = platform::ResolvePath(fileName);
    struct stat st;
    // The folder must already exist; only the file itself is ever created here.
    std::string folder(platform::NativeParent(path));
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return FailWith(ERROR_PATH_NOT_FOUND);

    // Taken before the file is read and held until the function returns, so two writers that use
    // this lock cannot both start from the same old content and lose one of the changes.
    platform::FileWriteLock lock(path);
    if (!lock.Locked()) return FailWithErrno(lock.Error());
    Document doc;
    LoadResult loaded = LoadNative(path, doc);
    if (loaded == LoadResult::Failed) return FailWithErrno(errno);
    bool existed = loaded == LoadResult::Loaded;
    // Checked explicitly because on POSIX systems putting a new file in place of another depends
    // on rights to the folder, not on the write permission of the old file.
    if (existed && access(path.c_str(), W_OK) != 0) return FailWith(ERROR_ACCESS_DENIED);

    // Copied into strings of their own, since the change inserts and replaces lines while the
    // document holds only views.
    Lines lines(doc.lines.begin(), doc.lines.end());
    if (!change(lines)) {
        // Nothing to write; a file of the owner's alone is made so even then.
        if (existed && fileAccess == platform::FileAccess::OwnerOnly && !platform::RestrictToOwner(path)) {
            return FailWithErrno(errno);
        }
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    std::string bytes = Encode(lines, existed ? doc.encoding : newFileEncoding);
    bool replaced = platform::ReplaceFileAtomically(path, bytes, fileAccess);
    // Saved at once, because the calls made while dropping the cache entries may overwrite
    // `errno`.
    int error = errno;
    DropCached(path);
    if (!replaced) return FailWithErrno(error);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Removes all sections of that name, comments included, whereas the other edits touch only the
// first. After an erase the following lines move up to `header`, so the search resumes at that
// same position and not one past it.
bool DeleteSection(Lines& lines, std::u16string_view app) {
    bool changed = false;
    for (size_t header = FindSectionLine(lines, app); header != std::u16string_view::npos;
         header = FindSectionLine(lines, app, header)) {
        size_t end = SectionEnd(lines, header);
        lines.erase(lines.begin() + static_cast<ptrdiff_t>(header), lines.begin() + static_cast<ptrdiff_t>(end));
        changed = true;
    }
    return changed;
}

// Removes each occurrence of the key in the first section of that name; if a duplicate stayed, it
// would become the value that `Lookup` returns.
bool DeleteKey(Lines& lines, std::u16string_view app, std::u16string_view key) {
    size_t header = FindSectionLine(lines, app);
    if (header == std::u16string_view::npos) return false;
    key = TrimSpaces(key);
    size_t end = SectionEnd(lines, header);
    bool changed = false;
    // Runs from the last line of the section down to `header + 1`, so an erase shifts only lines
    // already visited.
    for (size_t i = end; i-- > header + 1;) {
        Line line = Parse(lines[i]);
        if (line.kind == Kind::Entry && EqualsNoCase(line.name, key)) {
            lines.erase(lines.begin() + static_cast<ptrdiff_t>(i));
            changed = true;
        }
    }
    return changed;
}

// Where new lines of a section go: after its last line that is not blank.
size_t SectionInsertPoint(const Lines& lines, size_t header) {
    // For `[a]`, `x=1`, a blank line and `[b]` the section ends at 3 and the result is 2, so a new
    // key lands before the blank line that separates the sections. The result never falls below
    // `header + 1`.
    size_t at = SectionEnd(lines, header);
    while (at > header + 1 && Parse(lines[at - 1]).kind == Kind::Blank) --at;
    return at;
}

// "key=value", made with one copy of the value.
std::u16string EntryLine(std::u16string_view key, std::u16string_view value) {
    std::u16string line;
    line.reserve(key.size() + 1 + value.size());
    line.append(key).append(1, u'=').append(value);
    return line;
}

// Sets the first entry of the key in the first section of that name, the one that lookups read. A
// missing key is added at the section's insert point, a missing section at the end of the file.
// Returns false when the file already says the same, which spares the rewrite.
bool SetValue(Lines& lines, std::u16string_view app, std::u16string_view key, std::u16string_view value) {
    app = TrimSpaces(app);
    key = TrimSpaces(key);
    size_t header = FindSectionLine(lines, app);
    if (header == std::u16string_view::npos) {
        lines.push_back(u"[" + std::u16string(app) + u"]");
        lines.push_back(EntryLine(key, value));
        return true;
    }
    size_t end = SectionEnd(lines, header);
    for (size_t i = header + 1; i < end; ++i) {
        Line line = Parse(lines[i]);
        if (line.kind != Kind::Entry || !EqualsNoCase(line.name, key)) continue;
        // The key keeps the spelling it has in the file; a line that already reads so is left alone.
        const std::u16string_view current(lines[i]);
        // The length is compared first, so the indexing after it stays within the line. `Key=1`
        // set to `1` matches with 3 + 1 + 1 characters; `Key = 1` is longer and is rewritten as
        // `Key=1`.
        if (current.size() == line.name.size() + 1 + value.size() && current.starts_with(line.name) &&
            current[line.name.size()] == u'=' && current.substr(line.name.size() + 1) == value) {
            return false;
        }
        // `line.name` points into the very string being replaced. That works because `EntryLine`
        // builds the new string completely before it is assigned.
        lines[i] = EntryLine(line.name, value);
        return true;
    }
    lines.insert(lines.begin() + static_cast<ptrdiff_t>(SectionInsertPoint(lines, header)), EntryLine(key, value));
    return true;
}

// Replaces everything between the header and the blank lines that end the first section of that
// name, comments included. The header line and those blank lines stay as they are.
bool ReplaceSection(Lines& lines, std::u16string_view app, const Lines& items) {
    app = TrimSpaces(app);
    size_t header = FindSectionLine(lines, app);
    if (header == std::u16string_view::npos) {
        lines.push_back(u"[" + std::u16string(app) + u"]");
        lines.insert(lines.end(), items.begin(), items.end());
        return true;
    }
    size_t end = SectionInsertPoint(lines, header);
    Lines before(lines.begin() + static_cast<ptrdiff_t>(header + 1), lines.begin() + static_cast<ptrdiff_t>(end));
    // Compares exact text, so a difference in spacing or case alone still causes a write.
    if (before == items) return false;
    lines.erase(lines.begin() + static_cast<ptrdiff_t>(header + 1), lines.begin() + static_cast<ptrdiff_t>(end));
    // The position is worked out again from `lines.begin()`, as iterators taken before the erase
    // are no longer valid at that point.
    lines.insert(lines.begin() + static_cast<ptrdiff_t>(header + 1), items.begin(), items.end());
    return true;
}

// Chooses the edit by which arguments are null: no key deletes the section, no value deletes the
// key, otherwise the value is set. The lambdas capture local views by reference, which holds
// because `Rewrite` runs them before it returns.
BOOL WriteString(LPCTSTR app, LPCTSTR key, LPCTSTR value, LPCTSTR fileName, ProfileEncoding newFileEncoding,
                 platform::FileAccess access) {
    if (!app) {
        // (null, null, null, file) flushes the file cache on Windows; every write here is on disk.
        if (!key && !value) return fileName ? TRUE : FailWith(ERROR_INVALID_PARAMETER);
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    if (HasLineBreak(app) || HasLineBreak(key) || HasLineBreak(value)) return FailWith(ERROR_INVALID_PARAMETER);
    std::u16string_view appName(app);
    if (!key) {
        return Rewrite(fileName, newFileEncoding, access, [&](Lines& lines) { return DeleteSection(lines, appName); });
    }
    std::u16string_view keyName(key);
    if (!value) {
        return Rewrite(fileName, newFileEncoding, access,
                       [&](Lines& lines) { return DeleteKey(lines, appName, keyName); });
    }
    std::u16string_view text(value);
    return Rewrite(fileName, newFileEncoding, access,
                   [&](Lines& lines) { return SetValue(lines, appName, keyName, text); });
}

}  // namespace

// A null section name asks for the names of all sections, a null key name for the keys of one
// section; both come back as a null-separated list. Otherwise the result is the value or the
// default. A key that exists with an empty value gives an empty string, not the default.
DWORD GetPrivateProfileString(LPCTSTR appName, LPCTSTR keyName, LPCTSTR defaultValue, LPTSTR returnedString, DWORD size,
                              LPCTSTR fileName) {
    if (!returnedString || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::shared_ptr<const Document> loaded;
    // The result is not needed: a file that was not loaded gives an empty document, so lists come
    // out empty and a key falls back to the default. `loaded` must live until the copy is done,
    // since the names and values are views into it.
    Load(fileName, loaded);
    const Document& doc = *loaded;
    if (!appName) {
        std::vector<std::u16string_view> names;
        // Walks the parsed lines and not the index, so the names come in file order and a repeated
        // section is listed each time.
        for (const Line& line : doc.parsed) {
            if (line.kind == Kind::Section) names.push_back(line.name);
        }
        return CopyList(names, returnedString, size);
    }
    if (!keyName) {
        std::vector<std::u16string_view> keys;
        if (const SectionIndex* section = FindSection(doc, appName)) {
            for (size_t i = section->header + 1; i < section->end; ++i) {
                const Line& line = doc.parsed[i];
                if (line.kind == Kind::Entry) keys.push_back(line.name);
            }
        }
        return CopyList(keys, returnedString, size);
    }
    if (std::optional<std::u16string_view> value = Lookup(doc, appName, keyName)) {
        return CopyValue(*value, returnedString, size);
    }
    DWORD n = CopyValue(TrimTrailingSpaces(defaultValue ? std::u16string_view(defaultValue) : std::u16string_view()),
                        returnedString, size);
    // Reports that the default was used, unless the default was cut short, in which case
    // `ERROR_MORE_DATA` stays.
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_FILE_NOT_FOUND);
    return n;
}

// Reads an optional sign and then decimal digits, or hexadecimal ones after `0x`, and stops at the
// first other character: `12abc` gives 12, `0x1F` gives 31 and `abc` gives 0. The default is used
// only for a missing or empty value, not for one without digits.
UINT GetPrivateProfileInt(LPCTSTR appName, LPCTSTR keyName, INT defaultValue, LPCTSTR fileName) {
    if (!appName || !keyName) return static_cast<UINT>(defaultValue);
    std::shared_ptr<const Document> loaded;
    Load(fileName, loaded);
    const Document& doc = *loaded;
    std::optional<std::u16string_view> value = Lookup(doc, appName, keyName);
    if (!value || value->empty()) return static_cast<UINT>(defaultValue);
    std::u16string_view s = *value;
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    uint32_t result = 0;
    if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        for (i += 2; i < s.size(); ++i) {
            int digit = HexDigitValue(s[i]);
            if (digit < 0) break;
            result = result * 16 + static_cast<uint32_t>(digit);
        }
    } else {
        // The arithmetic is unsigned, so a number too large for 32 bits wraps around instead of
        // failing.
        for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) result = result * 10 + (s[i] - u'0');
    }
    // Subtracting from zero gives the two's complement pattern: `-12` returns 4294967284, which is
    // -12 again once converted to a 32-bit signed integer.
    return negative ? 0u - result : result;
}

// Lists the entries of the first section of that name, rebuilt from their trimmed parts, so ` a =
// "1" ` comes out as `a="1"`. Comments and entries with an empty name are left out; a null or
// unknown section gives an empty list.
DWORD GetPrivateProfileSection(LPCTSTR appName, LPTSTR returnedString, DWORD size, LPCTSTR fileName) {
    if (!returnedString || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::shared_ptr<const Document> loaded;
    Load(fileName, loaded);
    const Document& doc = *loaded;
    std::vector<std::u16string> texts;
    if (const SectionIndex* section = appName ? FindSection(doc, appName) : nullptr) {
        for (size_t i = section->header + 1; i < section->end; ++i) {
            const Line& line = doc.parsed[i];
            if (line.kind != Kind::Entry || line.name.empty()) continue;
            texts.push_back(line.hasValue ? std::u16string(line.name) + u"=" + std::u16string(line.value)
                                          : std::u16string(line.name));
        }
    }
    // The views are taken only once `texts` is complete; growing the vector moves its strings,
    // which can invalidate views of short ones.
    std::vector<std::u16string_view> items(texts.begin(), texts.end());
    return CopyList(items, returnedString, size);
}

DWORD GetPrivateProfileSectionNames(LPTSTR returnedBuffer, DWORD size, LPCTSTR fileName) {
    return GetPrivateProfileString(nullptr, nullptr, nullptr, returnedBuffer, size, fileName);
}

BOOL WritePrivateProfileString(LPCTSTR appName, LPCTSTR keyName, LPCTSTR value, LPCTSTR fileName) {
    return WriteString(appName, keyName, value, fileName, ProfileEncoding::Ansi, platform::FileAccess::Keep);
}

// `lines` is a run of null-terminated strings closed by an empty one. A null pointer deletes the
// section with its header, while an empty list keeps the header and clears what is under it.
BOOL WritePrivateProfileSection(LPCTSTR appName, LPCTSTR lines, LPCTSTR fileName) {
    if (!appName || HasLineBreak(appName)) return FailWith(ERROR_INVALID_PARAMETER);
    std::u16string_view app(appName);
    constexpr platform::FileAccess keep = platform::FileAccess::Keep;
    if (!lines) return Rewrite(fileName, ProfileEncoding::Ansi, keep, [&](Lines& l) { return DeleteSection(l, app); });
    Lines items;
    // Each step passes the string and its null: after `a=1` the pointer moves on by 4. All items
    // are checked before `Rewrite` is called, so a rejected one leaves the file untouched.
    for (const char16_t* p = lines; *p; p += items.back().size() + 1) {
        if (HasLineBreak(p)) return FailWith(ERROR_INVALID_PARAMETER);
        items.emplace_back(p);
    }
    return Rewrite(fileName, ProfileEncoding::Ansi, keep, [&](Lines& l) { return ReplaceSection(l, app, items); });
}

namespace platform {

bool IsProfileBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f'; }

// Gives nothing when the file could not be loaded or lacks the section or key, and an empty string
// for a key without a value. The result is copied because the view is good only while `loaded`
// holds the document.
std::optional<std::u16string> ReadProfileValue(const CString& fileName, std::u16string_view app,
                                               std::u16string_view key) {
    std::shared_ptr<const Document> loaded;
    if (Load(fileName, loaded) != LoadResult::Loaded) return std::nullopt;
    const Document& doc = *loaded;
    std::optional<std::u16string_view> value = Lookup(doc, app, key);
    if (!value) return std::nullopt;
    return std::u16string(*value);
}

// Returns the entries of the first section of that name in file order, repeated keys included.
// Unlike `GetPrivateProfileSection` it removes the quotes. An existing section without entries
// gives an empty list, a missing one gives no value.
std::optional<std::vector<std::pair<std::u16string, std::u16string>>> ReadProfileSection(const CString& fileName,
                                                                                         std::u16string_view app) {
    std::shared_ptr<const Document> loaded;
    if (Load(fileName, loaded) != LoadResult::Loaded) return std::nullopt;
    const Document& doc = *loaded;
    const SectionIndex* section = FindSection(doc, app);
    if (!section) return std::nullopt;
    std::vector<std::pair<std::u16string, std::u16string>> entries;
    for (size_t i = section->header + 1; i < section->end; ++i) {
        const Line& line = doc.parsed[i];
        if (line.kind == Kind::Entry) entries.emplace_back(line.name, StripQuotes(line.value));
    }
    return entries;
}

// A repeated section appears each time, and an empty name is kept, whereas the buffer form drops
// it because an empty string would end its list.
std::vector<std::u16string> ReadProfileSectionNames(const CString& fileName) {
    std::shared_ptr<const Document> loaded;
    Load(fileName, loaded);
    const Document& doc = *loaded;
    std::vector<std::u16string> names;
    for (const Line& line : doc.parsed) {
        if (line.kind == Kind::Section) names.emplace_back(line.name);
    }
    return names;
}

BOOL WriteProfileString(const CString& fileName, const char16_t* app, const char16_t* key, const char16_t* value,
                        ProfileEncoding newFileEncoding, FileAccess access) {
    return WriteString(app, key, value, fileName, newFileEncoding, access);
}

// Applies several settings of one section in a single rewrite, so the file is read and replaced at
// most once. An entry with a null value deletes its key. All entries are checked first, so a bad
// one means nothing is written.
BOOL WriteProfileStrings(const CString& fileName, const char16_t* app, std::span<const ProfileKeyValue> values,
                         ProfileEncoding newFileEncoding, FileAccess access) {
    if (!app || HasLineBreak(app)) return FailWith(ERROR_INVALID_PARAMETER);
    for (const ProfileKeyValue& entry : values) {
        if (!entry.key || HasLineBreak(entry.key) || HasLineBreak(entry.value))
            return FailWith(ERROR_INVALID_PARAMETER);
    }
    const std::u16string_view appName(app);
    return Rewrite(fileName, newFileEncoding, access, [&](Lines& lines) {
        bool changed = false;
        for (const ProfileKeyValue& entry : values) {
            // `|=` makes each edit run even after an earlier one reported a change; a
            // short-circuiting `||` would skip the remaining entries. Later entries see the lines
            // as the earlier ones left them.
            changed |=
                entry.value ? SetValue(lines, appName, entry.key, entry.value) : DeleteKey(lines, appName, entry.key);
        }
        return changed;
    });
}

uint64_t ProfileFilesParsedForTesting() { return g_filesParsed.load(); }

// Affects files read from now on; entries already in the cache stay there and are still checked
// against the file's identity.
void SetProfileFilesSettledForTesting(bool settled) { g_settledForTesting = settled; }

}  // namespace platform
