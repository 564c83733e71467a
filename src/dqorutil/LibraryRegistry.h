// The optional libraries loaded at run time by name: each name is loaded once per run and stays
// loaded until the registry goes (at the utility module's shut-down), when each library's
// "<name>_cleanup" entry point, if it has one, runs before the library is unloaded. Requests for one
// name in any letter case share the library. Callers get a null handle or entry point on failure;
// reports and the program's end happen only when their flags ask for them.
#pragma once

#include <cstdint>

#include "dqorutil/CSyncLock.h"
#include "dqorutil/CWideString.h"
#include "platform/loader/LibraryLoader.h"

struct LibraryRecord {
    platform::LibraryHandle handle = nullptr; // null for a remembered failure
    CWideString key;                          // the name upper-cased, with ".DLL"
    CWideString keyCopy;
    CWideString name; // as requested
};

class LibraryRegistry {
public:
    static constexpr uint32_t kBucketCount = 63;

    // Request flags.
    static constexpr uint32_t kReportFailure = 1;   // in a message box
    static constexpr uint32_t kExitOnFailure = 2;   // the program ends
    static constexpr uint32_t kRememberFailure = 4; // later requests answer null without a new attempt

    explicit LibraryRegistry(uint32_t bucketCount = kBucketCount);
    ~LibraryRegistry();
    LibraryRegistry(const LibraryRegistry&) = delete;
    LibraryRegistry& operator=(const LibraryRegistry&) = delete;

    platform::LibraryHandle LoadModule(const char* name, uint32_t flags);
    void* LoadModuleOrReport(const char* library, const char* entry, uint32_t flags,
                             platform::LibraryHandle* handle);

    // Libraries loaded and failures remembered.
    uint32_t Count() const { return m_count; }

private:
    struct Node {
        LibraryRecord* record;
        Node* next;
    };

    static void MakeRecord(LibraryRecord& record, const char* name);
    uint32_t BucketOf(const CWideString& key) const;
    LibraryRecord* Find(const CWideString& key) const;
    bool Insert(const LibraryRecord& probe, platform::LibraryHandle handle);
    // Looks the name up and loads it when needed; false when the request failed.
    bool Resolve(const char* name, uint32_t flags, platform::LibraryHandle* handle);
    void UnloadAll();

    Node** m_buckets = nullptr;
    uint32_t m_bucketCount;
    uint32_t m_count = 0;
    CSyncLock m_lock{CSyncLock::kCriticalSection};
};

// The same requests on the utility module's registry; without it every request fails.
platform::LibraryHandle LoadModule(const char* name, uint32_t flags);
void* LoadModuleOrReport(const char* library, const char* entry, uint32_t flags,
                         platform::LibraryHandle* handle = nullptr);
// Reports a missing library, or a missing entry point of a loaded one, as the flags ask; null.
void* ReportMissingLibrary(const char* library, const char* entry, uint32_t flags);
