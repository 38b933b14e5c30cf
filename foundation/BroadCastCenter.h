// CBroadCastCenter: three words kept for the plug-in modules; the shell itself never touches them.
#pragma once

#include <cstdint>

class CBroadCastCenter {
public:
    uint32_t m_words[3] = {0, 0, 0};
};
