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

// EstimateSearchSteps divides by the same number that RunSearch advances on, so changing it in one
// place only would put the progress bar out of step with its estimate.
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
    // Looking one byte past the limit is enough to tell a query that fits from a longer one,
    // without walking the whole text.
    size_t n = strnlen(text, kQueryBytes + 1);
    if (n > kQueryBytes) {
        // text[n] is the first byte dropped. While it continues a character, the cut moves back:
        // with a three-byte character at bytes 126 to 128, n goes from 127 to 126 and the
        // character is left out whole.
        n = kQueryBytes;
        while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(out, text, n);
    out[n] = 0;
    // Continuation bytes are skipped, so a two-byte letter counts once. RunSearch hands this count
    // to FetchMatchingName along with the bytes.
    int32_t characters = 0;
    for (size_t i = 0; i < n; ++i)
        if ((uint8_t(out[i]) & 0xC0) != 0x80) ++characters;
    return characters;
}

// Where a run's box lies against the radius test: every POI in it passes, every one fails, or the
// POIs are tested one by one.
enum class Placement { kInside, kOutside, kMixed };

// The factor of the radius test's longitude box at twice the mean latitude s; 0 when it always passes.
int64_t BoxFactor(int64_t s) {
    // The bounds end at mean latitudes of 60, 75 and 82 degrees and must stay equal to those in
    // POISearch_InRadius, since PlaceBox answers in its stead. The factor never shrinks as s grows
    // (0 standing for no limit), and PlaceBox relies on that when it tries only the two ends of a
    // span.
    if (s < 120000002) return 2;
    if (s < 150000002) return 4;
    if (s > 164000001) return 0;
    return 8;
}

// Twice the mean latitudes of y in [minY, maxY] with cy: the smallest and largest |y + cy|.
void MeanLatitudeSpan(int64_t minY, int64_t maxY, int64_t cy, int64_t* smallest, int64_t* largest) {
    // When the sums change sign inside the box, the smallest is 0 and not one of the ends: y from
    // -3 to 5 with cy 1 gives lo -2 and hi 6, so smallest 0 and largest 6. The sums are 64-bit, so
    // two large latitudes can't overflow.
    const int64_t lo = minY + cy, hi = maxY + cy;
    *largest = std::max(std::llabs(lo), std::llabs(hi));
    *smallest = lo <= 0 && hi >= 0 ? 0 : std::min(std::llabs(lo), std::llabs(hi));
}

// The radius test (POISearch_InRadius) decided for every point of the box at once where it can be:
// the steps it takes are bounded over the box, the distance from above by the path along the
// centre's meridian and then its parallel, with a margin for rounding.
Placement PlaceBox(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, int32_t cx, int32_t cy,
                   double miles) {
    constexpr double kMargin = 1e-9;
    constexpr int64_t kFarMicroDegrees = 10000000; // 10 degrees: no box this wide is judged whole
    // Truncated exactly as in POISearch_InRadius; another rounding here could place a box
    // differently from the test of its points.
    const int64_t d = int64_t(miles * kPOIMicroDegreesPerMile);
    // The near steps are 0 when the centre lies within the box's span, the far steps reach to the
    // more distant edge. Near steps can prove that every point fails, far steps that every point
    // passes.
    const int64_t nearDy = cy < minY ? int64_t(minY) - cy : cy > maxY ? int64_t(cy) - maxY : 0;
    const int64_t farDy = std::max(std::llabs(int64_t(minY) - cy), std::llabs(int64_t(maxY) - cy));
    const int64_t nearDx = cx < minX ? int64_t(minX) - cx : cx > maxX ? int64_t(cx) - maxX : 0;
    const int64_t farDx = std::max(std::llabs(int64_t(minX) - cx), std::llabs(int64_t(maxX) - cx));
    int64_t sSmall = 0, sLarge = 0;
    MeanLatitudeSpan(minY, maxY, cy, &sSmall, &sLarge);
    if (nearDy > d) return Placement::kOutside;
    // The largest mean latitude gives the most generous longitude box. If even the nearest edge
    // falls outside that one, no point can pass; a factor of 0 lets any longitude through, so
    // nothing can be ruled out.
    const int64_t widest = BoxFactor(sLarge);
    if (widest != 0 && nearDx > widest * d) return Placement::kOutside;
    // Some point may fail the latitude step here, or the box is too large to judge, so its POIs
    // are tested singly. kMixed is the answer whenever in doubt: it costs time but never changes a
    // result.
    if (farDy > d || farDy > kFarMicroDegrees || farDx > kFarMicroDegrees) return Placement::kMixed;
    // For kInside the strictest factor counts, the one at the smallest mean latitude, because
    // every point has to get through its own longitude box.
    const int64_t narrowest = BoxFactor(sSmall);
    if (narrowest != 0 && farDx > narrowest * d) return Placement::kMixed;
    const double along = GeoDistance(cx, int32_t(cy + farDy), cx, cy, kDistanceKind) +
                         GeoDistance(int32_t(cx + farDx), cy, cx, cy, kDistanceKind);
    return along * (1.0 + kMargin) + kMargin <= miles ? Placement::kInside : Placement::kMixed;
}

// Checked only in SummariesUsable, before the runs are walked, so one search may grow the
// summaries past this. The next search that asks for them then drops them all rather than the
// oldest.
constexpr size_t kSummaryBytesKept = size_t(8) << 20;

} // namespace

// The two box tests come first because they need only integer arithmetic. *distance stays
// kPOINoDistance if either rejects the point, but holds the measured value when the point fails on
// the distance itself.
bool POISearch_InRadius(int32_t x, int32_t y, int32_t cx, int32_t cy, double miles, double* distance) {
    *distance = kPOINoDistance;
    const int64_t d = int64_t(miles * kPOIMicroDegreesPerMile);
    if (std::llabs(int64_t(y) - cy) > d) return false;
    // Twice the mean latitude: a degree of longitude is shorter the farther from the equator.
    const int64_t s = std::llabs(int64_t(y) + cy);
    const int64_t dx = std::llabs(int64_t(x) - cx);
    bool inBox;
    // With both points at latitude 70, s is 140000000 and the second band applies: dx may be up to
    // 4 * d, as a degree of longitude is only about a third as long there as at the equator.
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
    // The id written to first isn't used; only the success of the call matters. A failure gives
    // -1, the same answer as for an id that isn't in the table.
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

// Adds up run lengths without reading a POI, so deleted ones and those a filter would reject are
// counted too. The sum is kept in 64 bits and capped at INT32_MAX.
int32_t MainPOISet::CountInAreas(const CDynArray<uint32_t>* areas, const CDynArray<uint16_t>* typeCodes,
                                 GridInfoCacheOwner* owner) {
    std::vector<POIRun> runs;
    CollectRuns(runs, areas, typeCodes, owner);
    int64_t total = 0;
    for (const POIRun& r : runs)
        total += r.count;
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}

// cacheOwner must really point to a GridInfoCacheOwner, as it is cast unchecked. Null areas give 0
// steps.
int32_t MainPOISet::EstimateSearchSteps(const CDynArray<uint32_t>* areas, const CDynArray<uint16_t>* typeCodes,
                                        void* cacheOwner) {
    if (areas == nullptr) return 0;
    int32_t steps = 0;
    for (uint32_t a = 0; a < areas->Count(); ++a) {
        CDynArray<uint32_t> one(1);
        one.Append((*areas)[a]);
        // Each area is rounded up by itself, and an area with no POIs adds nothing. 1200 POIs give
        // 1200 / 500 + 1 = 3 steps; two areas of 300 give 2, though RunSearch advances once in 600
        // POIs.
        const int32_t c = CountInAreas(&one, typeCodes, static_cast<GridInfoCacheOwner*>(cacheOwner));
        if (c > 0) steps += c / kProgressEvery + 1;
    }
    return steps;
}

// May empty m_summaries, so call it before taking pointers from Summary, not while one is in use.
bool MainPOISet::SummariesUsable() {
    // Tables held in memory are being changed: no summary stands for them.
    if (m_loc.IsLoaded() || m_inf.IsLoaded() || m_names[0].IsLoaded() || m_refs[0].IsLoaded() ||
        m_gnx.IsLoaded())
        return false;
    // Summaries hold coordinates and name bytes copied out of these tables. One changed counter is
    // enough to drop them all, since nothing records which run a change touched.
    const uint32_t stamp[5] = {m_loc.Changes(), m_inf.Changes(), m_names[0].Changes(), m_refs[0].Changes(),
                               m_gnx.Changes()};
    if (!std::equal(stamp, stamp + 5, m_summaryStamp) || m_summaryBytes > kSummaryBytesKept) {
        m_summaries.clear();
        m_summaryBytes = 0;
        std::copy(stamp, stamp + 5, m_summaryStamp);
    }
    return true;
}

// Builds the box on first use and adds the names only when a text search first needs them. The
// pointer leads into m_summaries and belongs to it; null means an empty or negative run, which
// RunSearch treats as having no summary.
MainPOISet::RunSummary* MainPOISet::Summary(const POIRun& run, bool withNames) {
    if (run.count <= 0 || run.first < 0) return nullptr;
    // The start goes in the upper half and the length in the lower, so runs that start alike but
    // differ in length get separate summaries: first 3 and count 5 make 0x0000000300000005.
    const uint64_t key = (uint64_t(uint32_t(run.first)) << 32) | uint32_t(run.count);
    auto found = m_summaries.find(key);
    if (found == m_summaries.end()) {
        RunSummary made;
        for (int32_t i = run.first; i < run.first + run.count; ++i) {
            POILocRecord loc;
            // An unreadable location falls back to the default record, as it does in RunSearch, so
            // the box covers the very points the search would test.
            if (m_loc.ReadAt(uint32_t(i), loc, kLocWindow) != 1) loc = POILocRecord::Default();
            const int32_t x = loc.x, y = loc.y >> 1;
            // The first POI sets all four edges, so the box holds nothing but the run's own
            // points.
            if (i == run.first) made.minX = made.maxX = x, made.minY = made.maxY = y;
            made.minX = std::min(made.minX, x), made.maxX = std::max(made.maxX, x);
            made.minY = std::min(made.minY, y), made.maxY = std::max(made.maxY, y);
        }
        m_summaryBytes += sizeof(RunSummary);
        found = m_summaries.emplace(key, std::move(made)).first;
    }
    RunSummary& summary = found->second;
    if (withNames && !summary.hasNames) {
        summary.nameEnds.reserve(size_t(run.count));
        for (int32_t i = run.first; i < run.first + run.count; ++i) {
            POIInfRecord info;
            // A POI whose info can't be read still gets an entry in nameEnds, which must stay one
            // per POI for the position in the run to serve as its index.
            if (!ReadInfo(i, info)) info = POIInfRecord();
            m_index[0].AppendSearchKeys(int32_t(info.nameRef), info.nameCount, summary.names);
            // Keys of 4, 0 and 6 bytes give the ends 4, 4 and 10. The owner of a byte is the first
            // POI whose end lies beyond it: byte 3 belongs to POI 0, byte 4 to POI 2.
            summary.nameEnds.push_back(uint32_t(summary.names.size()));
        }
        summary.hasNames = true;
        m_summaryBytes += summary.names.size() + summary.nameEnds.size() * sizeof(uint32_t);
    }
    return &summary;
}

// Returns the number of records appended, also after a cancel; those already in the list stay
// there. Null results or params give 0.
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
    // A run whose box lies wholly inside or outside the circle skips the radius test, and with a text
    // looked for anywhere only the POIs whose names hold its bytes are read: the others would fail at
    // the name at the latest, and what happens before it (the deletion mark, the count of POIs
    // outside the circle) happens alike.
    const bool plainSteps = params.stateFilter == 0 && !byBucket;
    const bool summaries = plainSteps && SummariesUsable();
    std::string keys;
    const bool prefilter = summaries && request.wantName && contains && query[0] != 0 &&
                           POINameIndex::SearchKeysOfQuery(query, keys);
    std::vector<uint8_t> named;
    for (const POIRun& run : runs) {
        RunSummary* summary = summaries && (radius || prefilter) ? Summary(run, prefilter) : nullptr;
        Placement placement = Placement::kMixed;
        if (summary && radius)
            placement = PlaceBox(summary->minX, summary->minY, summary->maxX, summary->maxY, params.centreX,
                                 params.centreY, params.radius);
        const bool filtered = summary && prefilter;
        if (filtered) {
            // The POIs of the run whose bytes hold the query's.
            named.assign(size_t(run.count), 0);
            const char* bytes = summary->names.data();
            const size_t total = summary->names.size();
            size_t from = 0;
            while (from + keys.size() <= total) {
                const void* hit = memmem(bytes + from, total - from, keys.data(), keys.size());
                if (hit == nullptr) break;
                const size_t at = size_t(static_cast<const char*>(hit) - bytes);
                const size_t poi = size_t(std::upper_bound(summary->nameEnds.begin(), summary->nameEnds.end(),
                                                           uint32_t(at)) -
                                          summary->nameEnds.begin());
                if (poi >= named.size()) break;
                named[poi] = 1;
                // One hit settles a POI, so the search goes on at the next one's first byte. A hit
                // running over into the next POI's bytes would only send this POI down the full
                // path, where FetchMatchingName decides, and can't hide a hit of the next.
                from = summary->nameEnds[poi];
            }
        }
        for (int32_t i = run.first; i < run.first + run.count; ++i) {
            const bool shortcut = placement == Placement::kOutside || (filtered && !named[size_t(i - run.first)]);
            // The first branch never passes a POI; it only keeps radiusRejects right. The second
            // does the real filtering and makes the record.
            const bool passed = shortcut ? [&] {
                // Deleted POIs leave before any counting, in both branches.
                if (m_deleted.IsDeleted(uint32_t(i))) return false;
                if (placement == Placement::kOutside) {
                    ++params.radiusRejects;
                } else if (placement == Placement::kMixed && radius) {
                    // The name already rules this POI out, but with the box undecided it still has
                    // to be measured to know whether it counts as outside the circle.
                    POILocRecord loc;
                    if (m_loc.ReadAt(uint32_t(i), loc, kLocWindow) != 1) loc = POILocRecord::Default();
                    double distance = kPOINoDistance;
                    if (!POISearch_InRadius(loc.x, loc.y >> 1, params.centreX, params.centreY, params.radius,
                                            &distance))
                        ++params.radiusRejects;
                }
                return false;
            }() : [&] {
                POILocRecord loc;
                if (m_loc.ReadAt(uint32_t(i), loc, kLocWindow) != 1) loc = POILocRecord::Default();
                const int32_t x = loc.x, y = loc.y >> 1;
                if (m_deleted.IsDeleted(uint32_t(i))) return false;
                POIInfRecord info;
                bool haveInfo = false;
                // Reads the info at most once per POI, and only when a filter or the record needs
                // it. A failed read leaves a blank record and isn't tried again.
                auto readInfo = [&] {
                    if (!haveInfo && !ReadInfo(i, info)) info = POIInfRecord();
                    haveInfo = true;
                };
                // With a state asked for, a POI with no address or an unreadable one is rejected.
                // 0 turns the filter off.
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
                // Runs for a box placed inside as well: the distance measured here is the one the
                // record gets.
                if (radius) {
                    measured = true;
                    if (!POISearch_InRadius(x, y, params.centreX, params.centreY, params.radius, &distance)) {
                        ++params.radiusRejects;
                        return false;
                    }
                }
                char name[kPOINameBytes] = "";
                // Without wantName the query text isn't compared here, and the bucket test is the
                // only one that looks at it.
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
                    // After a radius test the distance stays the one from the centre, even if an
                    // origin is given. An origin of 0, 0 counts as none, and the record then gets
                    // kPOINoDistance.
                    if (!measured && (params.originX != 0 || params.originY != 0))
                        distance = GeoDistance(x, y, params.originX, params.originY, kDistanceKind);
                    record->SetDistance(distance);
                }
                // The kind is checked as well as the flag because the cast below holds only for a
                // record made as POIRecord.
                if (request.fillDetails && kind == SearchKind::kFull) {
                    readInfo();
                    ReadDetailsBrief(info, *static_cast<POIRecord*>(record), params.detailFlag != 0);
                }
                // The list didn't take the record, so it is freed here and the POI isn't counted
                // in made.
                if (request.results->Append(record) == CPtrArray::kFailed) {
                    delete record;
                    return false;
                }
                return true;
            }();
            if (passed) ++made;
            // Rejected POIs count too, and the count runs on across runs: with runs of 300 and 400
            // the first step comes at the 200th POI of the second.
            ++examined;
            if (progress && params.reportProgress && examined % kProgressEvery == 0) progress->Advance(1);
            if (progress && examined % kCancelEvery == 0 && progress->IsCancelled()) return made;
        }
        // Catches a cancel between runs, as many short runs may go by before examined reaches a
        // multiple of kCancelEvery.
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

// Searches first with light named records in a local list, then reads the details of the hits
// alone. The result is the length of the caller's list, so records in it before the call are
// counted too.
int32_t MainPOISet::SearchDetailed(POISearchRequest* request) {
    if (request == nullptr || request->results == nullptr) return 0;
    POIRecordList<POINamedRecord> named(8);
    // The copy shares the caller's params, so radiusRejects and the progress reports still reach
    // the caller. wantName is forced on so that the query text is matched.
    POISearchRequest inner = *request;
    inner.results = &named;
    inner.fillDetails = 0;
    inner.wantName = 1;
    inner.wantDistance = 0;
    // The count isn't needed: after a cancel, the hits found so far still get their details.
    RunSearch(inner, SearchKind::kNamed);
    const uint8_t flag = request->params ? request->params->detailFlag : 1;
    for (uint32_t k = 0; k < named.Count(); ++k) {
        const POINamedRecord* found = named.GetAt(k);
        POIDetailRecord* detail = new POIDetailRecord(found->poiIndex, found->setId);
        // A record that can't be read or appended is dropped and the loop goes on, so the caller
        // may get fewer records than there were hits.
        if (detail && (ReadPOI(*detail, flag) != 1 || request->results->Append(detail) == CPtrArray::kFailed))
            delete detail;
    }
    return int32_t(request->results->Count());
}
