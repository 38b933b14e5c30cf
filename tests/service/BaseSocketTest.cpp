/*
 * Drives a CBaseSocket against real loopback sockets and checks what each outcome reports: a byte
 * count, zero, or kSocketError with an error code kept in the object. Tests that need a peer start
 * a LoopbackListener, connect through ConnectedSocket and then accept the other end as a plain
 * descriptor, which the test closes itself. The remaining tests need no peer.
 */
#include "service/BaseSocket.h"

#include <gtest/gtest.h>

#include <thread>

#include "service/SocketError.h"
#include "tests/service/LoopbackListener.h"

namespace {

using zrntest::LoopbackListener;

// Uses EXPECT because ASSERT needs a function returning void; a failed connect therefore still
// hands back a socket. The connect can finish before the test calls Accept, since the listening
// kernel socket completes the handshake.
std::unique_ptr<CBaseSocket> ConnectedSocket(int port) {
    auto socket = std::make_unique<CBaseSocket>();
    EXPECT_TRUE(socket->CreateSocket());
    EXPECT_TRUE(socket->ConnectToHost(u"127.0.0.1", static_cast<UINT>(port)));
    return socket;
}

TEST(BaseSocketTest, AConnectToAClosedPortFails) {
    CBaseSocket socket;
    ASSERT_TRUE(socket.CreateSocket());
    EXPECT_FALSE(socket.ConnectToHost(u"127.0.0.1", static_cast<UINT>(zrntest::ClosedPort())));
    EXPECT_EQ(socket.GetLastError(), WSAECONNREFUSED);
    EXPECT_EQ(static_cast<LONG>(::GetLastError()), WSAECONNREFUSED);
}

TEST(BaseSocketTest, OperationsOnASocketNotCreatedFail) {
    CBaseSocket socket;
    char byte = 0;
    EXPECT_FALSE(socket.ConnectToHost(u"127.0.0.1", 1));
    EXPECT_EQ(socket.Send("x", 1), CBaseSocket::kSocketError);
    EXPECT_EQ(socket.Receive(&byte, 1), CBaseSocket::kSocketError);
    EXPECT_EQ(socket.GetLastError(), WSAENOTSOCK);
}

TEST(BaseSocketTest, ReceiveTellsATimeOutFromAClosedConnection) {
    LoopbackListener listener;
    auto socket = ConnectedSocket(listener.port());
    int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    socket->SetReceiveTimeout(100);
    char buffer[16];
    EXPECT_EQ(socket->Receive(buffer, sizeof buffer), CBaseSocket::kSocketError);
    EXPECT_EQ(socket->GetLastError(), WSAETIMEDOUT);

    ASSERT_EQ(::send(peer, "abc", 3, 0), 3);
    EXPECT_EQ(socket->Receive(buffer, sizeof buffer), 3);
    ::close(peer);
    // The three bytes were already read, so the closed peer shows as 0, distinct from the
    // time-out's kSocketError.
    EXPECT_EQ(socket->Receive(buffer, sizeof buffer), 0);
}

TEST(BaseSocketTest, SendWritesEverythingOrFails) {
    LoopbackListener listener;
    auto socket = ConnectedSocket(listener.port());
    int peer = listener.Accept();
    ASSERT_GE(peer, 0);

    // A reading peer gets every byte of a send far larger than the socket buffers.
    std::string data(8u << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31);
    std::string received;
    // Reading must run beside Send: with 8 MiB in one thread, Send would fill the buffers before
    // any read began.
    std::thread reader([&] { received = zrntest::ReadBytes(peer, data.size()); });
    EXPECT_EQ(socket->Send(data.data(), static_cast<int>(data.size())), static_cast<int>(data.size()));
    reader.join();
    // EXPECT_TRUE keeps a mismatch from printing megabytes of data.
    EXPECT_TRUE(received == data);

    // A peer that stops reading: the send time-out is a failure, never the count that fitted.
    socket->SetSendTimeout(200);
    std::string flood(64u << 20, 'x');
    EXPECT_EQ(socket->Send(flood.data(), static_cast<int>(flood.size())), CBaseSocket::kSocketError);
    EXPECT_EQ(socket->GetLastError(), WSAETIMEDOUT);
    ::close(peer);
}

TEST(BaseSocketTest, CloseIsHarmlessTwice) {
    CBaseSocket socket;
    ASSERT_TRUE(socket.CreateSocket());
    EXPECT_TRUE(socket.IsOpen());
    socket.Close();
    socket.Close();
    EXPECT_FALSE(socket.IsOpen());
}

}  // namespace
