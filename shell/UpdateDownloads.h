// The downloads of the update: the program's executable, the changed program files of the update
// file list and the product trees, each from the first download base (CDN) of the service
// information. The update dialog and the exit-time update share them.
//
// What is installed comes only from a verified source: the executable, the program files and the
// product trees are fetched only over HTTPS, from the first address to the last one a redirect leads
// to (the HTTPS client checks the peer's chain and name), and a name from the service is checked
// before it is asked for and never leaves the program folder. The executable is made executable once
// it is written.
#pragma once

#include "platform/String.h"
#include "service/UpdateHttp.h"

namespace shell {

// The executable's name when the service's update address names none.
inline constexpr char16_t kDefaultExecutableName[] = u"雲杉七星.exe";

// The first download base of the service information; false (and empty) when the list is empty.
bool GetFirstCdnBase(CString& base);

// The executable's file name in the update address: the text after its last "/" when that stands
// after the first character, else the default name.
CString ExecutableNameFromUrl(const CString& appUrl);

// Whether a name from the service is a plain file name (no folder part) that stays in its folder.
bool IsPlainFileName(const CString& name);

// Whether a program file may be installed from `url`: an "https://" address (any case) with a host.
bool IsVerifiedUpdateUrl(const CString& url);

// The download base as the log shows it: masked by MaskAddressForLog, and the download host's label
// hidden as "****".
CString MaskedCdnForLog(const CString& cdnBase);

// Each download below says, on failure, what went wrong in `error` (for the log) and, when given,
// whether the program refused the name or the address in `refusal` (for the user,
// service::DownloadRefusalText).

// Downloads the executable from `url` into the program folder as `fileName` (a plain name: no folder
// part) and makes it executable. False with `error` when the address is not verified, the name is not
// a plain name, the download fails or the file cannot be made executable.
bool DownloadExecutable(const CString& url, const CString& fileName, CString& error,
                        service::DownloadRefusal* refusal = nullptr);

// Downloads an update file named `entryName` ("folder/file", relative to the program folder) from
// `url` into its folder. `filePart` receives the part after the last "/". False with `error` when the
// address is not verified, the name leaves the program folder or the download fails.
bool DownloadProgramFile(const CString& url, const CString& entryName, CString& filePart, CString& error,
                         service::DownloadRefusal* refusal = nullptr);

// Downloads a product tree `treeFileName` from `url` into "DAT\TREE" under the name after its last
// "/" (`filePart`). False with `error` when the address is not verified, the name is not a plain
// name in a contained path or the download fails.
bool DownloadTreeFile(const CString& url, const CString& treeFileName, CString& filePart, CString& error,
                      service::DownloadRefusal* refusal = nullptr);

// "<program folder>\<fileName>".
CString ProgramFilePath(const CString& fileName);

}  // namespace shell
