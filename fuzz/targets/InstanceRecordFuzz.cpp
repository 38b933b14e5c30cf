// The single-instance record: the bytes another process sends over the first instance's socket, read
// by the first instance's listener (magic, length, record) and, once whole, taken apart into the
// record of a second instance as the runtime takes it (its texts read as the handlers read them).
// An input is what the other process writes before it closes its end.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "dui/core/InterprocessRecord.h"
#include "fuzz/FuzzSupport.h"
#include "platform/SingleInstance.h"

namespace {

struct Listener {
    platform::SingleInstance instance;
    std::mutex mutex;
    std::condition_variable signal;
    int handled = 0;

    Listener() {
        platform::SingleInstance::Options options;
        options.key = "FUZZ";
        options.folder = fuzz::ProgramFolder() + "/instance";
        if (instance.Acquire(options) != platform::SingleInstance::Role::First ||
            !instance.Listen([this](std::vector<uint8_t> bytes) { Take(bytes); })) {
            std::fprintf(stderr, "the fuzz instance cannot listen\n");
            std::abort();
        }
    }

    void Take(const std::vector<uint8_t>& bytes) {
        auto record = std::make_unique<DuiInterprocessRecord>();
        if (DuiInterprocessRecord::FromBytes(bytes, *record)) {
            CString key(record->key), name(record->name), text(record->text);
            if (static_cast<size_t>(key.GetLength()) >= std::size(record->key) ||
                static_cast<size_t>(name.GetLength()) >= std::size(record->name) ||
                static_cast<size_t>(text.GetLength()) >= std::size(record->text)) {
                std::fprintf(stderr, "a record text runs past its field\n");
                std::abort();
            }
        }
        std::lock_guard<std::mutex> lock(mutex);
        ++handled;
        signal.notify_all();
    }
};

// Writes the bytes to the listener and closes; true when the listener acknowledged a whole record.
bool Send(const std::string& path, const uint8_t* data, size_t size) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) std::abort();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
    for (size_t sent = 0; sent < size;) {
        ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the listener stopped reading: a refused record
        sent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    char ack = 0;
    const bool acknowledged = recv(fd, &ack, 1, 0) == 1;
    close(fd);
    return acknowledged;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Listener* listener = new Listener();  // listens until the process ends
    int before;
    {
        std::lock_guard<std::mutex> lock(listener->mutex);
        before = listener->handled;
    }
    if (Send(listener->instance.SocketPath(), data, size)) {
        // The record goes to the handler after the acknowledgement: wait for it, so that what it
        // does belongs to this input.
        std::unique_lock<std::mutex> lock(listener->mutex);
        listener->signal.wait(lock, [&] { return listener->handled > before; });
    }
    return 0;
}
