/*
 * Checks that the registry hands out one shared object per type, whether it is asked again, asked
 * from several threads or filled by Init, and that a wrongly typed entry makes the request throw.
 * The tests work on the same process-wide registry, so what one test stores can still be there in
 * the next. Types declared for a single test give that test an entry which no other one asks for.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "foundation/BroadCastCenter.h"
#include "foundation/ColorCenter.h"
#include "foundation/ConnectEnvironment.h"
#include "foundation/DBQuery.h"
#include "foundation/Log.h"
#include "foundation/SingletonManager.h"
#include "foundation/UserSetting.h"
#include "foundation/VersionControl.h"
#include "platform/Paths.h"
#include "tests/foundation/TestSupport.h"

namespace {

struct ProbeService {
    int value = 7;
};

}  // namespace

TEST(SingletonManagerTest, OneRegistryAndOneServiceOfEachType) {
    CSingletonManager* registry = CSingletonManager::Instance();
    EXPECT_EQ(registry, CSingletonManager::Instance());
    auto first = registry->GetInstance<ProbeService>();
    auto second = CSingletonManager::Instance()->GetInstance<ProbeService>();
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first->value, 7);
}

// No Init call comes first here, so the three queries have to be there as soon as the manager is
// made.
TEST(SingletonManagerTest, TheTableManagerCanBeAskedForBeforeInitAndIsMadeOnce) {
    auto manager = CSingletonManager::Instance()->GetInstance<dbquery::CDBQueryManager>();
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->m_queries.size(), 3u);
    EXPECT_EQ(manager, CSingletonManager::Instance()->GetInstance<dbquery::CDBQueryManager>());
}

TEST(SingletonManagerTest, ThreadsAskingAtOnceGetOneService) {
    struct SlowService {
        // The yield lets other threads run while the object is still being built, which would make
        // a second construction more likely if creation were not guarded.
        SlowService() { std::this_thread::yield(); }
    };
    std::vector<std::thread> threads;
    // Sized before the threads start, so each writes its own element without a lock and nothing
    // reallocates under them.
    std::vector<SlowService*> seen(8);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&seen, i] { seen[i] = CSingletonManager::Instance()->GetInstance<SlowService>().get(); });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(std::set<SlowService*>(seen.begin(), seen.end()).size(), 1u);
}

TEST(SingletonManagerTest, AnEntryOfAnotherTypeThrowsBadAnyCast) {
    struct Mistyped {};
    // Stores an int under the key of Mistyped, so the cast inside GetInstance finds a different
    // type from the one it asks for.
    CSingletonManager::Instance()->m_registry[&typeid(Mistyped)] = 5;
    EXPECT_THROW(CSingletonManager::Instance()->GetInstance<Mistyped>(), boost::bad_any_cast);
}

TEST(SingletonManagerTest, InitCreatesTheSixServicesWithTheirDefaults) {
    TempFolder folder;
    platform::SetProgramFolderForTesting(folder.Wide());
    CSingletonManager* registry = CSingletonManager::Instance();
    registry->Init();
    platform::SetProgramFolderForTesting(CString());

    // Equal pointers show that the members Init fills refer to the registered objects and not to
    // second copies.
    EXPECT_EQ(registry->m_pUserSetting, registry->GetInstance<CUserSetting>());
    EXPECT_EQ(registry->m_pLog, registry->GetInstance<CLog_File>());
    EXPECT_EQ(registry->m_pVersionControl, registry->GetInstance<CVersionControl>());
    EXPECT_EQ(registry->m_pBroadCastCenter, registry->GetInstance<CBroadCastCenter>());
    EXPECT_EQ(registry->m_pConnectEnvironment, registry->GetInstance<CConnectEnvironment>());
    EXPECT_EQ(registry->m_pColorCenter, registry->GetInstance<CColorCenter>());

    const CUserSetting& user = *registry->m_pUserSetting;
    EXPECT_EQ(user.m_mode, 2);
    EXPECT_EQ(user.m_font2[2], 900);
    EXPECT_EQ(user.m_font7[1], 26);
    EXPECT_EQ(user.m_options[3], -1);
    EXPECT_EQ(GetUserFontFace(), u"微軟正黑體");

    EXPECT_TRUE(registry->m_pVersionControl->m_keys.empty());
    EXPECT_FALSE(registry->m_pVersionControl->IsEnabled(u"http"));
    EXPECT_EQ(registry->m_pBroadCastCenter->m_words[2], 0u);

    const CConnectEnvironment& environment = *registry->m_pConnectEnvironment;
    EXPECT_EQ(environment.m_kind, 0);
    EXPECT_EQ(environment.m_developList, std::vector<CString>{CConnectEnvironment::kDefaultDevelopAddress});
    EXPECT_EQ(environment.m_uatList, std::vector<CString>{CConnectEnvironment::kDefaultUatAddress});

    EXPECT_EQ(registry->m_pLog->m_nWriteEnabled, 1);
    EXPECT_EQ(registry->m_pColorCenter->m_currentTheme, 1);
}
