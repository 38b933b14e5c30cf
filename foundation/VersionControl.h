// CVersionControl: the keys of the enabled feature switches. "http" chooses the HTTPS service API over
// the ZRN message channel, and skin resources marked with a version are used only when it is enabled.
#pragma once

#include <memory>
#include <set>

#include "platform/String.h"

namespace dbquery {
class CSwitchQuery;
}

class CVersionControl {
public:
    bool IsEnabled(const CString& key) const { return m_keys.count(key) != 0; }

    std::set<CString> m_keys;
};

// Adds the key of every enabled record of the switch table, in ascending id order, to the set. Keys
// already there stay; nothing is removed. A missing query adds nothing.
void CollectEnabledSwitches(const std::shared_ptr<dbquery::CSwitchQuery>& query, CVersionControl& versions);
