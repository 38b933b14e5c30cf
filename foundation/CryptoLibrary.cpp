// OpenSSL's global tables live until the process is gone.
//
// Left to itself, OpenSSL registers an exit handler the first time it starts and frees its locks and
// tables in it. Worker threads are never joined at exit (a news list, an upload or a crash report may
// still be inside libcurl or OpenSSL while the process ends), and a worker that reached OpenSSL after
// that handler ran crashed on a freed lock during the exit. Started here, when the foundation is
// loaded and before anything of the program can reach OpenSSL, it is started without that handler;
// the process's end frees its memory. libcurl is left in place at exit for the same reason
// (service/MyCurl.cpp).
#include <openssl/crypto.h>

#include <cstdlib>

namespace {

// What OpenSSL keeps for the main thread (its error queue, its random generators) is freed at the
// main thread's end, as a thread's is when the thread exits; the tables it uses stay. Registered when
// OpenSSL starts, before anything else of the program, the handler runs after every other.
void StopMainThreadState() { OPENSSL_thread_stop(); }

[[maybe_unused]] const bool g_cryptoStarted =
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1 && std::atexit(&StopMainThreadState) == 0;

}  // namespace
