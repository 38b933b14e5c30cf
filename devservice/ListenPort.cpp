#include "devservice/ListenPort.h"

#include <fstream>
#include <random>

namespace devservice {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// The lowest port the kernel gives an outgoing connection (32768 unless the machine says otherwise).
int EphemeralPortsStart() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    return range >> low && low > 0 ? low : 32768;
}

boost::system::error_code BindAt(tcp::acceptor& acceptor, const tcp::endpoint& endpoint) {
    boost::system::error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        boost::system::error_code ignored;
        acceptor.close(ignored);
    }
    return ec;
}

}  // namespace

boost::system::error_code BindListener(tcp::acceptor& acceptor, const asio::ip::address& address, unsigned short port,
                                       FreePort freePort) {
    if (port != 0 || freePort == FreePort::kKernels) return BindAt(acceptor, tcp::endpoint(address, port));
    constexpr int kLowest = 10000;
    const int highest = EphemeralPortsStart() - 1;
    if (highest > kLowest) {
        std::minstd_rand pick(std::random_device{}());
        std::uniform_int_distribution<int> ports(kLowest, highest);
        for (int attempt = 0; attempt < 64; ++attempt) {
            if (!BindAt(acceptor, tcp::endpoint(address, static_cast<unsigned short>(ports(pick))))) return {};
        }
    }
    // Every port tried is taken (or the machine gives outgoing connections the low ports): the kernel's.
    return BindAt(acceptor, tcp::endpoint(address, 0));
}

}  // namespace devservice
