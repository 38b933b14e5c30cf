// checkconnect::_checkConnect: which of the service's servers the client reaches, shown by the quote
// module, which reads the record in place. Its members, their order and their types are therefore
// part of the plug-in interface.
//
// Threads: the login-server client writes `login_ok` whenever it connects, keeps alive or drops its
// connection, while other threads read the record. The flags are read and written whole through
// ReadCheckFlag and SetCheckFlag (atomic accesses to the plain ints the interface fixes).
#pragma once

#include <atomic>

#include "platform/String.h"

namespace checkconnect {

struct _checkConnect {
    CString service;   // the service server in use, masked
    int login_ok = 0;  // 1 while the login-server client is connected
    CString login;     // the login server in use, masked
    int quote_ok = 0;
    CString quote;
    int ai_ok = 0;
    CString ai;
    int trade_ok = 0;
    CString trade;
    int hwz_ok = 0;
    CString hwz;
    CString orba;
};

// The process's record: created on first use, never destroyed (threads that outlive main never meet
// a destroyed record).
_checkConnect& GetCheckConnect();

inline void SetCheckFlag(int& flag, int value) { std::atomic_ref<int>(flag).store(value); }
inline int ReadCheckFlag(int& flag) { return std::atomic_ref<int>(flag).load(); }

}  // namespace checkconnect
