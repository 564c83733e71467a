#include "stopmgr/StopMgrModule.h"

#include "config/ConfigModule.h"
#include "dqorutil/DQorUtil.h"
#include "grid/GridModule.h"
#include "language/LanguageModule.h"
#include "link/LinkModule.h"
#include "region/RegionModule.h"

StopMgrModule::~StopMgrModule() {
    ShutDownAtExit();
}

StopMgrModule& StopMgrModule::Instance() {
    DQorUtil::Instance();
    GridModule::Instance();
    ConfigModule::Instance();
    LinkModule::Instance();
    RegionModule::Instance();
    LanguageModule::Instance();
    static StopMgrModule module;
    return module;
}

void StopMgrModule::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(GridModule::Instance());
    AddDependency(ConfigModule::Instance());
    AddDependency(LinkModule::Instance());
    AddDependency(RegionModule::Instance());
    AddDependency(LanguageModule::Instance());
}
