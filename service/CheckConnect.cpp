/*
 * Holds the one connection record, created on first use.
 */
#include "service/CheckConnect.h"

namespace checkconnect {

_checkConnect& GetCheckConnect() {
    static _checkConnect* record = new _checkConnect;
    return *record;
}

}  // namespace checkconnect
