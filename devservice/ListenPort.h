// BindListener: opens a listener of the local service on a loopback address and port; port 0 takes a
// free port, the kernel's or, for a port that is to be asked for again, one below the kernel's range.
//
// The kernel's free ports lie in the range it hands out to outgoing connections and to every other
// listener that asks for none (the tests' own servers). A service started again on its program
// folder's earlier ports (the program keeps the addresses it read) found one of them taken now and
// then in the moment between the two runs, and the program never reached it again. A program folder's
// service therefore takes its free ports below that range, where a port is taken only by another such
// service that picks the same one.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace devservice {

enum class FreePort {
    kKernels,  // the kernel's choice
    kKept,     // below the kernel's range: a port a program folder keeps
};

// Opens, binds (reusing an address in TIME_WAIT) and listens; the acceptor stays closed on error.
boost::system::error_code BindListener(boost::asio::ip::tcp::acceptor& acceptor,
                                       const boost::asio::ip::address& address, unsigned short port, FreePort freePort);

}  // namespace devservice
