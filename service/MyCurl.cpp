#include "service/MyCurl.h"

#include <fcntl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/Paths.h"
#include "platform/String.h"
#include "service/CurlLibrary.h"
#include "service/TlsSettings.h"

namespace {

constexpr long kReceiveBufferSize = 0x8000;
constexpr long kConnectTimeoutSeconds = 20;
constexpr long kTotalTimeoutSeconds = 20;
// A file transfer has no total time-out: it ends when fewer than this many bytes per second arrive
// for this long, so a large file on a slow line completes and a stalled one does not hang.
constexpr long kStallBytesPerSecond = 1;
constexpr long kStallSeconds = 20;
// Addresses may be http or https (https only for program files and crash reports); redirects lead to
// https only, whatever the request: a 302 to http would take the answer from anyone on the way, and a
// 307 or 308 would post the body, a member token with it, in the clear. Not forever either.
constexpr char kAllowedProtocols[] = "http,https";
constexpr char kHttpsOnly[] = "https";
constexpr long kMaxRedirects = 10;
constexpr int kFileGetAttempts = 3;
constexpr int kSendBufferExtra = 32;

std::once_flag g_globalInitOnce;

// The shared client of the service requests and the lock that serialises them.
std::mutex g_sharedMutex;
std::unique_ptr<CMyCurl> g_shared;

// At exit only the shared client goes. libcurl's global state stays: a request of a worker thread
// (a news list, an upload) may still be running while the process ends, and libcurl must not be torn
// down under it; the process's end frees it.
void GlobalCleanup() { CMyCurl::DeleteSharedClient(); }

void EnsureGlobalInit() {
    std::call_once(g_globalInitOnce, [] {
        service::Curl().global_init(CURL_GLOBAL_ALL);
        std::atexit(GlobalCleanup);
    });
}

std::string TrimBlanks(const std::string& text) {
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

CString FailureText(const char16_t* function, const std::string& detail) {
    CString text;
    text.Format(u"CMyCurl::%s => %s", function, CString::FromAnsi(detail));
    return text;
}

// Opens a file named by the program (UTF-8, a path of the program) for reading. A link in its last
// component is not followed and nothing waits on a pipe: the file named is the file sent.
FILE* OpenForReading(const std::string& path) {
    std::string native = platform::ResolvePath(Utf8ToWide(path));
    if (native.empty()) return nullptr;
    int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "rb");
    if (!file) close(fd);
    return file;
}

// The file part of a multipart form is read from an open file, so that the file checked is the
// file sent.
size_t ReadFilePart(char* buffer, size_t size, size_t count, void* file) {
    size_t n = std::fread(buffer, size, count, static_cast<FILE*>(file));
    if (n == 0 && std::ferror(static_cast<FILE*>(file))) return CURL_READFUNC_ABORT;
    return n;
}

int SeekFilePart(void* file, curl_off_t offset, int origin) {
    return fseeko(static_cast<FILE*>(file), offset, origin) == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

void CloseFilePart(void* file) { std::fclose(static_cast<FILE*>(file)); }

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A file being downloaded is handed to the disk as it comes, a few megabytes at a time, without
// waiting: a file that is synced at its end (an update's) then waits only for its last piece, where
// syncing 100 MB at once took 0.2 s after the transfer. Only a hint: a file system that cannot take
// it writes the file back as it would have anyway.
constexpr uint64_t kWritebackStep = 8u << 20;

// Appends to a body kept in memory without its capacity ever passing `bound` (a string that grows by
// itself may double past it).
void AppendBounded(std::string& body, const char* data, size_t size, uint64_t bound) {
    size_t needed = body.size() + size;
    if (needed > body.capacity()) {
        uint64_t capacity = std::min<uint64_t>(std::max<uint64_t>(needed, uint64_t{body.capacity()} * 2), bound);
        std::string grown;
        grown.reserve(static_cast<size_t>(capacity));
        grown.append(body);
        body.swap(grown);
    }
    body.append(data, size);
}

// The scheme and host (with its port) of an address, without a user, path or query: what an error text
// may name of where a redirect led.
std::string AddressOrigin(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return std::string();
    const size_t hostStart = scheme + 3;
    const size_t end = url.find_first_of("/?#", hostStart);
    std::string authority = url.substr(hostStart, end == std::string::npos ? std::string::npos : end - hostStart);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    return url.substr(0, hostStart) + authority;
}

// Failures of a refused or unusable TLS peer, whose error buffer says what was wrong.
bool IsTlsFailure(int result) {
    switch (result) {
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return true;
        default:
            return false;
    }
}

}  // namespace

// libcurl's callbacks, with libcurl's own signatures. No exception leaves them: one that would ends
// the transfer instead, as does a body past its bound (the callback returns less than it was given).
struct CurlCallbacks {
    static void StartWriteback(CMyCurl& owner, uint64_t written) noexcept {
        if (written - owner.writebackFrom_ < kWritebackStep) return;
        (void)sync_file_range(owner.outputFd_, static_cast<off_t>(owner.writebackFrom_),
                              static_cast<off_t>(written - owner.writebackFrom_), SYNC_FILE_RANGE_WRITE);
        owner.writebackFrom_ = written;
    }

    static size_t Write(char* data, size_t size, size_t count, void* context) noexcept {
        auto* ctx = static_cast<CMyCurl::WriteContext*>(context);
        CMyCurl& owner = *ctx->owner;
        size_t bytes = size * count;
        try {
            if (ctx->part == 1) {
                if (owner.responseHeaderText_.size() + bytes > CMyCurl::kMaxHeaderBytes) {
                    owner.keepError_ = EMSGSIZE;
                    return 0;
                }
                owner.responseHeaderText_.append(data, bytes);
                return bytes;
            }
            if (owner.bodyBytes_ + bytes > owner.maxBodyBytes_) {
                owner.bodyTooLarge_ = true;
                return 0;
            }
            if (owner.outputFd_ >= 0) {
                if (!WriteAll(owner.outputFd_, data, bytes)) {
                    owner.keepError_ = errno;
                    return 0;
                }
                StartWriteback(owner, owner.bodyBytes_ + bytes);
            } else {
                AppendBounded(owner.responseBody_, data, bytes, owner.maxBodyBytes_);
            }
            owner.bodyBytes_ += bytes;
            return bytes;
        } catch (...) {
            owner.keepError_ = ENOMEM;
            return 0;
        }
    }

    static int Progress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                        curl_off_t ulNow) noexcept {
        auto* owner = static_cast<CMyCurl*>(self);
        try {
            if (owner->progress_) return owner->progress_(dlTotal, dlNow, ulTotal, ulNow);
        } catch (...) {
            return 1;
        }
        return 0;
    }

    static int SocketOption(void* self, curl_socket_t socket, curlsocktype) noexcept {
        int size = static_cast<CMyCurl*>(self)->sendBufferBase_ + kSendBufferExtra;
        setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        return CURL_SOCKOPT_OK;
    }
};

CMyCurl::CMyCurl() {
    EnsureGlobalInit();
    curl_ = service::Curl().easy_init();
    CURL* curl = curl_;
    service::Curl().easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    service::Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlCallbacks::Write);
    service::Curl().easy_setopt(curl, CURLOPT_WRITEDATA, &bodyContext_);
    service::Curl().easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CurlCallbacks::Write);
    service::Curl().easy_setopt(curl, CURLOPT_HEADERDATA, &headerContext_);
    service::Curl().easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer_);
    service::Curl().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CurlCallbacks::Progress);
    service::Curl().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    service::Curl().easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    service::Curl().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    service::Curl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    service::Curl().easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kHttpsOnly);
    service::Curl().easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    service::Curl().easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    service::Curl().easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &CurlCallbacks::SocketOption);
    service::Curl().easy_setopt(curl, CURLOPT_SOCKOPTDATA, this);
    service::Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    service::Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // TLS 1.2 or newer, as the ZRN connections: an older server is refused, whatever it offers.
    service::Curl().easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // The setting's CA file, and the system store as OpenSSL's folder of hashed certificates.
    std::string caFile = service::GetTlsTrustSettings().caFile;
    if (!caFile.empty()) {
        service::Curl().easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
        service::Curl().easy_setopt(curl, CURLOPT_CAPATH, X509_get_default_cert_dir());
    }
    service::Curl().easy_setopt(curl, CURLOPT_AUTOREFERER, 1L);
    service::Curl().easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    service::Curl().easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    service::Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    service::Curl().easy_setopt(curl, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);
}

CMyCurl::~CMyCurl() {
    if (curl_) {
        service::Curl().easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, nullptr);
        service::Curl().easy_cleanup(curl_);
    }
    service::Curl().slist_free_all(headerList_);
}

void CMyCurl::AddHeader(const std::string& name, const std::string& value) {
    requestHeaders_.emplace_back(name, value);
}

void CMyCurl::AddFormField(const std::string& name, const std::string& value) {
    formParts_.push_back(FormPart{0, name, value, std::string(), std::string()});
}

void CMyCurl::AddFormFile(const std::string& name, const std::string& path, const std::string& third,
                          const std::string& contentType) {
    formParts_.push_back(FormPart{1, name, path, third, contentType});
}

void CMyCurl::SetHttpsOnly(bool httpsOnly) {
    service::Curl().easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, httpsOnly ? kHttpsOnly : kAllowedProtocols);
}

void CMyCurl::SetTcpKeepAlive(bool on, long idleSeconds, long intervalSeconds) {
    service::Curl().easy_setopt(curl_, CURLOPT_TCP_KEEPALIVE, on ? 1L : 0L);
    service::Curl().easy_setopt(curl_, CURLOPT_TCP_KEEPIDLE, idleSeconds);
    service::Curl().easy_setopt(curl_, CURLOPT_TCP_KEEPINTVL, intervalSeconds);
}

void CMyCurl::ClearResponseData() {
    responseHeaders_.clear();
    responseBody_.clear();
    responseHeaderText_.clear();
    responseCode_ = 0;
    bodyBytes_ = 0;
    writebackFrom_ = 0;
    bodyTooLarge_ = false;
    keepError_ = 0;
    redirectRefused_ = false;
    refusedAddress_.clear();
    // A file output starts again from its beginning.
    if (outputFd_ >= 0 && (ftruncate(outputFd_, 0) != 0 || lseek(outputFd_, 0, SEEK_SET) != 0)) keepError_ = errno;
}

void CMyCurl::Prepare() {
    // An empty "Expect" keeps libcurl from sending "Expect: 100-continue" and waiting for an answer.
    AddHeader("Expect", "");
    ClearResponseData();
    errorBuffer_[0] = '\0';

    service::Curl().easy_setopt(curl_, CURLOPT_URL, url_.c_str());
    service::Curl().easy_setopt(curl_, CURLOPT_USERAGENT, userAgent_.c_str());

    service::Curl().slist_free_all(headerList_);
    headerList_ = nullptr;
    for (const Header& header : requestHeaders_) {
        std::string line = header.second == "\n" ? header.first + ";" : header.first + ": " + header.second;
        headerList_ = service::Curl().slist_append(headerList_, line.c_str());
    }
    service::Curl().easy_setopt(curl_, CURLOPT_HTTPHEADER, headerList_);

    service::Curl().easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, nullptr);
    service::Curl().easy_setopt(curl_, CURLOPT_UPLOAD, 0L);
    if (method_ == "POST") {
        service::Curl().easy_setopt(curl_, CURLOPT_POST, 1L);
    } else if (method_ == "GET") {
        service::Curl().easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    } else if (method_ == "PUT") {
        service::Curl().easy_setopt(curl_, CURLOPT_UPLOAD, 1L);
    } else if (!method_.empty()) {
        service::Curl().easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method_.c_str());
    }
    service::Curl().easy_setopt(curl_, CURLOPT_FAILONERROR, failOnHttpError_ ? 1L : 0L);
    // A body announced larger than the bound is refused before any of it arrives.
    service::Curl().easy_setopt(curl_, CURLOPT_MAXFILESIZE_LARGE,
                                static_cast<curl_off_t>(std::min<uint64_t>(maxBodyBytes_, INT64_MAX)));
}

void CMyCurl::Perform() {
    if (keepError_ != 0) {
        // The output could not even be made ready.
        lastResult_ = CURLE_WRITE_ERROR;
        responseCode_ = 0;
        return;
    }
    lastResult_ = service::Curl().easy_perform(curl_);
    if (bodyTooLarge_) lastResult_ = CURLE_FILESIZE_EXCEEDED;
    // A protocol refused after a redirect is the redirect's address: libcurl checks it against the
    // redirect protocols before it connects, so nothing went there.
    long redirects = 0;
    if (lastResult_ == CURLE_UNSUPPORTED_PROTOCOL &&
        service::Curl().easy_getinfo(curl_, CURLINFO_REDIRECT_COUNT, &redirects) == CURLE_OK && redirects > 0) {
        redirectRefused_ = true;
        char* address = nullptr;
        if (service::Curl().easy_getinfo(curl_, CURLINFO_EFFECTIVE_URL, &address) == CURLE_OK && address) {
            refusedAddress_ = AddressOrigin(address);
        }
    }
    service::Curl().easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &responseCode_);
    // libcurl lets some error statuses through (authentication answers); the rule is the status.
    if (failOnHttpError_ && lastResult_ == CURLE_OK && responseCode_ >= 400) lastResult_ = CURLE_HTTP_RETURNED_ERROR;
}

bool CMyCurl::Finish() {
    service::Curl().easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &responseCode_);
    requestHeaders_.clear();
    formParts_.clear();
    method_.clear();
    service::Curl().easy_setopt(curl_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
    service::Curl().easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
    service::Curl().slist_free_all(headerList_);
    headerList_ = nullptr;
    responseHeaders_ = ParseHeaderText(responseHeaderText_);
    return lastResult_ == CURLE_OK;
}

std::vector<CMyCurl::Header> CMyCurl::ParseHeaderText(const std::string& text) {
    std::vector<Header> headers;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        headers.emplace_back(TrimBlanks(line.substr(0, colon)), TrimBlanks(line.substr(colon + 1)));
    }
    return headers;
}

std::string CMyCurl::EncodeFormFields() const {
    std::string text;
    for (const FormPart& part : formParts_) {
        if (part.kind != 0) continue;
        text += PercentEncode(part.name);
        text += '=';
        text += PercentEncode(part.value);
        text += '&';
    }
    return text;
}

std::string CMyCurl::EscapeLastPathComponent(const std::string& url) {
    const size_t slash = url.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    return url.substr(0, start) + PercentEncode(std::string_view(url).substr(start));
}

bool CMyCurl::Post(const std::string& body) {
    Prepare();
    if (method_.empty()) service::Curl().easy_setopt(curl_, CURLOPT_POST, 1L);
    postBody_ = body.empty() ? EncodeFormFields() : body;
    service::Curl().easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody_.size()));
    service::Curl().easy_setopt(curl_, CURLOPT_POSTFIELDS, postBody_.data());
    requestKind_ = kPost;
    Perform();
    return Finish();
}

bool CMyCurl::GetFileData(const std::string& url, const std::string& user, const std::string& password,
                          int64_t* fileTime) {
    if (!url.empty()) url_ = url;
    fileTime_ = fileTime;
    Prepare();
    if (method_.empty()) service::Curl().easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    if (!user.empty()) {
        service::Curl().easy_setopt(curl_, CURLOPT_USERNAME, user.c_str());
        service::Curl().easy_setopt(curl_, CURLOPT_PASSWORD, password.c_str());
    }
    service::Curl().easy_setopt(curl_, CURLOPT_FILETIME, 1L);
    service::Curl().easy_setopt(curl_, CURLOPT_TIMEOUT, 0L);
    service::Curl().easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
    service::Curl().easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    requestKind_ = kFileGet;
    for (int attempt = 0; attempt < kFileGetAttempts; ++attempt) {
        ClearResponseData();
        Perform();
        if (lastResult_ == CURLE_OK) break;
        // The server has answered that the request itself is wrong, or the file cannot be taken
        // (too large, an address that is not allowed, nowhere to write it): asking again changes nothing.
        if (responseCode_ >= 400 && responseCode_ < 500) break;
        if (lastResult_ == CURLE_FILESIZE_EXCEEDED || lastResult_ == CURLE_WRITE_ERROR ||
            lastResult_ == CURLE_UNSUPPORTED_PROTOCOL) {
            break;
        }
    }
    if (fileTime_) {
        curl_off_t remoteTime = -1;
        if (lastResult_ != CURLE_OK ||
            service::Curl().easy_getinfo(curl_, CURLINFO_FILETIME_T, &remoteTime) != CURLE_OK) {
            remoteTime = -1;
        }
        *fileTime_ = remoteTime;
    }
    return Finish();
}

bool CMyCurl::PostMultipart() {
    Prepare();
    curl_mime* mime = service::Curl().mime_init(curl_);
    bool complete = true;
    for (const FormPart& part : formParts_) {
        curl_mimepart* field = service::Curl().mime_addpart(mime);
        service::Curl().mime_name(field, part.name.c_str());
        if (part.kind == 0) {
            service::Curl().mime_data(field, part.value.data(), part.value.size());
            continue;
        }
        FILE* file = OpenForReading(part.value);
        struct stat info {};
        if (!file || fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
            if (file) std::fclose(file);
            complete = false;
            break;
        }
        service::Curl().mime_data_cb(field, info.st_size, &ReadFilePart, &SeekFilePart, &CloseFilePart, file);
        service::Curl().mime_filename(field, BaseName(part.value).c_str());
        if (!part.contentType.empty()) service::Curl().mime_type(field, part.contentType.c_str());
    }
    if (complete) {
        service::Curl().easy_setopt(curl_, CURLOPT_MIMEPOST, mime);
        requestKind_ = kPost;
        Perform();
        service::Curl().easy_setopt(curl_, CURLOPT_MIMEPOST, nullptr);
    } else {
        // A form without its file is not sent: the receiver would take it for a complete upload.
        lastResult_ = CURLE_READ_ERROR;
        responseCode_ = 0;
    }
    service::Curl().mime_free(mime);
    return Finish();
}

CMyCurl::Refusal CMyCurl::LastRefusal() const {
    if (redirectRefused_) return Refusal::kInsecureRedirect;
    return lastResult_ == CURLE_UNSUPPORTED_PROTOCOL ? Refusal::kNotHttps : Refusal::kNone;
}

std::string CMyCurl::ErrorText() const {
    if (redirectRefused_) {
        return "Redirect to an address that is not https refused (" +
               (refusedAddress_.empty() ? std::string("unknown address") : refusedAddress_) + ")";
    }
    std::string text = service::Curl().easy_strerror(static_cast<CURLcode>(lastResult_));
    if (lastResult_ == CURLE_HTTP_RETURNED_ERROR && responseCode_ > 0) {
        text += " (HTTP " + std::to_string(responseCode_) + ")";
    } else if (lastResult_ == CURLE_FILESIZE_EXCEEDED) {
        text += " (limit " + std::to_string(maxBodyBytes_) + " bytes)";
    } else if (lastResult_ == CURLE_WRITE_ERROR && keepError_ == EMSGSIZE) {
        text += " (response headers larger than " + std::to_string(kMaxHeaderBytes) + " bytes)";
    } else if (lastResult_ == CURLE_WRITE_ERROR && keepError_ != 0) {
        text += std::string(" (") + std::strerror(keepError_) + ")";
    } else if (IsTlsFailure(lastResult_) && errorBuffer_[0] != '\0') {
        text += std::string(" (") + errorBuffer_ + ")";
    }
    return text;
}

// ---- Request functions ----------------------------------------------------------------------------

int CMyCurl::RequestJSON(const CString& url, const CString& body, std::string& response, CString& error) {
    response.clear();
    CMyCurl curl;
    curl.SetUrl(url.ToUtf8());
    if (!curl.Post(body.ToUtf8())) {
        error = FailureText(u"RequestJSON", curl.ErrorText());
        return kFailed;
    }
    response = std::move(curl.responseBody_);
    error.Empty();
    return kOk;
}

namespace {

void Report(const CMyCurl& curl, CMyCurl::Outcome* outcome) {
    if (!outcome) return;
    outcome->refusal = curl.LastRefusal();
    outcome->status = curl.ResponseCode();
}

// The failure text of a crash report's request (PostForm, UploadFile). It names RequestJSON, as the
// service's requests do, except when the client refused to make the request (its address or a
// redirect's is not https): then it names the request that was refused.
CString CrashRequestFailure(const CMyCurl& curl, const char16_t* request) {
    return FailureText(curl.LastRefusal() == CMyCurl::Refusal::kNone ? u"RequestJSON" : request, curl.ErrorText());
}

}  // namespace

int CMyCurl::GetFile(const CString& url, int output, uint64_t maxBytes, int64_t& fileTime, CString& error,
                     Outcome* outcome) {
    fileTime = -1;
    CMyCurl curl;
    curl.SetFailOnHttpError(true);
    curl.SetHttpsOnly(true);
    curl.SetOutputFile(output);
    curl.SetMaxBodyBytes(maxBytes);
    const bool got =
        curl.GetFileData(curl.EscapeLastPathComponent(url.ToUtf8()), std::string(), std::string(), &fileTime);
    Report(curl, outcome);
    if (!got) {
        error = FailureText(u"GetFile", curl.ErrorText());
        return kFailed;
    }
    return kOk;
}

int CMyCurl::PostForm(const std::string& url, const CString& body, std::string& response, CString& error,
                      Outcome* outcome) {
    response.clear();
    CMyCurl curl;
    curl.SetUrl(url);
    // The crash reports' forms: https only.
    curl.SetHttpsOnly(true);
    curl.AddHeader("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
    const bool posted = curl.Post(body.ToUtf8());
    Report(curl, outcome);
    if (!posted) {
        error = CrashRequestFailure(curl, u"PostForm");
        return kFailed;
    }
    response = std::move(curl.responseBody_);
    return kOk;
}

int CMyCurl::UploadFile(const std::string& url, SUploadFormInfo info, std::string& response, CString& error,
                        Outcome* outcome) {
    response.clear();
    CMyCurl curl;
    curl.SetUrl(url);
    // A dump is the crashed process's memory: https only.
    curl.SetHttpsOnly(true);
    curl.SetFailOnHttpError(true);
    curl.AddHeader("Content-Type", "multipart/form-data");
    curl.AddFormField("MD5", info.md5);
    curl.AddFormFile("uploadfile", info.filePath, std::string(), std::string());
    curl.AddFormField("pl", "PC");
    curl.AddFormField("id", info.productId);
    curl.AddFormField("pn", info.version1);
    curl.AddFormField("vc", info.version2);
    curl.AddFormField("vn", info.version3);
    curl.AddFormField("pm", info.md5);
    curl.AddFormField("os", info.os);
    curl.AddFormField("im", info.mac);
    curl.AddFormField("st", info.reportText);
    curl.AddFormField("dev", "PC");
    const bool posted = curl.PostMultipart();
    Report(curl, outcome);
    if (!posted) {
        error = CrashRequestFailure(curl, u"UploadFile");
        return kFailed;
    }
    response = std::move(curl.responseBody_);
    return kOk;
}

namespace {

int PostOnSharedClient(const std::string& url, const std::string& body, std::string& response, CString& error) {
    response.clear();
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    if (!g_shared) {
        error = FailureText(u"RequestJSON", "the shared HTTPS client does not exist");
        return CMyCurl::kFailed;
    }
    g_shared->SetUrl(url);
    if (!g_shared->Post(body)) {
        error = FailureText(u"RequestJSON", g_shared->ErrorText());
        return CMyCurl::kFailed;
    }
    response = g_shared->ResponseBody();
    return CMyCurl::kOk;
}

}  // namespace

int CMyCurl::RequestJSONEx(const CString& url, const CString& body, std::string& response, CString& error) {
    return PostOnSharedClient(url.ToUtf8(), body.ToUtf8(), response, error);
}

int CMyCurl::RequestJSONUtf8(const std::string& url, const std::string& body, std::string& response, CString& error) {
    return PostOnSharedClient(url, body, response, error);
}

void CMyCurl::CreateSharedClient() {
    auto client = std::make_unique<CMyCurl>();
    client->SetTcpKeepAlive(true, 4, 2);
    std::unique_ptr<CMyCurl> previous;
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    previous = std::move(g_shared);
    g_shared = std::move(client);
}

void CMyCurl::DeleteSharedClient() {
    std::unique_ptr<CMyCurl> client;
    {
        std::lock_guard<std::mutex> lock(g_sharedMutex);
        client = std::move(g_shared);
    }
}

bool CMyCurl::HasSharedClient() {
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    return g_shared != nullptr;
}
