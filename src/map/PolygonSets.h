// The coast and political-boundary polygon sets of the installed map, read whole at start-up from the
// folder of Directories\PolyDir (little-endian):
//   "<base>.crd"  8 bytes a point  {x, y} micro-degrees
//   "coast.thn"   1 byte a point   low 4 bits: the detail level from which the point is drawn
//   "<base>.chn"  8 bytes a chain  {first point, point count}: one polyline or ring
//   "<base>.set"  24 bytes a set   {first chain, chain count, min x, min y, max x, max y}
// Counts are the file sizes over the record sizes, rounded down; the bytes past the last whole record
// are not read.
//
// The files are installed or left by earlier runs, so the tables are checked as they are read: a chain
// reaching outside the points and a set reaching outside the chains are dropped (a dropped chain keeps
// its position, as sets address chains by position, and is emptied), and a thinning file whose length
// is not the point count is replaced by the fallback of all 1.
//
// Threads: loaded in the Map module's Init and ReloadMapData, read afterwards; no lock.
#pragma once

#include <cstdint>

#include "dqorutil/GeoMath.h"

struct PolygonChain {
    int32_t firstPoint;
    int32_t pointCount;
};
static_assert(sizeof(PolygonChain) == 8, "chain record");

struct PolygonSet {
    int32_t firstChain;
    int32_t chainCount;
    int32_t minX, minY, maxX, maxY;
};
static_assert(sizeof(PolygonSet) == 24, "set record");

// A file of fixed-size records read whole: the record count is the size over the record size; the
// data is read only when there is at least one record, and a failed read leaves the count 0.
class PolygonRecordFile {
public:
    static constexpr uint32_t kPathChars = 259;

    explicit PolygonRecordFile(uint32_t recordBytes) : m_recordBytes(recordBytes) {}
    ~PolygonRecordFile() { Close(); }
    PolygonRecordFile(const PolygonRecordFile&) = delete;
    PolygonRecordFile& operator=(const PolygonRecordFile&) = delete;

    void Open(const char* path);
    void Close();
    const uint8_t* Data() const { return m_data; }
    uint32_t Count() const { return m_count; }
    const char* Path() const { return m_path; }

private:
    uint32_t m_recordBytes;
    uint8_t* m_data = nullptr; // program heap
    uint32_t m_count = 0;
    char m_path[kPathChars + 1] = {};
};

// One family of sets ("coast" with thinning, "politcal" without).
class PolygonSetTables {
public:
    static constexpr int32_t kWorldMinX = -180000000;
    static constexpr int32_t kWorldMinY = -90000000;
    static constexpr int32_t kWorldMaxX = 180000000;
    static constexpr int32_t kWorldMaxY = 90000000;

    // What the last Load refused.
    struct Refusals {
        uint32_t chains = 0;
        uint32_t sets = 0;
        bool thinning = false; // a thinning file of the wrong length
    };

    PolygonSetTables() = default;
    ~PolygonSetTables() { Free(); }
    PolygonSetTables(const PolygonSetTables&) = delete;
    PolygonSetTables& operator=(const PolygonSetTables&) = delete;

    // Replaces the tables by the files "<directory><base>.*" (directory with its separator).
    void LoadCoast(const char* directory);
    void LoadPolitical(const char* directory);
    void Free();

    uint32_t SetCount() const { return m_setCount; }
    uint32_t ChainCount() const { return m_chainCount; }
    uint32_t PointCount() const { return m_points.Count(); }
    const PolygonSet* Sets() const { return m_sets; }
    const PolygonChain* Chains() const { return m_chains; }
    const GeoPoint* Points() const { return reinterpret_cast<const GeoPoint*>(m_points.Data()); }
    // The thinning bytes, or the fallback; null before the points were loaded.
    const uint8_t* Thinning() const { return m_thinning.Count() ? m_thinning.Data() : m_fallback; }
    bool UsesFallback() const { return m_fallback != nullptr; }
    const Refusals& Refused() const { return m_refused; }

private:
    void Load(const char* directory, const char* base, bool coast);
    // Reads "<path>" whole into a new program-heap array of records; the count.
    template <class T> static uint32_t ReadTable(const char* path, T** out);
    void CheckChains();
    void CheckSets();

    PolygonRecordFile m_points{8};
    PolygonRecordFile m_thinning{1};
    uint8_t* m_fallback = nullptr;
    PolygonChain* m_chains = nullptr;
    uint32_t m_chainCount = 0;
    PolygonSet* m_sets = nullptr;
    uint32_t m_setCount = 0;
    Refusals m_refused;
};
