// The guidance-map notifier is one event per user of the machine, and every core that starts resets
// it: a test process that waits on it or sets it takes a name of its own, before any core starts, and
// hands it to the processes it starts (through the environment) so that they still meet. The process
// that chose the name removes the object when it ends (a core kept to the end never closes it).
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "msg/SdkCore.h"
#include "platform/kernel/SharedObjects.h"

namespace testsupport {

constexpr const char* kNotifierNameVariable = "TROVELA_TEST_NOTIFIER";

inline char g_ownNotifierObject[256] = {};

inline void RemoveOwnNotifier() {
    shm_unlink(g_ownNotifierObject);
}

inline bool UseOwnNotifierName() {
    const char* inherited = std::getenv(kNotifierNameVariable);
    if (inherited && inherited[0]) return SdkCore::SetNotifierName(inherited);
    const std::string name = "SharedMemNotifier-test-" + std::to_string(getpid());
    setenv(kNotifierNameVariable, name.c_str(), 1);
    if (platform::SharedObjectName(platform::SharedEvent::kKind, name.c_str(), g_ownNotifierObject,
                                   sizeof g_ownNotifierObject))
        std::atexit(&RemoveOwnNotifier);
    return SdkCore::SetNotifierName(name.c_str());
}

} // namespace testsupport
