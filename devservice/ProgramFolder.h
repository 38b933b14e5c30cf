// Points a program folder at a running local service: the settings of the program's
// "SYS\SET\SystemSetting.ini" that name the built-in service endpoints ([Service]) and the extra
// trusted CA ([TLS] "CAFile") are written with the service's addresses and its test CA. `make run`
// does this for the staged program folder.
#pragma once

#include <string>

namespace devservice {

class Server;

// Writes the settings; false with the reason when the service has no HTTPS or ZRN TLS listener or a
// setting cannot be written. Other settings of the file are kept.
bool PointProgramFolderAt(Server& server, const std::string& programFolder, const std::string& caFile,
                          std::string* error);

}  // namespace devservice
