/*
 * Maps file ids to entries and creates each entry's shared stream when it is first opened.
 * Register resolves the folder and the policy without touching the file; Open later has the
 * factory make a stream and Publish install it under the registry's lock. An entry's m_stream and
 * m_opened change together under that lock, while Open reads them without it, so the order in
 * which they are stored matters. ReleaseStreams resets both, and the next Open starts over. Work
 * that may open or close files in ReleaseStreams and ReopenAll is done after the lock is let go.
 */
#include "data/DataFileRegistry.h"

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"

namespace {

struct FixedFile {
    int32_t id;
    const char* directoryKey;
    const char* fileName;
};

// These are keys of directory settings, not folder names; FilePath looks up the folder behind
// them.
constexpr const char* kGridDir = "LRGridDir";
constexpr const char* kCitiesDir = "CitiesDir";
constexpr const char* kPolyDir = "PolyDir";
constexpr const char* kInfoDir = "LRInfoDir";

// The installed map data by file id. The gaps (24, 25, 31, 32, 61, 65, 69) are ids no file has; the
// compressed grid files follow the top hexadecimal digit of a grid id (54 + digit), and there are none
// for the digits 7 and b.
constexpr FixedFile kFixedFiles[] = {
    {0, kGridDir, "street.snm"},
    {1, kGridDir, "phoneme.snm"},
    {2, kGridDir, "street.pfx"},
    {3, kGridDir, "street.sfx"},
    {4, kGridDir, "street.typ"},
    {5, kCitiesDir, "cities.dat"},
    {6, kCitiesDir, "cities.nms"},
    {7, kCitiesDir, "cities.cni"},
    {8, kCitiesDir, "cities.nst"},
    {9, kCitiesDir, "cities_phonemes.nms"},
    {10, kCitiesDir, "cities.inx"},
    {11, kCitiesDir, "cities.zst"},
    {12, kCitiesDir, "cities.sst"},
    {13, kCitiesDir, "cities.six"},
    {14, kCitiesDir, "cities.ast"},
    {15, kCitiesDir, "cities.agt"},
    {16, kCitiesDir, "cities.act"},
    {17, kCitiesDir, "cities.tmz"},
    {18, kCitiesDir, "citiesb.gst"},
    {19, kCitiesDir, "citiesb.inx"},
    {20, kCitiesDir, "citiesl.map"},
    {21, kCitiesDir, "citiesl.nms"},
    {22, kCitiesDir, "citiesl.cni"},
    {23, kCitiesDir, "citiesl_phonemes.nms"},
    {26, kCitiesDir, "splcs.dat"},
    {27, kCitiesDir, "canposts.dat"},
    {28, kCitiesDir, "counties.nms"},
    {29, kCitiesDir, "counties.cni"},
    {30, kCitiesDir, "counties_phonemes.nms"},
    {33, kGridDir, "zipbbs.dat"},
    {34, kPolyDir, "poly0.cgd"},
    {35, kPolyDir, "poly0.cix"},
    {36, kPolyDir, "poly4.cgd"},
    {37, kPolyDir, "poly4.cix"},
    {38, kPolyDir, "poly8.cgd"},
    {39, kPolyDir, "poly8.cix"},
    {40, kPolyDir, "polyc.cgd"},
    {41, kPolyDir, "polyc.cix"},
    {42, kGridDir, "postcode.dat"},
    {43, kGridDir, "postcode.lup"},
    {44, kInfoDir, "tmcevtcode.dat"},
    {45, kGridDir, "tmcloccode.dat"},
    {46, kGridDir, "tmcindex.dat"},
    {47, kGridDir, "truckweights.dat"},
    {48, kGridDir, "truckspeedlimits.dat"},
    {49, kGridDir, "00000000.hsh"},
    {50, kGridDir, "00000000.cix"},
    {51, kGridDir, "10000000.cix"},
    {52, kGridDir, "20000000.cix"},
    {53, kGridDir, "30000000.cix"},
    {54, kGridDir, "00000000.cgd"},
    {55, kGridDir, "10000000.cgd"},
    {56, kGridDir, "20000000.cgd"},
    {57, kGridDir, "30000000.cgd"},
    {58, kGridDir, "40000000.cgd"},
    {59, kGridDir, "50000000.cgd"},
    {60, kGridDir, "60000000.cgd"},
    {62, kGridDir, "80000000.cgd"},
    {63, kGridDir, "90000000.cgd"},
    {64, kGridDir, "a0000000.cgd"},
    {66, kGridDir, "c0000000.cgd"},
    {67, kGridDir, "d0000000.cgd"},
    {68, kGridDir, "e0000000.cgd"},
    {70, kGridDir, "tmc.loc"},
    {71, kGridDir, "tmc.dat"},
    {72, kGridDir, "tmc.idx"},
};

// The policy setting; built-in defaults stand behind it, and without a store every file is read into
// memory.
int32_t ReadPolicy(const char* fileName) {
    // The file name itself is the setting's key. The value comes back unchecked, and Register
    // passes it through FromSetting before an entry keeps it.
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(DataFileRegistry::kPolicySection, fileName) : DataFilePolicy::kMemory;
}

// The key's folder with a backslash, then the name.
CWideString FilePath(const char* directoryKey, const char* fileName) {
    CWideString path;
    ConfigStore* store = GetConfigStore();
    // Without a store, or with a null or empty key, the path stays empty here and the result is
    // the bare file name.
    if (store && directoryKey && directoryKey[0]) store->GetDirectoryString(directoryKey, path, true);
    CWideString name;
    name.AssignNarrow(fileName);
    path.Append(name);
    return path;
}

} // namespace

// 4 is kept as 4 and not turned into 1, so Policy() still shows the configured value; MakeStream
// treats the two alike. A setting of 3 becomes -1.
int32_t DataFilePolicy::FromSetting(int32_t value) {
    switch (value) {
    case kMemory:
    case kFile:
    case kOnDemand:
    case kFileAlso:
        return value;
    default:
        return kNoStream;
    }
}

// ---- DataFileEntry ----

DataFileEntry::DataFileEntry(DataFileRegistry& registry, int32_t policy, const char* fileName,
                             const CWideString& path)
    : m_registry(registry), m_policy(policy), m_path(path) {
    m_fileName.AssignNarrow(fileName);
}

DataFileEntry::~DataFileEntry() {
    // The exchange takes the pointer out of the entry before the reference goes back, so the entry
    // gives up its reference once. The stream is deleted here only if no use or other reference
    // remains.
    if (DataStream* stream = m_stream.exchange(nullptr, std::memory_order_acq_rel)) stream->Release();
}

// m_opened is separate from the stream pointer because null is a valid outcome: a policy without a
// stream is published as null, and later calls return null without asking the factory again.
DataStream* DataFileEntry::Open() {
    if (!m_opened.load(std::memory_order_acquire)) {
        // Made outside every lock: a memory or file stream opens its file here.
        DataStream* made = m_registry.CreateStream(m_policy, m_path);
        // The loser of a race was never seen by anyone: it goes without its count.
        if (!m_registry.Publish(*this, made)) HeapDelete(made);
    }
    // The pointer is read from the entry and not taken from made, so a thread that lost the race
    // returns the winner's stream.
    DataStream* stream = m_stream.load(std::memory_order_acquire);
    if (stream) stream->AcquireUse();
    return stream;
}

// ---- DataFileRegistry ----

DataStream* DataFileRegistry::MakeStream(int32_t policy, const CWideString& path, void*) {
    DataStream* stream = nullptr;
    switch (policy) {
    case DataFilePolicy::kMemory:
        stream = HeapNew<MemoryDataStream>(path);
        break;
    case DataFilePolicy::kFile:
    case DataFilePolicy::kFileAlso:
        stream = HeapNew<FileDataStream>(path);
        break;
    case DataFilePolicy::kOnDemand:
        stream = HeapNew<OnDemandDataStream>(path);
        break;
    default:
        // Null is published by Open like any other result, which makes the file count as absent.
        return nullptr;
    }
    // The registry's reference; memory and file streams open here, and a failed open leaves the stream
    // with size 0.
    if (stream) stream->AddRef();
    return stream;
}

// A null factory falls back to MakeStream, which ignores the context.
DataFileRegistry::DataFileRegistry(StreamFactory factory, void* context)
    : m_factory(factory ? factory : MakeStream), m_context(context) {}

int DataFileRegistry::Register(int32_t fileId, const char* directoryKey, const char* fileName) {
    if (fileId < 0 || fileId > DataFileId::kLast || fileName == nullptr) return 0;
    // The first registration of an id stands; a second one for id 5, say, returns 0 and leaves the
    // existing entry alone.
    if (m_entries.GetAt(uint32_t(fileId)) != nullptr) return 0;
    int32_t policy = DataFilePolicy::FromSetting(ReadPolicy(fileName));
    DataFileEntry* entry = HeapNew<DataFileEntry>(*this, policy, fileName, FilePath(directoryKey, fileName));
    if (entry == nullptr) return 0;
    CLockGuard guard(m_lock);
    // On success the table owns the entry. If the table cannot take it, it is still owned here and
    // has to be deleted.
    if (m_entries.SetAt(uint32_t(fileId), entry)) return 1;
    HeapDelete(entry);
    return 0;
}

void DataFileRegistry::RegisterFixedFiles() {
    // Results are ignored: a file that fails to register leaves its id without an entry, and the
    // remaining files are still registered.
    for (const FixedFile& file : kFixedFiles)
        Register(file.id, file.directoryKey, file.fileName);
}

DataFileEntry* DataFileRegistry::GetEntry(int32_t fileId) const {
    // The sign is tested before the cast, since -1 would turn into index 4294967295.
    if (fileId < 0) return nullptr;
    return m_entries.GetAt(uint32_t(fileId));
}

// Entry pointers obtained from GetEntry are invalid after this, whereas a stream on which a reader
// still holds a use lives on.
void DataFileRegistry::Clear() {
    CLockGuard guard(m_lock);
    m_entries.Clear();
}

void DataFileRegistry::ReleaseStreams() {
    // One slot for each id from 0 to 72, 73 in all, so collecting the streams needs no heap
    // memory.
    DataStream* streams[DataFileId::kLast + 1] = {};
    uint32_t n = 0;
    {
        CLockGuard guard(m_lock);
        for (uint32_t id = 0; id < m_entries.Count() && n <= uint32_t(DataFileId::kLast); ++id) {
            DataFileEntry* entry = m_entries.GetAt(id);
            if (entry == nullptr) continue;
            DataStream* stream = entry->m_stream.exchange(nullptr, std::memory_order_acq_rel);
            // The flag is cleared even where the stream was null, so such an entry asks the
            // factory again at its next Open.
            entry->m_opened.store(false, std::memory_order_release);
            if (stream) streams[n++] = stream;
        }
    }
    // Outside the lock: the last release closes the stream's file.
    for (uint32_t i = 0; i < n; ++i)
        streams[i]->Release();
}

bool DataFileRegistry::Publish(DataFileEntry& entry, DataStream* made) {
    CLockGuard guard(m_lock);
    // Relaxed order is enough because m_opened is changed only under this lock.
    if (entry.m_opened.load(std::memory_order_relaxed)) return false;
    // A stream made while the gate is held waits with the others.
    if (made) made->SetReady(m_ready.load(std::memory_order_relaxed));
    // The stream is stored before the flag. Open reads the flag with acquire order, so a thread
    // that sees true also sees this pointer; the other way round it could find the flag set and
    // the stream still null.
    entry.m_stream.store(made, std::memory_order_release);
    entry.m_opened.store(true, std::memory_order_release);
    return true;
}

void DataFileRegistry::ReopenAll() {
    // Collected under the lock, re-opened outside it: the lock is never held while a file opens.
    DataStream* streams[DataFileId::kLast + 1] = {};
    uint32_t n = 0;
    {
        CLockGuard guard(m_lock);
        for (uint32_t id = 0; id < m_entries.Count() && n <= uint32_t(DataFileId::kLast); ++id) {
            DataFileEntry* entry = m_entries.GetAt(id);
            DataStream* stream = entry ? entry->Stream() : nullptr;
            if (stream == nullptr) continue;
            // The extra reference keeps the stream alive if ReleaseStreams or Clear drops the
            // registry's own before the loop below reaches it. The count goes from at least 1 to
            // at least 2, so this AddRef does not open a file under the lock.
            stream->AddRef();
            streams[n++] = stream;
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        streams[i]->Reopen();
        streams[i]->Release();
    }
}

// Publish copies m_ready under the same lock, so no stream misses a change: it is either in the
// table already and updated by the loop, or published later with the new value.
uint8_t DataFileRegistry::SetReady(uint8_t ready) {
    CLockGuard guard(m_lock);
    m_ready.store(ready, std::memory_order_relaxed);
    for (uint32_t id = 0; id < m_entries.Count(); ++id) {
        DataFileEntry* entry = m_entries.GetAt(id);
        if (DataStream* stream = entry ? entry->Stream() : nullptr) stream->SetReady(ready);
    }
    return ready;
}
