/*
 * Loads the coast and political polygon tables and makes their cross-references fit before they
 * can be read. Load works from the bottom up, points, then chains, then sets, because each table
 * is checked against the count of the one before it. Bad chains are emptied in place, while bad
 * sets are removed by closing up the array. When no usable set remains, a single world-wide set
 * over all chains stands in.
 */
#include "map/PolygonSets.h"

#include <cstdio>
#include <cstring>

#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"

namespace {

constexpr uint32_t kPathBytes = PolygonRecordFile::kPathChars + 1;

void Compose(char* out, const char* directory, const char* base, const char* extension) {
    std::snprintf(out, kPathBytes, "%s%s.%s", directory ? directory : "", base, extension);
}

// The whole file in a program-heap block, or null (missing, unreadable, empty).
uint8_t* ReadWhole(const char* path, size_t* size) {
    *size = 0;
    CFileSystem* fs = GetFileSystem();
    uint8_t* data = nullptr;
    if (fs == nullptr || fs->ReadWholeFileNarrow(path, &data, size) != CFileSystem::kFileRead) return nullptr;
    if (*size == 0) {
        ProgramFree(data);
        return nullptr;
    }
    return data;
}

} // namespace

void PolygonRecordFile::Open(const char* path) {
    Close();
    std::snprintf(m_path, sizeof m_path, "%s", path);
    size_t size = 0;
    m_data = ReadWhole(path, &size);
    // Rounded down to whole records: 20 bytes of 8-byte records count as 2. A count of 0 also
    // frees the block, so Data() is null whenever Count() is 0.
    m_count = m_data ? uint32_t(size / m_recordBytes) : 0;
    if (m_count == 0) Close();
}

void PolygonRecordFile::Close() {
    if (m_data) ProgramFree(m_data);
    m_data = nullptr;
    m_count = 0;
}

template <class T> uint32_t PolygonSetTables::ReadTable(const char* path, T** out) {
    *out = nullptr;
    size_t size = 0;
    uint8_t* data = ReadWhole(path, &size);
    const uint32_t count = uint32_t(size / sizeof(T));
    if (data == nullptr || count == 0) {
        if (data) ProgramFree(data);
        return 0;
    }
    // The block is the program heap's (aligned for any record); only whole records are addressed.
    *out = reinterpret_cast<T*>(data);
    return count;
}

void PolygonSetTables::LoadCoast(const char* directory) {
    Load(directory, "coast", true);
}

void PolygonSetTables::LoadPolitical(const char* directory) {
    Load(directory, "politcal", false);
}

// Pointers and counts are reset as well as freed, because Load calls this before every load and
// the destructor calls it again.
void PolygonSetTables::Free() {
    m_points.Close();
    m_thinning.Close();
    ProgramFree(m_fallback);
    ProgramFree(m_chains);
    ProgramFree(m_sets);
    m_fallback = nullptr;
    m_chains = nullptr;
    m_sets = nullptr;
    m_chainCount = 0;
    m_setCount = 0;
}

void PolygonSetTables::Load(const char* directory, const char* base, bool coast) {
    Free();
    m_refused = {};
    char path[kPathBytes];
    Compose(path, directory, base, "crd");
    m_points.Open(path);
    if (coast) {
        // Without points the coast stays wholly empty, with no fallback set either.
        if (m_points.Count() == 0) return;
        Compose(path, directory, base, "thn");
        m_thinning.Open(path);
        // Thinning bytes are addressed by point, so the counts must match. A missing file has
        // count 0 and goes to the fallback without being noted as refused.
        if (m_thinning.Count() != 0 && m_thinning.Count() != m_points.Count()) {
            m_refused.thinning = true;
            m_thinning.Close();
        }
        if (m_thinning.Count() == 0) {
            m_fallback = static_cast<uint8_t*>(AllocBlock(m_points.Count(), "coast.thn", true, false));
            if (m_fallback) std::memset(m_fallback, 1, m_points.Count());
        }
    }
    Compose(path, directory, base, "chn");
    m_chainCount = ReadTable(path, &m_chains);
    // Must run before CheckSets. Emptied chains keep their places, so m_chainCount is still the
    // right limit for the sets.
    CheckChains();
    // The political sets mean nothing without chains.
    if (!coast && m_chainCount == 0) return;
    Compose(path, directory, base, "set");
    m_setCount = ReadTable(path, &m_sets);
    CheckSets();
    if (m_setCount != 0) return;
    // Reached both when the set file is missing and when CheckSets dropped every set; in the
    // latter case it has already freed the old array, so the pointer can be overwritten.
    m_sets = static_cast<PolygonSet*>(AllocBlock(sizeof(PolygonSet), "polygon set", true, false));
    if (m_sets == nullptr) return;
    *m_sets = PolygonSet{0, int32_t(m_chainCount), kWorldMinX, kWorldMinY, kWorldMaxX, kWorldMaxY};
    m_setCount = 1;
}

void PolygonSetTables::CheckChains() {
    const int64_t points = m_points.Count();
    for (uint32_t i = 0; i < m_chainCount; ++i) {
        PolygonChain& c = m_chains[i];
        // The sum is taken in 64 bits, since two large int32 values could overflow. With 100
        // points, {90, 10} passes and {90, 11} is emptied.
        if (c.firstPoint >= 0 && c.pointCount >= 0 && int64_t(c.firstPoint) + c.pointCount <= points) continue;
        c = PolygonChain{0, 0};
        ++m_refused.chains;
    }
}

void PolygonSetTables::CheckSets() {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_setCount; ++i) {
        const PolygonSet& s = m_sets[i];
        // Compacts in place: kept never exceeds i, so a write cannot overtake a set not yet
        // checked.
        if (s.firstChain >= 0 && s.chainCount >= 0 && int64_t(s.firstChain) + s.chainCount <= int64_t(m_chainCount))
            m_sets[kept++] = s;
        else
            ++m_refused.sets;
    }
    m_setCount = kept;
    if (kept == 0 && m_sets) {
        ProgramFree(m_sets);
        m_sets = nullptr;
    }
}
