#include "service/UpdateNotes.h"

#include <vector>

#include "foundation/Log.h"
#include "platform/CaseFold.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

namespace {

constexpr char16_t kVerInfo[] = u"VerInfo";
constexpr char16_t kVerTimestamp[] = u"vertimestamp";
constexpr char16_t kFileListInfo[] = u"FileListInfo";
constexpr char16_t kTreeVerInfo[] = u"AATreeVerInfo";
constexpr char16_t kTreeTimestamp[] = u"AATreetimestamp";
constexpr char16_t kAlertSetting[] = u"AlertSetting";
constexpr char16_t kConditionVersion[] = u"Condition_Version";
constexpr char16_t kJumpPointVerInfo[] = u"StockJumpPointVerInfo";

// Values are read with a buffer of this many characters.
constexpr DWORD kValueBuffer = 2048;

CString ReadNote(const char16_t* section, const CString& key) {
    std::vector<char16_t> buffer(kValueBuffer);
    GetPrivateProfileString(section, key, u"", buffer.data(), kValueBuffer, UpdateNotePath());
    return CString(buffer.data());
}

CString ReadVersionNote(const char16_t* section, const char16_t* key) {
    CString value = ReadNote(section, key);
    return value.IsEmpty() ? CString(kNoVersion) : value;
}

bool WriteNote(const char16_t* section, const CString& key, const CString& value) {
    // A write creates the file, never its folder; the client identity makes the folder at start-up,
    // and a missing one is made here rather than losing the record of an installed version.
    const CString user = platform::GetProgramFolder() + u"\\USER";
    if (!PathIsDirectory(user + u"\\UPDATE")) {
        CreateDirectory(user);
        CreateDirectory(user + u"\\UPDATE");
    }
    if (WritePrivateProfileString(section, key, value, UpdateNotePath())) return true;
    CString line;
    line.Format(u"[Update]UpdateNote.ini [%s] %s cannot be written (error %u).", section, key, GetLastError());
    WriteLog(line, u'E');
    return false;
}

// Writes a key named by the service, when an ini file can hold it as a key of its own.
bool WriteNamedNote(const char16_t* section, const CString& name, const CString& value,
                    const char16_t* reservedKey = nullptr) {
    if (!IsStorableNoteKey(name) || (reservedKey && platform::EqualsNoCase(name.View(), reservedKey))) {
        CString line;
        line.Format(u"[Update]UpdateNote.ini [%s] cannot hold the name \"%s\"; not recorded.", section, name);
        WriteLog(line, u'E');
        return false;
    }
    return WriteNote(section, name, value);
}

const char16_t* JumpPointKey(const CString& letter) {
    if (letter == u"F") return u"FutureJumpPointtimestamp";
    if (letter == u"O") return u"OptionJumpPointtimestamp";
    return u"StockJumpPointtimestamp";
}

}  // namespace

CString UpdateNotePath() { return platform::GetProgramFolder() + u"\\USER\\UPDATE\\UpdateNote.ini"; }

CString GetVerTimestamp() { return ReadNote(kVerInfo, kVerTimestamp); }

bool SetVerTimestamp(const CString& version) { return WriteNote(kVerInfo, kVerTimestamp, version); }

CString GetFileListInfo(const CString& fileName) {
    return IsStorableNoteKey(fileName) ? ReadNote(kFileListInfo, fileName) : CString();
}

bool SetFileListInfo(const CString& fileName, const CString& version) {
    return WriteNamedNote(kFileListInfo, fileName, version);
}

CString GetAATreeTimestamp() { return ReadVersionNote(kTreeVerInfo, kTreeTimestamp); }

bool SetAATreeTimestamp(const CString& version) { return WriteNote(kTreeVerInfo, kTreeTimestamp, version); }

CString GetAATreeVersion(const CString& fileName) {
    return IsStorableNoteKey(fileName) ? ReadNote(kTreeVerInfo, fileName) : CString();
}

bool SetAATreeVersion(const CString& fileName, const CString& version) {
    return WriteNamedNote(kTreeVerInfo, fileName, version, kTreeTimestamp);
}

void LoadAATreeVersions(std::vector<NoteVersionPair>& pairs) {
    pairs.clear();
    // The whole section, however long: a list of many trees must not lose its last lines.
    std::vector<char16_t> buffer(kValueBuffer);
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetPrivateProfileSection(kTreeVerInfo, buffer.data(), size, UpdateNotePath());
        if (length + 2 < size || size >= (1u << 24)) break;
        buffer.assign(buffer.size() * 2, 0);
    }
    for (const char16_t* line = buffer.data(); *line; line += wcslen16(line) + 1) {
        CString text(line);
        const int equals = text.Find(u'=');
        if (equals < 0) continue;
        pairs.emplace_back(text.Left(equals), text.Mid(equals + 1));
    }
}

CString GetConditionVersion() { return ReadVersionNote(kAlertSetting, kConditionVersion); }

bool SetConditionVersion(const CString& version) { return WriteNote(kAlertSetting, kConditionVersion, version); }

CString GetJumpPointTimestamp(const CString& letter) {
    return ReadVersionNote(kJumpPointVerInfo, JumpPointKey(letter));
}

bool SetJumpPointTimestamp(const CString& letter, const CString& version) {
    return WriteNote(kJumpPointVerInfo, JumpPointKey(letter), version);
}

bool IsStorableNoteKey(const CString& name) {
    const int length = name.GetLength();
    if (length == 0 || platform::IsProfileBlank(name[0]) || platform::IsProfileBlank(name[length - 1])) return false;
    if (name[0] == u'[' || name[0] == u';') return false;
    if (name.FindOneOf(u"=\r\n") >= 0 || name.Find(char16_t(0)) >= 0) return false;
    // The notes file is written in the ANSI code page: a name it cannot spell (a byte the list's text
    // did not decode, a character outside the code page) would be written as another name and never
    // read back under its own.
    bool lost = false;
    WideToMultiByte(name.View(), CP_ACP, &lost);
    return !lost;
}
