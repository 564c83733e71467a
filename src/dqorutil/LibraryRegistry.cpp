#include "dqorutil/LibraryRegistry.h"

#include <cstdlib>

#include "dqorutil/CHeap.h"
#include "dqorutil/CLock.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/StrHashMap.h"

namespace {

constexpr char16_t kKeySuffix[] = u".DLL";
constexpr char16_t kCleanupSuffix[] = u"_cleanup";
constexpr char kReportTitle[] = "Fatal Error";
// A run that cannot go on without a library ends as a failure, so that whatever started the program
// sees that it did not finish.
constexpr int kExitCodeAfterMissingLibrary = 1;

class RegistryLock {
public:
    explicit RegistryLock(CLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~RegistryLock() { m_lock.Unlock(); }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;

private:
    CLock& m_lock;
};

void AppendNarrow(CWideString& text, const char* narrow) {
    CWideString part;
    part.AssignNarrow(narrow ? narrow : "");
    text.Append(part);
}

} // namespace

LibraryRegistry::LibraryRegistry(uint32_t bucketCount) : m_bucketCount(bucketCount) {
    if (m_bucketCount > 0) m_buckets = static_cast<Node**>(AllocZeroed(m_bucketCount, sizeof(Node*)));
}

LibraryRegistry::~LibraryRegistry() {
    UnloadAll();
}

void LibraryRegistry::MakeRecord(LibraryRecord& record, const char* name) {
    record.name.AssignNarrow(name ? name : "");
    record.key = record.name;
    record.key.MakeUpper();
    record.key.Append(kKeySuffix);
    record.keyCopy = record.key;
}

uint32_t LibraryRegistry::BucketOf(const CWideString& key) const {
    return StrHashMap::HashValue(key) % m_bucketCount;
}

LibraryRecord* LibraryRegistry::Find(const CWideString& key) const {
    if (m_buckets == nullptr) return nullptr;
    for (Node* node = m_buckets[BucketOf(key)]; node != nullptr; node = node->next)
        if (node->record->key.Compare(key, true) == 0) return node->record;
    return nullptr;
}

bool LibraryRegistry::Insert(const LibraryRecord& probe, platform::LibraryHandle handle) {
    if (m_buckets == nullptr) return false;
    LibraryRecord* record = HeapNew<LibraryRecord>(probe);
    Node* node = record ? HeapNew<Node>() : nullptr;
    if (node == nullptr) {
        HeapDelete(record);
        return false;
    }
    record->handle = handle;
    uint32_t bucket = BucketOf(record->key);
    *node = {record, m_buckets[bucket]};
    m_buckets[bucket] = node;
    ++m_count;
    return true;
}

// The whole look-up, load and insertion runs under the lock, so two threads asking for one library
// at once load it once.
bool LibraryRegistry::Resolve(const char* name, uint32_t flags, platform::LibraryHandle* handle) {
    LibraryRecord probe;
    MakeRecord(probe, name);
    RegistryLock hold(m_lock);
    if (LibraryRecord* known = Find(probe.key)) {
        *handle = known->handle;
        return true;
    }
    *handle = platform::CurrentLibraryLoader().Load(probe.key.GetBuffer());
    bool loaded = *handle != nullptr;
    if (loaded || (flags & kRememberFailure)) {
        // A loaded library that cannot be recorded would never be unloaded; give it back now.
        if (!Insert(probe, *handle) && loaded) {
            platform::CurrentLibraryLoader().Unload(*handle);
            *handle = nullptr;
            return false;
        }
    }
    return loaded;
}

platform::LibraryHandle LibraryRegistry::LoadModule(const char* name, uint32_t flags) {
    platform::LibraryHandle handle = nullptr;
    if (!Resolve(name, flags, &handle)) ReportMissingLibrary(name, nullptr, flags);
    return handle;
}

void* LibraryRegistry::LoadModuleOrReport(const char* library, const char* entry, uint32_t flags,
                                          platform::LibraryHandle* handle) {
    platform::LibraryHandle loaded = LoadModule(library, flags);
    if (handle) *handle = loaded;
    if (loaded == nullptr) return nullptr;
    void* address = platform::CurrentLibraryLoader().FindEntry(loaded, entry);
    if (address == nullptr) ReportMissingLibrary(library, entry, flags);
    return address;
}

// Clean-up entry points run under the lock, as the libraries go in the order of their buckets.
void LibraryRegistry::UnloadAll() {
    if (m_buckets == nullptr) return;
    platform::LibraryLoader& loader = platform::CurrentLibraryLoader();
    {
        RegistryLock hold(m_lock);
        for (uint32_t b = 0; b < m_bucketCount; ++b) {
            for (Node* node = m_buckets[b]; node != nullptr;) {
                LibraryRecord* record = node->record;
                if (record->handle != nullptr) {
                    CWideString cleanupName = record->name;
                    cleanupName.Append(kCleanupSuffix);
                    using Cleanup = void (*)();
                    void* entry = loader.FindEntry(record->handle, cleanupName.GetNarrowText());
                    if (entry) reinterpret_cast<Cleanup>(entry)();
                    loader.Unload(record->handle);
                    record->handle = nullptr;
                }
                Node* next = node->next;
                HeapDelete(record);
                HeapDelete(node);
                node = next;
            }
            m_buckets[b] = nullptr;
        }
        m_count = 0;
    }
    ProgramFree(m_buckets);
    m_buckets = nullptr;
}

platform::LibraryHandle LoadModule(const char* name, uint32_t flags) {
    if (LibraryRegistry* registry = GetLibraryRegistry()) return registry->LoadModule(name, flags);
    ReportMissingLibrary(name, nullptr, flags);
    return nullptr;
}

void* LoadModuleOrReport(const char* library, const char* entry, uint32_t flags,
                         platform::LibraryHandle* handle) {
    if (LibraryRegistry* registry = GetLibraryRegistry())
        return registry->LoadModuleOrReport(library, entry, flags, handle);
    if (handle) *handle = nullptr;
    ReportMissingLibrary(library, nullptr, flags);
    return nullptr;
}

void* ReportMissingLibrary(const char* library, const char* entry, uint32_t flags) {
    if (flags & LibraryRegistry::kReportFailure) {
        CWideString text;
        if (entry && *entry) {
            text.AssignNarrow("Missing entry point \"");
            AppendNarrow(text, entry);
            AppendNarrow(text, "\" in library ");
            AppendNarrow(text, library);
        } else if (library && *library) {
            text.AssignNarrow("Could not locate ");
            AppendNarrow(text, library);
        } else {
            text.AssignNarrow("Internal Error");
        }
        DQorUtil::Instance().ShowMessageBox(text.GetBuffer(), false, kReportTitle, DQorUtil::kMessageStop,
                                            true);
    }
    if (flags & LibraryRegistry::kExitOnFailure) std::exit(kExitCodeAfterMissingLibrary);
    return nullptr;
}
