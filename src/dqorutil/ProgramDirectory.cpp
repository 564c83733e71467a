#include "dqorutil/ProgramDirectory.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "platform/fs/DeviceFiles.h"

extern char** environ;

namespace {

constexpr char kOwnExecutable[] = "/proc/self/exe";
constexpr int32_t kPathBytes = 4096;
// GetProgramDirectorySlash fills its buffer to this size, keeping room for the separator.
constexpr int32_t kSlashDirectoryBytes = 255;
// Separator appended where one is missing; either kind separates device and host paths alike.
constexpr char kAppendedSeparator = '/';
constexpr char16_t kAppendedSeparatorW = u'/';
constexpr char kDeviceSeparator = '\\';
constexpr char kBlank = ' ';
// Descriptors from here up are closed in a started program.
constexpr int kFirstPrivateDescriptor = 3;

std::mutex g_fileNameLock;
char g_fileNameOverride[kPathBytes];
bool g_overridden = false;

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

bool IsSeparatorW(char16_t c) {
    return c == u'/' || c == u'\\';
}

// The module's full file name into name; false when it cannot be found.
bool ModuleFileName(void* module, char* name, size_t size) {
    if (module != nullptr) {
        link_map* map = nullptr;
        if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
            return false;
        size_t n = std::strlen(map->l_name);
        if (n == 0 || n >= size) return false;
        std::memcpy(name, map->l_name, n + 1);
        return true;
    }
    {
        std::lock_guard<std::mutex> guard(g_fileNameLock);
        if (g_overridden) {
            size_t n = std::strlen(g_fileNameOverride);
            if (n >= size) return false;
            std::memcpy(name, g_fileNameOverride, n + 1);
            return true;
        }
    }
    ssize_t n = readlink(kOwnExecutable, name, size - 1);
    if (n <= 0) return false;
    name[n] = '\0';
    return true;
}

// The started program is reaped by a thread of its own so that it leaves no zombie behind while
// nobody waits for it.
void* ReapChild(void* pid) {
    waitpid(pid_t(reinterpret_cast<intptr_t>(pid)), nullptr, 0);
    return nullptr;
}

void ReapLater(pid_t pid) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    pthread_create(&thread, &attributes, ReapChild, reinterpret_cast<void*>(intptr_t(pid)));
    pthread_attr_destroy(&attributes);
}

// The folder of the module's file with its separator, cut after the last separator of either kind
// (the whole name when there is none). Allocates nothing: the heap's report asks for it when memory
// has run out.
int32_t ModuleHostDirectory(void* module, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = '\0';
    char name[kPathBytes];
    if (!ModuleFileName(module, name, sizeof(name))) return 0;
    size_t length = std::strlen(name);
    for (size_t i = length; i > 0; --i) {
        if (IsSeparator(name[i - 1])) {
            length = i;
            break;
        }
    }
    if (length >= size_t(size)) return 0;
    std::memcpy(buffer, name, length);
    buffer[length] = '\0';
    return int32_t(length);
}

// The host folder the device mounts as the program's: the folder of the program file without its
// last separator (the root keeps it); empty for the process's own, which the device finds itself.
std::string MountedFolderOf(const char* fileName) {
    if (fileName == nullptr) return std::string();
    std::string folder(fileName);
    size_t cut = folder.find_last_of("/\\");
    if (cut == std::string::npos) return folder;
    return folder.substr(0, cut == 0 ? 1 : cut);
}

} // namespace

int32_t GetProgramDirectory(void* module, char* buffer, int32_t size) {
    if (module != nullptr) return ModuleHostDirectory(module, buffer, size);
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = '\0';
    std::string folder = platform::fs::ProgramDevicePath();
    if (folder.empty()) return 0;
    folder += kDeviceSeparator;
    if (folder.size() >= size_t(size)) return 0;
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return int32_t(folder.size());
}

int32_t GetProgramHostDirectory(char* buffer, int32_t size) {
    return ModuleHostDirectory(nullptr, buffer, size);
}

void GetProgramDirectorySlash(char* buffer) {
    if (buffer == nullptr) return;
    int32_t n = GetProgramDirectory(nullptr, buffer, kSlashDirectoryBytes);
    if (n > 0 && IsSeparator(buffer[n - 1])) return;
    TrimTrailingBlanks(buffer, kProgramDirectorySlashBytes);
}

void SetProgramFileName(const char* fileName) {
    {
        std::lock_guard<std::mutex> guard(g_fileNameLock);
        g_overridden = fileName != nullptr;
        if (g_overridden) {
            std::strncpy(g_fileNameOverride, fileName, sizeof(g_fileNameOverride) - 1);
            g_fileNameOverride[sizeof(g_fileNameOverride) - 1] = '\0';
        }
    }
    platform::fs::SetProgramHostFolder(MountedFolderOf(fileName));
}

size_t ProgramDirectoryForHeap(char* buffer, size_t size) {
    if (size > size_t(kPathBytes)) size = kPathBytes;
    return size_t(GetProgramHostDirectory(buffer, int32_t(size)));
}

const char* ProgramDirectoryWithoutSeparator() {
    thread_local char directory[kPathBytes];
    int32_t n = GetProgramDirectory(nullptr, directory, sizeof(directory));
    // The root keeps its one separator.
    if (n > 1) directory[n - 1] = '\0';
    return directory;
}

void TrimTrailingBlanks(char* text, int32_t size) {
    if (text == nullptr) return;
    size_t n = std::strlen(text);
    if (n > 0 && IsSeparator(text[n - 1])) return;
    while (n > 0 && text[n - 1] == kBlank)
        text[--n] = '\0';
    if (size >= 0 && int64_t(n) + 1 >= size) return;
    text[n] = kAppendedSeparator;
    text[n + 1] = '\0';
}

void TrimTrailingBlanksW(char16_t* text, int32_t size) {
    if (text == nullptr) return;
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    if (n > 0 && IsSeparatorW(text[n - 1])) return;
    while (n > 0 && text[n - 1] == u' ')
        text[--n] = 0;
    if (int64_t(n) + 1 >= size) return;
    text[n] = kAppendedSeparatorW;
    text[n + 1] = 0;
}

int LaunchProgram(const char* commandLine, const void*, const char* programPath) {
    if (commandLine == nullptr) return kLaunchNoCommandLine;
    if (programPath == nullptr || *programPath == '\0') return kLaunchFailed;

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return kLaunchFailed;
    posix_spawn_file_actions_addclosefrom_np(&actions, kFirstPrivateDescriptor);
    char* arguments[] = {const_cast<char*>(programPath), const_cast<char*>(commandLine), nullptr};
    if (*commandLine == '\0') arguments[1] = nullptr;
    pid_t pid = 0;
    int failed = posix_spawn(&pid, programPath, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return kLaunchFailed;
    ReapLater(pid);
    return 0;
}
