// The one way the service client writes to the application log: a line with its one-letter level.
#pragma once

#include "platform/String.h"

namespace service {

void ServiceLog(const CString& text, char16_t level);

}  // namespace service
