// The identity texts that the two ZRN channels send in their key requests, heartbeats and
// keep-alives, taken from the client identity.
#pragma once

#include "platform/String.h"

struct ChannelIdentity {
    CString pid;       // product code
    CString app;       // application key
    CString ver;       // app version
    CString platform;  // platform text
    CString hid;       // MAC text (queued channel) or device id (login-server channel)
    CString os;        // OS name (queued channel) or the OS copy text (login-server channel)
};

// The queued channel's texts: the MAC text and the OS name.
ChannelIdentity QueuedChannelIdentity();
// The login-server channel's texts: the device id (the board UUID's dashes are removed from the
// identity's stored text first) and the OS copy text.
ChannelIdentity LoginChannelIdentity();
