// The TMC tables come with the installed map data, which may be damaged or forged. The input holds the
// search arguments, then tmcevtcode.dat and tmcloccode.dat (split where its first bytes say): event
// codes are resolved and classified, locations walked, and the walk's road and place texts and points
// read, over no installed grid. Nothing may be read outside a record, and every call ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "data/DataFileRegistry.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/MessageBoxHandler.h"
#include "dqorutil/ProgramDirectory.h"
#include "language/Language.h"
#include "platform/fs/DeviceFiles.h"
#include "qortmc/TmcEventList.h"
#include "qortmc/TmcLocationTable.h"

namespace {

constexpr size_t kArgumentBytes = 20;

volatile int64_t g_sink;

struct Bytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};
Bytes g_events;
Bytes g_locations;

class BytesStream final : public DataStream {
public:
    BytesStream(const CWideString& path, Bytes* bytes) : DataStream(path), m_bytes(bytes) {}
    int Open() override { return 1; }
    void Close() override {}
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t length) override {
        if (buffer == nullptr || offset >= m_bytes->size) return 0;
        const size_t n = m_bytes->size - size_t(offset) < length ? m_bytes->size - size_t(offset) : length;
        std::memcpy(buffer, m_bytes->data + offset, n);
        return uint32_t(n);
    }
    uint64_t GetSize() override { return m_bytes->size; }

private:
    Bytes* m_bytes;
};

bool EndsWith(const std::string& name, const char* tail) {
    const size_t n = std::strlen(tail);
    return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
}

DataStream* MakeStream(int32_t, const CWideString& path, void*) {
    const std::string name = path.GetNarrowText();
    Bytes* bytes = EndsWith(name, "tmcevtcode.dat")   ? &g_events
                   : EndsWith(name, "tmcloccode.dat") ? &g_locations
                                                      : nullptr;
    if (bytes == nullptr) return nullptr;
    DataStream* stream = HeapNew<BytesStream>(path, bytes);
    if (stream) stream->AddRef();
    return stream;
}

class Silent final : public MessageBoxHandler {
public:
    int Show(const char16_t*, const char*, uint32_t) override { return kAnswerOk; }
    void PostQuit(int) override {}
};

DataFileRegistry* Setup() {
    std::string folder = (std::filesystem::temp_directory_path() / "tmc-fuzz-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    platform::fs::SetDeviceRoot(folder);
    SetProgramFileName((folder + "-program/absent/tmc-fuzz").c_str());
    static ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    static ConfigStore store(&defaults, "\\absent");
    store.SetAutoSave(false);
    SetConfigStoreInstance(&store);
    static Silent silent;
    SetMessageBoxHandler(&silent);
    auto* registry = new DataFileRegistry(MakeStream, nullptr);
    registry->RegisterFixedFiles();
    return registry;
}

uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DataFileRegistry* registry = Setup();
    static Language language(nullptr);
    if (size < kArgumentBytes) return 0;
    const uint8_t* args = data;
    const size_t rest = size - kArgumentBytes;
    const size_t split = U16(args) % (rest + 1);
    g_events = {data + kArgumentBytes, split};
    g_locations = {data + kArgumentBytes + split, rest - split};

    int64_t sum = 0;
    TmcEventList events(registry, &language);
    const uint16_t codes[TmcEventList::kMaxEvents] = {U16(args + 2), U16(args + 4), U16(args + 6),
                                                      U16(args + 8), U16(args + 10)};
    events.Resolve(codes);
    int8_t categories[TmcEventList::kMaxEvents] = {};
    int8_t marks[TmcEventList::kMaxEvents] = {};
    sum += events.Classify(categories, marks) + categories[0] + marks[0];

    TmcTableSources sources;
    sources.registry = registry;
    sources.language = &language;
    TmcLocationTable table(sources);
    const int8_t country = int8_t(args[12]);
    const int16_t tableNumber = int16_t(U16(args + 13));
    const uint16_t code = U16(args + 15);
    const int extent = args[17] % 32;
    if (table.Walk(country, tableNumber, args[18] & 1, code, extent)) {
        char road[TmcLocationTable::kRoadTextBytes];
        table.GetRoadText(road);
        char16_t text[TmcLocationTable::kLocationTextChars];
        table.GetLocationText(text);
        for (uint32_t i = 0; i < table.WalkList().size(); ++i) {
            int32_t y = 0, x = 0;
            if (table.GetPoint(i, &y, &x)) sum += x + y;
        }
        sum += road[0] + text[0];
    }
    sum += table.FindLocation(country, tableNumber, int8_t(args[19]), code);
    g_sink = sum;
    return 0;
}
