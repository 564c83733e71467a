// trovela: the navigator. The application object runs in the main window; the process ends with the
// window's answer (0 after an orderly end, 1 when another copy runs, 8 short of memory, else 2). Each
// end but the orderly one says why on stderr, and so does a device folder that cannot be used.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/WinMain.h"
#include "app/program/GlobalObjects.h"
#include "app/program/ProgramParts.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr int kAnotherCopy = 1;
constexpr int kShortOfMemory = 8;
constexpr int kFailed = 2;
// What the installed content puts on the device: the screens' documents.
constexpr const char* kScreensIndex = "/trovela/uiconfig/uiconfig.inx";

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

int main(int argc, char** argv) {
    // Every module exists before anything below can reach one, and so outlives all that does.
    ConstructGlobalObjects();
    RegisterProgramParts();
    const std::string root = platform::fs::DeviceRoot();
    if (!IsFolder(root) || access(root.c_str(), R_OK | W_OK | X_OK) != 0) {
        std::fprintf(stderr,
                     "trovela: the device folder %s %s (%s names another; scripts/run.sh makes one)\n",
                     root.c_str(), IsFolder(root) ? "cannot be read and written" : "does not exist",
                     platform::fs::kDeviceRootVariable);
        return kFailed;
    }
    if (access((root + kScreensIndex).c_str(), R_OK) != 0)
        std::fprintf(stderr,
                     "trovela: no screens are installed in %s (tools/content/content install content %s); "
                     "every screen will say it is not available\n",
                     root.c_str(), root.c_str());
    const std::u16string commandLine = CommandLineOfArguments(argc, argv);
    const int32_t result = WinMain(0, 0, commandLine.c_str(), 1);
    switch (result) {
    case 0: return 0;
    case kAnotherCopy:
        std::fprintf(stderr, "trovela: another copy runs on the device folder %s; it was brought to the front\n",
                     root.c_str());
        return kAnotherCopy;
    case kShortOfMemory:
        std::fprintf(stderr, "trovela: too little memory is free to start\n");
        return kShortOfMemory;
    default:
        std::fprintf(stderr, "trovela: the start failed on the device folder %s\n", root.c_str());
        return kFailed;
    }
}
