// The registry of the installed map data files. Every reader names its file by a file id (0 to 72); the
// registry turns the id into a folder of the settings section "Directories" and a file name, reads the
// file's policy from "File Policies\<file name>" once at registration, and hands out one shared stream
// per file (DataStream.h), made on the first Open of its entry and kept while the registry lives.
//
// Policies: 0 memory, 1 and 4 file, 2 on demand; any other value gives no stream (the file counts as
// absent). Ids without a file: 24, 25, 31, 32, 61, 65, 69 and everything outside 0 to 72.
//
// Locks: the registry's lock guards the one-time publication of each entry's stream and the ready gate;
// it is never held while a file is opened or read. Two threads opening one entry at once may both make a
// stream (opening its file outside the lock); the one that publishes first wins and the other deletes its
// own. GetEntry reads the table without the lock: the table is filled before any reader can ask
// (DataModule's Init) and emptied only when the registry goes.
//
// Failure: an id without entry answers null; an entry whose policy has no stream opens to null; a
// missing file gives a stream of size 0. Nothing is logged.
#pragma once

#include <atomic>
#include <cstdint>

#include "data/DataStream.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"

class DataFileRegistry;

// The file ids the program reads by name.
namespace DataFileId {
constexpr int32_t kStreetNames = 0;    // street.snm
constexpr int32_t kStreetPrefixes = 2; // street.pfx
constexpr int32_t kStreetSuffixes = 3; // street.sfx
constexpr int32_t kStreetTypes = 4;    // street.typ
constexpr int32_t kCities = 5;         // cities.dat
constexpr int32_t kCityNames = 6;      // cities.nms
constexpr int32_t kTruckWeights = 47;  // truckweights.dat
constexpr int32_t kGridHash = 49;      // 00000000.hsh
// The block indexes of the top hexadecimal digits 0 to 3 of a grid id: kFirstBlockIndex + digit.
constexpr int32_t kFirstBlockIndex = 50;
// The compressed grid file of a top digit: kFirstGridFile + digit (digits 7 and b have none).
constexpr int32_t kFirstGridFile = 54;
constexpr int32_t kTmcLocations = 70; // tmc.loc
constexpr int32_t kTmcLinks = 71;     // tmc.dat
constexpr int32_t kTmcIndex = 72;     // tmc.idx
constexpr int32_t kLast = 72;
constexpr int32_t kNone = -1;
} // namespace DataFileId

// Stream kinds chosen by the setting "File Policies\<file name>".
namespace DataFilePolicy {
constexpr int32_t kMemory = 0;
constexpr int32_t kFile = 1;
constexpr int32_t kOnDemand = 2;
constexpr int32_t kFileAlso = 4; // read as kFile
constexpr int32_t kNoStream = -1;
// The setting's value as an entry keeps it: 0, 1, 2 and 4 stay, everything else is kNoStream.
int32_t FromSetting(int32_t value);
} // namespace DataFilePolicy

class DataFileEntry {
public:
    DataFileEntry(DataFileRegistry& registry, int32_t policy, const char* fileName, const CWideString& path);
    // Gives the registry's reference on the stream back; readers that still hold a use keep it alive.
    ~DataFileEntry();
    DataFileEntry(const DataFileEntry&) = delete;
    DataFileEntry& operator=(const DataFileEntry&) = delete;

    // The file's one stream with one use for the caller, who gives it back with ReleaseUse; null when
    // the policy gives no stream or memory ran out. Every call answers the same stream.
    DataStream* Open();

    int32_t Policy() const { return m_policy; }
    const CWideString& FileName() const { return m_fileName; }
    // Folder of the key, a backslash, the file name.
    const CWideString& Path() const { return m_path; }
    bool Opened() const { return m_opened.load(std::memory_order_acquire); }
    // The published stream without a use; null before the first Open.
    DataStream* Stream() const { return m_stream.load(std::memory_order_acquire); }

private:
    friend class DataFileRegistry;

    DataFileRegistry& m_registry;
    std::atomic<bool> m_opened{false};
    int32_t m_policy;
    std::atomic<DataStream*> m_stream{nullptr};
    CWideString m_fileName;
    CWideString m_path;
};

class DataFileRegistry {
public:
    static constexpr uint32_t kTableGrowBy = 21;
    static constexpr const char* kPolicySection = "File Policies";

    // Makes the stream of a policy for a path, already counted once (AddRef), or null. Tests and tools
    // replace it to watch or fail the reads; the default makes the streams of DataStream.h.
    using StreamFactory = DataStream* (*)(int32_t policy, const CWideString& path, void* context);
    static DataStream* MakeStream(int32_t policy, const CWideString& path, void* context);

    explicit DataFileRegistry(StreamFactory factory = MakeStream, void* context = nullptr);
    ~DataFileRegistry() { Clear(); }
    DataFileRegistry(const DataFileRegistry&) = delete;
    DataFileRegistry& operator=(const DataFileRegistry&) = delete;

    // 1 registered; 0 when the id already has an entry, lies outside 0..kLast, or memory ran out.
    int Register(int32_t fileId, const char* directoryKey, const char* fileName);
    // Registers the program's whole file table, each id once.
    void RegisterFixedFiles();
    // The entry of the id; null for an id without a file.
    DataFileEntry* GetEntry(int32_t fileId) const;
    // Deletes every entry (each gives its stream's registry reference back).
    void Clear();
    // Gives back the registry's reference of every stream made so far and keeps the entries, so that the
    // next open makes the stream afresh from its entry (a data set whose files were opened has gone).
    // Readers still holding a stream keep it until they release it.
    void ReleaseStreams();

    // Closes and opens again every stream that exists, so that a file replaced on the storage is read
    // afresh. Readers may go on reading meanwhile; each waits for the re-open of its own stream.
    void ReopenAll();
    // Sets the ready flag of every stream, and of every stream made from now on; answers ready.
    uint8_t SetReady(uint8_t ready);
    uint8_t Ready() const { return m_ready.load(std::memory_order_relaxed); }

private:
    friend class DataFileEntry;

    // Publishes made as the entry's stream unless another thread did first; true when it did.
    bool Publish(DataFileEntry& entry, DataStream* made);
    DataStream* CreateStream(int32_t policy, const CWideString& path) {
        return m_factory(policy, path, m_context);
    }

    OwnedPtrArray<DataFileEntry> m_entries{kTableGrowBy};
    StreamFactory m_factory;
    void* m_context;
    CritSectionLock m_lock;
    std::atomic<uint8_t> m_ready{DataStream::kReady};
};
