// CMyCurl: the program's HTTP client, one libcurl easy handle with fixed options.
//
// The request functions are what the service operations call. RequestJSON, GetFile, PostForm and
// UploadFile make a client of their own for each call; RequestJSONEx and RequestJSONUtf8 go through
// the one shared client, which the update step creates (keeping its connection and cookies for the
// run) and the closing step deletes. Every request function returns 0 on success and 899 on failure
// with an error text; they block their thread for the whole transfer and are meant for worker threads.
//
// Redirects are followed over https only, whatever the request: a redirect to any other address (a
// 302 answered over plain http, a 307 or 308 that would post the body again in the clear) is refused
// before anything goes to that address, and fails the request with its own text, "Redirect to an
// address that is not https refused (<scheme>://<host>)". The JSON requests may still be given an
// http address of their own (a local stand-in); program files and crash reports only https ones. The
// crash reports' failures name RequestJSON, as the service's requests do, except a refusal (of the
// address or a redirect), which names the request refused: "CMyCurl::UploadFile => Redirect ...".
//
// Peers are always verified (certificate chain and host name) against the system's certificate
// authorities plus those of the CA-file setting (service/TlsSettings.h); a refused certificate's
// failure text says what was wrong with it. Only TLS 1.2 and newer are spoken, as on the ZRN
// connections: a server that offers nothing newer is refused.
//
// Every transfer is bounded: an answer kept in memory by kMaxAnswerBytes, a downloaded file by the
// bound its caller gives. A larger body, announced or received, ends the transfer with
// "Maximum file size exceeded (limit <n> bytes)"; nothing is read past the bound.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/String.h"

struct curl_slist;

// The texts of a crash-dump upload (the crash reporter fills them, UTF-8). The comment of each member
// names the form field it is sent as.
struct SUploadFormInfo {
    std::string md5;         // "MD5" and "pm": MD5 of the dump, 32 lower-case hex digits
    std::string filePath;    // "uploadfile": the dump file
    std::string productId;   // "id"
    std::string mac;         // "im"
    std::string reportText;  // "st"
    std::string os;          // "os"
    std::string unused7;     // carried by the reporter, not sent
    std::string unused8;
    std::string unused9;
    std::string version1;  // "pn"
    std::string version2;  // "vc"
    std::string version3;  // "vn"
};

class CMyCurl {
public:
    static constexpr int kOk = 0;
    static constexpr int kFailed = 899;

    // Request kinds (the current transfer).
    static constexpr int kIdle = 0;
    static constexpr int kPost = 1;
    static constexpr int kFileGet = 3;

    // The largest answer kept in memory (the service's largest answers, the jump-point lists, are a
    // few megabytes), and the largest header text of one response.
    static constexpr uint64_t kMaxAnswerBytes = 32ull << 20;
    static constexpr size_t kMaxHeaderBytes = 1u << 20;

    using Header = std::pair<std::string, std::string>;

    // Why the client would not send a request to an address (nothing went to that address).
    enum class Refusal {
        kNone,
        kNotHttps,          // the address given is of a protocol the request may not use (not https)
        kInsecureRedirect,  // the server sent the request on to an address that is not https
    };
    // What the caller of a program file or crash-report request may want to know beyond its text.
    struct Outcome {
        Refusal refusal = Refusal::kNone;
        long status = 0;  // the last HTTP status received, 0 when none
    };
    // Receives (total to download, downloaded, total to upload, uploaded); non-zero aborts.
    using ProgressFunction = std::function<int(int64_t, int64_t, int64_t, int64_t)>;

    struct FormPart {
        int kind = 0;  // 0 text field, 1 file
        std::string name;
        std::string value;        // the text of a field, the path of a file
        std::string third;        // kept as given; no request of the program uses it
        std::string contentType;  // of a file, empty for none
    };

    CMyCurl();
    ~CMyCurl();
    CMyCurl(const CMyCurl&) = delete;
    CMyCurl& operator=(const CMyCurl&) = delete;

    // ---- Request functions -------------------------------------------------------------------
    // JSON POST (wide URL and body, sent as UTF-8) without a content type of its own. The response
    // body is handed back whatever the HTTP status, so that the caller's parser reads the service's
    // "code" and "message"; a failed transfer leaves it empty.
    static int RequestJSON(const CString& url, const CString& body, std::string& response, CString& error);
    // GET of a program file into the open file `output` as the data arrives (written from its start;
    // what a failed attempt wrote is dropped before the next), up to three attempts; the last path
    // component of the URL is percent-escaped. Program files come over HTTPS only: the address and
    // every address a redirect leads to must be https. More than `maxBytes` fails. `fileTime`
    // receives the server's modification time in seconds since 1970, or -1 when unknown. An HTTP
    // status of 400 or above is a failure. `outcome`, when given, says whether the address or a
    // redirect was refused.
    static int GetFile(const CString& url, int output, uint64_t maxBytes, int64_t& fileTime, CString& error,
                       Outcome* outcome = nullptr);
    // Form POST ("application/x-www-form-urlencoded; charset=utf-8") of a ready form text, over
    // https only (the address and every redirect), like the upload: the crash reports' forms. The
    // answer is handed back whatever its status; `outcome` has the status.
    static int PostForm(const std::string& url, const CString& body, std::string& response, CString& error,
                        Outcome* outcome = nullptr);
    // Multipart upload of a crash dump with its texts, over https only (the address and every
    // redirect). An HTTP status of 400 or above, or a dump that cannot be read (a link or no regular
    // file included), is a failure.
    static int UploadFile(const std::string& url, SUploadFormInfo info, std::string& response, CString& error,
                          Outcome* outcome = nullptr);
    // JSON POST on the shared client (wide URL and body, or both already UTF-8).
    static int RequestJSONEx(const CString& url, const CString& body, std::string& response, CString& error);
    static int RequestJSONUtf8(const std::string& url, const std::string& body, std::string& response, CString& error);

    // ---- The shared client --------------------------------------------------------------------
    // Creates it with TCP keep-alive (idle 4 s, probes every 2 s); a second call replaces it.
    static void CreateSharedClient();
    // Deletes it, waiting for a request that is using it.
    static void DeleteSharedClient();
    static bool HasSharedClient();

    // ---- Building blocks of the request functions ----------------------------------------------
    void SetUrl(const std::string& url) { url_ = url; }
    void SetMethod(const std::string& method) { method_ = method; }
    // A value of exactly "\n" sends the header with an empty value ("Name;").
    void AddHeader(const std::string& name, const std::string& value);
    void AddFormField(const std::string& name, const std::string& value);
    void AddFormFile(const std::string& name, const std::string& path, const std::string& third,
                     const std::string& contentType);
    void SetProgressFunction(ProgressFunction function) { progress_ = std::move(function); }
    void SetTcpKeepAlive(bool on, long idleSeconds, long intervalSeconds);
    // Makes an HTTP status of 400 or above fail the transfer.
    void SetFailOnHttpError(bool fail) { failOnHttpError_ = fail; }
    // The body goes to this open file instead of memory, written from its start (-1: memory).
    void SetOutputFile(int fd) { outputFd_ = fd; }
    // The largest body a transfer accepts (kMaxAnswerBytes unless set).
    void SetMaxBodyBytes(uint64_t bytes) { maxBodyBytes_ = bytes; }
    // Only https for the address too (redirects are followed over https only in any case).
    void SetHttpsOnly(bool httpsOnly);

    // POST of `body`, or of the text form parts URL-encoded when `body` is empty. True when the
    // transfer succeeded.
    bool Post(const std::string& body);
    // GET (up to three attempts) with optional user and password; `fileTime` receives the server's
    // modification time (-1 when unknown). A stalled transfer ends after 20 s without data; a slow
    // one is never cut while data keeps arriving.
    bool GetFileData(const std::string& url, const std::string& user, const std::string& password, int64_t* fileTime);
    // POST of the form parts as multipart/form-data. False, without a request, when a file part
    // cannot be opened.
    bool PostMultipart();

    // libcurl's text for the last result, with what libcurl said of a refused certificate, the
    // status when the server answered an error, the bound of a body too large, or why the body could
    // not be kept; a refused redirect has its own text, naming where it led.
    std::string ErrorText() const;
    int LastResult() const { return lastResult_; }
    // Whether the last transfer was refused for its address or a redirect's.
    Refusal LastRefusal() const;
    long ResponseCode() const { return responseCode_; }
    const std::string& ResponseBody() const { return responseBody_; }
    const std::string& ResponseHeaderText() const { return responseHeaderText_; }
    const std::vector<Header>& ResponseHeaders() const { return responseHeaders_; }
    const std::string& Url() const { return url_; }
    int RequestKind() const { return requestKind_; }

    // Splits a header text into (name, value) pairs: lines without ":" are skipped, both sides are
    // trimmed of blanks, tabs and line ends, and the value keeps everything after the first ":".
    static std::vector<Header> ParseHeaderText(const std::string& text);
    // The URL with its last path component percent-escaped (everything after the last "/").
    static std::string EscapeLastPathComponent(const std::string& url);
    // The text parts as "name=value&" pairs, escaped; file parts skipped.
    std::string EncodeFormFields() const;

private:
    struct WriteContext {
        int part;  // 0 body, 1 header
        CMyCurl* owner;
    };

    friend struct CurlCallbacks;

    void ClearResponseData();
    void Prepare();
    void Perform();
    bool Finish();

    int sendBufferBase_ = 65536;
    void* curl_ = nullptr;
    int requestKind_ = kIdle;
    WriteContext bodyContext_{0, this};
    WriteContext headerContext_{1, this};
    std::string url_;
    int lastResult_ = 0;
    std::vector<FormPart> formParts_;
    std::vector<Header> requestHeaders_;
    std::vector<Header> responseHeaders_;
    std::string responseBody_;
    std::string responseHeaderText_;
    std::string userAgent_ = "Mozilla/5.0";
    char errorBuffer_[256] = {};
    std::string method_;
    curl_slist* headerList_ = nullptr;
    ProgressFunction progress_;
    int64_t* fileTime_ = nullptr;

    long responseCode_ = 0;
    bool failOnHttpError_ = false;
    int outputFd_ = -1;
    uint64_t maxBodyBytes_ = kMaxAnswerBytes;
    uint64_t bodyBytes_ = 0;        // of the current attempt
    uint64_t writebackFrom_ = 0;    // the body's bytes in the output file up to here are on their way to disk
    bool bodyTooLarge_ = false;     // the body went past maxBodyBytes_
    int keepError_ = 0;             // errno of a failed write of the body, ENOMEM when memory ran out
    std::string postBody_;          // libcurl reads the posted bytes from here during the transfer
    bool redirectRefused_ = false;  // the last transfer ended at a redirect to an address that is not https
    std::string refusedAddress_;    // where that redirect led: its scheme and host only
};
