// The probe ports of the local service: the servers that the login's connection check reaches (the
// quote server, which it only connects to, and the "ai" and "hwz" servers, which echo its probe text).
// Each listener behaves one way, so tests can build every case of the check from several of them.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <string_view>

namespace devservice {

enum class ProbeBehaviour {
    kEcho,       // sends back what it receives, as it arrives
    kSplitEcho,  // sends back what it receives in two writes with a pause between them
    kSilent,     // reads and never answers
    kClose,      // accepts the connection and closes it at once
};

// The names used on the command line ("echo", "split-echo", "silent", "close").
const char* ProbeBehaviourName(ProbeBehaviour behaviour);
bool ParseProbeBehaviour(std::string_view name, ProbeBehaviour* behaviour);

// Accepts connections until the service stops and serves each with `behaviour`.
boost::asio::awaitable<void> AcceptProbes(boost::asio::ip::tcp::acceptor acceptor, ProbeBehaviour behaviour);

}  // namespace devservice
