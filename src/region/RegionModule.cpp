#include "region/RegionModule.h"

#include "config/ConfigModule.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "grid/GridModule.h"
#include "language/LanguageModule.h"

RegionModule::~RegionModule() {
    ShutDownAtExit();
}

RegionModule& RegionModule::Instance() {
    // The modules it stands on are made first, so that they are destroyed after it.
    DQorUtil::Instance();
    ConfigModule::Instance();
    GridModule::Instance();
    LanguageModule::Instance();
    static RegionModule module;
    return module;
}

void RegionModule::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(ConfigModule::Instance());
    AddDependency(GridModule::Instance());
    AddDependency(LanguageModule::Instance());
}

int RegionModule::Init() {
    region::RegionTables* tables = HeapNew<region::RegionTables>();
    if (tables == nullptr) return 0;
    tables->Load(region::RegionSettings::FromConfigStore());
    m_tables.store(tables, std::memory_order_release);
    return 1;
}

int RegionModule::Uninit(int, int) {
    HeapDelete(m_tables.exchange(nullptr, std::memory_order_acq_rel));
    return 1;
}
