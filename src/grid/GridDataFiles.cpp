#include "grid/GridDataFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compress/Inflater.h"
#include "data/DataModule.h"
#include "data/DataStream.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "grid/GridDataHeap.h"
#include "grid/GridId.h"
#include "grid/GridIndex.h"
#include "grid/GridMessages.h"
#include "grid/GridModule.h"
#include "grid/GridPageHeap.h"

namespace {

constexpr uint32_t kPathBytes = 300;
constexpr uint32_t kPromptChars = 400;
constexpr uint32_t kBlockHeaderBytes = 6;
constexpr int kDecodeBadData = 2;
constexpr int kDecodeNoMemory = 6;
constexpr const char* kScratchTag = "CGDInfo";
constexpr const char* kPromptStart = "Cannot find the data files at: ";
constexpr const char* kPromptEnd = ".  Please replace your data CD and retry.";
constexpr const char* kAgdMemoryMessage = "GetAGD: insufficient memory";
constexpr const char* kCgdMemoryMessage = "GetCGD: insufficient memory";
constexpr const char* kCgdBlockMessage = "GetCGD: gridSize>0 but cgdsize=0 or s,e<0";
constexpr const char* kScratchMemoryMessage = "CGDInfo Read: insufficient memory";
constexpr const char* kDecodeMessage = "Error decompressing data: %ld";

void EndProgram(int exitCode) {
    std::_Exit(exitCode);
}

std::atomic<GridExitHook> g_exitHook{nullptr};

bool HasCompressedFile(uint32_t nibble) {
    return nibble != 0x7 && nibble != 0xB;
}

// Each thread inflates with a decoder of its own, made on its first block and freed when it ends.
struct ThreadDecoder {
    Inflater* inflater = nullptr;
    ~ThreadDecoder() {
        if (inflater) Inflater::Destroy(inflater);
    }
};

Inflater* DecoderOfThisThread() {
    thread_local ThreadDecoder decoder;
    if (decoder.inflater == nullptr) decoder.inflater = Inflater::Create();
    return decoder.inflater;
}

// The buffer of blocks larger than their grid, one per thread, kept and grown as blocks need: a block
// of its own for every read would cost a system call each (pages of the program heap).
struct ThreadScratch {
    uint8_t* bytes = nullptr;
    uint32_t capacity = 0;
    ~ThreadScratch() {
        if (bytes) ProgramFree(bytes);
    }
};

uint8_t* ScratchOfThisThread(uint32_t length) {
    thread_local ThreadScratch scratch;
    if (scratch.capacity >= length) return scratch.bytes;
    auto* grown = static_cast<uint8_t*>(AllocBlock(length, kScratchTag, true, false));
    if (grown == nullptr) return nullptr;
    if (scratch.bytes) ProgramFree(scratch.bytes);
    scratch.bytes = grown;
    scratch.capacity = length;
    return grown;
}

DataStream* MakePlainStream(const GridDataFiles::Sources& sources, const char* path) {
    CWideString wide;
    wide.AssignNarrow(path);
    if (sources.plainFiles) return sources.plainFiles(DataFilePolicy::kFile, wide, sources.plainFilesContext);
    return DataFileRegistry::MakeStream(DataFilePolicy::kFile, wide, nullptr);
}

} // namespace

void SetGridExitHook(GridExitHook hook) {
    g_exitHook.store(hook, std::memory_order_release);
}

GridDataFiles::GridDataFiles(const char* directory, const Sources& sources)
    : m_indexes(sources.indexes), m_registry(sources.registry),
      m_heap(sources.heap ? sources.heap : &GetGridDataHeap()) {
    std::snprintf(m_directory, sizeof m_directory, "%s", directory ? directory : "");
    size_t n = std::strlen(m_directory);
    if ((n == 0 || (m_directory[n - 1] != '\\' && m_directory[n - 1] != '/')) && n + 1 < sizeof m_directory) {
        m_directory[n] = '\\';
        m_directory[n + 1] = 0;
    }
    GridIndexSet& indexes = Indexes();
    char path[kPathBytes];
    for (uint32_t nibble = 0; nibble < kNibbleCount; ++nibble) {
        const uint32_t bits = nibble << kGridLayerShift;
        std::snprintf(path, sizeof path, "%s%08x.agd", m_directory, bits);
        DataStream* stream = MakePlainStream(sources, path);
        if (stream && stream->GetSize() == 0) {
            stream->Release();
            stream = nullptr;
        }
        m_plain[nibble] = stream;
        std::snprintf(path, sizeof path, "%s%08x.aix", m_directory, bits);
        m_offsets[nibble].LoadFile(path, RecordBuffer::kOffsetBytes);
        if (!indexes.IsDiskServed(bits)) {
            std::snprintf(path, sizeof path, "%s%08x.cix", m_directory, bits);
            m_blocks[nibble].LoadFile(path, RecordBuffer::kRecordBytes);
        }
    }
}

GridDataFiles::~GridDataFiles() {
    for (uint32_t nibble = 0; nibble < kNibbleCount; ++nibble) {
        if (m_plain[nibble]) m_plain[nibble]->Release();
        if (DataStream* s = m_compressed[nibble].exchange(nullptr)) s->ReleaseUse();
    }
}

GridIndexSet& GridDataFiles::Indexes() const {
    if (m_indexes) return *m_indexes;
    GridIndexSet* current = GetGridIndexes();
    if (current) return *current;
    // No module set (its Init failed): an empty set numbers no grid.
    static GridIndexSet none("", GridIndexSet::kWorld, GridIndexSources{GridIndex::kFirstHighMemoryTier});
    return none;
}

uint32_t GridDataFiles::GetAGDSize(uint32_t gridId) {
    const RecordBuffer& table = m_offsets[GridFileNibble(gridId)];
    if (!table.HasRecords()) return 0;
    const int32_t k = Indexes().FindGrid(gridId);
    if (k < 0 || uint32_t(k) + 1 >= table.Count()) return 0;
    return table.First(uint32_t(k) + 1) - table.First(uint32_t(k));
}

uint8_t* GridDataFiles::GetAGD(uint32_t gridId, uint32_t* size) {
    *size = 0;
    const uint32_t nibble = GridFileNibble(gridId);
    const RecordBuffer& table = m_offsets[nibble];
    const int32_t k = Indexes().FindGrid(gridId);
    if (k < 0 || !table.HasRecords() || uint32_t(k) + 1 >= table.Count()) return nullptr;
    const int32_t start = int32_t(table.First(uint32_t(k)));
    const int32_t end = int32_t(table.First(uint32_t(k) + 1));
    *size = uint32_t(end - start);
    if (start < 0 || end < 0 || end <= start) return nullptr;
    // An offset past the file is a broken table, not a missing medium: no data, no prompt.
    if (m_plain[nibble] == nullptr || uint64_t(end) > m_plain[nibble]->GetSize()) return nullptr;
    auto* buffer = static_cast<uint8_t*>(m_heap->Alloc(*size));
    if (buffer == nullptr) {
        GridFatalMessage("%s", kAgdMemoryMessage);
        return nullptr;
    }
    if (!ReadPlain(nibble, uint32_t(start), buffer, *size)) {
        m_heap->Free(buffer);
        return nullptr;
    }
    return buffer;
}

bool GridDataFiles::ReadPlain(uint32_t nibble, uint32_t offset, uint8_t* buffer, uint32_t length) {
    if (nibble >= kNibbleCount || m_plain[nibble] == nullptr) return false;
    // The file stream itself closes, reopens and reads once more when a read comes short.
    return ReadWithRetry(m_plain[nibble], offset, buffer, length);
}

void GridDataFiles::LocateCGD(uint32_t gridId, uint32_t* start, uint32_t* uncompressedSize, uint32_t* end) {
    *start = *uncompressedSize = *end = 0;
    GridIndexSet& indexes = Indexes();
    if (indexes.IsDiskServed(gridId)) {
        GridIndex* level = indexes.ForLevel(gridId);
        GridDiskEntry entry;
        if (level && level->LookupOnDisk(gridId, &entry)) {
            *start = entry.blockStart;
            *uncompressedSize = entry.uncompressedSize;
            *end = entry.blockEnd;
        }
        return;
    }
    const RecordBuffer& table = m_blocks[GridFileNibble(gridId)];
    const int32_t k = indexes.FindGrid(gridId);
    if (k < 0 || !table.HasRecords() || uint32_t(k) + 1 >= table.Count()) return;
    *start = table.First(uint32_t(k));
    *uncompressedSize = table.Second(uint32_t(k));
    *end = table.First(uint32_t(k) + 1);
}

uint8_t* GridDataFiles::GetCGD(uint32_t gridId, uint32_t* size) {
    uint32_t start = 0, end = 0;
    LocateCGD(gridId, &start, size, &end);
    if (*size == 0) return nullptr;
    if (int32_t(start) < 0 || int32_t(end) < 0 || end <= start) {
        GridFatalMessage("%s", kCgdBlockMessage);
        return nullptr;
    }
    auto* buffer = static_cast<uint8_t*>(m_heap->Alloc(*size));
    if (buffer == nullptr) {
        GridFatalMessage("%s", kCgdMemoryMessage);
        return nullptr;
    }
    if (!ReadBlock(GridFileNibble(gridId), start, end - start, buffer, *size)) {
        m_heap->Free(buffer);
        return nullptr;
    }
    return buffer;
}

DataStream* GridDataFiles::CompressedStream(uint32_t nibble) {
    if (nibble >= kNibbleCount || !HasCompressedFile(nibble)) return nullptr;
    DataStream* stream = m_compressed[nibble].load(std::memory_order_acquire);
    if (stream) return stream;
    const int32_t fileId = DataFileId::kFirstGridFile + int32_t(nibble);
    DataFileEntry* entry =
        m_registry ? m_registry->GetEntry(fileId) : DataModule::Instance().GetEntry(fileId);
    DataStream* opened = entry ? entry->Open() : nullptr;
    if (opened == nullptr) return nullptr;
    // Two threads may open at once; the one that publishes second gives its use back.
    DataStream* expected = nullptr;
    if (!m_compressed[nibble].compare_exchange_strong(expected, opened, std::memory_order_acq_rel)) {
        opened->ReleaseUse();
        return expected;
    }
    return opened;
}

uint32_t GridDataFiles::ReadCompressed(uint32_t nibble, uint32_t offset, uint8_t* buffer, uint32_t length) {
    DataStream* stream = CompressedStream(nibble);
    return stream ? stream->ReadAt(offset, buffer, length) : 0;
}

bool GridDataFiles::ReadBlock(uint32_t nibble, uint32_t offset, uint32_t length, uint8_t* out,
                              uint32_t size) {
    DataStream* stream = CompressedStream(nibble);
    if (stream == nullptr || stream->GetSize() == 0) return false;
    if (uint64_t(offset) + length > stream->GetSize()) return false;
    // The block goes into the tail of the output and inflates in place when the output can hold it.
    const bool inPlace = size >= length;
    uint8_t* in = inPlace ? out + (size - length) : ScratchOfThisThread(length);
    if (in == nullptr) {
        GridFatalMessage("%s", kScratchMemoryMessage);
        return false;
    }
    bool ok = ReadWithRetry(stream, offset, in, length);
    if (ok) {
        const int result = DecodeBlock(out, size, in, length, inPlace);
        if (result != 0) {
            GridFatalMessage(kDecodeMessage, long(result));
            ok = false;
        }
    }
    return ok;
}

int GridDataFiles::DecodeBlock(uint8_t* out, uint32_t size, const uint8_t* in, uint32_t inLength,
                               bool inPlace) {
    if (inLength < kBlockHeaderBytes) return kDecodeBadData;
    Inflater* decoder = DecoderOfThisThread();
    if (decoder == nullptr) return kDecodeNoMemory;
    const int result = decoder->DecompressBuffer(out, size, in, inLength, inPlace);
    if (result != Inflater::kOk) return result;
    // A stream that ends early would leave the rest of the buffer as it was.
    return decoder->OutputLength() == size ? Inflater::kOk : kDecodeBadData;
}

// A short read asks for the medium only while the file may be away: a file that is there but no longer
// holds the range (it shrank after it was opened; the stream measures it again when it reopens) is a
// broken grid, which no new medium mends. A medium that never comes back is asked for a few times.
bool GridDataFiles::ReadWithRetry(DataStream* stream, uint64_t offset, uint8_t* buffer, uint32_t length) {
    for (uint32_t prompts = 0;; ++prompts) {
        if (stream->ReadAt(offset, buffer, length) == length) return true;
        const uint64_t size = stream->GetSize();
        if (size != 0 && offset + length > size) return false;
        if (prompts == kMediumPrompts || !AskForMedium()) return false;
    }
}

// The data-medium prompt: true for Retry; Cancel ends the program.
bool GridDataFiles::AskForMedium() {
    char text[kPromptChars];
    std::snprintf(text, sizeof text, "%s%s%s", kPromptStart, m_directory, kPromptEnd);
    char16_t wide[kPromptChars];
    if (!NarrowToWide(text, -1, wide, int32_t(kPromptChars))) wide[0] = 0;
    const int answer = DQorUtil::Instance().ShowMessageBox(wide, false, kPromptCaption, kPromptType, true);
    if (answer != kAnswerCancel) return true;
    GridExitHook hook = g_exitHook.load(std::memory_order_acquire);
    (hook ? hook : EndProgram)(kExitCode);
    return false;
}
