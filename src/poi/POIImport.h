// The readers of the user's own files of places: comma- and TAB-separated text (".csv", ".tsv"), text
// with scrambled coordinates (".ecs"), the fixed-layout record files (".ov2") and the container kind
// (".qor": the same records plus embedded text blocks, scrambled regions and a signature record), and
// the unpacking of scrambled packages (".ezp"). Each reader appends POIRecords to the user set's array.
//
// All of it is outside input: every read is bounded by the bytes really there (and, inside a record
// file, by the record or block being read), numbers that would overflow make no POI, and a package's
// header name never steers the output path out of its folder.
//
// The scrambling of container regions, of .ecs coordinates and of packages, and the 'h' record, are the
// file formats' own: they hide the data from casual reading and authenticate nothing.
//
// No locks: a reader belongs to the thread that imports (the manager's update thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dqorutil/CFileStream.h"
#include "dqorutil/CPtrArray.h"
#include "dqorutil/CWideString.h"

class POIRecord;
class ProgressHandle;

constexpr uint32_t kImportLineBytes = 1024; // a line buffer; lines of 1023 bytes or more end a file
constexpr uint32_t kImportColumns = 20;     // fields of a line that are read
constexpr uint32_t kImportKeystreamBytes = 1024;
constexpr uint32_t kImportKeyTextBytes = 75;
constexpr uint32_t kImportNameBytes = 255; // a record file's name, at most
constexpr uint32_t kImportSignatureKeyBytes = 64;
constexpr uint32_t kImportEzpNameBytes = 127;
// Scrambled regions open at once (an 'e' region inside another); beyond it a file is refused.
constexpr uint32_t kImportMostRegions = 16;

// The fixed text that keys container regions and seeds the package keystream.
const char* ImportKeyText();

// One scrambled region of the stream.
struct StreamDescrambler {
    uint8_t inactive = 0; // 0: active
    int64_t start = 0;
    uint32_t consumed = 0; // bytes of the region taken so far (the furthest position reached)
    uint32_t length = 0;
    std::string key;
};

// Every byte the readers take passes through here: the stream, the regions that unscramble it, and a
// limit past which nothing is read (the end of the file, or of the block being read).
class POIImportReader {
public:
    // The stream stays the caller's; null reads nothing.
    explicit POIImportReader(CStreamBase* stream);

    bool HasStream() const { return m_stream != nullptr; }
    int64_t Size() const { return m_size; }
    int64_t Tell() const { return m_offset; }
    // Bytes read, unscrambled by every active region that holds them; 0 at the end or the limit.
    uint32_t Read(void* buffer, uint32_t n);
    // To an absolute offset; regions that do not hold it are dropped. False when the stream refused.
    bool Seek(int64_t offset);
    // One line into the zeroed 1024-byte buffer (see the readers); its length.
    uint32_t ReadLine(char* buffer);
    // A region of the length from the current offset, keyed with ImportKeyText; false when too many are
    // open.
    bool AddDescrambler(uint32_t length);
    // Reads stop at the offset (clamped to the file); Limit() is the current one.
    void SetLimit(int64_t end);
    int64_t Limit() const { return m_limit; }
    uint32_t RegionCount() const { return uint32_t(m_regions.size()); }

private:
    CStreamBase* m_stream;
    int64_t m_size = 0;
    int64_t m_offset = 0;
    int64_t m_limit = 0;
    std::vector<StreamDescrambler> m_regions;
};

// What a reader is handed besides the stream.
struct POIImportTarget {
    CPtrArray* records = nullptr; // POIRecords are appended (owned by the array)
    int32_t setId = 0;
    uint16_t type = 0;
    ProgressHandle* progress = nullptr;
};

// Column code of a header field (whole field, letter case ignored): 0 latitude ... 10 phone; -1 none.
int32_t ImportColumnCode(const char* name, uint32_t length);
// Micro-degrees of a coordinate text in any of its forms, -1 when it is none or out of range. Read the
// same whatever the process's locale.
int32_t ParseImportCoordinate(const char* text, bool latitude);
// The POIs of a header line and one POI a line; separator ',' or '\t'.
int32_t ImportDelimitedFile(const POIImportTarget& target, POIImportReader& reader, char separator);
// The .ecs kind: its coordinates restored with the keystream of the file's size and base name.
int32_t ImportEcsFile(const POIImportTarget& target, POIImportReader& reader, const char* path);
// The restored (or, applied to a plain text, the scrambled) coordinate text; false for a text without a
// number. out holds at least 32 bytes.
bool UnscrambleEcsCoordinate(const char* text, bool latitude, uint8_t key, char* out, uint32_t outSize);
// The seed of an .ecs file's keystream: its base name and size.
std::string EcsSeedText(const char* path, int64_t size);
// Record files and containers.
int32_t ImportOv2File(const POIImportTarget& target, POIImportReader& reader);
// 1 when the 4-byte field and digest at the reader's offset match the key of "sk.txt" in the save
// folder.
int32_t CheckImportSignature(POIImportReader& reader);
// SHA-1 chained from the seed, cut to the size; 0 without an output.
int32_t BuildShaKeystream(uint8_t* out, uint32_t size, const char* seed, uint32_t seedLength);
// The unscrambled copy of a package: into output when given, else outputDirectory + the header's
// name, else input + ".dec". 1 when written; 0 (nothing left behind) for an input that cannot be read,
// a header past the file, a name that is not a plain file name, or an output that cannot be written.
int32_t UnpackEzpFile(const CWideString& input, const CWideString& output,
                      const CWideString& outputDirectory);

// Which reader a path takes: the first of ".csv", ".ecs", ".tsv", ".ov2", ".qor" found anywhere in it
// (letter case counting); -1 none.
enum class ImportKind { kNone = -1, kComma = 0, kEcs = 1, kTab = 2, kOv2 = 3, kQor = 4 };
ImportKind ImportKindOfPath(const char* path);
// Runs the reader of the path's kind over the stream; the POIs read.
int32_t ImportPOIFile(const POIImportTarget& target, CStreamBase* stream, const char* path);
