/*
 * Gathers each channel's identity texts from the shared client identity.
 */
#include "service/ChannelIdentity.h"

#include "service/ClientIdentity.h"
#include "service/ServiceApi.h"

ChannelIdentity QueuedChannelIdentity() {
    const ClientIdentity& identity = GetClientIdentity();
    return {service::kProductCode, GetApplicationKey(), identity.AppVersion(),
            identity.Platform(),   identity.MacText(),  identity.OsName()};
}

ChannelIdentity LoginChannelIdentity() {
    ClientIdentity& identity = GetClientIdentity();
    // Changes the identity's stored UUID for later readers; DeviceId drops the dashes from its own
    // copy anyway.
    identity.StripBoardUuidDashes();
    return {service::kProductCode, GetApplicationKey(), identity.AppVersion(),
            identity.Platform(),   identity.DeviceId(), identity.OsCopy()};
}
