/*
 * Gives the service one interface for plain and TLS connections, including deliberately odd ways
 * of writing. The TLS engine never touches the socket: Fill passes it encrypted bytes that were
 * read, and Flush or Write sends what it produced. Open has to succeed before data is read or
 * written, as it completes the handshake. Failures and closed connections come back as false or 0,
 * so callers need no exception handling for socket errors.
 */
#include "devservice/Transport.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <chrono>

#include "service/TlsEngine.h"

namespace devservice {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr auto kByteByBytePause = std::chrono::milliseconds(1);

asio::awaitable<bool> WriteWire(tcp::socket& socket, std::string_view bytes, bool byteByByte) {
    boost::system::error_code ec;
    if (!byteByByte) {
        co_await asio::async_write(socket, asio::buffer(bytes.data(), bytes.size()),
                                   asio::redirect_error(asio::use_awaitable, ec));
        co_return !ec;
    }
    // Each byte is a write of its own followed by a pause, so that the peer tends to get it in a
    // separate read. It is slow by design: 500 bytes take at least half a second.
    asio::steady_timer pause(socket.get_executor());
    for (size_t i = 0; i < bytes.size(); ++i) {
        co_await asio::async_write(socket, asio::buffer(bytes.data() + i, 1),
                                   asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return false;
        pause.expires_after(kByteByBytePause);
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    co_return true;
}

// Up to `capacity` bytes from the socket; 0 when the connection ended or failed.
asio::awaitable<size_t> ReadWire(tcp::socket& socket, char* buffer, size_t capacity) {
    boost::system::error_code ec;
    size_t n =
        co_await socket.async_read_some(asio::buffer(buffer, capacity), asio::redirect_error(asio::use_awaitable, ec));
    // A clean end is reported as an error by the socket, so both cases give 0.
    co_return ec ? 0 : n;
}

// Passes bytes straight to the socket. There are no records here, so `split` is ignored and every
// style but the byte-by-byte one is an ordinary write.
class PlainTransport final : public Transport {
public:
    explicit PlainTransport(tcp::socket socket) : socket_(std::move(socket)) {}

    asio::awaitable<bool> Open() override { co_return true; }

    asio::awaitable<size_t> ReadSome(char* buffer, size_t capacity) override {
        co_return co_await ReadWire(socket_, buffer, capacity);
    }

    asio::awaitable<bool> Write(std::string_view bytes, WriteStyle style, size_t) override {
        co_return co_await WriteWire(socket_, bytes, style == WriteStyle::kByteByByte);
    }

    void Abort() override {
        boost::system::error_code ec;
        socket_.close(ec);
    }

    bool IsTls() const override { return false; }

private:
    tcp::socket socket_;
};

// Drives the engine in a loop: ask it for a step, send its output, and read from the socket when
// it wants more input.
class TlsTransport final : public Transport {
public:
    using Result = service::TlsEngine::Result;

    TlsTransport(tcp::socket socket, ssl_ctx_st* context, LogFunction log)
        : socket_(std::move(socket)),
          engine_(service::TlsEngine::CreateServer(context)),
          log_(std::move(log)),
          buffer_(kReadChunk, '\0') {}

    asio::awaitable<bool> Open() override {
        // The engine may be null after construction. This is the one place that tests it, so the
        // other methods rely on Open having returned true.
        if (!engine_) co_return false;
        for (;;) {
            Result result = engine_->Handshake();
            // Sent before the result is judged: the final handshake messages must go out on
            // success, and an alert should still reach the client on failure.
            bool sent = co_await Flush();
            if (result == Result::kOk) co_return sent;
            if (result != Result::kWantRead || !sent) {
                Log("TLS handshake failed: " + engine_->FailureText());
                co_return false;
            }
            if (!co_await Fill()) co_return false;
        }
    }

    asio::awaitable<size_t> ReadSome(char* buffer, size_t capacity) override {
        for (;;) {
            size_t read = 0;
            Result result = engine_->Read(buffer, capacity, &read);
            // Reading can also produce output, such as an alert. It is sent before more input is
            // awaited, or the peer might wait for it while this side waits for the peer.
            if (!co_await Flush()) co_return 0;
            if (result == Result::kOk) co_return read;
            if (result == Result::kClosed) co_return 0;
            if (result == Result::kFailed) {
                Log("TLS record failed: " + engine_->FailureText());
                co_return 0;
            }
            // The engine has no complete record yet, so more encrypted bytes are fetched and the
            // read is tried again; a record that arrives in pieces takes several turns.
            if (!co_await Fill()) co_return 0;
        }
    }

    asio::awaitable<bool> Write(std::string_view bytes, WriteStyle style, size_t split) override {
        // The split must leave bytes on both sides: 10 bytes with a split of 4 are given to the
        // engine as 4 and 6, while a split of 0 or 10 falls through to a single write.
        if (style == WriteStyle::kTwoRecords && split > 0 && split < bytes.size()) {
            if (engine_->Write(bytes.data(), split) != Result::kOk) co_return false;
            if (engine_->Write(bytes.data() + split, bytes.size() - split) != Result::kOk) co_return false;
        } else if (engine_->Write(bytes.data(), bytes.size()) != Result::kOk) {
            co_return false;
        }
        // Copied before the engine's output is consumed, since the bytes must stay valid until the
        // awaited write ends. Both records of a split write go out together here.
        std::string wire(engine_->Output());
        engine_->ConsumeOutput();
        // Changing the last encrypted byte makes the record fail the peer's integrity check, while
        // its header and length stay intact.
        if (style == WriteStyle::kCorruptRecord && !wire.empty()) wire.back() ^= 0x5A;
        co_return co_await WriteWire(socket_, wire, style == WriteStyle::kByteByByte);
    }

    void Abort() override {
        boost::system::error_code ec;
        // The socket is closed without a close_notify, so the peer sees the connection break off
        // instead of a proper TLS end.
        socket_.close(ec);
    }

    bool IsTls() const override { return true; }

private:
    void Log(const std::string& line) {
        if (log_) log_(line);
    }

    // Sends what the engine produced (handshake messages, alerts, close_notify).
    asio::awaitable<bool> Flush() {
        std::string_view output = engine_->Output();
        if (output.empty()) co_return true;
        // The view refers to the engine's own output, so the bytes are copied before they are
        // consumed and the coroutine suspends.
        std::string wire(output);
        engine_->ConsumeOutput();
        co_return co_await WriteWire(socket_, wire, false);
    }

    // Reads encrypted bytes from the socket into the engine; false when the connection ended.
    asio::awaitable<bool> Fill() {
        size_t n = co_await ReadWire(socket_, buffer_.data(), buffer_.size());
        if (n == 0) co_return false;
        engine_->PutInput(buffer_.data(), n);
        co_return true;
    }

    tcp::socket socket_;
    std::unique_ptr<service::TlsEngine> engine_;
    LogFunction log_;
    std::string buffer_;
};

}  // namespace

// Repeats ReadSome, which may return less than asked for: 10 bytes may come as 4 and then 6. On
// false the buffer may be partly filled; a length of 0 succeeds without reading.
asio::awaitable<bool> Transport::ReadExactly(char* buffer, size_t length) {
    size_t received = 0;
    while (received < length) {
        size_t n = co_await ReadSome(buffer + received, length - received);
        if (n == 0) co_return false;
        received += n;
    }
    co_return true;
}

std::unique_ptr<Transport> MakePlainTransport(tcp::socket socket) {
    return std::make_unique<PlainTransport>(std::move(socket));
}

std::unique_ptr<Transport> MakeTlsTransport(tcp::socket socket, ssl_ctx_st* context, Transport::LogFunction log) {
    return std::make_unique<TlsTransport>(std::move(socket), context, std::move(log));
}

}  // namespace devservice
