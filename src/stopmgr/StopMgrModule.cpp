/*
 * Hooks stop naming into the trip directions: Init hands the formatter a function that names a
 * stop by its first filled part, and Uninit takes it back. Instance and AddDependencies go through
 * the same six modules, the first so that they are constructed earlier and destroyed later, the
 * second to register them with the base class.
 */
#include "stopmgr/StopMgrModule.h"

#include "config/ConfigModule.h"
#include "dqorutil/DQorUtil.h"
#include "grid/GridModule.h"
#include "language/LanguageModule.h"
#include "link/LinkModule.h"
#include "region/RegionModule.h"
#include "stopmgr/StopTexts.h"
#include "trip/directions/DirectionsFormatter.h"

namespace {

void DirectionsStopName(const StopRecord* stop, char16_t* out, int32_t units) {
    StopRecord_GetDisplayName(stop, out, units, StopDisplayStyle::kFirstPart, true);
}

} // namespace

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

int StopMgrModule::Init() {
    Directions_SetStopNameFunction(&DirectionsStopName);
    return 1;
}

int StopMgrModule::Uninit(int, int) {
    // Clearing the pointer keeps the formatter from calling this function once the module is down.
    Directions_SetStopNameFunction(nullptr);
    return 1;
}
