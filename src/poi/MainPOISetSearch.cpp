// The main set's side of a POI search: areas and type codes become runs of POI indexes, every POI of
// the runs goes through the filters cheapest first, and the ones that pass become records.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dqorutil/GeoMath.h"
#include "dqorutil/ProgressHandle.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "poi/MainPOISet.h"
#include "poi/POIGridInfo.h"
#include "poi/POIRecords.h"
#include "poi/POISearch.h"

namespace {

constexpr int32_t kProgressEvery = 500;
constexpr int32_t kCancelEvery = 50;
constexpr int32_t kQueryBytes = 127;
constexpr int kDistanceKind = 0;
// The windows the searched tables are read through.
constexpr uint32_t kLocWindow = 1024;
constexpr uint32_t kAddressWindow = 128;

int32_t CurrentLanguageId() {
    Language* language = GetLanguage();
    return language ? language->CurrentLanguageId() : 0;
}

// The query as 8-bit text, at most kQueryBytes bytes cut on a character, and its characters.
int32_t NarrowQuery(const CWideString& query, char (&out)[kQueryBytes + 1]) {
    out[0] = 0;
    const char* text = query.GetNarrowText();
    if (text == nullptr) return 0;
    size_t n = strnlen(text, kQueryBytes + 1);
    if (n > kQueryBytes) {
        n = kQueryBytes;
        while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(out, text, n);
    out[n] = 0;
    int32_t characters = 0;
    for (size_t i = 0; i < n; ++i)
        if ((uint8_t(out[i]) & 0xC0) != 0x80) ++characters;
    return characters;
}

} // namespace

bool POISearch_InRadius(int32_t x, int32_t y, int32_t cx, int32_t cy, double miles, double* distance) {
    *distance = kPOINoDistance;
    const int64_t d = int64_t(miles * kPOIMicroDegreesPerMile);
    if (std::llabs(int64_t(y) - cy) > d) return false;
    // Twice the mean latitude: a degree of longitude is shorter the farther from the equator.
    const int64_t s = std::llabs(int64_t(y) + cy);
    const int64_t dx = std::llabs(int64_t(x) - cx);
    bool inBox;
    if (s < 120000002) inBox = 2 * d >= dx;
    else if (s < 150000002) inBox = 4 * d >= dx;
    else if (s > 164000001) inBox = true;
    else inBox = 8 * d >= dx;
    if (!inBox) return false;
    *distance = GeoDistance(x, y, cx, cy, kDistanceKind);
    return *distance <= miles;
}

int32_t MainPOISet::GridIndexOf(uint32_t gridId) {
    uint32_t first = 0;
    if (!LevelGridId(0, &first)) return -1;
    for (uint32_t i = 0; i < m_levelGridIds.Count(); ++i)
        if (m_levelGridIds[i] == gridId) return int32_t(i);
    return -1;
}

GridInfoRecord* MainPOISet::FetchGridInfo(int32_t gridIndex, GridInfoCacheOwner* owner) {
    return GridTables().FetchGridInfo(m_info.setId, gridIndex, owner);
}

void MainPOISet::CollectRuns(std::vector<POIRun>& out, const CDynArray<uint32_t>* areas,
                             const CDynArray<uint16_t>* typeCodes, GridInfoCacheOwner* owner) {
    GridTables().CollectRuns(out, m_info.setId, m_loc.GetCount(), areas, typeCodes, owner);
}

int32_t MainPOISet::CountInAreas(const CDynArray<uint32_t>* areas, const CDynArray<uint16_t>* typeCodes,
                                 GridInfoCacheOwner* owner) {
    std::vector<POIRun> runs;
    CollectRuns(runs, areas, typeCodes, owner);
    int64_t total = 0;
    for (const POIRun& r : runs)
        total += r.count;
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}

int32_t MainPOISet::EstimateSearchSteps(const CDynArray<uint32_t>* areas, const CDynArray<uint16_t>* typeCodes,
                                        void* cacheOwner) {
    if (areas == nullptr) return 0;
    int32_t steps = 0;
    for (uint32_t a = 0; a < areas->Count(); ++a) {
        CDynArray<uint32_t> one(1);
        one.Append((*areas)[a]);
        const int32_t c = CountInAreas(&one, typeCodes, static_cast<GridInfoCacheOwner*>(cacheOwner));
        if (c > 0) steps += c / kProgressEvery + 1;
    }
    return steps;
}

int32_t MainPOISet::RunSearch(POISearchRequest& request, SearchKind kind) {
    if (request.results == nullptr || request.params == nullptr) return 0;
    POISearchParams& params = *request.params;
    std::vector<POIRun> runs;
    CollectRuns(runs, request.areas, request.typeCodes, request.cacheOwner);
    char query[kQueryBytes + 1];
    const int32_t queryChars = NarrowQuery(params.query, query);
    const bool byBucket = query[0] != 0 && params.matchMode == kPOIMatchPrefixWithBuckets;
    const bool radius = params.radiusOn && params.radius > 0;
    const bool contains = params.matchMode == kPOIMatchAnywhere;
    const int32_t language = CurrentLanguageId();
    const int32_t setId = m_info.setId;
    int32_t made = 0;
    int64_t examined = 0;
    ProgressHandle* progress = request.progress;
    for (const POIRun& run : runs) {
        for (int32_t i = run.first; i < run.first + run.count; ++i) {
            const bool passed = [&] {
                POILocRecord loc;
                if (m_loc.ReadAt(uint32_t(i), loc, kLocWindow) != 1) loc = POILocRecord::Default();
                const int32_t x = loc.x, y = loc.y >> 1;
                if (m_deleted.IsDeleted(uint32_t(i))) return false;
                POIInfRecord info;
                bool haveInfo = false;
                auto readInfo = [&] {
                    if (!haveInfo && !ReadInfo(i, info)) info = POIInfRecord();
                    haveInfo = true;
                };
                if (params.stateFilter != 0) {
                    readInfo();
                    POICcpRecord address;
                    if (info.addressIndex == POIInfRecord::kNone ||
                        m_ccp.ReadAt(info.addressIndex, address, kAddressWindow) != 1 ||
                        int32_t(address.stateCode) != params.stateFilter)
                        return false;
                }
                if (byBucket) {
                    readInfo();
                    if (!m_index[0].MatchesBucket(query, int32_t(info.nameRef), info.nameCount)) return false;
                }
                double distance = kPOINoDistance;
                bool measured = false;
                if (radius) {
                    measured = true;
                    if (!POISearch_InRadius(x, y, params.centreX, params.centreY, params.radius, &distance)) {
                        ++params.radiusRejects;
                        return false;
                    }
                }
                char name[kPOINameBytes] = "";
                if (request.wantName) {
                    readInfo();
                    if (!m_index[0].FetchMatchingName(int32_t(info.nameRef), info.nameCount, name, language, query,
                                                      queryChars, contains, true))
                        return false;
                }
                uint32_t gridId = 0;
                uint16_t typeCode = 0;
                LocatePOI(i, &gridId, &typeCode);
                POIPlainRecord* record = kind == SearchKind::kFull    ? new POIRecord(i, setId)
                                         : kind == SearchKind::kNamed ? new POINamedRecord(i, setId)
                                                                      : new POIPlainRecord(i, setId);
                if (record == nullptr) return false;
                record->typeCode = typeCode;
                record->stateCode = 0;
                record->countryCode = 0;
                record->x = x;
                record->y = y;
                record->gridId = int32_t(gridId);
                if (request.wantName) record->SetName(name, -1);
                if (request.wantDistance) {
                    if (!measured && (params.originX != 0 || params.originY != 0))
                        distance = GeoDistance(x, y, params.originX, params.originY, kDistanceKind);
                    record->SetDistance(distance);
                }
                if (request.fillDetails && kind == SearchKind::kFull) {
                    readInfo();
                    ReadDetailsBrief(info, *static_cast<POIRecord*>(record), params.detailFlag != 0);
                }
                if (request.results->Append(record) == CPtrArray::kFailed) {
                    delete record;
                    return false;
                }
                return true;
            }();
            if (passed) ++made;
            ++examined;
            if (progress && params.reportProgress && examined % kProgressEvery == 0) progress->Advance(1);
            if (progress && examined % kCancelEvery == 0 && progress->IsCancelled()) return made;
        }
        if (progress && progress->IsCancelled()) return made;
    }
    return made;
}

int32_t MainPOISet::SearchFull(POISearchRequest* request) {
    return request ? RunSearch(*request, SearchKind::kFull) : 0;
}

int32_t MainPOISet::SearchNamed(POISearchRequest* request) {
    return request ? RunSearch(*request, SearchKind::kNamed) : 0;
}

int32_t MainPOISet::SearchPlain(POISearchRequest* request) {
    return request ? RunSearch(*request, SearchKind::kPlain) : 0;
}

int32_t MainPOISet::SearchDetailed(POISearchRequest* request) {
    if (request == nullptr || request->results == nullptr) return 0;
    POIRecordList<POINamedRecord> named(8);
    POISearchRequest inner = *request;
    inner.results = &named;
    inner.fillDetails = 0;
    inner.wantName = 1;
    inner.wantDistance = 0;
    RunSearch(inner, SearchKind::kNamed);
    const uint8_t flag = request->params ? request->params->detailFlag : 1;
    for (uint32_t k = 0; k < named.Count(); ++k) {
        const POINamedRecord* found = named.GetAt(k);
        POIDetailRecord* detail = new POIDetailRecord(found->poiIndex, found->setId);
        if (detail && (ReadPOI(*detail, flag) != 1 || request->results->Append(detail) == CPtrArray::kFailed))
            delete detail;
    }
    return int32_t(request->results->Count());
}
