/*
 * Runs small TCP servers that echo, swallow or drop what a client sends. AcceptProbes takes
 * connections one after another and hands each to a detached ServeProbe coroutine, so a slow
 * client does not hold up the next one; a closing listener ends the connection itself and never
 * gets that far. Socket errors come back as return values instead of exceptions, so a failed
 * connection ends just its own coroutine.
 */
#include "devservice/ProbeListener.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <string>

namespace devservice {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

struct NamedBehaviour {
    ProbeBehaviour value;
    const char* name;
};

// Read in both directions by the two name functions below, so a behaviour added here is known to
// both.
constexpr NamedBehaviour kBehaviours[] = {
    {ProbeBehaviour::kEcho, "echo"},
    {ProbeBehaviour::kSplitEcho, "split-echo"},
    {ProbeBehaviour::kSilent, "silent"},
    {ProbeBehaviour::kClose, "close"},
};

// The pause between the two halves of a split echo: long enough that they arrive in two reads.
constexpr std::chrono::milliseconds kSplitPause{50};

asio::awaitable<size_t> ReadSome(tcp::socket& socket, char* buffer, size_t capacity) {
    boost::system::error_code ec;
    size_t n =
        co_await socket.async_read_some(asio::buffer(buffer, capacity), asio::redirect_error(asio::use_awaitable, ec));
    // The end of the stream arrives as an error too, so 0 covers a closed connection as well as a
    // failed one.
    co_return ec ? 0 : n;
}

asio::awaitable<bool> WriteAll(tcp::socket& socket, std::string_view bytes) {
    boost::system::error_code ec;
    co_await asio::async_write(socket, asio::buffer(bytes.data(), bytes.size()),
                               asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec;
}

asio::awaitable<void> Pause(tcp::socket& socket) {
    boost::system::error_code ec;
    asio::steady_timer pause(socket.get_executor());
    pause.expires_after(kSplitPause);
    // Waiting on a timer suspends this coroutine alone; a sleep would hold up the thread that
    // serves the other connections.
    co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

// Serves one connection of an echo or silent listener.
asio::awaitable<void> ServeProbe(tcp::socket socket, ProbeBehaviour behaviour) {
    char buffer[1024];
    for (;;) {
        size_t n = co_await ReadSome(socket, buffer, sizeof buffer);
        if (n == 0) co_return;
        std::string_view received(buffer, n);
        // The loop goes on reading although nothing is answered, since the client's close shows up
        // only as a read of 0.
        if (behaviour == ProbeBehaviour::kSilent) continue;
        // A single byte cannot be split and is echoed whole. Of 5 bytes, 2 go out first and the
        // other 3 after the pause.
        if (behaviour == ProbeBehaviour::kSplitEcho && n > 1) {
            if (!co_await WriteAll(socket, received.substr(0, n / 2))) co_return;
            co_await Pause(socket);
            received.remove_prefix(n / 2);
        }
        if (!co_await WriteAll(socket, received)) co_return;
    }
}

}  // namespace

const char* ProbeBehaviourName(ProbeBehaviour behaviour) {
    for (const auto& entry : kBehaviours) {
        if (entry.value == behaviour) return entry.name;
    }
    return "echo";
}

bool ParseProbeBehaviour(std::string_view name, ProbeBehaviour* behaviour) {
    for (const auto& entry : kBehaviours) {
        if (name == entry.name) {
            *behaviour = entry.value;
            return true;
        }
    }
    // `*behaviour` is left as it was for an unknown name.
    return false;
}

asio::awaitable<void> AcceptProbes(tcp::acceptor acceptor, ProbeBehaviour behaviour) {
    for (;;) {
        boost::system::error_code ec;
        tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            // A cancelled accept or a closed acceptor ends the loop; after another error the next
            // connection is awaited.
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
            continue;
        }
        if (behaviour == ProbeBehaviour::kClose) {
            socket.close(ec);
            continue;
        }
        // Without this, small writes may be held back and joined, which would blur the timing of a
        // split echo.
        socket.set_option(tcp::no_delay(true), ec);
        // Taken before the call, because the arguments may be evaluated in any order and the
        // socket is moved from in one of them.
        auto executor = socket.get_executor();
        asio::co_spawn(executor, ServeProbe(std::move(socket), behaviour), asio::detached);
    }
}

}  // namespace devservice
