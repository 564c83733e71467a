#include "DataTestDevice.h"

#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"

namespace datatest {

namespace {

constexpr const char* kDirectoryKeys[] = {"LRGridDir", "CitiesDir", "PolyDir", "LRInfoDir"};

// The utility module holds the file system; a test's last release must not take it away from the
// tests that follow in the same process.
bool KeepUtilityModule() {
    DQorUtil::Instance().AddRef();
    return true;
}

bool RegisterDefaults(ConfigDefaults::Tables& tables) {
    static bool kept = KeepUtilityModule();
    (void)kept;
    return ConfigDefaults::RegisterAll(tables) == 1;
}

std::string FileNameOf(const CWideString& path) {
    std::string text = path.GetNarrowText();
    size_t cut = text.find_last_of("\\/");
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

} // namespace

TestDevice::TestDevice() : m_defaultsRegistered(RegisterDefaults(m_defaults)), m_store(&m_defaults, "/") {
    platform::fs::SetDeviceRoot(m_dir.Path());
    SetConfigStoreInstance(&m_store);
    m_dir.Write("data/.keep", "");
    CWideString folder;
    folder.AssignNarrow(kDataFolder);
    for (const char* key : kDirectoryKeys)
        m_store.SetUserDirectory(key, folder);
}

TestDevice::~TestDevice() {
    SetConfigStoreInstance(nullptr);
    platform::fs::SetDeviceRoot("");
    if (m_defaultsRegistered) ConfigDefaults::DestroyAll(m_defaults);
}

std::string TestDevice::Put(const std::string& name, const std::string& bytes) const {
    return m_dir.Write("data/" + name, bytes);
}

void TestDevice::SetPolicy(const char* fileName, int32_t policy) {
    Config_SetUserInt(DataFileRegistry::kPolicySection, fileName, policy);
}

void PutU16(std::string& out, uint16_t value) {
    out.push_back(char(value & 0xFF));
    out.push_back(char(value >> 8));
}

void PutU32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(char((value >> shift) & 0xFF));
}

void PutText(std::string& out, const std::string& text, size_t size) {
    std::string padded = text.substr(0, size);
    padded.resize(size, '\0');
    out += padded;
}

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

uint32_t WatchedStream::ReadAt(uint64_t offset, void* buffer, uint32_t length) {
    m_log->emplace_back(offset, length);
    return MemoryDataStream::ReadAt(offset, buffer, length);
}

ReadLogs::~ReadLogs() {
    for (auto& entry : logs)
        delete entry.second;
}

WatchedStream::Log& ReadLogs::Of(const std::string& fileName) {
    std::lock_guard<std::mutex> guard(lock);
    for (auto& entry : logs)
        if (entry.first == fileName) return *entry.second;
    logs.emplace_back(fileName, new WatchedStream::Log);
    return *logs.back().second;
}

DataStream* MakeWatchedStream(int32_t policy, const CWideString& path, void* context) {
    if (policy == DataFilePolicy::kNoStream) return nullptr;
    auto* logs = static_cast<ReadLogs*>(context);
    DataStream* stream = HeapNew<WatchedStream>(path, &logs->Of(FileNameOf(path)));
    if (stream) stream->AddRef();
    return stream;
}

} // namespace datatest
