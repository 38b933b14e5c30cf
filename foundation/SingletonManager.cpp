#include "foundation/SingletonManager.h"

#include <mutex>

#include "foundation/BroadCastCenter.h"
#include "foundation/ColorCenter.h"
#include "foundation/ConnectEnvironment.h"
#include "foundation/DBQuery.h"
#include "foundation/Log.h"
#include "foundation/UserSetting.h"
#include "foundation/VersionControl.h"

namespace {

// Services may be asked for from any thread (a plug-in module's worker, a timer callback); the lock
// makes the first creation happen once. It is recursive because the colour centre's constructor asks
// for the table manager.
std::recursive_mutex& RegistryMutex() {
    static std::recursive_mutex* mutex = new std::recursive_mutex;
    return *mutex;
}

}  // namespace

CSingletonManager* CSingletonManager::Instance() {
    static CSingletonManager* instance = new CSingletonManager;
    return instance;
}

void CSingletonManager::Init() {
    m_pUserSetting = GetInstance<CUserSetting>();
    m_pLog = GetInstance<CLog_File>();
    m_pVersionControl = GetInstance<CVersionControl>();
    m_pBroadCastCenter = GetInstance<CBroadCastCenter>();
    m_pConnectEnvironment = GetInstance<CConnectEnvironment>();
    m_pColorCenter = GetInstance<CColorCenter>();
}

boost::any& CSingletonManager::FindOrCreate(const std::type_info& type, boost::any (*create)()) {
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    auto it = m_registry.find(&type);
    if (it != m_registry.end()) return it->second;
    boost::any service = create();
    // std::map keeps its nodes in place, so the reference stays valid after the lock is released;
    // entries are never removed.
    boost::any& entry = m_registry[&type];
    entry = std::move(service);
    return entry;
}

template std::shared_ptr<CUserSetting> CSingletonManager::GetInstance<CUserSetting>();
template std::shared_ptr<CLog_File> CSingletonManager::GetInstance<CLog_File>();
template std::shared_ptr<CVersionControl> CSingletonManager::GetInstance<CVersionControl>();
template std::shared_ptr<CBroadCastCenter> CSingletonManager::GetInstance<CBroadCastCenter>();
template std::shared_ptr<CConnectEnvironment> CSingletonManager::GetInstance<CConnectEnvironment>();
template std::shared_ptr<CColorCenter> CSingletonManager::GetInstance<CColorCenter>();
template std::shared_ptr<dbquery::CDBQueryManager> CSingletonManager::GetInstance<dbquery::CDBQueryManager>();
