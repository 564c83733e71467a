#include "platform/shell/OpenDocument.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include <thread>

extern char** environ;

namespace platform {

namespace {

constexpr char kHandler[] = "xdg-open";

} // namespace

bool OpenDocument(const char* target) {
    if (target == nullptr || target[0] == 0 || target[0] == '-') return false;
    char handler[] = "xdg-open";
    char* argv[] = {handler, const_cast<char*>(target), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, kHandler, nullptr, nullptr, argv, environ) != 0) return false;
    // The handler may run as long as the document is open; it is reaped off the caller's thread.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace platform
