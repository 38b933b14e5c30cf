// Points a program folder at a running local service: the settings of the program's
// "SYS\SET\SystemSetting.ini" that name the built-in service endpoints ([Service]) and the extra
// trusted CA ([TLS] "CAFile") are written with the service's addresses and its test CA, and the server
// lists an earlier run saved in "SYS\SET\SBKIP.ini" are pointed at the service too. `make run` does
// this for the staged program folder.
#pragma once

#include <memory>
#include <string>

#include "devservice/DevService.h"

namespace devservice {

// The ports a program folder's settings name from an earlier run of the service: the HTTPS port of
// "InfoHost1" and the queued channel's TLS port of "MessageHost1" when they name "localhost:PORT", and
// the service's other ports, which it notes in section [LocalService] (the program reads the login
// server's address from the service's answers and keeps it while it runs, so a service started
// again must answer there too); 0 where they name none. A service that takes these ports again
// leaves every file and every running program that names them right.
struct ProgramFolderPorts {
    int https = 0;
    int zrnTls = 0;
    int zrn = 0;
    int tolm = 0;
    int tolmTls = 0;
    int probe = 0;
};
ProgramFolderPorts ReadProgramFolderPorts(const std::string& programFolder);

// Starts a service for `options.programFolder`: on the ports an earlier run left in its settings (where
// the options ask for free ports), or on free ports when those are taken meanwhile. Null with the
// reason when it cannot start. The caller points the folder at it with PointProgramFolderAt.
std::unique_ptr<Server> StartServiceForProgramFolder(const Options& options, std::string* error);

// Writes the settings; false with the reason when the service has no HTTPS or ZRN TLS listener or a
// setting cannot be written. Other settings of the file are kept. The saved server lists of
// "SBKIP.ini" that name a loopback address (a local service's, of this run or an earlier one) name
// this service's instead; their other entries are kept.
bool PointProgramFolderAt(Server& server, const std::string& programFolder, const std::string& caFile,
                          std::string* error);

}  // namespace devservice
