// Test helpers for the data store: a device whose data folders all point at "\data\" of a temporary
// device root, with a settings store of its own installed as the process's store; little-endian record
// builders; and a stream factory that logs every read.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "data/DataFileRegistry.h"
#include "data/DataStream.h"
#include "testsupport/TempDir.h"

namespace datatest {

class TestDevice {
public:
    static constexpr const char* kDataFolder = "\\data\\";

    TestDevice();
    ~TestDevice();
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

    // Writes a data file into the data folder; its host path.
    std::string Put(const std::string& name, const std::string& bytes) const;
    std::string HostPath(const std::string& name) const { return m_dir.File("data/" + name); }
    // "File Policies\<name>" in the user layer.
    void SetPolicy(const char* fileName, int32_t policy);
    ConfigStore* Store() { return &m_store; }

private:
    testsupport::TempDir m_dir;
    ConfigDefaults::Tables m_defaults;
    bool m_defaultsRegistered;
    ConfigStore m_store;
};

// Little-endian field writers for record files.
void PutU16(std::string& out, uint16_t value);
void PutU32(std::string& out, uint32_t value);
// Text padded with NULs (or cut) to size bytes.
void PutText(std::string& out, const std::string& text, size_t size);
// Bytes 0, 1, 2, ... (mod 251) of the given length: every offset of such a file is recognisable.
std::string Pattern(size_t size);

// A memory stream that records every read as (offset, length).
class WatchedStream final : public MemoryDataStream {
public:
    using Log = std::vector<std::pair<uint64_t, uint32_t>>;

    WatchedStream(const CWideString& path, Log* log) : MemoryDataStream(path), m_log(log) {}
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t length) override;

private:
    Log* m_log;
};

// A registry factory making WatchedStreams (whatever the policy, none for kNoStream) that log into
// one log per file name; context is a ReadLogs.
struct ReadLogs {
    std::mutex lock;
    std::vector<std::pair<std::string, WatchedStream::Log*>> logs;

    ~ReadLogs();
    WatchedStream::Log& Of(const std::string& fileName);
};
DataStream* MakeWatchedStream(int32_t policy, const CWideString& path, void* context);

} // namespace datatest
