#include "service/ServiceLog.h"

#include <cstdio>

namespace service {

// Until the application log is part of the build, lines go to the standard error stream.
void ServiceLog(const CString& text, char16_t level) {
    std::string line = CString(&level, 1).ToUtf8() + " " + text.ToUtf8();
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace service
