/*
 * Walks the switch table and copies each enabled record's key into the caller's version set.
 */
#include "foundation/VersionControl.h"

#include "foundation/DBQuery.h"

void CollectEnabledSwitches(const std::shared_ptr<dbquery::CSwitchQuery>& query, CVersionControl& versions) {
    if (!query) return;
    for (const auto& [id, record] : *query) {
        if (record.m_enabled) versions.m_keys.insert(record.m_key);
    }
}
