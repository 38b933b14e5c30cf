// The probe ports of the local service: the servers that the login's connection check reaches (the
// quote server, which it only connects to, and the "ai" and "hwz" servers, which echo its probe text).
// Each listener behaves one way, so tests can build every case of the check from several of them.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "devservice/DevService.h"

namespace devservice {

// Accepts connections until the service stops and serves each with `behaviour`.
boost::asio::awaitable<void> AcceptProbes(boost::asio::ip::tcp::acceptor acceptor, ProbeBehaviour behaviour);

}  // namespace devservice
