// devservice: runs the local service until it is interrupted (SIGINT or SIGTERM).
#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "devservice/CommandLine.h"
#include "devservice/DevService.h"
#include "devservice/HttpsServer.h"
#include "devservice/ProgramFolder.h"

// Exits with 0 after the help text or a normal stop, 1 when the service cannot start or the
// program folder cannot be set up, and 2 for a bad command line.
int main(int argc, char** argv) {
    // Block the stop signals before any thread starts, so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // With an error code read_symlink does not throw. On failure it gives an empty path, and the
    // defaults below become relative to the working directory.
    std::error_code ec;
    std::filesystem::path home = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    // The defaults are filled in before the command line is parsed, so parsing starts from them.
    devservice::Options options;
    options.fixtureFolder = (home / "fixtures").string();
    options.certificateFile = (home / "certs" / "server.crt").string();
    options.privateKeyFile = (home / "certs" / "server.key").string();
    // Log lines go to stderr, which leaves stdout to the list of addresses printed below.
    options.log = [](const std::string& line) { std::cerr << "devservice: " << line << std::endl; };

    std::string error;
    switch (devservice::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, &error)) {
        case devservice::CommandLineResult::kHelp:
            std::cout << devservice::UsageText();
            return 0;
        case devservice::CommandLineResult::kError:
            std::cerr << "devservice: " << error << "\n" << devservice::UsageText();
            return 2;
        case devservice::CommandLineResult::kRun:
            break;
    }

    std::unique_ptr<devservice::Server> server;
    if (options.programFolder.empty()) {
        server = std::make_unique<devservice::Server>(options);
        // Dropping the server on failure lets both ways of starting share the null test below.
        if (!server->Start(&error)) server.reset();
    } else {
        server = devservice::StartServiceForProgramFolder(options, &error);
    }
    if (!server) {
        std::cerr << "devservice: " << error << std::endl;
        return 1;
    }
    // Done after the start, because the folder is pointed at a server that is already running.
    if (!options.programFolder.empty()) {
        if (!devservice::PointProgramFolderAt(*server, options.programFolder, (home / "certs" / "ca.crt").string(),
                                              &error)) {
            std::cerr << "devservice: " << error << std::endl;
            return 1;
        }
        std::cout << "program-folder " << options.programFolder << "\n";
    }
    // A negative port means that the listener is not running, and its line is left out.
    if (server->ZrnPort() >= 0) std::cout << "zrn " << options.bindAddress << ":" << server->ZrnPort() << "\n";
    if (server->ZrnTlsPort() >= 0)
        std::cout << "zrn-tls " << options.bindAddress << ":" << server->ZrnTlsPort() << "\n";
    if (server->TolmPort() >= 0) std::cout << "tolm " << options.bindAddress << ":" << server->TolmPort() << "\n";
    if (server->TolmTlsPort() >= 0)
        std::cout << "tolm-tls " << options.bindAddress << ":" << server->TolmTlsPort() << "\n";
    // Probe ports follow the order of options.probes, so one index serves both; the first negative
    // port ends the list.
    for (size_t i = 0; server->ProbePort(i) >= 0; ++i) {
        std::cout << "probe " << options.bindAddress << ":" << server->ProbePort(i) << " "
                  << devservice::ProbeBehaviourName(options.probes[i].behaviour) << "\n";
    }
    if (server->HttpsPort() >= 0) std::cout << "https " << server->Https()->BaseUrl() << "\n";
    std::cout << "fixtures " << options.fixtureFolder << "\n";
    // std::endl flushes the lines above too, so a program reading them through a pipe gets them
    // before the wait begins.
    std::cout << "misbehaviour " << devservice::MisbehaviourName(options.misbehaviour) << std::endl;

    int signal = 0;
    // A stop signal that came during startup is still pending, so sigwait returns at once for it.
    sigwait(&stopSignals, &signal);
    server->Stop();
    return 0;
}
