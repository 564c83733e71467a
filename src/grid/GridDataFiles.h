// The grid data files: where the bytes of every grid lie and how they are read. Two forms exist side
// by side, per file nibble n (a grid id's top 4 bits; file names print n << 28 as "%08x"):
//   n.agd / n.aix  plain blobs, and 32-bit offsets by grid number (one more than grids; the bytes of
//                  grid k are [offset k, offset k + 1), equal offsets mean no grid);
//   n.cgd / n.cix  compressed blocks {16-bit method (0 stored, 8 raw DEFLATE), 4 bytes not read,
//                  payload}, and 8-byte entries by grid number {block offset, uncompressed size} (one
//                  more than grids; a block ends where the next begins). The .cgd files are read
//                  through the data-file registry (ids 54 + n; nibbles 7 and b have none).
// A grid's number comes from its level's index (GridIndex.h). GridDataFiles belongs to one grid data
// manager; the tables are read once at set-up, the .agd files stay open, the compressed files are taken
// from the registry on first use.
//
// Threads: any thread reads. Offset tables are read-only after set-up; each stream serialises its own
// reads. Every reading thread decompresses with a decoder of its own, so blocks of different threads
// inflate side by side. No lock of the grid data manager is held here.
//
// Failure: missing files make their grids unavailable (none, without a message). A read that brings
// fewer bytes than the file promised means the medium went away: the user is asked to put it back
// ("Message", retry and cancel); Cancel ends the program through the exit hook (exit code -1). No
// memory for a buffer, a broken block index entry or a block that does not decode to its size are
// fatal messages of the grid store.
#pragma once

#include <atomic>
#include <cstdint>

#include "data/DataFileRegistry.h"
#include "grid/RecordBuffer.h"

class DataStream;
class GridDataHeap;
class GridIndexSet;
class CFileStream;

// Replaces what ends the program when the user cancels the data-medium prompt (null restores the
// default, which ends the process at once with the code). A hook that returns makes the read fail.
using GridExitHook = void (*)(int exitCode);
void SetGridExitHook(GridExitHook hook);

class GridDataFiles {
public:
    static constexpr uint32_t kNibbleCount = 16;
    static constexpr int32_t kExitCode = -1;
    // Button answers and the box of the data-medium prompt (retry and cancel, exclamation icon).
    static constexpr int kAnswerCancel = 2;
    static constexpr uint32_t kPromptType = 53;
    static constexpr const char* kPromptCaption = "Message";

    struct Sources {
        // The index set that numbers the grids; null for the current one (GetGridIndexes).
        GridIndexSet* indexes = nullptr;
        // The registry of the compressed files; null for the Data module's.
        DataFileRegistry* registry = nullptr;
        // Makes the stream of an .agd file (tests make failing ones); null for a file stream.
        DataFileRegistry::StreamFactory plainFiles = nullptr;
        void* plainFilesContext = nullptr;
        // Where blob buffers come from; null for the Grid module's grid data heap.
        GridDataHeap* heap = nullptr;
    };

    // Opens the plain files and reads the tables of the folder (a device path, with or without a
    // trailing separator).
    GridDataFiles(const char* directory, const Sources& sources);
    ~GridDataFiles();
    GridDataFiles(const GridDataFiles&) = delete;
    GridDataFiles& operator=(const GridDataFiles&) = delete;

    // A heap buffer holding the grid's plain blob, or null; *size is the blob's length either way.
    uint8_t* GetAGD(uint32_t gridId, uint32_t* size);
    // A heap buffer holding the decompressed blob, or null; *size is the uncompressed size.
    uint8_t* GetCGD(uint32_t gridId, uint32_t* size);
    // Bytes of the grid in its .agd; 0 without its .aix.
    uint32_t GetAGDSize(uint32_t gridId);
    // The grid's block: [start, end) of its compressed file and its uncompressed size; all 0 when none.
    void LocateCGD(uint32_t gridId, uint32_t* start, uint32_t* uncompressedSize, uint32_t* end);
    // Bytes read from the nibble's compressed file.
    uint32_t ReadCompressed(uint32_t nibble, uint32_t offset, uint8_t* buffer, uint32_t length);

    GridDataHeap& Heap() const { return *m_heap; }
    // The set that numbers the grids (the current one unless the sources named one).
    GridIndexSet* IndexSet() { return &Indexes(); }
    // The folder with its trailing separator.
    const char* Directory() const { return m_directory; }

    // Decodes one block (method, 4 bytes, payload) into out, exactly size bytes: the decoder's result
    // code (0 done, 2 bad data or wrong size, 6 no memory). With inPlace the block lies in out's last
    // inLength bytes. Uses the calling thread's own decoder.
    static int DecodeBlock(uint8_t* out, uint32_t size, const uint8_t* in, uint32_t inLength, bool inPlace);

private:
    static constexpr uint32_t kDirectoryBytes = 264;

    GridIndexSet& Indexes() const;
    DataStream* CompressedStream(uint32_t nibble);
    bool ReadPlain(uint32_t nibble, uint32_t offset, uint8_t* buffer, uint32_t length);
    bool ReadBlock(uint32_t nibble, uint32_t offset, uint32_t length, uint8_t* out, uint32_t size);
    // Reads length bytes at offset, asking for the medium until they come or the user cancels.
    bool ReadWithRetry(DataStream* stream, uint64_t offset, uint8_t* buffer, uint32_t length);
    bool AskForMedium();

    char m_directory[kDirectoryBytes] = {};
    GridIndexSet* m_indexes;
    DataFileRegistry* m_registry;
    GridDataHeap* m_heap;
    DataStream* m_plain[kNibbleCount] = {};
    RecordBuffer m_offsets[kNibbleCount];
    RecordBuffer m_blocks[kNibbleCount];
    std::atomic<DataStream*> m_compressed[kNibbleCount] = {};
};

inline uint8_t* GetAGD(GridDataFiles& files, uint32_t gridId, uint32_t* size) {
    return files.GetAGD(gridId, size);
}
inline uint8_t* GetCGD(GridDataFiles& files, uint32_t gridId, uint32_t* size) {
    return files.GetCGD(gridId, size);
}

// True when a text file (its stream at the start) was written for other map data than is installed:
// its UTF-16 "Data Version:" line differs from the installed version, or the level-0 block index of
// the grid folder was written after the time recorded for it.
bool GridData_HasChanged(CFileStream* stream);
// The same against a grid folder of the caller's (tests); the Grid module's LRGridDir above.
bool GridData_HasChanged(CFileStream* stream, const char* gridDirectory);
// True when the file was written after the time stored for it under "FileDateTime"; stores its time.
bool FileDateTime_Changed(const char* path);
// The stop lists' test: the file's UTF-16 "Data Version:" line (after the byte-order mark) differs from
// the installed version, or the level-0 block index of the folder LRGridDir changed. The block index
// is looked at once per run and that answer holds for every file of the run. The stream is left after
// the version line, or at its start when there is none.
bool MapData_ChangedSinceFile(CFileStream* stream);
// Makes the next check look at the block index again, as a new run would (tests, a new data set).
void MapData_ForgetRunCheck();
