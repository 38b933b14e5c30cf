// The command line of the devservice program.
#pragma once

#include <string>
#include <vector>

#include "devservice/DevService.h"

namespace devservice {

enum class CommandLineResult { kRun, kHelp, kError };

// Reads the arguments (without the program name) over the defaults already in `options`. kError
// leaves the reason in `error`.
CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments, Options& options, std::string* error);

// The usage text printed by --help and after an error.
std::string UsageText();

}  // namespace devservice
