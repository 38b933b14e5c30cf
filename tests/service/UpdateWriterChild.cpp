// A second process for the update-file tests: replaces one file through CUpdateHttp::Write2FILE
// again and again, in writers that the test kills.
//
//   <program folder> <file name> <size>
//
// For each line the test sends on stdin, it starts a writer (a forked process that writes versions
// 1, 2, 3, ... of the file, each <size> bytes of one letter, printing "w" after each) and prints the
// writer's process id; the next line tells it that the writer was killed, so it reaps it and starts
// the next one. It ends at the end of its input. Forking from this single-threaded process keeps a
// round short.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Paths.h"
#include "service/UpdateHttp.h"

namespace {

[[noreturn]] void WriteForever(const CString& fileName, size_t size) {
    for (unsigned version = 1;; ++version) {
        std::string content(size, static_cast<char>('a' + version % 26));
        CString error;
        if (CUpdateHttp::Write2FILE(platform::GetProgramFolder(), fileName, content.data(), content.size(), error,
                                    -1) != CUpdateHttp::kOk) {
            std::fprintf(stderr, "%s\n", error.ToUtf8().c_str());
            _exit(1);
        }
        std::printf("w\n");
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    platform::SetProgramFolderForTesting(CString::FromUtf8(argv[1]));
    CString fileName = CString::FromUtf8(argv[2]);
    size_t size = static_cast<size_t>(std::atol(argv[3]));
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        std::fflush(stdout);
        pid_t writer = fork();
        if (writer < 0) return 3;
        if (writer == 0) WriteForever(fileName, size);
        std::printf("%d\n", static_cast<int>(writer));
        std::fflush(stdout);
        if (!std::fgets(line, sizeof line, stdin)) {
            kill(writer, SIGKILL);
            waitpid(writer, nullptr, 0);
            return 0;
        }
        int status = 0;
        waitpid(writer, &status, 0);
        std::printf("reaped\n");
        std::fflush(stdout);
    }
    return 0;
}
