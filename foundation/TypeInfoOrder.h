// Orders type identities by their names (type_info::before), not by address, so that one type seen
// from the executable and from a plug-in module is one key.
#pragma once

#include <typeinfo>

namespace foundation {

struct TypeInfoBefore {
    bool operator()(const std::type_info* a, const std::type_info* b) const { return a->before(*b); }
};

}  // namespace foundation
