// The modules the directions passes reach through the program's accessors (grids, regions, links,
// language) stay referenced for the rest of the process: a test elsewhere that starts and stops a module
// depending on them would otherwise shut down the ones these tests woke, for every test after it.
#pragma once

#include "grid/GridModule.h"
#include "language/LanguageModule.h"
#include "link/LinkModule.h"
#include "region/RegionModule.h"

namespace directionstest {

inline void KeepModulesUp() {
    static const bool kept = [] {
        GridModule::Instance().AddRef();
        RegionModule::Instance().AddRef();
        LinkModule::Instance().AddRef();
        LanguageModule::Instance().AddRef();
        return true;
    }();
    (void)kept;
}

} // namespace directionstest
