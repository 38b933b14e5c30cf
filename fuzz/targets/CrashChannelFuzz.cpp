// The crash handler's socket: the datagrams the program sends its crash handler (context texts, a
// crash), as the handler waits for them, then the last context read as the report record it carries.
//
// What must hold: a report record read from the context reads back the same once written again.
//
// Input: the datagrams, cut at "@@@@" (at most 16).
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/CrashCapture.h"
#include "shell/CrashReporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    // Every datagram is queued before the handler reads: the socket's buffer holds what one input
    // sends (each datagram is at most the input's size).
    const int buffer = 8 << 20;
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    for (std::string_view datagram : fuzz::Split(fuzz::AsText(data, size), "@@@@", 16)) {
        if (send(fds[0], datagram.data(), datagram.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) break;
    }
    close(fds[0]);

    platform::CrashHandlerChannel channel(fds[1]);
    platform::CrashEvent event;
    channel.WaitForCrash(event);
    CrashReportInfo info;
    if (CrashReportInfo::Parse(channel.LastContext(), info)) {
        CrashReportInfo again;
        if (!CrashReportInfo::Parse(info.Serialize(), again) || again.Serialize() != info.Serialize()) {
            fuzz::Fail("a report record does not read back as written");
        }
    }
    return 0;
}
