#include <cstring>

#include "compress/Compress.h"
#include "compress/Inflater.h"
#include "compress/PackFile.h"
#include "compress/api/PdsPack.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"

namespace {

constexpr uint32_t kRecordHeaderBytes = 12; // unpacked size, packed size, name length
constexpr uint32_t kMaxNameBytes = 1024;
// DEFLATE turns at most about 1032 bytes out of one: anything claiming more is not a real record and
// must not make us allocate its claimed size.
constexpr uint64_t kMaxExpansion = 1032;
constexpr uint64_t kExpansionSlack = 1024;

uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Holds the blocks of one record and gives them back whatever happens to it.
class RecordBuffers {
public:
    ~RecordBuffers() {
        if (packed) ProgramFree(packed);
        if (unpacked) ProgramFree(unpacked);
    }
    uint8_t* packed = nullptr;
    uint8_t* unpacked = nullptr;
};

int Decompress(uint8_t* out, uint32_t u, const uint8_t* in, uint32_t p) {
    Compress& module = Compress::Instance();
    CLockGuard guard(module.DecompressionLock());
    InflaterHolder* holder = module.GetInflater();
    if (holder == nullptr || holder->inflater == nullptr) return Inflater::kFailed;
    return holder->inflater->DecompressBuffer(out, u, in, p, false);
}

// Decodes one record whose sizes have been checked against the file and writes its file. True when
// the whole file was written.
bool WriteRecord(PackFile& set, const char* destFolder, const char* rawName, uint32_t n, uint32_t u,
                 uint32_t p) {
    RecordBuffers b;
    b.packed = static_cast<uint8_t*>(CHeap::AllocOrFallback(p, "FileSet", true, false));
    b.unpacked = static_cast<uint8_t*>(CHeap::AllocOrFallback(u, "FileSet", true, false));
    if (b.packed == nullptr || b.unpacked == nullptr) return false;
    if (set.Read(b.packed, p) != p) return false;
    if (Decompress(b.unpacked, u, b.packed, p) != Inflater::kOk) return false;

    char name[kMaxNameBytes];
    if (!CheckEntryName(rawName, n, name, sizeof name)) return false;
    CWideString wide;
    wide.AssignNarrow(name, static_cast<int32_t>(n));
    const char* narrow = wide.GetNarrowText();
    EntryWriter writer;
    if (narrow == nullptr || !writer.Begin(destFolder, narrow)) return false;
    if (writer.Write(b.unpacked, u) != u) return false;
    return writer.Commit();
}

} // namespace

int Comp_DecompressFile(const char* setPath, const char* destFolder, uint32_t* count, uint32_t* total) {
    if (count) *count = 0;
    if (total) *total = 0;
    PackFile set;
    if (setPath == nullptr || !set.Open(setPath, PackFile::kRead)) return 0;
    const uint64_t size = set.GetSize();
    char rawName[kMaxNameBytes];
    for (uint64_t pos = 0; size - pos >= kRecordHeaderBytes;) {
        uint8_t header[kRecordHeaderBytes];
        if (!set.Seek(pos) || set.Read(header, kRecordHeaderBytes) != kRecordHeaderBytes) break;
        pos += kRecordHeaderBytes;
        const uint32_t u = GetU32(header);
        const uint32_t p = GetU32(header + 4);
        const uint32_t n = GetU32(header + 8);
        // A record that runs past the end leaves nothing after it to find.
        if (n > size - pos || p > size - pos - n) break;
        const uint64_t next = pos + n + p;
        const bool plausible = n < kMaxNameBytes && u <= p * kMaxExpansion + kExpansionSlack;
        if (plausible && set.Read(rawName, n) == n &&
            WriteRecord(set, destFolder ? destFolder : "", rawName, n, u, p)) {
            if (count) ++*count;
            if (total) *total += u;
        }
        pos = next;
    }
    set.Close();
    PackFile::Delete(setPath);
    return 0;
}
