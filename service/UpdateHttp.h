// Update downloads: one file over HTTPS into its folder, keeping the previous version as a ".old"
// file until the new one is in place; the update time window; and the JSON file writer of the
// downloaded settings.
//
// A new file is written under a hidden temporary name beside its target (".<name>.part-<pid>-<n>")
// and moved over the target with one rename, so that the target's name holds a whole file at every
// moment, the old one or the new one, even when the process is killed. The next writer of the same
// file removes the temporaries of writers whose process has ended.
#pragma once

#include <rapidjson/fwd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/String.h"

namespace service {

// A download the program refused for the user's safety, so that the user can be told why in their
// terms (the error text keeps the detail for the log).
enum class DownloadRefusal {
    kNone,
    kBadName,           // the name from the service would leave its folder or is no file name
    kNameTooLong,       // the name is longer than this machine's file system can hold
    kNotHttps,          // the address is not an https address
    kInsecureRedirect,  // the server sent the download on to an address that is not https
};

// What the user is told of a refusal (Traditional Chinese), naming the file; empty for kNone. A long
// name is shown by its beginning and its end.
CString DownloadRefusalText(DownloadRefusal refusal, const CString& name);

}  // namespace service

class CUpdateHttp {
public:
    static constexpr int kOk = 0;
    static constexpr int kFailed = 899;

    // Fetches `url` (CMyCurl::GetFile, over HTTPS only) into a new version of `fileName` in `folder`
    // as the data arrives, with the server's modification time. The file may be at most [UPDATE]
    // "MaxDownloadMB" of "SYS\SET\SystemSetting.ini" megabytes (256 when not set). The name is
    // checked as Write2FILE checks it before anything is requested or made. On failure `error` holds
    // the reason, the previous file is in place and nothing new is left (no temporary, no folder);
    // `refusal`, when given, says whether the program refused the name or the address.
    static bool DownloadFile(const CString& url, const CString& folder, const CString& fileName, CString& error,
                             service::DownloadRefusal* refusal = nullptr);

    // Writes the bytes as "<folder>\<fileName>", creating missing folders. The name comes from a
    // server: it may name a subfolder, but a name that would leave the folder (absolute, a drive,
    // "..") or that the file system cannot hold is refused before any folder is made. The new file is
    // flushed to disk and moved into place in one step; meanwhile the previous file is kept as
    // "<target>.old" (a link to it, or a copy), removed once the new file is in place. `fileTime`
    // (seconds since 1970, -1 when unknown) becomes the file's last-write time. 0, or 899 with
    // `error`; a failed write leaves the previous file and nothing new.
    static int Write2FILE(const CString& folder, const CString& fileName, const char* data, size_t length,
                          CString& error, int64_t fileTime);
};

// Whether the time of day lies in the update window of [UPDATE] in "SYS\SET\SystemSetting.ini":
// before "UpdateBefore" or after "UpdateAfter" (minutes of the day), or always when both are 0.
bool IsUpdateTimeAllowed();

// Writes the document as compact JSON to `path` (a path of the program), creating its folder when
// that is missing (one level). The file is replaced whole; false when anything could not be written.
bool SaveJsonFile(const rapidjson::Document& document, const CString& path);

namespace service {

// Whether a file name from a server names a file inside the folder it is given for: not empty, no
// absolute path, no drive or ":", no empty, "." or ".." component, no null character. It may name a
// subfolder ("\" or "/").
bool IsContainedFileName(std::u16string_view name);

// Test seam: called after the previous file has been kept as the ".old" backup, just before the new
// file moves into place; returning false makes that move fail. Null removes it.
void SetBeforeUpdateMoveForTesting(bool (*hook)());

}  // namespace service
