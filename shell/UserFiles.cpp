/*
 * Works out where the signed-in user's window files lie below the program folder, and reads and
 * writes their contents. A path function builds a current and an older name from the service
 * records and hands both to ResolveUserFile, which applies the naming rule and returns a full path
 * or an empty one. Asking for a path can change the disk, because an older file may be copied to
 * its current name and deleted on the way. The dialog mode functions resolve their path again on
 * each call, while the JSON functions take the path their caller gives.
 */
#include "shell/UserFiles.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dui/core/SkinAccess.h"
#include "foundation/Log.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "service/ServiceJson.h"
#include "service/UpdateHttp.h"
#include "service/ZRN.h"

namespace shell {

namespace {

constexpr char16_t kMakerEdition[] = u"VNL";
constexpr int kKeyTailLength = 5;

struct UserIdentity {
    CString uid;
    CString pid;
    CString loginId;
};

// Copies the three strings out within one ReadServiceRecords call, so they come from the same look
// at the records.
UserIdentity ReadUserIdentity() {
    return ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        return UserIdentity{records.info.uid, records.info.pid, records.info.login_id};
    });
}

// A folder of that name, or a failed query, counts as no file.
bool IsFile(const CString& path) {
    const DWORD attributes = GetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// With product code "ABC" and key "customer12345", the suffix "_custom_2.json" gives
// "WABC12345_custom_2.json".
CString CurrentName(const CString& key, const CString& suffix) {
    return u"W" + ReadUserIdentity().pid + key.Right(kKeyTailLength) + suffix;
}

}  // namespace

CString UserScreenFolder() { return platform::GetProgramFolder() + u"\\USER\\SCR"; }

// CreateDirectory makes one level at a time, so the parent comes first. The results are ignored
// because a folder that already exists also makes the call fail.
void CreateUserScreenFolder() {
    CreateDirectory(platform::GetProgramFolder() + u"\\USER");
    CreateDirectory(UserScreenFolder());
}

bool IsPlainUserFileName(const CString& name) {
    return service::IsContainedFileName(name.View()) && name.Find(u'/') < 0 && name.Find(u'\\') < 0;
}

// Flag "0" with "VNL" keeps the older names; flag "1" with "VNL", or flag "0" with "ABC", takes
// the current ones.
bool UseCurrentUserFileNames(const CString& renameFlag, const CString& pid) {
    return renameFlag == u"1" || pid != kMakerEdition;
}

bool UseCurrentUserFileNames() {
    return UseCurrentUserFileNames(DuiSkinString(u"IsRenameFile"), ReadUserIdentity().pid);
}

CString ResolveUserFile(const CString& currentName, const CString& olderName) {
    return ResolveUserFile(UseCurrentUserFileNames(), currentName, olderName);
}

CString ResolveUserFile(bool useCurrentNames, const CString& currentName, const CString& olderName) {
    const CString folder = UserScreenFolder() + u"\\";
    if (!useCurrentNames) {
        if (IsPlainUserFileName(olderName)) return folder + olderName;
        WriteLog(u"[UserFile]the user's file name is not a plain name; the file is not used", u'E');
        return CString();
    }
    if (!IsPlainUserFileName(currentName)) {
        WriteLog(u"[UserFile]the user's file name is not a plain name; the file is not used", u'E');
        return CString();
    }
    const CString current = folder + currentName;
    // An older name that is not plain only skips the move; the current path is still returned.
    if (IsPlainUserFileName(olderName)) {
        const CString older = folder + olderName;
        // The older file goes only once the current name holds a file: a copy that failed for another
        // reason than an existing current file keeps the user's only copy.
        if (GetFileAttributes(older) != INVALID_FILE_ATTRIBUTES &&
            (CopyFile(older, current, TRUE) || IsFile(current))) {
            // Also reached when CopyFile refused to overwrite, which its TRUE argument demands:
            // the current file wins and the older content is dropped.
            DeleteFile(older);
        }
    }
    return current;
}

CString SplitPageUserKey() { return ReadUserIdentity().uid; }

// Without a user id, code "ABC" and login "jo123" give the key "WABCjo123", whose last five
// characters make the current name "WABCjo123_dialog_mode.ini".
CString DialogModeUserKey() {
    UserIdentity user = ReadUserIdentity();
    return user.uid.IsEmpty() ? u"W" + user.pid + user.loginId : user.uid;
}

CString SplitButtonFilePath() {
    const CString key = SplitPageUserKey();
    return ResolveUserFile(CurrentName(key, u"_toolbar_split.json"), key + u"_toolbar_split.json");
}

CString CustomPageFilePath(int index) {
    CString suffix;
    suffix.Format(u"_custom_%d.json", index);
    const CString key = SplitPageUserKey();
    return ResolveUserFile(CurrentName(key, suffix), key + suffix);
}

CString DialogModeFilePath() {
    // The folders must exist before the move below and before the first write, since neither
    // creates them.
    CreateUserScreenFolder();
    const CString key = DialogModeUserKey();
    return ResolveUserFile(CurrentName(key, u"_dialog_mode.ini"), key + u"_dialog_mode.ini");
}

int ReadDialogMode() {
    const CString file = DialogModeFilePath();
    if (file.IsEmpty()) return 0;
    WCHAR value[2048] = {};
    GetPrivateProfileString(u"dialog", u"mode", u"0", value, 2048, file);
    return wtoi16(value);
}

BOOL WriteDialogMode(int mode) {
    const CString file = DialogModeFilePath();
    if (file.IsEmpty()) return FALSE;
    CString value;
    value.Format(u"%d", mode);
    return WritePrivateProfileString(u"dialog", u"mode", value, file);
}

}  // namespace shell

bool WriteJsonFile(const rapidjson::Document& document, const CString& path) {
    // The service layer's writer: compact UTF-8, the file replaced whole through a file beside it.
    if (!SaveJsonFile(document, path)) {
        std::fputs("create file error!\n", stdout);
        return false;
    }
    return true;
}

bool ReadJsonFile(rapidjson::Document& document, const CString& path) {
    const std::string resolved = platform::ResolvePath(path);
    std::ifstream in(resolved, std::ios::binary);
    if (!in) {
        // The split button and custom page files are optional: only one that is there and cannot be
        // read is worth a line.
        std::error_code ignored;
        // The error_code overload keeps a failed check from throwing; it then counts as a missing
        // file.
        if (std::filesystem::exists(resolved, ignored)) std::fputs("open file error!\n", stdout);
        return false;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The files are the user's, edited or damaged by anything: however deep one nests, reading it
    // never runs out of the thread's stack (ParseJson).
    return ParseJson(text, document);
}
