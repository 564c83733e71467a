#include "compress/api/PdsPack.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "compress/EntryWriter.h"
#include "compress/PackServices.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DevicePath.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/ProgressHandle.h"

namespace {

constexpr uint8_t kSignature[] = {0xCF, 0xAE, 0x99, 0xE4, 0x01, 0x20, 0xB0, 0xCE, 0x16, 0x16, 0x88};
constexpr uint32_t kSignatureBytes = sizeof kSignature;
constexpr uint32_t kSizeBytes = 4;
// Signature, signature again and the size: the whole of an empty pack.
constexpr uint32_t kFrameBytes = 2 * kSignatureBytes + kSizeBytes;
constexpr uint32_t kPackChunkBytes = 1000000;
constexpr uint32_t kUnpackChunkBytes = 131072;
constexpr uint64_t kMaxPackBytes = 0xFFFFFFFFu;
// The one limit on an entry's name, for packing and unpacking alike: it must fit in the entry area of a
// pack, so that every pack we write is one we can read back.
constexpr uint64_t kMaxEntryAreaBytes = kMaxPackBytes - kFrameBytes;
// Progress counts in signed 32 bits; a pack above 2 GB shows a full bar a little early.
constexpr uint64_t kMaxProgressBytes = uint64_t(std::numeric_limits<int32_t>::max());

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Bytes read; a plain stream counts items of one byte.
uint32_t ReadBytes(CFileStream* file, void* buffer, uint32_t count) {
    return count ? File_Read(file, buffer, count, 1) : 0;
}

// Reads a 32-bit value; answers the bytes the read returned (a short read leaves the rest 0).
uint32_t ReadU32(CFileStream* file, uint32_t& value) {
    uint8_t b[4] = {};
    const uint32_t n = ReadBytes(file, b, 4);
    value = GetU32(b);
    return n;
}

// folder, a '\' unless the folder is empty or ends in a separator, then the name.
CWideString JoinPath(const CWideString& folder, const CWideString& name) {
    CWideString path(folder);
    const uint32_t n = path.GetLength();
    const char16_t last = n ? path.GetBuffer()[n - 1] : u'\0';
    if (n != 0 && last != u'/' && last != u'\\') path.Append(u"\\", 1);
    path.Append(name);
    return path;
}

const char* Narrow(const CWideString& s) {
    const char* text = s.GetNarrowText();
    return text ? text : "";
}

int32_t ProgressBytes(uint64_t bytes) {
    return int32_t(std::min(bytes, kMaxProgressBytes));
}

// The range of the handle's progress, which the user interface may have changed meanwhile.
int32_t RangeOf(const ProgressHandle& progress, int32_t otherwise) {
    CProgress* p = progress.GetProgress();
    if (p == nullptr) return otherwise;
    CLockGuard guard(*p->Owner());
    return p->Range();
}

// Appends to the pack and keeps the running total of what the writes report.
class PackWriter {
public:
    explicit PackWriter(CFileStream* file) : m_file(file) {}
    void Put(const void* data, uint32_t n) {
        const uint32_t written = n ? File_Write(m_file, data, n) : 0;
        m_total += written;
        if (written != n) m_failed = true;
    }
    void PutU32(uint32_t v) {
        uint8_t b[4];
        ::PutU32(b, v);
        Put(b, 4);
    }
    uint64_t Total() const { return m_total; }
    bool Failed() const { return m_failed; }
    void Fail() { m_failed = true; }

private:
    CFileStream* m_file;
    uint64_t m_total = 0;
    bool m_failed = false;
};

// Copies one source file into the pack: the name as listed, its size and its bytes. False when the
// source cannot be opened (the pack stays valid); a file that does not deliver its size fails the
// writer, since its entry would not match its length.
bool PackOne(PackWriter& out, const CWideString& folder, const CWideString& name, uint8_t*& chunk) {
    CFileStream* source = File_Open(JoinPath(folder, name), kOpenRead, kKindBinary);
    if (source == nullptr) return false;
    const char* narrowName = Narrow(name);
    const int64_t size = File_GetSize(source);
    const size_t nameBytes = std::strlen(narrowName);
    if (size < 0 || uint64_t(size) > kMaxPackBytes || nameBytes > kMaxEntryAreaBytes) {
        out.Fail();
        File_Close(source);
        return true;
    }
    out.PutU32(static_cast<uint32_t>(nameBytes));
    out.Put(narrowName, static_cast<uint32_t>(nameBytes));
    out.PutU32(static_cast<uint32_t>(size));
    for (uint64_t left = uint64_t(size); left > 0 && !out.Failed();) {
        if (chunk == nullptr)
            chunk = static_cast<uint8_t*>(CHeap::AllocOrFallback(kPackChunkBytes, "Pack", true, false));
        if (chunk == nullptr) {
            out.Fail();
            break;
        }
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(left, kPackChunkBytes));
        const uint32_t got = ReadBytes(source, chunk, want);
        out.Put(chunk, got);
        if (got != want) out.Fail();
        left -= got;
    }
    File_Close(source);
    return true;
}

} // namespace

int Comp_PackFiles(const CWideString& folder, const CDynArray<CWideString*>& names,
                   const CWideString& packPath) {
    CFileStream* pack = File_Open(packPath, kOpenWrite, kKindBinary);
    if (pack == nullptr) return 0;
    PackWriter out(pack);
    out.Put(kSignature, kSignatureBytes);
    uint8_t* chunk = nullptr;
    bool allPacked = true;
    for (uint32_t i = 0; i < names.Count() && !out.Failed(); ++i) {
        const CWideString* name = names.Data()[i];
        if (name == nullptr || !PackOne(out, folder, *name, chunk)) {
            allPacked = false;
            break;
        }
    }
    out.Put(kSignature, kSignatureBytes);
    const uint64_t total = out.Total() + kSizeBytes;
    if (total > kMaxPackBytes) out.Fail();
    out.PutU32(static_cast<uint32_t>(total));
    // Bytes still in the stream's buffer reach the file only now: a write that fails here fails too.
    if (!File_Close(pack)) out.Fail();
    if (chunk != nullptr) ProgramFree(chunk);
    if (out.Failed()) {
        File_Delete(packPath);
        return 0;
    }
    return allPacked ? 1 : 0;
}

int UnPack(CFileStream* pack, const char* packPath, uint64_t packSize) {
    uint8_t sig[kSignatureBytes];
    if (ReadBytes(pack, sig, kSignatureBytes) != kSignatureBytes ||
        std::memcmp(sig, kSignature, kSignatureBytes) != 0) {
        packservices::Log(__FILE__, __LINE__, "UnPack: Invalid PDS File - %s - header mismatch", packPath);
        return 0;
    }
    if (packSize < kFrameBytes ||
        File_Seek(pack, int64_t(packSize - kSignatureBytes - kSizeBytes), kSeekStart) != 0 ||
        ReadBytes(pack, sig, kSignatureBytes) != kSignatureBytes ||
        std::memcmp(sig, kSignature, kSignatureBytes) != 0) {
        packservices::Log(__FILE__, __LINE__, "UnPack: Invalid PDS File - %s - trailer mismatch", packPath);
        return 0;
    }
    uint32_t recorded = 0;
    if (ReadU32(pack, recorded) != kSizeBytes || recorded != packSize) {
        packservices::Log(__FILE__, __LINE__, "UnPack: Invalid PDS File - %s - size mismatch", packPath);
        return 0;
    }
    return 1;
}

namespace {

enum class EntryResult { Ok, Failed, Cancelled };

// Copies d bytes of the pack into one entry. The count of bytes consumed grows by every read.
EntryResult CopyEntry(CFileStream* pack, EntryWriter& writer, uint32_t d, uint64_t& consumed, uint8_t*& chunk,
                      ProgressHandle& progress) {
    for (uint32_t left = d; left > 0;) {
        if (chunk == nullptr)
            chunk = static_cast<uint8_t*>(CHeap::AllocOrFallback(kUnpackChunkBytes, "Unpack", true, false));
        if (chunk == nullptr) return EntryResult::Failed;
        const uint32_t want = std::min(left, kUnpackChunkBytes);
        const uint32_t got = ReadBytes(pack, chunk, want);
        consumed += got;
        left -= got;
        if (writer.Write(chunk, got) != got) {
            packservices::SendAppEvent(packservices::kEventUnpackWriteFailed);
            return EntryResult::Failed;
        }
        if (got != want) return EntryResult::Failed;
        if (progress.IsCancelled()) return EntryResult::Cancelled;
        progress.Advance(int32_t(got));
    }
    return EntryResult::Ok;
}

// The name of one entry as read and as checked, in one block kept from entry to entry and grown for a
// longer name. A name that memory cannot hold stops the unpacking as a failed read does.
class NameBuffer {
public:
    NameBuffer() = default;
    ~NameBuffer() {
        if (m_block != nullptr) ProgramFree(m_block);
    }
    NameBuffer(const NameBuffer&) = delete;
    NameBuffer& operator=(const NameBuffer&) = delete;

    bool Fit(uint32_t n) {
        const size_t half = size_t(n) + 1;
        if (half <= m_half) return true;
        if (m_block != nullptr) ProgramFree(m_block);
        m_block = static_cast<char*>(CHeap::AllocOrFallback(2 * half, "Unpack", true, false));
        m_half = m_block != nullptr ? half : 0;
        return m_block != nullptr;
    }
    char* Raw() { return m_block; }
    char* Checked() { return m_block + m_half; }

private:
    char* m_block = nullptr;
    size_t m_half = 0;
};

EntryResult UnpackEntries(CFileStream* pack, uint64_t packSize, const CWideString& destFolder,
                          ProgressHandle& progress) {
    const uint64_t areaEnd = packSize - kFrameBytes;
    if (File_Seek(pack, kSignatureBytes, kSeekStart) != 0) return EntryResult::Failed;
    uint64_t consumed = 0;
    uint32_t nameLength = 0;
    consumed += ReadU32(pack, nameLength);
    uint8_t* chunk = nullptr;
    EntryResult result = EntryResult::Ok;
    NameBuffer names;
    while (consumed < areaEnd && result == EntryResult::Ok) {
        result = EntryResult::Failed;
        // The entry area is the only bound on a name, as it is when packing.
        if (nameLength > areaEnd - consumed || !names.Fit(nameLength)) break;
        char* rawName = names.Raw();
        char* name = names.Checked();
        const uint32_t got = ReadBytes(pack, rawName, nameLength);
        consumed += got;
        if (got != nameLength) break;
        uint32_t dataLength = 0;
        const uint32_t lengthBytes = ReadU32(pack, dataLength);
        consumed += lengthBytes;
        if (lengthBytes != kSizeBytes || dataLength > areaEnd - consumed) break;
        if (!CheckEntryName(rawName, nameLength, name, nameLength + 1)) break;

        // The name goes through the program's text form, as every 8-bit name read from outside does.
        // No title: the handle shares the caller's progress, whose title is the caller's screen's.
        CWideString wide;
        wide.AssignNarrow(name, static_cast<int32_t>(nameLength));
        EntryWriter writer;
        if (!writer.Begin(destFolder.GetBuffer(), DevicePath(wide.GetBuffer()))) break;
        result = CopyEntry(pack, writer, dataLength, consumed, chunk, progress);
        if (result == EntryResult::Ok && !writer.Commit()) result = EntryResult::Failed;
        if (result == EntryResult::Ok && consumed < areaEnd) consumed += ReadU32(pack, nameLength);
    }
    if (chunk != nullptr) ProgramFree(chunk);
    return result;
}

} // namespace

int Comp_UnpackFiles(const CWideString& packPath, const CWideString& destFolder,
                     const ProgressHandle& caller) {
    CFileStream* pack = File_Open(packPath, kOpenRead, kKindBinary);
    if (pack == nullptr) return 0;
    const char* path = Narrow(packPath);
    // Its own reference to the caller's progress (or an anonymous one), let go when the call returns.
    ProgressHandle progress;
    progress.Copy(&caller);
    const int64_t size = File_GetSize(pack);
    EntryResult result =
        size > 0 && UnPack(pack, path, uint64_t(size)) ? EntryResult::Ok : EntryResult::Failed;
    int32_t range = 1;
    if (result == EntryResult::Ok) {
        if (!progress.WaitIfPaused()) {
            result = EntryResult::Cancelled;
        } else {
            packservices::SendAppEvent(packservices::kEventUnpackStarted);
            range = ProgressBytes(uint64_t(size));
            progress.SetRange(range);
            result = UnpackEntries(pack, uint64_t(size), destFolder, progress);
        }
    }
    const bool cancelled = result == EntryResult::Cancelled;
    if (!cancelled) progress.SetPosition(RangeOf(progress, range) - 1);
    File_Close(pack);
    if (!cancelled) File_Delete(packPath);
    const char* outcome = cancelled ? "Cancelled" : result == EntryResult::Ok ? "Successful" : "Failed";
    packservices::Log(__FILE__, __LINE__, "Comp_UnpackFiles: %s %s", path, outcome);
    return result == EntryResult::Ok ? 1 : 0;
}
