// One running instance per firm code. The first instance holds a lock file; a second instance finds
// the lock taken, sends its record (the command line it was started with) to the first over a Unix
// socket beside the lock, and ends.
//
// The lock lives in the user's runtime folder ($XDG_RUNTIME_DIR), else in a folder the caller gives
// (the program's USER folder); a setting can name another folder, so that parallel tests never meet.
// The lock file is held with flock() on a descriptor closed on exec, so it ends with the process and
// no child inherits it; a restart releases it before it starts the new process. The socket is made
// readable and writable by the owner only (0600), and records from another user are refused.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace platform {

class SingleInstance {
public:
    enum class Role {
        First,   // this process holds the lock
        Second,  // another process holds it: send it the record and end
        Failed,  // no lock could be made (bad key, folder or file); the program runs as if first
    };

    struct Options {
        std::string key;             // the firm code: letters, digits, "-", "_" and "." (not first)
        std::string folder;          // when set, the lock lives here (a setting; tests)
        std::string fallbackFolder;  // used when `folder` is empty and $XDG_RUNTIME_DIR is not set
    };

    // The largest record that travels (the program's record is about 20 KB).
    static constexpr size_t kMaxRecord = 64 * 1024;
    // How long the first instance gives a connection to deliver its whole record.
    static constexpr DWORD kRecordDeadlineMs = 2000;
    // The most connections read side by side; a new one beyond it takes the place of one past its
    // deadline, else of the newest that has sent nothing, else (every one is sending) of the oldest.
    static constexpr size_t kMaxConnections = 64;

    SingleInstance();
    ~SingleInstance();  // Release()
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Decides this process's role; the folder is created when missing.
    Role Acquire(const Options& options);
    Role role() const { return role_; }
    const std::string& LockPath() const { return lockPath_; }
    const std::string& SocketPath() const { return socketPath_; }

    // First instance: accepts records from later instances and hands each, whole, to `onRecord`. It
    // runs on the listener thread ("qv-instance"), one record at a time; it must not block (the UI
    // layer posts a message to its window and returns). Every connection is accepted at once and read
    // beside the others (at most kMaxConnections), each on its own deadline: one whose whole record
    // has not arrived within `recordDeadlineMs` of the process clock (platform/Clock.h) is dropped,
    // and a sender is answered as soon as its record is in, however many silent peers are connected.
    // False when not the first instance or the socket cannot be made.
    bool Listen(std::function<void(std::vector<uint8_t> record)> onRecord, DWORD recordDeadlineMs = kRecordDeadlineMs);

    // Second instance: sends `record` to the first and waits (real time, at most `timeoutMs`) until
    // the first has received it whole. Within that time it tries again while the first instance, which
    // may have only just taken the lock, is not yet listening, and whenever the first closed its
    // connection before answering. False when it could not be delivered or is larger than kMaxRecord.
    bool SendToFirst(const std::vector<uint8_t>& record, DWORD timeoutMs = 3000) const;

    // Stops listening, removes the socket and releases the lock; the role becomes Failed (no lock).
    void Release();
    // Release(), then start the program's own executable again (RestartProgram).
    bool ReleaseAndRestart(const std::vector<std::string>& args = {});

private:
    struct Listener;
    Role role_ = Role::Failed;
    int lockFd_ = -1;
    std::string lockPath_;
    std::string socketPath_;
    std::unique_ptr<Listener> listener_;
};

}  // namespace platform
