/*
 * Accepts TLS connections on a loopback address and answers their HTTP requests on a small pool of
 * threads. Start loads the certificate, binds and posts the first accept; each accepted socket
 * becomes a session that loops through read, handle and write, kept alive by its own pending
 * operations. Handling a request first records it, then picks an exact path, a redirect or a
 * served folder, in that order, and answers 404 otherwise. Two mutexes guard the shared state, one
 * for what is answered and one for the records, so both can be changed or read while requests are
 * being served.
 */
#include "devservice/HttpsServer.h"

#include <sys/stat.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "devservice/Fixtures.h"
#include "devservice/HttpForms.h"
#include "devservice/ListenPort.h"
#include "platform/String.h"

namespace devservice {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

namespace {

// Upper bound of a request body (crash dumps are the largest).
constexpr uint64_t kBodyLimit = 256ull << 20;
// Also bounds the closing TLS shutdown, so a client that never answers it cannot hold its session.
constexpr auto kHandshakeTimeout = std::chrono::seconds(30);
// Runs from the start of a read to the end of the request, so it covers both the wait between
// requests and the arrival of the whole body.
constexpr auto kIdleTimeout = std::chrono::seconds(60);
// A whole reply, large files included, must be written within this time.
constexpr auto kWriteTimeout = std::chrono::seconds(600);

// An HTTP date (RFC 9110 IMF-fixdate), independent of the locale.
std::string HttpDate(time_t seconds) {
    // Indexed by tm_wday, which counts from Sunday as 0, and by tm_mon, which counts from January
    // as 0. Second 0 has weekday 4, month 0 and year 70, and gives "Thu, 01 Jan 1970 00:00:00
    // GMT".
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm t {};
    gmtime_r(&seconds, &t);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.tm_wday], t.tm_mday,
                  kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

// A relative file path of a download request that stays inside the served folder.
bool IsContainedRelativePath(const std::string& path) {
    // A NUL would end the name early once it is passed on as a C string, so the file opened would
    // not be the one checked here.
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
        path.find('\0') != std::string::npos) {
        return false;
    }
    size_t start = 0;
    // The bound includes the end of the text so that a trailing slash counts as an empty last
    // component: "a/b" yields "a" and "b" and passes, while "a/" yields "a" and "" and is refused.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string_view component(path.data() + start, slash - start);
        if (component.empty() || component == "." || component == "..") return false;
        start = slash + 1;
    }
    return true;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, as it would be found at every position
// and the loop would not end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

}  // namespace

std::string HttpRequestRecord::Header(std::string_view name) const {
    for (const auto& header : headers) {
        if (EqualsIgnoringCase(header.first, name)) return header.second;
    }
    return std::string();
}

// Tells a header that is absent from one sent with an empty value; Header returns "" for both.
bool HttpRequestRecord::HasHeader(std::string_view name) const {
    for (const auto& header : headers) {
        if (EqualsIgnoringCase(header.first, name)) return true;
    }
    return false;
}

// ---- The server --------------------------------------------------------------------------------------

struct HttpsServer::Impl {
    class Session;

    explicit Impl(Options o) : options(std::move(o)) {}

    http::message_generator Handle(http::request<http::string_body>&& request, uint64_t connection);
    void DoAccept();

    Options options;
    // Members are destroyed in reverse order, and this order matters: the acceptor goes before the
    // io_context it belongs to, and the io_context, which drops the pending handlers and their
    // sessions, goes before the TLS context.
    ssl::context tls{ssl::context::tls_server};
    net::io_context io;
    std::optional<tcp::acceptor> acceptor;
    std::vector<std::thread> threads;
    std::atomic<uint16_t> port{0};
    std::atomic<uint64_t> connections{0};
    // Not atomic and not locked, so Start and Stop must not run at the same time.
    bool running = false;

    // Guards the routes, file roots, redirects and fixture values, which may change while the
    // server threads look them up.
    std::mutex routesMutex;
    std::map<std::string, HttpHandler, std::less<>> routes;
    // Searched in the order of registration, and the first matching prefix wins; a prefix nested
    // in another one must therefore be added before it.
    std::vector<std::pair<std::string, std::string>> fileRoots;
    struct Redirect {
        std::string prefix;
        int status;
        std::string toBase;
    };
    std::vector<Redirect> redirects;
    FixtureValues fixtureValues;
    FixtureFiles fixtureFiles;

    // The most recent requests, within the bounds of the options.
    mutable std::mutex recordsMutex;
    std::deque<HttpRequestRecord> records;
    // The sum of the body sizes in `records`; it must change together with the deque. Targets and
    // headers are not counted.
    size_t recordBytes = 0;
};

// One TLS connection: handshake, then requests and replies until the client closes or idles.
class HttpsServer::Impl::Session : public std::enable_shared_from_this<Session> {
public:
    // The counter is raised before it is read, so the first connection gets number 1.
    Session(tcp::socket&& socket, ssl::context& tls, HttpsServer::Impl& server)
        : stream_(std::move(socket), tls), server_(server), id_(++server.connections) {}

    // Separate from the constructor because shared_from_this works only once a shared_ptr owns the
    // session. The accept handler does not run on the new socket's strand, so the dispatch moves
    // the work there, and from then on the handlers of one connection do not overlap.
    void Run() {
        net::dispatch(stream_.get_executor(), beast::bind_front_handler(&Session::OnRun, shared_from_this()));
    }

private:
    void OnRun() {
        beast::get_lowest_layer(stream_).expires_after(kHandshakeTimeout);
        stream_.async_handshake(ssl::stream_base::server,
                                beast::bind_front_handler(&Session::OnHandshake, shared_from_this()));
    }

    void OnHandshake(beast::error_code ec) {
        // Returning without starting another operation releases the last reference to the session,
        // which closes the socket. The other early returns end the connection the same way.
        if (ec) return;
        DoRead();
    }

    void DoRead() {
        // A parser handles a single message, so every request gets a new one, and the body limit
        // has to be set again because a new parser starts with the library's much smaller default.
        // The buffer is kept, since it may already hold the first bytes of the next request.
        parser_.emplace();
        parser_->body_limit(kBodyLimit);
        beast::get_lowest_layer(stream_).expires_after(kIdleTimeout);
        http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Session::OnRead, shared_from_this()));
    }

    void OnRead(beast::error_code ec, size_t) {
        // The client closed between two requests, which is the normal end; any other error drops
        // the connection without a TLS shutdown.
        if (ec == http::error::end_of_stream) return DoClose();
        if (ec) return;
        // Runs on the server thread itself, so a slow handler occupies one of the threads until it
        // returns.
        http::message_generator reply = server_.Handle(parser_->release(), id_);
        // Read now because the reply is moved into the write below.
        bool keepAlive = reply.keep_alive();
        beast::get_lowest_layer(stream_).expires_after(kWriteTimeout);
        beast::async_write(stream_, std::move(reply),
                           beast::bind_front_handler(&Session::OnWrite, shared_from_this(), keepAlive));
    }

    void OnWrite(bool keepAlive, beast::error_code ec, size_t) {
        if (ec) return;
        if (!keepAlive) return DoClose();
        DoRead();
    }

    void DoClose() {
        beast::get_lowest_layer(stream_).expires_after(kHandshakeTimeout);
        // The captured pointer keeps the session, and so the stream, alive until the shutdown has
        // finished; its result does not matter, as the connection ends either way.
        stream_.async_shutdown([self = shared_from_this()](beast::error_code) {});
    }

    beast::ssl_stream<beast::tcp_stream> stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    HttpsServer::Impl& server_;
    uint64_t id_;
};

namespace {

template <class Body>
void SetCommonFields(http::response<Body>& response, const http::request<http::string_body>& request) {
    // The reply must already have its HTTP version when this is called, because keep_alive derives
    // the Connection field from it. The value set here is the one OnRead later uses to go on
    // reading or to close.
    response.set(http::field::server, "devservice");
    response.keep_alive(request.keep_alive());
}

http::message_generator TextReply(const http::request<http::string_body>& request, http::status status,
                                  std::string text) {
    http::response<http::string_body> response{status, request.version()};
    SetCommonFields(response, request);
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.body() = std::move(text);
    response.prepare_payload();
    return response;
}

}  // namespace

// Works in three steps: record the request, choose the answer under the routes lock, then produce
// it with the lock released. It may run on several threads at once, for different connections.
http::message_generator HttpsServer::Impl::Handle(http::request<http::string_body>&& request, uint64_t connection) {
    HttpRequestRecord record;
    record.connection = connection;
    record.method = std::string(request.method_string());
    record.target = std::string(request.target());
    // The query is cut off before decoding, so an escaped question mark stays part of the path:
    // "/a%3Fb?c=1" becomes "/a?b".
    record.path = PercentDecode(record.target.substr(0, record.target.find('?')), false);
    for (const auto& field : request) record.headers.emplace_back(field.name_string(), field.value());
    record.body = request.body();
    {
        std::lock_guard<std::mutex> lock(recordsMutex);
        recordBytes += record.body.size();
        records.push_back(record);
        // Drops the oldest records until both bounds hold. With a bound of 100 bytes, a body of 60
        // followed by one of 70 makes 130, so the first goes and 70 remain; a single body of 150
        // stays, because the last record is never dropped.
        while (records.size() > 1 &&
               (records.size() > options.keptRequests || recordBytes > options.keptRequestBytes)) {
            recordBytes -= records.front().body.size();
            records.pop_front();
        }
    }

    // Copied out under the lock and called after it is released. The handlers of AddFixturePath
    // take the same mutex, which would deadlock if it were still held, and a slow handler would
    // block every other request.
    HttpHandler handler;
    std::string fileToServe;
    {
        std::lock_guard<std::mutex> lock(routesMutex);
        auto route = routes.find(record.path);
        // Compares the target as sent, not the decoded path, because the rest of it is copied into
        // the Location with its escapes and query. The character after the prefix must end a
        // component: "/old" matches "/old", "/old/x" and "/old?x=1", but not "/older".
        auto redirect = std::find_if(redirects.begin(), redirects.end(), [&record](const Redirect& r) {
            return record.target.compare(0, r.prefix.size(), r.prefix) == 0 &&
                   (record.target.size() == r.prefix.size() || record.target[r.prefix.size()] == '/' ||
                    record.target[r.prefix.size()] == '?');
        });
        if (route != routes.end()) {
            handler = route->second;
        } else if (redirect != redirects.end()) {
            // For a prefix "/old" moved to "/new", the target "/old/a?x=1" gives "/new/a?x=1".
            // Location and status are copied into the handler, as the table entry may be replaced
            // once the lock is gone.
            handler = [location = redirect->toBase + record.target.substr(redirect->prefix.size()),
                       status = redirect->status](const HttpRequestRecord&) {
                HttpReply reply;
                reply.status = status;
                reply.headers.emplace_back("Location", location);
                return reply;
            };
        } else {
            for (const auto& [prefix, folder] : fileRoots) {
                // At least one character must follow the slash, so the bare folder address "/cdn/"
                // matches no root "/cdn" and gets 404.
                if (record.path.size() > prefix.size() + 1 && record.path.compare(0, prefix.size(), prefix) == 0 &&
                    record.path[prefix.size()] == '/') {
                    std::string relative = record.path.substr(prefix.size() + 1);
                    // The check sees the decoded path, so "%2e%2e" is refused just like "..". A
                    // refused name leaves the file empty, and the search ends without trying later
                    // roots.
                    if (IsContainedRelativePath(relative)) fileToServe = folder + "/" + relative;
                    break;
                }
            }
        }
    }

    if (handler) {
        HttpReply reply = handler(record);
        http::response<http::string_body> response{static_cast<http::status>(reply.status), request.version()};
        SetCommonFields(response, request);
        response.set(http::field::content_type, reply.contentType);
        // Setting a field replaces one of the same name, so a handler's own Content-Type wins over
        // the line above, and of two headers with one name the last remains.
        for (const auto& [name, value] : reply.headers) response.set(name, value);
        response.body() = std::move(reply.body);
        // Computes Content-Length from the body, so it has to follow the assignment of the body.
        response.prepare_payload();
        return response;
    }

    if (!fileToServe.empty() && request.method() == http::verb::get) {
        struct stat info {};
        http::file_body::value_type file;
        beast::error_code ec;
        // Keeps directories and other special files from being opened, and supplies the
        // modification time used below. A failure here or in the open falls through to the 404.
        if (stat(fileToServe.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            file.open(fileToServe.c_str(), beast::file_mode::scan, ec);
            if (!ec) {
                http::response<http::file_body> response{http::status::ok, request.version()};
                SetCommonFields(response, request);
                // Pages show in a browser; every other file is data to save.
                bool page = fileToServe.size() > 5 && fileToServe.compare(fileToServe.size() - 5, 5, ".html") == 0;
                response.set(http::field::content_type, page ? "text/html; charset=utf-8" : "application/octet-stream");
                response.set(http::field::last_modified, HttpDate(info.st_mtime));
                // The reply owns the open file and reads it piece by piece while it is written, so
                // a large download is not held in memory.
                response.body() = std::move(file);
                response.prepare_payload();
                return response;
            }
        }
    }
    return TextReply(request, http::status::not_found, "not found\n");
}

void HttpsServer::Impl::DoAccept() {
    // Gives each accepted socket a strand of its own, so connections can be served in parallel
    // while each one stays sequential. The raw `this` is valid because Stop joins the threads
    // before the Impl goes away.
    acceptor->async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor || !acceptor->is_open()) return;
        if (!ec) {
            // Replies go out as several TLS records; without this the later ones wait for the
            // client's delayed acknowledgement.
            socket.set_option(tcp::no_delay(true), ec);
            std::make_shared<Session>(std::move(socket), tls, *this)->Run();
        }
        // Posted again after a failed accept too, so one failure does not end the listening.
        DoAccept();
    });
}

HttpsServer::HttpsServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

HttpsServer::~HttpsServer() { Stop(); }

bool HttpsServer::Start(std::string* error) {
    Impl& s = *impl_;
    if (s.running) return true;
    // Names what is being attempted, and is set before each call that can throw, so the handler
    // below can put it in front of the library's message.
    std::string step;
    try {
        s.tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                          ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
        step = "cannot use the certificate " + s.options.certificateChainFile;
        s.tls.use_certificate_chain_file(s.options.certificateChainFile);
        step = "cannot use the private key " + s.options.privateKeyFile;
        s.tls.use_private_key_file(s.options.privateKeyFile, ssl::context::pem);
        step = "cannot listen on " + s.options.bindAddress + ":" + std::to_string(s.options.port);
        net::ip::address address = net::ip::make_address(s.options.bindAddress);
        if (!address.is_loopback()) {
            if (error) *error = "the service listens on loopback addresses only, not \"" + s.options.bindAddress + "\"";
            return false;
        }
        s.acceptor.emplace(s.io);
        if (const boost::system::error_code ec = BindListener(
                *s.acceptor, address, s.options.port, s.options.keptPort ? FreePort::kKept : FreePort::kKernels)) {
            throw boost::system::system_error(ec);
        }
        // With port 0 the real port is known only now; Port and BaseUrl depend on it.
        s.port = s.acceptor->local_endpoint().port();
    } catch (const std::exception& e) {
        if (error) *error = step + ": " + e.what();
        // Leaves no half-opened listener behind, and `running` is still false, so Stop has nothing
        // to do.
        s.acceptor.reset();
        return false;
    }
    s.running = true;
    // The accept is posted before the threads start, because io.run returns at once when there is
    // no work.
    s.DoAccept();
    int threads = s.options.threads > 0 ? s.options.threads : 1;
    for (int i = 0; i < threads; ++i) s.threads.emplace_back([&s] { s.io.run(); });
    return true;
}

void HttpsServer::Stop() {
    Impl& s = *impl_;
    if (!s.running) return;
    s.running = false;
    // Handlers already running finish, and those still queued are not run. Because of the joins
    // that follow, Stop must not be called from a handler, whose thread would wait for itself.
    s.io.stop();
    for (std::thread& thread : s.threads) thread.join();
    s.threads.clear();
    beast::error_code ignored;
    // Closed only after the joins, when no accept handler can be using the acceptor any more.
    if (s.acceptor) s.acceptor->close(ignored);
}

uint16_t HttpsServer::Port() const { return impl_->port; }

std::string HttpsServer::BaseUrl() const {
    // The server certificate names localhost; another loopback address is used as it is.
    const std::string& address = impl_->options.bindAddress;
    return "https://" + (address == "127.0.0.1" ? std::string("localhost") : address) + ":" + std::to_string(Port());
}

// May be called while serving: a request that has already picked the old handler finishes with its
// copy.
void HttpsServer::AddPath(const std::string& path, HttpHandler handler) {
    std::lock_guard<std::mutex> lock(impl_->routesMutex);
    impl_->routes[path] = std::move(handler);
}

void HttpsServer::AddFixturePath(const std::string& path, const std::string& fixtureFile,
                                 std::function<void(const HttpRequestRecord&)> observe) {
    std::string file = impl_->options.fixtureFolder + "/" + fixtureFile;
    // The placeholders are filled in for each request, not at registration, since the port may not
    // be known before Start and the fixture values can change later.
    AddPath(path, [this, file, path, observe = std::move(observe)](const HttpRequestRecord& request) {
        if (observe) observe(request);
        HttpReply reply;
        std::optional<std::string> answer = impl_->fixtureFiles.Read(file);
        if (!answer) {
            // The status stays 200; the failure shows only in the code of the body.
            reply.body = R"({"code":"99999","message":"devservice has no answer for )" + path + "\"}";
            return reply;
        }
        reply.body = std::move(*answer);
        ReplaceAll(reply.body, "%BASE_URL%", BaseUrl());
        FixtureValues values;
        {
            std::lock_guard<std::mutex> lock(impl_->routesMutex);
            // Copied so that the expansion runs without holding up other requests.
            values = impl_->fixtureValues;
        }
        reply.body = ExpandFixtureValues(std::move(reply.body), values);
        return reply;
    });
}

void HttpsServer::SetFixtureValues(FixtureValues values) {
    std::lock_guard<std::mutex> lock(impl_->routesMutex);
    impl_->fixtureValues = std::move(values);
}

void HttpsServer::AddRedirect(const std::string& fromPrefix, int status, const std::string& toBase) {
    std::lock_guard<std::mutex> lock(impl_->routesMutex);
    for (auto& redirect : impl_->redirects) {
        if (redirect.prefix == fromPrefix) {
            redirect = {fromPrefix, status, toBase};
            return;
        }
    }
    impl_->redirects.push_back({fromPrefix, status, toBase});
}

// The prefix is given without a trailing slash, as the lookup expects the slash right after it. A
// replaced folder keeps its place in the search order.
void HttpsServer::ServeFiles(const std::string& urlPrefix, const std::string& folder) {
    std::lock_guard<std::mutex> lock(impl_->routesMutex);
    for (auto& root : impl_->fileRoots) {
        if (root.first == urlPrefix) {
            root.second = folder;
            return;
        }
    }
    impl_->fileRoots.emplace_back(urlPrefix, folder);
}

std::vector<HttpRequestRecord> HttpsServer::Requests() const {
    std::lock_guard<std::mutex> lock(impl_->recordsMutex);
    return std::vector<HttpRequestRecord>(impl_->records.begin(), impl_->records.end());
}

std::vector<HttpRequestRecord> HttpsServer::RequestsTo(std::string_view path) const {
    std::vector<HttpRequestRecord> matching;
    std::lock_guard<std::mutex> lock(impl_->recordsMutex);
    for (const HttpRequestRecord& record : impl_->records) {
        // Matches the decoded path without its query, so requests that differ only in the query
        // are all found.
        if (record.path == path) matching.push_back(record);
    }
    return matching;
}

void HttpsServer::ClearRequests() {
    std::lock_guard<std::mutex> lock(impl_->recordsMutex);
    impl_->records.clear();
    impl_->recordBytes = 0;
}

}  // namespace devservice
