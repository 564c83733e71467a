#include "commio/Commio.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "dqorutil/CFileStream.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"

Commio::~Commio() {
    ShutDownAtExit();
}

Commio& Commio::Instance() {
    // Made after the modules it depends on, so destroyed before them.
    DQorUtil::Instance();
    ConfigModule::Instance();
    static Commio module;
    return module;
}

void Commio::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(ConfigModule::Instance());
}

int Commio::Init() {
    m_threshold.store(kThresholdAtInit);
    m_started.store(0);
    ConfigStore* config = GetConfigStore();
    m_loggingOn.store(config != nullptr && config->GetInt(kLogSection, kLogKey) != 0);
    return 1;
}

int Commio::Uninit(int, int) {
    CLockGuard guard(m_fileLock);
    if (m_logFile != nullptr) {
        if (DQorUtil::Instance().IsInitialised()) m_logFile->Flush();
        HeapDelete(m_logFile);
        m_logFile = nullptr;
    }
    m_loggingOn.store(false);
    return 1;
}

int Commio::GetThreshold() {
    EnsureInit();
    return m_threshold.load(std::memory_order_relaxed);
}

void Commio::SetThreshold(int threshold) {
    EnsureInit();
    m_threshold.store(threshold, std::memory_order_relaxed);
}

int Commio::GetAcceptState() {
    EnsureInit();
    return m_acceptState.load(std::memory_order_acquire);
}

void Commio::SetAcceptState(int state) {
    EnsureInit();
    m_acceptState.store(state, std::memory_order_release);
    if (state == kAcceptRunning) return;
    int wake = AcceptWakeDescriptor();
    if (wake < 0) return;
    uint64_t one = 1;
    // A full counter is still readable, which is all a waiter needs.
    ssize_t written = write(wake, &one, sizeof one);
    (void)written;
}

int Commio::GetStarted() {
    EnsureInit();
    return m_started.load(std::memory_order_acquire);
}

void Commio::SetStarted(int started) {
    EnsureInit();
    m_started.store(started, std::memory_order_release);
}

bool Commio::IsLoggingOn() {
    EnsureInit();
    return m_loggingOn.load(std::memory_order_acquire);
}

int Commio::AcceptWakeDescriptor() {
    // Made once and kept for the life of the process: accept threads may outlive the module's shut-down.
    static std::once_flag made;
    std::call_once(made, [this] { m_wakeDescriptor.store(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)); });
    return m_wakeDescriptor.load();
}

void Commio::DrainAcceptWake() {
    int wake = AcceptWakeDescriptor();
    if (wake < 0) return;
    uint64_t count;
    ssize_t got = read(wake, &count, sizeof count);
    (void)got;
}

bool Commio::OpenLogFileLocked() {
    if (m_logFile != nullptr) return true;
    ConfigStore* config = GetConfigStore();
    CFileSystem* files = GetFileSystem();
    if (config == nullptr || files == nullptr) return false;
    char path[kLogPathBytes] = {};
    const size_t nameBytes = std::strlen(kLogFileName);
    // With the separator asked for, the store also cuts the blanks a hand-typed folder may end in. An
    // unset folder reads as the device's root.
    config->GetDirectory(kSaveDirectory, path, sizeof path - nameBytes, true);
    const size_t end = std::strlen(path);
    if (end > 1) files->CreateDirectoryTreeNarrow(path);
    std::memcpy(path + end, kLogFileName, nameBytes + 1);
    CFileStream* file = files->OpenFileA(path, kOpenWrite, kKindBinary, 0, nullptr);
    if (file == nullptr) return false;
    m_logFile = file;
    return true;
}

void Commio::WriteLine(const char* line, size_t length) {
    if (line == nullptr || length == 0 || !IsLoggingOn()) return;
    CLockGuard guard(m_fileLock);
    if (!OpenLogFileLocked()) return;
    m_logFile->Write(line, 1, uint32_t(length));
    m_logFile->Flush();
}
