/*
 * Looks up named entries of a two-file pack and hands out their bytes from memory or from a
 * stream. Opening first closes what was open, then loads the index, builds the hash table of names
 * over it and at last picks the source of the data. Read goes through Find and then takes one of
 * two paths, chosen by whether m_dataImage is set. Table entries point into the index image, so
 * both have to live and go together. Missing data does not make opening fail: the pack is valid
 * and its reads come back empty.
 */
#include "language/PromptPack.h"

#include <cstring>

#include "dqorutil/CFileStream.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CTextConverter.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/MemoryBudget.h"
#include "dqorutil/StrHashMap.h"

namespace {

// Above this tier a device holds pack data in memory.
constexpr int32_t kSmallestMemoryTier = 0;
// Names longer than this are compared in full but hashed by their first bytes only.
constexpr int32_t kHashedNameBytes = 255;
constexpr int kIgnoreCase = 2;

// Put together byte by byte because a record may start at any offset, as its size need not be a
// multiple of four. The bytes 10 02 00 00 give 0x0210, which is 528. Each byte is widened before
// its shift, so a top byte of 0x80 or more never reaches the sign bit of an int.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The clip hash of the name in lower case, as the converter maps case for the comparison.
uint32_t NameHash(const char* name) {
    char lower[kHashedNameBytes + 1];
    size_t n = std::strlen(name);
    // Cutting the hashed part loses no match: two names alike in their first 255 bytes merely
    // share a hash, and SameName then tells them apart.
    if (n > size_t(kHashedNameBytes)) n = size_t(kHashedNameBytes);
    std::memcpy(lower, name, n);
    lower[n] = 0;
    if (const CTextConverter* converter = GetTextConverter()) {
        converter->MapCase(false, lower, int32_t(sizeof lower), -1);
    } else {
        for (size_t i = 0; i < n; ++i)
            if (lower[i] >= 'A' && lower[i] <= 'Z') lower[i] = char(lower[i] - 'A' + 'a');
    }
    CWideString wide;
    wide.AssignNarrow(lower);
    return ClipHash(wide);
}

// Its two branches mirror those of NameHash and must stay in step with it: Find calls this for
// equal hashes alone, so names that match here but hash differently would not be found.
bool SameName(const char* a, const char* b) {
    if (const CTextConverter* converter = GetTextConverter())
        return converter->CompareUtf8(a, b, kIgnoreCase, CTextConverter::kAllChars) == 0;
    for (; *a != 0 && *b != 0; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? char(*a - 'A' + 'a') : *a;
        char y = *b >= 'A' && *b <= 'Z' ? char(*b - 'A' + 'a') : *b;
        if (x != y) return false;
    }
    // At least one text has ended here, so this holds when both have: "ab" against "abc" compares
    // 0 with "c" and fails.
    return *a == *b;
}

CWideString WithExtension(const CWideString& base, const char16_t* extension) {
    CWideString path = base;
    path.Append(extension);
    return path;
}

// On failure the outputs stay untouched, so members that Close has set to null remain null. On
// success the caller owns the block; Close or ReleaseData gives it back with ProgramFree.
bool ReadWhole(const CWideString& path, uint8_t** image, uint32_t* size) {
    CFileSystem* fs = GetFileSystem();
    if (fs == nullptr) return false;
    uint8_t* bytes = nullptr;
    size_t length = 0;
    if (fs->ReadWholeFile(path.GetBuffer(), &bytes, &length, UINT32_MAX) != CFileSystem::kFileRead)
        return false;
    *image = bytes;
    *size = uint32_t(length);
    return true;
}

} // namespace

uint32_t ClipHash(const CWideString& text) {
    return StrHashMap::HashValue(text);
}

// Clearing the fields makes a second call harmless. For bytes inside the data image it just
// forgets the pointer, since the pack owns that block.
void PromptPackData::ReleaseBytes() {
    if (owned) ProgramFree(const_cast<uint8_t*>(bytes));
    bytes = nullptr;
    length = 0;
    owned = false;
}

// One name of the index; the table owns these.
class PromptPack::Entry final : public PtrHashTable::Element {
public:
    // The record is copied, but its name still points into the index image. The hash is kept so
    // that Find can pass over most other names of a bucket without comparing text.
    Entry(const Record& record, uint32_t hash) : record(record), m_hash(hash) {}
    uint32_t HashKey() const override { return m_hash; }

    const Record record;

private:
    const uint32_t m_hash;
};

PromptPack::~PromptPack() {
    Close();
}

bool PromptPack::Open(const CWideString& basePath, bool noMemory) {
    Close();
    m_basePath = basePath;
    if (!ReadWhole(WithExtension(basePath, kIndexExtension), &m_index, &m_indexSize)) return false;
    m_valid = true;
    IndexRecords();
    OpenData(noMemory);
    return true;
}

bool PromptPack::OpenIndexImage(const CWideString& basePath, const uint8_t* index, uint32_t size,
                                bool noMemory) {
    Close();
    m_basePath = basePath;
    // One zero byte more, as a file read gives.
    m_index = static_cast<uint8_t*>(AllocBlock(size_t(size) + 1, nullptr, true, false));
    // The old pack is closed by now and m_basePath is already the new one, so a failure leaves an
    // empty, invalid pack.
    if (m_index == nullptr) return false;
    if (size > 0) std::memcpy(m_index, index, size);
    m_index[size] = 0;
    m_indexSize = size;
    m_valid = true;
    IndexRecords();
    OpenData(noMemory);
    return true;
}

void PromptPack::IndexRecords() {
    // Without a table the pack still counts as valid but has no names; Find tests IsAllocated for
    // this case.
    if (!m_names.InitHashTable()) return;
    uint64_t at = 0;
    // Fewer than four bytes left at the end cannot hold a size and are ignored. The position has
    // 64 bits, so adding a record size near 4 GB cannot wrap round and pass the bounds test.
    while (at + sizeof(uint32_t) <= m_indexSize) {
        const uint8_t* record = m_index + at;
        const uint32_t size = ReadU32(record);
        // A size of 0 would keep the walk on the same record for ever.
        if (size == 0 || at + size > m_indexSize) break;
        // The name must end inside the record; a shorter record has no room for one at all.
        if (size > kRecordHeaderBytes &&
            std::memchr(record + kRecordHeaderBytes, 0, size - kRecordHeaderBytes) != nullptr) {
            AddRecord({ReadU32(record + 4), ReadU32(record + 8),
                       reinterpret_cast<const char*>(record + kRecordHeaderBytes)});
        }
        // Skipped records advance the walk too: one of 12 bytes at 0 has no room for a name, yet
        // the next is read at 12.
        at += size;
    }
}

void PromptPack::AddRecord(const Record& record) {
    Entry* entry = HeapNew<Entry>(record, NameHash(record.name));
    // When no entry can be allocated, this one name is left out and the walk goes on.
    if (entry != nullptr) m_names.Insert(entry);
}

void PromptPack::CollectRecords(CDynArray<const Record*>* records) const {
    CDynArray<PtrHashTable::Element*> elements;
    m_names.CollectElements(&elements);
    for (uint32_t i = 0; i < elements.Count(); ++i)
        records->Append(&static_cast<const Entry*>(elements[i])->record);
}

void PromptPack::OpenData(bool noMemory) {
    bool inMemory = false;
    if (!noMemory) {
        MemoryBudget* budget = DQorUtil::Instance().GetMemoryBudget();
        inMemory = budget != nullptr && budget->GetMemoryTier(nullptr) > kSmallestMemoryTier;
    }
    // A data file that cannot be read whole falls through to the stream, so lack of memory costs
    // speed rather than the pack.
    if (inMemory && ReadWhole(WithExtension(m_basePath, kDataExtension), &m_dataImage, &m_dataSize)) return;
    OpenDataStream();
}

bool PromptPack::OpenDataStream() {
    if (m_data != nullptr) return true;
    CFileSystem* fs = GetFileSystem();
    if (fs == nullptr) return false;
    const CWideString path = WithExtension(m_basePath, kDataExtension);
    m_data = fs->OpenFileW(path.GetBuffer(), kOpenRead, kKindBinary, 0, nullptr);
    if (m_data == nullptr) return false;
    const int64_t size = m_data->GetSize();
    // A size reported as negative counts as 0, which makes ReadFromStream refuse every entry.
    m_streamSize = size > 0 ? uint64_t(size) : 0;
    return true;
}

const PromptPack::Record* PromptPack::Find(const char* name) const {
    if (!m_valid || name == nullptr || !m_names.IsAllocated()) return nullptr;
    const uint32_t hash = NameHash(name);
    for (PtrHashTable::Node* node = m_names.BucketHead(m_names.BucketOf(hash)); node != nullptr;
         node = node->next) {
        const Entry* entry = static_cast<const Entry*>(node->element);
        if (entry->HashKey() == hash && SameName(entry->record.name, name)) return &entry->record;
    }
    return nullptr;
}

PromptPackData PromptPack::Read(const char* name) {
    const Record* record = Find(name);
    if (record == nullptr || record->length == 0) return {};
    if (m_dataImage != nullptr) {
        // Summed in 64 bits: offset 0xFFFFFFF0 with length 0x20 gives 0x100000010, where 32 bits
        // would wrap to 0x10 and pass.
        if (uint64_t(record->offset) + record->length > m_dataSize) return {};
        return {m_dataImage + record->offset, record->length, false};
    }
    return ReadFromStream(*record);
}

PromptPackData PromptPack::ReadFromStream(const Record& record) {
    // Checked before the block is taken: an index may claim gigabytes.
    if (m_data == nullptr || uint64_t(record.offset) + record.length > m_streamSize) return {};
    if (m_data->Seek(int64_t(record.offset), kSeekStart) != 0) return {};
    auto* block = static_cast<uint8_t*>(AllocBlock(record.length, nullptr, true, false));
    if (block == nullptr) return {};
    if (m_data->Read(block, record.length, 1) != record.length) {
        // A short read gives up the whole entry, so callers never see a partly filled block.
        ProgramFree(block);
        return {};
    }
    return {block, record.length, true};
}

void PromptPack::ReleaseData() {
    if (m_dataImage == nullptr) return;
    ProgramFree(m_dataImage);
    // A null image is what turns Read to the stream. If the stream then fails to open, reads come
    // back empty.
    m_dataImage = nullptr;
    m_dataSize = 0;
    OpenDataStream();
}

void PromptPack::Close() {
    // The entries go before the index, as their names point into it.
    m_names.Clear();
    ProgramFree(m_index);
    m_index = nullptr;
    m_indexSize = 0;
    ProgramFree(m_dataImage);
    m_dataImage = nullptr;
    m_dataSize = 0;
    HeapDelete(m_data);
    m_data = nullptr;
    m_streamSize = 0;
    m_valid = false;
}
