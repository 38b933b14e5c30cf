#include "platform/window/Backend.h"

namespace platform::window {
std::unique_ptr<Backend> CreateGtkBackend() { return nullptr; }
}  // namespace platform::window
