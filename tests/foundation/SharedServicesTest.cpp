/*
 * Loads two probe libraries with dlopen and checks that they reach the very same registry and
 * service objects as the test program. Each library's exported probe functions return raw
 * addresses, which the test compares with what its own registry hands out. A log line written
 * through each library must then show up, in call order, in the queue the program sees.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "foundation/ColorCenter.h"
#include "foundation/DBQuery.h"
#include "foundation/Log.h"
#include "foundation/SingletonManager.h"
#include "platform/Paths.h"
#include "tests/foundation/ProbeModule.h"
#include "tests/foundation/TestSupport.h"

namespace {

// One probe module, loaded the way the shell loads a plug-in module: its own symbols stay local.
class ProbeLibrary {
public:
    // RTLD_NOW resolves the undefined symbols during the load, so a library with a missing one
    // leaves a null handle instead of failing at a later call.
    explicit ProbeLibrary(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~ProbeLibrary() {
        if (handle_) dlclose(handle_);
    }
    bool Loaded() const { return handle_ != nullptr; }
    void* Call(const char* name) const {
        auto function = reinterpret_cast<void* (*)()>(dlsym(handle_, name));
        return function ? function() : nullptr;
    }
    void WriteLog(const char16_t* text) const {
        auto function = reinterpret_cast<void (*)(const char16_t*)>(dlsym(handle_, "ProbeWriteLog"));
        if (function) function(text);
    }

private:
    void* handle_;
};

}  // namespace

TEST(SharedServicesTest, TwoModulesAndTheProgramShareOneRegistryAndItsServices) {
    TempFolder folder;
    platform::SetProgramFolderForTesting(folder.Wide());
    ProbeLibrary a(QV_PROBE_MODULE_A);
    ProbeLibrary b(QV_PROBE_MODULE_B);
    ASSERT_TRUE(a.Loaded()) << dlerror();
    ASSERT_TRUE(b.Loaded()) << dlerror();

    CSingletonManager* registry = CSingletonManager::Instance();
    for (const ProbeLibrary* module : {&a, &b}) {
        EXPECT_EQ(module->Call("ProbeRegistry"), registry);
        EXPECT_EQ(module->Call("ProbeLog"), registry->GetInstance<CLog_File>().get());
        EXPECT_EQ(module->Call("ProbeColorCenter"), registry->GetInstance<CColorCenter>().get());
        EXPECT_EQ(module->Call("ProbeTableManager"), registry->GetInstance<dbquery::CDBQueryManager>().get());
    }
    // A type that the foundation does not know is one service too: its key is the type's name.
    void* shared = a.Call("ProbeSharedServiceInstance");
    // Call gives nullptr for a missing export, so without this check two missing exports would
    // compare equal on the next line.
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(b.Call("ProbeSharedServiceInstance"), shared);
    EXPECT_EQ(registry->GetInstance<ProbeSharedService>().get(), shared);

    // Lines from both modules land in the one queue.
    CLog_File& log = *registry->GetInstance<CLog_File>();
    // The queue may already hold lines, so the new ones are looked for from this index on.
    size_t before = log.m_queue.size();
    a.WriteLog(u"from module a");
    b.WriteLog(u"from module b");
    ASSERT_EQ(log.m_queue.size(), before + 2);
    EXPECT_GT(log.m_queue[before].line.Find(u"from module a"), 0);
    EXPECT_GT(log.m_queue[before + 1].line.Find(u"from module b"), 0);
    platform::SetProgramFolderForTesting(CString());
}
