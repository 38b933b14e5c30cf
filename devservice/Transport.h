// A connection of the local service as a byte stream of plaintext: plain TCP, or TLS over the
// project's TLS engine. The writes can be shaped the ways the misbehaviours need (single bytes, two
// records in one write, a damaged record).
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct ssl_ctx_st;

namespace devservice {

enum class WriteStyle {
    kWhole,          // one write
    kByteByByte,     // each byte on the wire in its own write, a millisecond apart
    kTwoRecords,     // TLS: the bytes before and after the split in two records, one write
    kCorruptRecord,  // TLS: the last byte of the record is flipped on the wire
};

class Transport {
public:
    using LogFunction = std::function<void(const std::string&)>;

    virtual ~Transport() = default;

    // The TLS handshake; plain connections are open at once. False when the connection failed.
    virtual boost::asio::awaitable<bool> Open() = 0;
    // Up to `capacity` bytes of the peer's plaintext; 0 when the peer closed or the connection failed.
    virtual boost::asio::awaitable<size_t> ReadSome(char* buffer, size_t capacity) = 0;
    // Writes `bytes` in the given style (`split`: where kTwoRecords parts them). False on failure.
    virtual boost::asio::awaitable<bool> Write(std::string_view bytes, WriteStyle style, size_t split) = 0;
    // Closes the connection at once, without a TLS close_notify.
    virtual void Abort() = 0;
    virtual bool IsTls() const = 0;

    // Reads exactly `length` bytes; false when the connection ended first.
    boost::asio::awaitable<bool> ReadExactly(char* buffer, size_t length);
};

std::unique_ptr<Transport> MakePlainTransport(boost::asio::ip::tcp::socket socket);
// `context` is a server context with its certificate and key; the transport holds its own reference.
std::unique_ptr<Transport> MakeTlsTransport(boost::asio::ip::tcp::socket socket, ssl_ctx_st* context,
                                            Transport::LogFunction log);

}  // namespace devservice
