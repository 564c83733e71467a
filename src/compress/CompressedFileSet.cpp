#include <cstring>

#include "compress/Compress.h"
#include "compress/EntryWriter.h"
#include "compress/Inflater.h"
#include "compress/api/PdsPack.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DevicePath.h"
#include "dqorutil/FileFunctions.h"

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
bool WriteRecord(CFileStream* set, const char16_t* destFolder, const char* rawName, uint32_t n, uint32_t u,
                 uint32_t p) {
    RecordBuffers b;
    b.packed = static_cast<uint8_t*>(CHeap::AllocOrFallback(p, "FileSet", true, false));
    b.unpacked = static_cast<uint8_t*>(CHeap::AllocOrFallback(u, "FileSet", true, false));
    if (b.packed == nullptr || b.unpacked == nullptr) return false;
    if (File_Read(set, b.packed, p, 1) != p) return false;
    if (Decompress(b.unpacked, u, b.packed, p) != Inflater::kOk) return false;

    char name[kMaxNameBytes];
    if (!CheckEntryName(rawName, n, name, sizeof name)) return false;
    CWideString wide;
    wide.AssignNarrow(name, static_cast<int32_t>(n));
    EntryWriter writer;
    if (!writer.Begin(destFolder, DevicePath(wide.GetBuffer()))) return false;
    if (writer.Write(b.unpacked, u) != u) return false;
    return writer.Commit();
}

} // namespace

int Comp_DecompressFile(const char* setPath, const char* destFolder, uint32_t* count, uint32_t* total) {
    if (count) *count = 0;
    if (total) *total = 0;
    CFileSystem* fs = File_GetFileSystem();
    if (fs == nullptr || setPath == nullptr) return 0;
    CFileStream* set = fs->OpenFileA(setPath, kOpenRead, kKindBinary, 0, nullptr);
    if (set == nullptr) return 0;
    const std::u16string dest = NarrowPathToWide(destFolder ? destFolder : "");
    const int64_t length = File_GetSize(set);
    const uint64_t size = length > 0 ? uint64_t(length) : 0;
    char rawName[kMaxNameBytes];
    for (uint64_t pos = 0; size - pos >= kRecordHeaderBytes;) {
        uint8_t header[kRecordHeaderBytes];
        if (File_Seek(set, int64_t(pos), kSeekStart) != 0 ||
            File_Read(set, header, kRecordHeaderBytes, 1) != kRecordHeaderBytes)
            break;
        pos += kRecordHeaderBytes;
        const uint32_t u = GetU32(header);
        const uint32_t p = GetU32(header + 4);
        const uint32_t n = GetU32(header + 8);
        // A record that runs past the end leaves nothing after it to find.
        if (n > size - pos || p > size - pos - n) break;
        const uint64_t next = pos + n + p;
        const bool plausible = n < kMaxNameBytes && u <= p * kMaxExpansion + kExpansionSlack;
        if (plausible && File_Read(set, rawName, n, 1) == n &&
            WriteRecord(set, dest.c_str(), rawName, n, u, p)) {
            if (count) ++*count;
            if (total) *total += u;
        }
        pos = next;
    }
    File_Close(set);
    fs->DeleteFileNarrow(setPath);
    return 0;
}
