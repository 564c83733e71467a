#include "data/DataModule.h"

#include "config/ConfigModule.h"
#include "dqorutil/DQorUtil.h"

DataModule::~DataModule() {
    ShutDownAtExit();
}

DataModule& DataModule::Instance() {
    // The modules it depends on are made first so that they are destroyed after it: its shut-down
    // still frees strings and closes files through them.
    DQorUtil::Instance();
    ConfigModule::Instance();
    static DataModule module;
    return module;
}

DataFileEntry* DataModule::GetEntry(int32_t fileId) {
    EnsureInit();
    return m_registry.GetEntry(fileId);
}

DataFileRegistry& DataModule::Registry() {
    EnsureInit();
    return m_registry;
}

void DataModule::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(ConfigModule::Instance());
}

int DataModule::Init() {
    m_registry.RegisterFixedFiles();
    // The map-set catalogue is made here once it exists.
    return 1;
}

int DataModule::Uninit(int, int) {
    // The map-set catalogue goes here, before the entries, once it exists.
    m_registry.Clear();
    return 1;
}
