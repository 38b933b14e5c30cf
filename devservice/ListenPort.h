// BindListener: opens a listener of the local service on a loopback address and port; port 0 takes a
// free port below the kernel's range of ephemeral ports.
//
// A listener asked for no port used to get the kernel's free port, which lies in the range the kernel
// hands out to outgoing connections. A service started again on its program folder's earlier ports
// (the program keeps the addresses it read) then found one of them taken now and then by another
// process's outgoing connection, and the program never reached it again. Below that range a port is
// taken only by a listener that asks for it.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace devservice {

// Opens, binds (reusing an address in TIME_WAIT) and listens; the acceptor stays closed on error.
boost::system::error_code BindListener(boost::asio::ip::tcp::acceptor& acceptor,
                                       const boost::asio::ip::address& address, unsigned short port);

}  // namespace devservice
