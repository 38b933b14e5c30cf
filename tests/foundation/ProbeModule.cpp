/*
 * Looks up each service through the registry from this module's own code and returns its bare
 * address, so that a caller can compare it with the address it gets itself. The log function
 * queues its text at level M.
 */
#include "tests/foundation/ProbeModule.h"

#include "foundation/ColorCenter.h"
#include "foundation/DBQuery.h"
#include "foundation/Log.h"
#include "foundation/SingletonManager.h"

extern "C" {

void* ProbeRegistry() { return CSingletonManager::Instance(); }
void* ProbeLog() { return CSingletonManager::Instance()->GetInstance<CLog_File>().get(); }
void* ProbeColorCenter() { return CSingletonManager::Instance()->GetInstance<CColorCenter>().get(); }
void* ProbeTableManager() { return CSingletonManager::Instance()->GetInstance<dbquery::CDBQueryManager>().get(); }
void* ProbeSharedServiceInstance() { return CSingletonManager::Instance()->GetInstance<ProbeSharedService>().get(); }
void ProbeWriteLog(const char16_t* text) { foundation::QueueLogLine(text, u'M'); }
}
