// Map data files for the fuzz targets: the input cut into named files served from memory through the
// data-file registry, with a settings store of built-in defaults and a device root of its own, so
// that the readers under test read exactly the bytes the fuzzer gave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "data/DataFileRegistry.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/fs/DeviceFiles.h"

namespace fuzzdata {

// One file of the input, read as a data stream.
class BytesStream final : public DataStream {
public:
    BytesStream(const CWideString& path, const uint8_t* bytes, size_t size)
        : DataStream(path), m_bytes(bytes), m_size(size) {}
    int Open() override { return 1; }
    void Close() override {}
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t length) override {
        if (buffer == nullptr || offset >= m_size) return 0;
        size_t n = m_size - size_t(offset) < length ? m_size - size_t(offset) : length;
        std::memcpy(buffer, m_bytes + offset, n);
        return uint32_t(n);
    }
    uint64_t GetSize() override { return m_size; }

private:
    const uint8_t* m_bytes;
    size_t m_size;
};

struct File {
    const char* name;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// A registry factory serving the files of a std::vector<File> (the context) by name.
inline DataStream* MakeStream(int32_t, const CWideString& path, void* context) {
    auto* files = static_cast<std::vector<File>*>(context);
    const std::string name = path.GetNarrowText();
    for (const File& f : *files) {
        if (name != f.name) continue;
        DataStream* stream = HeapNew<BytesStream>(path, f.data, f.size);
        if (stream) stream->AddRef();
        return stream;
    }
    return nullptr;
}

// Policies and folders come from a store of built-in defaults only. Once per process.
inline bool Setup(const char* name) {
    std::string folder = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    platform::fs::SetDeviceRoot(folder);
    SetProgramFileName((folder + "-program/absent/" + name).c_str());
    static ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    static ConfigStore store(&defaults, "\\absent");
    SetConfigStoreInstance(&store);
    return true;
}

// Cuts the input after its first 2 * (count - 1) bytes into count files by the 16-bit lengths those
// bytes give (the last file takes the rest); false when the input is too short.
inline bool CutInput(const uint8_t* data, size_t size, std::vector<File>& files) {
    const size_t header = 2 * (files.size() - 1);
    if (size < header) return false;
    size_t at = header;
    for (size_t i = 0; i < files.size(); ++i) {
        const size_t rest = size - at;
        size_t n = rest;
        if (i + 1 < files.size()) n = size_t(data[2 * i] | (data[2 * i + 1] << 8)) % (rest + 1);
        files[i].data = data + at;
        files[i].size = n;
        at += n;
    }
    return true;
}

inline uint32_t Word(const uint8_t* data, size_t size, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4 && at + i < size; ++i)
        value |= uint32_t(data[at + i]) << (8 * i);
    return value;
}

} // namespace fuzzdata
