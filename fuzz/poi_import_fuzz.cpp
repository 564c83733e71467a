// The user's files of places and the packages they come in are outside input. The first byte picks a
// reader (comma text, TAB text, scrambled-coordinate text, record file or container, package header);
// the rest is the file. Every POI a reader makes must have a name and coordinates within range, and
// no read may pass the bytes there.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/fs/DeviceFiles.h"
#include "poi/POIImport.h"
#include "poi/POIRecords.h"

namespace {

// Set once by Setup to the host folder that serves as device root, so the device path "\in.ezp" is
// g_folder + "/in.ezp" on the host.
std::string g_folder;

// Runs once per process through the static in the entry point. The defaults and the store are
// static because the registered store pointer must stay valid for every later input.
bool Setup() {
    std::string folder = (std::filesystem::temp_directory_path() / "poi-import-fuzz-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    platform::fs::SetDeviceRoot(folder);
    SetProgramFileName((folder + "-program/absent/poi-import-fuzz").c_str());
    static ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    static ConfigStore store(&defaults, "\\absent");
    store.SetAutoSave(false);
    SetConfigStoreInstance(&store);
    g_folder = folder;
    std::filesystem::create_directories(folder + "/out");
    return true;
}

// The file as a stream of memory: reads past its end give nothing.
class MemoryStream final : public CStreamBase {
public:
    MemoryStream(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool IsOpen() const override { return true; }
    int Open() override { return 0; }
    int Close() override { return 0; }
    // Copies whatever bytes remain but returns whole elements only. With 10 bytes left, count 3
    // and size 4 want 12: 10 are copied, the position moves to the end and 2 is returned. A size
    // of 0 returns 0 without dividing.
    uint32_t Read(void* buffer, uint32_t count, uint32_t size) override {
        // Widened before multiplying, since two 32-bit factors can overflow 32 bits.
        const uint64_t want = uint64_t(count) * size;
        // Seek may leave m_at beyond the end, where the unsigned m_size - m_at would wrap to a
        // huge length.
        const uint64_t n = m_at >= m_size ? 0 : std::min<uint64_t>(want, m_size - m_at);
        if (n) std::memcpy(buffer, m_data + m_at, size_t(n));
        m_at += n;
        return size ? uint32_t(n / size) : 0;
    }
    uint32_t Write(const void*, uint32_t, uint32_t) override { return 0; }
    int Seek(int64_t offset, int origin) override {
        const int64_t base = origin == kSeekStart     ? 0
                             : origin == kSeekCurrent ? int64_t(m_at)
                                                      : int64_t(m_size);
        // A target before the start fails and leaves the position as it was; one past the end is
        // accepted, and reads there return 0.
        if (base + offset < 0) return -1;
        m_at = uint64_t(base + offset);
        return 0;
    }
    int Flush() override { return 0; }
    int64_t Tell() override { return int64_t(m_at); }
    int64_t GetSize() override { return int64_t(m_size); }

private:
    const uint8_t* m_data;
    size_t m_size;
    uint64_t m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    if (size == 0) return 0;
    // Values 0 to 3 index kPaths and 4 takes the package branch; a first byte of 7 gives 2, the
    // ".ecs" path.
    const uint8_t kind = data[0] % 5;
    ++data;
    --size;
    if (kind == 4) {
        {
            // The temporary stream closes at the end of this statement, so the file is complete on
            // disk before UnpackEzpFile opens it.
            std::ofstream(g_folder + "/in.ezp", std::ios::binary)
                .write(reinterpret_cast<const char*>(data), std::streamsize(size));
        }
        // Taken after the input is written, so in.ezp and out count as known and only names that
        // unpacking adds can fail the check.
        std::set<std::string> before;
        for (const auto& entry : std::filesystem::directory_iterator(g_folder))
            before.insert(entry.path().filename().string());
        CWideString input, directory;
        input.Assign(u"\\in.ezp");
        directory.Assign(u"\\out");
        UnpackEzpFile(input, CWideString(), directory);
        // Whatever the header named, the output stays in its folder.
        for (const auto& entry : std::filesystem::directory_iterator(g_folder)) {
            const std::string name = entry.path().filename().string();
            if (!before.count(name) && name != "in.ezp.dec") {
                std::fprintf(stderr, "written outside its folder: %s\n", name.c_str());
                std::abort();
            }
        }
        // Emptied and made again so that no input sees files unpacked from an earlier one.
        std::filesystem::remove_all(g_folder + "/out");
        std::filesystem::create_directories(g_folder + "/out");
        std::filesystem::remove(g_folder + "/in.ezp.dec");
        return 0;
    }
    // Order matters: kind is the index, and the path is all that differs between the four calls.
    static constexpr const char* kPaths[] = {"\\u\\f.csv", "\\u\\f.tsv", "\\u\\f.ecs", "\\u\\f.qor"};
    MemoryStream stream(data, size);
    POIRecordList<POIRecord> records(16);
    POIImportTarget target;
    target.records = &records;
    target.type = 4096;
    const int32_t n = ImportPOIFile(target, &stream, kPaths[kind]);
    // The returned count must agree with the list, also when nothing was imported.
    if (n != int32_t(records.Count())) std::abort();
    for (uint32_t i = 0; i < records.Count(); ++i) {
        const POIRecord* r = records.GetAt(i);
        // Both limits are inclusive: an x of 180000000 passes, 180000001 aborts.
        if (r->Name()[0] == 0 || r->x < -180000000 || r->x > 180000000 || r->y < -90000000 || r->y > 90000000)
            std::abort();
    }
    return 0;
}
