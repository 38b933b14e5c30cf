/*
 * Runs the ZRN, probe and HTTPS listeners behind one Server object. Start opens the ZRN and probe
 * acceptors on the caller's thread, spawns their accept loops and lets a single thread run the
 * context they share, then starts the HTTPS server. Once the real ports are known, their addresses
 * go to the ZRN state and the HTTPS server as fixture values. Stop takes down HTTPS first, then
 * the loop and its thread, then the context. The ZRN state is made with the Server and outlives a
 * Stop, so settings and received requests are not tied to one run.
 */
#include "devservice/DevService.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <optional>
#include <thread>

#include "devservice/HttpsEndpoints.h"
#include "devservice/HttpsServer.h"
#include "devservice/ListenPort.h"
#include "devservice/ProbeListener.h"
#include "devservice/Transport.h"
#include "devservice/ZrnSession.h"

namespace devservice {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

struct NamedMisbehaviour {
    Misbehaviour value;
    const char* name;
};

// Read in both directions, by MisbehaviourName and ParseMisbehaviour. A value without a row here
// would be named "none" and could not be chosen by name; the usage text of the command line
// repeats these names.
constexpr NamedMisbehaviour kMisbehaviours[] = {
    {Misbehaviour::kNone, "none"},
    {Misbehaviour::kSplitBytes, "split-bytes"},
    {Misbehaviour::kCloseMidHeader, "close-mid-header"},
    {Misbehaviour::kWrongMagic, "wrong-magic"},
    {Misbehaviour::kOversizedLength, "oversized-length"},
    {Misbehaviour::kBadBody, "bad-body"},
    {Misbehaviour::kSilent, "silent"},
    {Misbehaviour::kTwoRecords, "two-records"},
    {Misbehaviour::kCorruptRecord, "corrupt-record"},
    {Misbehaviour::kLateByOne, "late-by-one"},
};

// Reports the oldest entry of this thread's OpenSSL error queue and drops the rest, so that a
// later failure does not show a leftover.
std::string OpenSslError() {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "unknown error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Null on failure, with the reason in the error text. The shared pointer frees the context with
// SSL_CTX_free once the last accept loop that holds a copy is gone.
std::shared_ptr<SSL_CTX> MakeServerContext(const Options& options, std::string* error) {
    std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1) {
        *error = "no TLS server context: " + OpenSslError();
        return nullptr;
    }
    // The PEM file must have the server's own certificate first, followed by the issuers to send
    // along.
    if (SSL_CTX_use_certificate_chain_file(context.get(), options.certificateFile.c_str()) != 1) {
        *error = "cannot use the certificate " + options.certificateFile + ": " + OpenSslError();
        return nullptr;
    }
    // The certificate has to be loaded before this, because the key is compared with it: a
    // readable key that belongs to another certificate is refused here too.
    if (SSL_CTX_use_PrivateKey_file(context.get(), options.privateKeyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context.get()) != 1) {
        *error = "cannot use the private key " + options.privateKeyFile + ": " + OpenSslError();
        return nullptr;
    }
    return context;
}

// Accepts connections until the service stops; the acceptor lives in the loop's frame.
asio::awaitable<void> AcceptZrn(tcp::acceptor acceptor, std::shared_ptr<SSL_CTX> tlsContext,
                                std::shared_ptr<ZrnServiceState> state, ZrnChannel channel) {
    for (;;) {
        boost::system::error_code ec;
        tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            // An aborted accept or a closed acceptor ends the loop. After another error, such as a
            // connection dropped before it was accepted, the listener goes on.
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
            continue;
        }
        // Small writes go out at once instead of being held back to be joined. A failure is
        // ignored, as the connection works without the option.
        socket.set_option(tcp::no_delay(true), ec);
        // Fetched now because the socket is moved into the transport before the session is
        // spawned.
        auto executor = socket.get_executor();
        std::unique_ptr<Transport> transport = tlsContext
                                                   ? MakeTlsTransport(std::move(socket), tlsContext.get(), state->log)
                                                   : MakePlainTransport(std::move(socket));
        // Detached, so the loop accepts the next connection without waiting for this session,
        // which keeps the state alive through its own reference.
        asio::co_spawn(executor, RunZrnSession(std::move(transport), state, channel), asio::detached);
    }
}

}  // namespace

const char* MisbehaviourName(Misbehaviour misbehaviour) {
    for (const auto& entry : kMisbehaviours) {
        if (entry.value == misbehaviour) return entry.name;
    }
    return "none";
}

// Needs an exact match, case included; an unknown name leaves the output untouched.
bool ParseMisbehaviour(std::string_view name, Misbehaviour* misbehaviour) {
    for (const auto& entry : kMisbehaviours) {
        if (name == entry.name) {
            *misbehaviour = entry.value;
            return true;
        }
    }
    return false;
}

// A non-null io marks the service as running, and a port of -1 means that listener is not open.
struct Server::Impl {
    Options options;
    std::shared_ptr<ZrnServiceState> state;
    std::unique_ptr<asio::io_context> io;
    std::thread thread;
    int zrnPort = -1;
    int zrnTlsPort = -1;
    int tolmPort = -1;
    int tolmTlsPort = -1;
    std::vector<int> probePorts;
    std::unique_ptr<HttpsServer> https;

    // Binds a listener on the loopback address; the port it got, or -1 with the reason.
    std::optional<tcp::acceptor> Listen(int port, std::string* error) {
        boost::system::error_code ec;
        asio::ip::address address = asio::ip::make_address(options.bindAddress, ec);
        if (ec || !address.is_loopback()) {
            *error = "the service listens on loopback addresses only, not \"" + options.bindAddress + "\"";
            return std::nullopt;
        }
        // Checked before the cast to unsigned short, which would turn 70000 into 4464.
        if (port < 0 || port > 65535) {
            *error = "no such port: " + std::to_string(port);
            return std::nullopt;
        }
        tcp::acceptor acceptor(*io);
        ec = BindListener(acceptor, address, static_cast<unsigned short>(port),
                          options.keptPorts ? FreePort::kKept : FreePort::kKernels);
        if (ec) {
            *error = "cannot listen on " + options.bindAddress + ":" + std::to_string(port) + ": " + ec.message();
            return std::nullopt;
        }
        return acceptor;
    }
};

Server::Server(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    // Built from the stored options, since the parameter has been moved from.
    impl_->state = std::make_shared<ZrnServiceState>(impl_->options);
}

// A thread that is still joinable when destroyed would end the process, so it is joined here at
// the latest.
Server::~Server() { Stop(); }

bool Server::Start(std::string* error) {
    std::string ignored;
    // Gives the code below a string to write to when the caller passed null.
    if (!error) error = &ignored;
    if (impl_->io) {
        *error = "the service is already running";
        return false;
    }
    Impl& impl = *impl_;
    // The hint of 1 tells asio that a single thread runs this context.
    impl.io = std::make_unique<asio::io_context>(1);

    std::shared_ptr<SSL_CTX> tlsContext;
    // Made only when a ZRN port over TLS is wanted, so plain ports alone need no certificate
    // files.
    if (impl.options.zrnTlsPort >= 0 || impl.options.tolmTlsPort >= 0) {
        tlsContext = MakeServerContext(impl.options, error);
        if (!tlsContext) {
            impl.io.reset();
            return false;
        }
    }
    // The four ZRN listeners: each channel plain and over TLS.
    struct ZrnListener {
        // The requested port may be 0 for a free one or negative for off; bound points to the Impl
        // field that receives the real number.
        int requested;
        int* bound;
        bool tls;
        ZrnChannel channel;
        std::optional<tcp::acceptor> acceptor;
    };
    ZrnListener listeners[] = {
        {impl.options.zrnPort, &impl.zrnPort, false, ZrnChannel::kQueued, std::nullopt},
        {impl.options.zrnTlsPort, &impl.zrnTlsPort, true, ZrnChannel::kQueued, std::nullopt},
        {impl.options.tolmPort, &impl.tolmPort, false, ZrnChannel::kLogin, std::nullopt},
        {impl.options.tolmTlsPort, &impl.tolmTlsPort, true, ZrnChannel::kLogin, std::nullopt},
    };
    for (ZrnListener& listener : listeners) {
        // All ZRN and probe ports are opened before the first accept loop is spawned, so a failure
        // up to there has only sockets to close.
        if (listener.requested >= 0 && !(listener.acceptor = impl.Listen(listener.requested, error))) {
            // Open acceptors belong to the context and must go before it does.
            for (ZrnListener& opened : listeners) opened.acceptor.reset();
            impl.io.reset();
            return false;
        }
    }
    std::vector<tcp::acceptor> probes;
    for (const ProbeListenerOptions& probe : impl.options.probes) {
        std::optional<tcp::acceptor> acceptor = impl.Listen(probe.port, error);
        if (!acceptor) {
            for (ZrnListener& opened : listeners) opened.acceptor.reset();
            probes.clear();
            impl.io.reset();
            return false;
        }
        probes.push_back(std::move(*acceptor));
    }
    for (size_t i = 0; i < probes.size(); ++i) {
        // The port is read before the acceptor is moved away. The order follows options.probes,
        // which is what ProbePort's index counts on.
        impl.probePorts.push_back(probes[i].local_endpoint().port());
        asio::co_spawn(*impl.io, AcceptProbes(std::move(probes[i]), impl.options.probes[i].behaviour), asio::detached);
    }
    for (ZrnListener& listener : listeners) {
        if (!listener.acceptor) continue;
        *listener.bound = listener.acceptor->local_endpoint().port();
        asio::co_spawn(
            *impl.io,
            AcceptZrn(std::move(*listener.acceptor), listener.tls ? tlsContext : nullptr, impl.state, listener.channel),
            asio::detached);
    }
    // Started after the loops are spawned, because run returns as soon as there is no work; with
    // every port off the thread simply ends. The raw pointer stays valid because Stop joins the
    // thread before it frees the context.
    impl.thread = std::thread([io = impl.io.get()] { io->run(); });

    if (impl.options.httpsPort >= 0) {
        // This port does not pass through Listen, and the cast to uint16_t below would turn 65536
        // into 0.
        if (impl.options.httpsPort > 65535) {
            *error = "no such port: " + std::to_string(impl.options.httpsPort);
            Stop();
            return false;
        }
        HttpsServer::Options https;
        https.certificateChainFile = impl.options.certificateFile;
        https.privateKeyFile = impl.options.privateKeyFile;
        https.fixtureFolder = impl.options.fixtureFolder;
        https.bindAddress = impl.options.bindAddress;
        https.port = static_cast<uint16_t>(impl.options.httpsPort);
        https.keptPort = impl.options.keptPorts;
        impl.https = std::make_unique<HttpsServer>(https);
        // Installed before the server starts, so that the first request already finds them.
        InstallServiceEndpoints(*impl.https, impl.options.fixtureFolder, impl.options.log, impl.options.failedUploads);
        if (!impl.https->Start(error)) {
            Stop();
            return false;
        }
    }
    // Filled only now, since a requested port of 0 has become a real number. A ZRN port bound to
    // 50123 over TLS gives "localhost:50123"; a listener that is off adds no entry.
    FixtureValues values;
    if (impl.https) values.emplace_back("%BASE_URL%", impl.https->BaseUrl());
    if (impl.zrnTlsPort >= 0) values.emplace_back("%ZRN_TLS_ADDRESS%", "localhost:" + std::to_string(impl.zrnTlsPort));
    if (impl.tolmTlsPort >= 0)
        values.emplace_back("%TOLM_TLS_ADDRESS%", "localhost:" + std::to_string(impl.tolmTlsPort));
    impl.state->SetFixtureValues(values);
    if (impl.https) impl.https->SetFixtureValues(values);
    return true;
}

// Does nothing when the service is not running, so it may be called twice or before Start.
void Server::Stop() {
    Impl& impl = *impl_;
    impl.https.reset();
    if (!impl.io) return;
    // Makes run return without waiting for open connections. The join must follow before the
    // context is freed, as the thread is still using it.
    impl.io->stop();
    if (impl.thread.joinable()) impl.thread.join();
    // Destroying the context destroys every connection's and listener's frame, closing their sockets.
    impl.io.reset();
    impl.zrnPort = -1;
    impl.zrnTlsPort = -1;
    impl.tolmPort = -1;
    impl.tolmTlsPort = -1;
    // Start appends to this list, so old entries would shift the indexes of the next run.
    impl.probePorts.clear();
}

int Server::ZrnPort() const { return impl_->zrnPort; }

int Server::ZrnTlsPort() const { return impl_->zrnTlsPort; }

int Server::TolmPort() const { return impl_->tolmPort; }

int Server::TolmTlsPort() const { return impl_->tolmTlsPort; }

// Gives -1 for an index past the list, which covers a stopped service as well.
int Server::ProbePort(size_t index) const { return index < impl_->probePorts.size() ? impl_->probePorts[index] : -1; }

int Server::HttpsPort() const { return impl_->https ? impl_->https->Port() : -1; }

// Null while HTTPS is off or the service is stopped. The Server owns the object, so the pointer
// must not be used after Stop.
HttpsServer* Server::Https() { return impl_->https.get(); }

void Server::SetMisbehaviour(Misbehaviour misbehaviour) { impl_->state->misbehaviour = misbehaviour; }

void Server::SetReplyFlag(uint8_t flag) { impl_->state->replyFlag = flag; }

std::vector<ReceivedRequest> Server::ReceivedRequests() const { return impl_->state->Received(); }

}  // namespace devservice
