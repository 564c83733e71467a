/*
 * Makes the two shared categories and the set manager, hands them out through accessors and free
 * functions, and takes them down again, manager first. Each accessor calls EnsureInit and then
 * reads an atomic that Init stores with release order, so a pointer it returns leads to finished
 * objects. Uninit clears the same atomics, which is what turns later answers into null.
 */
#include "poi/POIModule.h"

#include "commio/Commio.h"
#include "config/ConfigModule.h"
#include "data/DataModule.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "grid/GridModule.h"
#include "language/LanguageModule.h"
#include "link/LinkModule.h"
#include "poi/POISetManager.h"
#include "region/RegionModule.h"
#include "stopmgr/StopListModule.h"
#include "stopmgr/StopMgrModule.h"

namespace {

constexpr POIMapLevel kRootPair = {0, 255};
constexpr POIMapLevel kAnyPair = {0, 0};
constexpr int32_t kAnyCount = 1;

} // namespace

POIModule::~POIModule() {
    // Called here and not left to the base destructor, from which a virtual call would no longer
    // reach this class's Uninit.
    ShutDownAtExit();
}

POIModule& POIModule::Instance() {
    // The modules it stands on are made first, so that they are destroyed after it; once, since every
    // record a search makes asks for the module through its pool.
    static POIModule& module = []() -> POIModule& {
        DQorUtil::Instance();
        ConfigModule::Instance();
        DataModule::Instance();
        GridModule::Instance();
        LanguageModule::Instance();
        RegionModule::Instance();
        StopMgrModule::Instance();
        StopListModule::Instance();
        LinkModule::Instance();
        Commio::Instance();
        static POIModule made;
        return made;
    }();
    return module;
}

void POIModule::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(ConfigModule::Instance());
    AddDependency(DataModule::Instance());
    AddDependency(GridModule::Instance());
    AddDependency(LanguageModule::Instance());
    AddDependency(RegionModule::Instance());
    AddDependency(StopMgrModule::Instance());
    AddDependency(StopListModule::Instance());
    AddDependency(LinkModule::Instance());
    AddDependency(Commio::Instance());
}

int POIModule::Init() {
    // Create runs only for a reference that is still null, so a category already held is kept.
    if (m_root.IsNull()) POICategory::Create(m_root, kPOIModuleRootId, kPOIModuleRootId, CWideString(), CWideString(), kRootPair, 0);
    if (m_any.IsNull()) {
        CWideString name, key;
        name.Assign(u"<Any Category>");
        key.Assign(u"other");
        POICategory::Create(m_any, kPOITreeRootId, kPOITreeRootId, name, key, kAnyPair, kAnyCount);
    }
    m_categoriesUp.store(true, std::memory_order_release);
    // Without a manager the module still counts as up: every accessor then answers null.
    POISetManager* manager = HeapNew<POISetManager>();
    // Stored before the scan, so from here on the load in GetManager yields the manager even while
    // ScanSetFolders is still at work.
    m_manager.store(manager, std::memory_order_release);
    if (manager) manager->ScanSetFolders();
    return 1;
}

int POIModule::Uninit(int, int) {
    // The exchange empties m_manager before the delete starts, so a later load gives null and not
    // a dying object.
    HeapDelete(m_manager.exchange(nullptr, std::memory_order_acq_rel));
    // Lowered before the references are released, so a new caller gets null and not the address of
    // an emptied reference.
    m_categoriesUp.store(false, std::memory_order_release);
    m_root.Release();
    m_any.Release();
    return 1;
}

POISetManager* POIModule::GetManager() {
    EnsureInit();
    return m_manager.load(std::memory_order_acquire);
}

POISetManager* POISetManager_Get() {
    return POIModule::Instance().GetManager();
}

const POICategoryRef* POIModule::GetRootCategory() {
    EnsureInit();
    return m_categoriesUp.load(std::memory_order_acquire) ? &m_root : nullptr;
}

const POICategoryRef* POIModule::GetAnyCategory() {
    EnsureInit();
    return m_categoriesUp.load(std::memory_order_acquire) ? &m_any : nullptr;
}

const POICategoryRef* POICategoryTree_GetRoot() {
    return POIModule::Instance().GetRootCategory();
}

const POICategoryRef* POICategoryTree_GetAny() {
    return POIModule::Instance().GetAnyCategory();
}
