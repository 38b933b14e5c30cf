// What the program's web views take from the program rather than from the page: the extra
// certificate authority they trust, and where a download a page starts may be saved. Kept in the
// platform library so that the program can set them without loading the web engine.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A PEM file of certificate authorities that web views trust besides the system's (a deployment's
// private CA, or the local service's test CA); empty for none. A page's certificate is still checked
// in full (chain, host name, dates) against them: nothing switches checking off.
void SetWebViewTrustedCaFile(const std::string& pemFile);
std::string GetWebViewTrustedCaFile();

// The URL a location stands for: a text with a scheme ("https:", "file:", "about:"; two letters or
// more before ':') as it is; a file path in the program's form (absolute, or relative to the program
// folder, "C:" dropped) as a "file:///" URL of the file it resolves to.
std::u16string UrlForLocation(const std::u16string& location);

// The folder downloads are saved in: the user's download folder (XDG_DOWNLOAD_DIR), else "Downloads"
// in the home folder. A test names its own.
std::string GetDownloadFolder();
void SetDownloadFolderForTesting(const std::string& folder);

// The name a download is saved under: the last component of the page's suggestion, without control
// characters, path separators or leading dots, at most 200 bytes; "download" when nothing remains.
// It can never name a file outside the folder it is put in.
std::string SafeDownloadFileName(std::string_view suggested);

// Where a download suggested as `suggested` is saved: a new file in the download folder (" (2)",
// " (3)" ... before the extension when the name is taken); empty when the download folder cannot be
// made or lies in the program folder, which downloads never reach.
std::string DownloadDestination(std::string_view suggested);

}  // namespace platform
