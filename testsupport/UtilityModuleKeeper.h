// The reference the tests of one process keep on the program's utility module. Accessors bring the
// module up by themselves only before its first shut-down; afterwards it is up only while someone
// references it. A test that shuts the module down (or releases the last user of it) would otherwise
// leave it without services for every later test of the process.
//
// Header only: it uses the utility library, which the tests that include it link, while testsupport
// itself stands on the platform layer alone.
#pragma once

#include "dqorutil/DQorUtil.h"

namespace testsupport {

inline bool& UtilityModuleKept() {
    static bool kept = false;
    return kept;
}

// Takes the kept reference (once per process), bringing the module up again if it was shut down.
inline void KeepUtilityModuleUp() {
    if (UtilityModuleKept()) return;
    DQorUtil::Instance().AddRef();
    UtilityModuleKept() = true;
}

// Gives the kept reference back and shuts a module down that is up without references, so that the
// caller's own references decide when it starts and stops. Another holder still referencing it is
// the caller's fault and shows as a module that does not shut down.
inline void ReleaseKeptUtilityModule() {
    DQorUtil& module = DQorUtil::Instance();
    if (UtilityModuleKept()) {
        UtilityModuleKept() = false;
        module.Release();
    } else if (module.IsInitialised() && module.RefCount() == 0) {
        module.AddRef();
        module.Release();
    }
}

// For the length of a test: the module as its own test makes it, and kept up again afterwards.
class SoleUtilityModuleUser {
public:
    SoleUtilityModuleUser() { ReleaseKeptUtilityModule(); }
    ~SoleUtilityModuleUser() { KeepUtilityModuleUp(); }
    SoleUtilityModuleUser(const SoleUtilityModuleUser&) = delete;
    SoleUtilityModuleUser& operator=(const SoleUtilityModuleUser&) = delete;
};

} // namespace testsupport
