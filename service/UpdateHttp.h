// Update downloads: one file over HTTPS into its folder, keeping the previous version as a ".old"
// file until the new one is complete; the update time window; and the JSON file writer of the
// downloaded settings.
#pragma once

#include <rapidjson/fwd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/String.h"

class CUpdateHttp {
public:
    static constexpr int kOk = 0;
    static constexpr int kFailed = 899;

    // Fetches `url` (CMyCurl::GetFile) and writes it as `fileName` in `folder`, with the server's
    // modification time. On failure `error` holds the reason and the previous file is in place.
    static bool DownloadFile(const CString& url, const CString& folder, const CString& fileName, CString& error);

    // Writes the bytes as "<folder>\<fileName>", creating missing folders. The name comes from a
    // server: it may name a subfolder, but a name that would leave the folder (absolute, a drive,
    // "..") is refused. The new file is written beside the target first and moved into place only
    // when complete; the previous file is kept as "<target>.old" meanwhile and put back when the
    // move fails, and the backup is removed once the new file is in place. `fileTime` (seconds since
    // 1970, -1 when unknown) becomes the file's last-write time. 0, or 899 with `error`.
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

// Test seam: called after the previous file has become the ".old" backup, just before the new file
// moves into place; returning false makes that move fail. Null removes it.
void SetBeforeUpdateMoveForTesting(bool (*hook)());

}  // namespace service
