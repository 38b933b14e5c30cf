// What the two probe modules built for SharedServicesTest export: the addresses of the services each
// reaches from its own code, as a plug-in module would.
#pragma once

// A service type known only to the modules and the test, never to the foundation.
struct ProbeSharedService {
    int value = 0;
};

extern "C" {
void* ProbeRegistry();
void* ProbeLog();
void* ProbeColorCenter();
void* ProbeTableManager();
void* ProbeSharedServiceInstance();
void ProbeWriteLog(const char16_t* text);
}
