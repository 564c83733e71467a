#include "platform/shell/SpecialFolders.h"

#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

std::mutex g_lock;
std::string g_programFiles;

// A leading '\' and no trailing separator, whatever form the setting had.
std::string Normalised(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    while (path.size() > 1 && path.back() == '\\')
        path.pop_back();
    if (path.empty() || path[0] != '\\') path.insert(path.begin(), '\\');
    return path;
}

std::string StartupProgramFiles() {
    const char* env = std::getenv(kProgramFilesVariable);
    return Normalised(env && *env ? env : kDefaultProgramFilesFolder);
}

} // namespace

std::string GetSpecialFolderPath(int folder) {
    if (folder != kSpecialFolderProgramFiles) return std::string();
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_programFiles.empty()) g_programFiles = StartupProgramFiles();
    return g_programFiles;
}

void SetProgramFilesFolder(const std::string& devicePath) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_programFiles = devicePath.empty() ? StartupProgramFiles() : Normalised(devicePath);
}

} // namespace platform
