// Map data files come from the data medium and may be damaged or forged. The input becomes the three
// TMC link files and a name pool; every look-up must stay inside the bytes really there, answer names
// no longer than the window and the bytes present, and end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "data/DataFileRegistry.h"
#include "data/RecordFile.h"
#include "data/TmcLinkTable.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/fs/DeviceFiles.h"

namespace {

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

struct Files {
    const uint8_t* data[4];
    size_t size[4];
};

constexpr const char* kNames[4] = {"tmc.loc", "tmc.dat", "tmc.idx", "cities.nms"};

DataStream* MakeStream(int32_t, const CWideString& path, void* context) {
    auto* files = static_cast<Files*>(context);
    std::string name = path.GetNarrowText();
    for (int i = 0; i < 4; ++i) {
        if (name != kNames[i]) continue;
        DataStream* stream = HeapNew<BytesStream>(path, files->data[i], files->size[i]);
        if (stream) stream->AddRef();
        return stream;
    }
    return nullptr;
}

// Policies and folders come from a store of built-in defaults only.
bool Setup() {
    std::string folder = (std::filesystem::temp_directory_path() / "record-fuzz-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    platform::fs::SetDeviceRoot(folder);
    SetProgramFileName((folder + "-program/absent/record-fuzz").c_str());
    static ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    static ConfigStore store(&defaults, "\\absent");
    SetConfigStoreInstance(&store);
    return true;
}

uint32_t Word(const uint8_t* data, size_t size, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4 && at + i < size; ++i)
        value |= uint32_t(data[at + i]) << (8 * i);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    // Two 16-bit lengths cut the rest into tmc.loc, tmc.dat and tmc.idx; the whole input is the pool.
    if (size < 4) return 0;
    size_t rest = size - 4;
    size_t locBytes = (data[0] | (data[1] << 8)) % (rest + 1);
    size_t datBytes = (data[2] | (data[3] << 8)) % (rest - locBytes + 1);
    Files files{{data + 4, data + 4 + locBytes, data + 4 + locBytes + datBytes, data},
                {locBytes, datBytes, rest - locBytes - datBytes, size}};

    DataFileRegistry registry(MakeStream, &files);
    registry.Register(DataFileId::kTmcLocations, "", kNames[0]);
    registry.Register(DataFileId::kTmcLinks, "", kNames[1]);
    registry.Register(DataFileId::kTmcIndex, "", kNames[2]);
    registry.Register(DataFileId::kCityNames, "", kNames[3]);

    TmcLinkTable table(&registry);
    // Keys and links taken from the input itself, so that look-ups also hit.
    char key[TmcLocationKey::kBytes + 1] = {};
    std::memcpy(key, files.data[0], locBytes < TmcLocationKey::kBytes ? locBytes : TmcLocationKey::kBytes);
    table.FindLocation(key);
    uint32_t links = table.LinksOfLocation(key);
    if (table.Links().Count() != links) std::abort();
    uint32_t grid = Word(files.data[2], files.size[2], 0);
    uint16_t link = uint16_t(Word(files.data[2], files.size[2], 4));
    uint32_t keys = table.LocationsOfLink(grid, link);
    if (table.Keys().Count() != keys || keys > files.size[2] / TmcLinkTable::kIndexBytes) std::abort();
    for (uint32_t i = 0; i + 1 < keys; ++i)
        TmcLinkTable::CompareKeys(&table.Keys()[i], &table.Keys()[i + 1]);
    table.Clear();

    NameWindow names(DataFileId::kCityNames, &registry);
    for (uint32_t offset : {0u, 1u, uint32_t(size / 2), uint32_t(size - 1), Word(data, size, 0)}) {
        uint32_t length = 0;
        const uint8_t* text = names.GetName(offset, &length);
        if (text == nullptr) {
            if (length != 0) std::abort();
            continue;
        }
        if (length > NameWindow::kWindowBytes || offset + 1 + uint64_t(length) > size) std::abort();
        volatile uint8_t sink = 0;
        for (uint32_t i = 0; i < length; ++i)
            sink = sink + text[i];
    }
    return 0;
}
