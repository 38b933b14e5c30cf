// CSingletonManager: the process-wide registry of the shared services. The executable and both plug-in
// modules reach the same registry (the modules receive its address), so its members keep their order:
// the registry map, then user settings, log, switch set, broadcast centre, connection environment and
// colour centre. The registry is created on first use and never destroyed, so no service ever dies.
#pragma once

#include <boost/any.hpp>

#include <map>
#include <memory>
#include <typeinfo>

#include "foundation/TypeInfoOrder.h"

class CUserSetting;
class CLog_File;
class CVersionControl;
class CBroadCastCenter;
class CConnectEnvironment;
class CColorCenter;
namespace dbquery {
class CDBQueryManager;
}

class CSingletonManager {
public:
    // The one registry, allocated on the first call.
    static CSingletonManager* Instance();

    // Creates the six shared services in member order. Called once by start-up before Log_init.
    void Init();

    // The one service of type T, created (and registered) on first need. Works before Init. An entry
    // that holds another type throws boost::bad_any_cast.
    template <class T>
    std::shared_ptr<T> GetInstance();

    std::map<const std::type_info*, boost::any, foundation::TypeInfoBefore> m_registry;
    std::shared_ptr<CUserSetting> m_pUserSetting;
    std::shared_ptr<CLog_File> m_pLog;
    std::shared_ptr<CVersionControl> m_pVersionControl;
    std::shared_ptr<CBroadCastCenter> m_pBroadCastCenter;
    std::shared_ptr<CConnectEnvironment> m_pConnectEnvironment;
    std::shared_ptr<CColorCenter> m_pColorCenter;

private:
    CSingletonManager() = default;
    // The entry of `type`, filled with `create()` when it is missing. Creation runs under the
    // registry's lock, which a service's constructor may take again for the services it needs.
    boost::any& FindOrCreate(const std::type_info& type, boost::any (*create)());
};

// How the registry builds a service; the connection environment has its own builder.
template <class T>
struct SingletonFactory {
    static std::shared_ptr<T> Create() { return std::make_shared<T>(); }
};

template <class T>
std::shared_ptr<T> CSingletonManager::GetInstance() {
    boost::any& entry = FindOrCreate(
        typeid(T), +[] { return boost::any(SingletonFactory<T>::Create()); });
    return boost::any_cast<std::shared_ptr<T>>(entry);
}

// The foundation's own services are built inside the library, so callers need not see their classes.
extern template std::shared_ptr<CUserSetting> CSingletonManager::GetInstance<CUserSetting>();
extern template std::shared_ptr<CLog_File> CSingletonManager::GetInstance<CLog_File>();
extern template std::shared_ptr<CVersionControl> CSingletonManager::GetInstance<CVersionControl>();
extern template std::shared_ptr<CBroadCastCenter> CSingletonManager::GetInstance<CBroadCastCenter>();
extern template std::shared_ptr<CConnectEnvironment> CSingletonManager::GetInstance<CConnectEnvironment>();
extern template std::shared_ptr<CColorCenter> CSingletonManager::GetInstance<CColorCenter>();
extern template std::shared_ptr<dbquery::CDBQueryManager> CSingletonManager::GetInstance<dbquery::CDBQueryManager>();
