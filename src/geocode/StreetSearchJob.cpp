/*
 * Runs a street search for one place, from the place record to the road segments of the chosen
 * street. Prepare turns the place into grid cells and gathers the candidates, Search matches a
 * text against them and hands the results to the listener, and GetChoice leads from a delivered
 * item back to its segments. Items refer to candidates by index, so they belong to the candidates
 * of the last Prepare. One finished job is kept in the module: Acquire returns it when the same
 * place is asked for again, and Destroy puts a job there instead of deleting it.
 */
#include "geocode/StreetSearchJob.h"

#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/EncodingConversion.h"
#include "geocode/GeoContext.h"
#include "geocode/GeoContextList.h"
#include "geocode/GeoModule.h"
#include "geocode/NameIndexReaders.h"
#include "geocode/StreetListCache.h"
#include "grid/GridRef.h"
#include "grid/StreetNamesRecord.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "link/NearestLink.h"
#include "link/StreetNames.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"

namespace {

constexpr uint16_t kCityType = 1;
constexpr uint16_t kPostcodeAreaType = 2;
constexpr uint16_t kPostcodePointType = 8;
constexpr int32_t kRegionCodeChars = 15;
constexpr int32_t kNoLink = -1;

const region::RegionTables* TablesOf(const GeoPlaceSources& sources) {
    return sources.links.tables ? sources.links.tables : GetRegionTables();
}

std::string Utf8(const char16_t* text) {
    char out[StreetSearch::kTextBytes + 1] = {};
    WideToNarrow(text, -1, out, sizeof out);
    return out;
}

// Stops at the terminator both texts share, so leftovers behind it don't count. A field filled to
// its last unit needs no terminator.
bool SameText(const char16_t* a, const char16_t* b, int32_t units) {
    for (int32_t i = 0; i < units; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

// The fallback applies when there is no store; with one, its answer is returned as it is.
int32_t SettingOr(const char* section, const char* key, int32_t missing) {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(section, key) : missing;
}

// The translation of a key as UTF-8; the key itself without a language.
CNarrowString Translated(const char* key) {
    CNarrowString out;
    char text[StreetSearch::kCentreTextChars + 1] = {};
    Language* language = GetLanguage();
    if (language == nullptr || language->TranslateToNarrow(key, text, sizeof text) < 0) {
        out.Assign(key);
        return out;
    }
    // An empty translation also falls back to the key, so the user doesn't see a blank entry.
    out.Assign(text[0] ? text : key);
    return out;
}

} // namespace

// 0 or less turns the search off and 2 or more turns it on. A setting of 1 decides by the place:
// on for the listed jurisdictions, elsewhere only below kMidStringMaxCells cells.
bool StreetSearch::MidStringEnabled(int32_t setting, uint32_t cells, int32_t codeB) {
    if (setting <= 0) return false;
    if (setting >= 2) return true;
    for (int32_t code : kMidStringJurisdictions)
        if (codeB == code) return true;
    return cells < kMidStringMaxCells;
}

// Parses the line in a temporary context and writes the first place found to out. Returns 0 and
// leaves out untouched when the line can't be parsed or nothing is found.
int StreetSearch::FindPlaceStop(const char* placeLine, const GeoPlaceSources& sources, StopRecord* out) {
    GeoContextList* list = Geo_GetContextList();
    if (list == nullptr || out == nullptr || placeLine == nullptr) return 0;
    const int32_t index = list->Create(sources);
    GeoContext* context = Geo_GetContext(index);
    if (context == nullptr) return 0;
    CWideString line;
    line.AssignNarrow(placeLine);
    int found = 0;
    if (context->parser.Parse(line) >= 0) {
        // FindPlace resets the parser: the texts go over as copies.
        const CWideString postcode = context->parser.postcode, place = context->parser.place,
                          state = context->parser.state, county = context->parser.extra;
        const int32_t count = context->FindPlace(postcode.GetLength() ? postcode.GetBuffer() : nullptr,
                                                 place.GetLength() ? place.GetBuffer() : nullptr,
                                                 state.GetBuffer(), county.GetBuffer());
        if (count > 0) {
            ResetStopRecord(out);
            context->GetResult(0, out);
            found = 1;
        }
    }
    // The context was made for this call alone and is removed whether or not a place was found.
    list->Delete(index);
    return found;
}

// ---- the item ----

StreetResultItem::StreetResultItem(const CWideString& displayText, int32_t value, bool centre,
                                   const StreetResultEntry& entry)
    : CResultEntry(displayText, CWideString(), value, centre, &m_info), strong(entry.strong),
      inArea(entry.inArea), match(entry.match), streetName(entry.name) {
    CWideString second;
    second.AssignNarrow(StreetSearch::kSecondName);
    secondText = second;
    // The base receives the address of m_info before that member is constructed, so its kind can
    // be set only here.
    m_info.kind = StreetSearch::kItemKind;
}

// A three-way comparison despite its name: 0 means the same item, otherwise the sign gives an
// order by kind, candidate, name and strength.
int StreetResultItem::IsSameAs(const CResultEntry& other) const {
    const int32_t theirs = other.Kind();
    if (theirs != StreetSearch::kItemKind) {
        const int32_t d = StreetSearch::kItemKind - theirs;
        return d < 0 ? -1 : (d > 0 ? 1 : 0);
    }
    // Equal kinds are what permits this cast.
    const auto& o = static_cast<const StreetResultItem&>(other);
    if (match == o.match && streetName.Equals(o.streetName) && strong == o.strong) return 0;
    if (match != o.match) return match < o.match ? -1 : 1;
    const int c = std::strcmp(streetName.GetBuffer() ? streetName.GetBuffer() : "",
                              o.streetName.GetBuffer() ? o.streetName.GetBuffer() : "");
    if (c != 0) return c < 0 ? -1 : 1;
    return strong ? 1 : -1;
}

// ---- life of a job ----

StreetSearchJob::StreetSearchJob(const StopRecord& q, bool centre, const GeoPlaceSources& sources)
    : query(q), addCentreEntry(centre ? 1 : 0), m_sources(sources), m_asked(q) {
    kind = StreetSearch::kJobKind;
    maxResults = SettingOr("User Settings", "MaxTypeAhead", 0);
    // Read once, with the other settings of the job: a settings look-up costs as much as a search.
    m_deleteOutOfCity = SettingOr(GeoModule::kSection, "DeleteOutOfCityMatches", 0) != 0;
    cityLink =
        (query.Type == kCityType || query.Type == kPostcodeAreaType) && Geo_UseCityLink(m_sources.registry);
    // Must be set before the current road is read. ReadCurrentRoad may change query, while m_asked
    // keeps the place as it was asked for, and Fits compares with that.
    positionMode = query.Type == kPostcodePointType;
    if (positionMode) ReadCurrentRoad();
}

StreetSearchJob::~StreetSearchJob() {
    // The view is bound to the grid's table, so it goes before the grid.
    HeapDelete(m_openNames);
    HeapDelete(m_openGrid);
}

StreetSearchJob* StreetSearchJob::Cached() {
    return GeoModule::Instance().CachedStreetJob();
}

// The city, state and county texts are compared in addition to the record comparison. The sources
// must be the very same objects, since they are compared by address.
bool StreetSearchJob::Fits(const StopRecord& q, bool centre, const GeoPlaceSources& sources) const {
    return StopRecord_Compare(&m_asked, &q) == 0 && m_asked.Type == q.Type &&
           addCentreEntry == (centre ? 1 : 0) && SameText(m_asked.City, q.City, StopRecord::kCityUnits) &&
           SameText(m_asked.State, q.State, StopRecord::kStateUnits) &&
           SameText(m_asked.County, q.County, StopRecord::kCountyUnits) &&
           m_sources.registry == sources.registry && m_sources.links.manager == sources.links.manager &&
           m_sources.links.indexes == sources.links.indexes;
}

// Returns the kept job if it fits, else a new one. The caller ends its use of either with Destroy,
// which leaves the kept job alone.
StreetSearchJob* StreetSearchJob::Acquire(const StopRecord& q, bool centre, const GeoPlaceSources& sources) {
    StreetSearchJob* cached = Cached();
    if (cached && cached->Fits(q, centre, sources)) {
        // What a cancelled Prepare left is only part of the place.
        if (!cached->m_complete.load(std::memory_order_acquire))
            cached->preloaded.store(false, std::memory_order_release);
        return cached;
    }
    return HeapNew<StreetSearchJob>(q, centre, sources);
}

// Doesn't delete this job but keeps it for the next Acquire and deletes the one it displaces.
void StreetSearchJob::Destroy() {
    GeoModule& geo = GeoModule::Instance();
    if (geo.CachedStreetJob() == this) return;
    StreetSearchJob* before = geo.ExchangeCachedStreetJob(this);
    // The exchange may hand back this same job if it was stored since the check above; it must not
    // be deleted then.
    if (before != this) HeapDelete(before);
}

void StreetSearchJob::DropCached() {
    HeapDelete(GeoModule::Instance().ExchangeCachedStreetJob(nullptr));
}

// Results and cached names refer to candidates by index, so they have to go together with matches.
void StreetSearchJob::Reset() {
    grids.ResetStorage();
    cityAreas.ResetStorage();
    postcodes.ResetStorage();
    prefixWordMap.ResetStorage();
    typeWordMap.ResetStorage();
    matches.ResetStorage();
    results.Clear();
    ForgetNames();
}

bool StreetSearchJob::Cancelled() const {
    return progress.IsCancelled();
}

void StreetSearchJob::Preload() {
    Prepare();
}

void StreetSearchJob::Search(const CWideString& text) {
    char narrow[StreetSearch::kTextBytes + 1] = {};
    if (text.GetLength()) WideToNarrow(text.GetBuffer(), int32_t(text.GetLength()), narrow, sizeof narrow);
    Search(narrow);
}

void StreetSearchJob::ReadCurrentRoad() {
    // Without a link the nearest one is looked up first. Of the place texts fetched with it only
    // the county goes into query; the others end with this block.
    if (query.Link[0] == kNoLink) {
        Link_GetNearestGridAndLink(query, 0, GeoPlace::kSnapMode, true, 0, false, m_sources.links);
        char16_t city[StopRecord::kCityUnits] = {}, state[StopRecord::kStateUnits] = {},
                 zip[StopRecord::kZipUnits] = {};
        Geo_GetNearestPlaceText(query.Longitude, query.Latitude, query.Grid[0], query.Link[0], city,
                                StopRecord::kCityUnits, state, StopRecord::kStateUnits, query.County, zip,
                                StopRecord::kZipUnits, 0, m_sources);
    }
    // With no grid or link currentRoad stays empty, and MatchText then moves no entry to the top.
    if (query.Grid[0] == -1 || query.Link[0] < 0) return;
    char name[StreetSearch::kCurrentRoadBytes + 1] = {};
    GridRef grid = Link_OpenGrid(m_sources.links, uint32_t(query.Grid[0]));
    if (!grid.HasGrid()) return;
    Link_GetPlainStreetName(grid, query.Link[0], name, sizeof name, StreetNameOptions(), m_sources.names);
    currentRoad.Assign(name);
}

int32_t StreetSearchJob::Prepare() {
    // Set to false first and to true only at the very end, so a run that is cancelled in between
    // shows as incomplete to Acquire.
    m_complete.store(false, std::memory_order_release);
    Reset();
    codeA = codeB = 0;
    const region::RegionTables* tables = TablesOf(m_sources);
    char region[kRegionCodeChars + 1] = {};
    if (tables) {
        tables->GetCurrentRegionCode(region, kRegionCodeChars);
        // An unknown jurisdiction gives a negative index, which becomes 0.
        codeA = std::max(
            0, tables->FindJurisdiction(region, query.State, region::kFormState, region::kSpaceState));
        codeB = std::max(
            0, tables->FindJurisdiction(region, query.State, region::kFormAbbrev, region::kSpaceState));
    }
    SearchAreaSources areas{m_sources.links.indexes, m_sources.registry};
    GridRect square{};
    if (positionMode) {
        Geo_GridsNearPoint(query.Longitude, query.Latitude, grids, &square, areas);
    } else if (cityLink) {
        const std::string city = Utf8(query.City), county = Utf8(query.County);
        Geo_FindCityAreas(codeA, city.c_str(), county.c_str(), cityAreas, m_sources.registry);
        Geo_AreasToGrids(cityAreas, grids, m_sources.registry);
        if (query.Type == kPostcodeAreaType) {
            CDynArray<uint32_t> fromPostcodes{StreetSearch::kSmallGrowBy};
            Geo_CollectStopGrids(query.City, query.County, codeA, codeB, query.Zip, query.Grid[0], query.Size,
                                 postcodes, fromPostcodes, true, areas);
            // The postcodes replace a city without cells, and cityLink is switched off so that the
            // candidates are gathered by grid below. Otherwise the smaller set wins: 12 cells from
            // the city and 5 from the postcodes leave the 5.
            if (grids.Count() == 0) {
                grids = fromPostcodes;
                cityLink = 0;
            } else if (fromPostcodes.Count() < grids.Count()) {
                grids = fromPostcodes;
            }
        }
    } else {
        Geo_CollectStopGrids(query.City, query.County, codeA, codeB, query.Zip, query.Grid[0], query.Size,
                             postcodes, grids, query.Type == kPostcodeAreaType, areas);
    }
    if (Cancelled()) return 0;

    const int32_t setting = SettingOr(GeoModule::kSection, "MidStringGeocoding", 0);
    // Depends on the number of cells and on codeB, so it can't be settled before both are known.
    midStringOn = StreetSearch::MidStringEnabled(setting, grids.Count(), codeB) ? 1 : 0;

    if (cityLink) {
        char postcode[PostcodeText::kBytes] = {};
        // A postcode is passed on only when there is exactly one. Copying one byte less than the
        // buffer holds keeps its final zero.
        if (query.Type == kPostcodeAreaType && postcodes.Count() == 1)
            std::memcpy(postcode, postcodes.AtOrDefault(0).text, PostcodeText::kBytes - 1);
        GatherCityLinks(postcode);
    } else {
        GatherGrids(positionMode ? &square : nullptr);
    }
    if (Cancelled()) return 0;
    // Pairs with the acquiring load in Acquire: a thread that sees true also sees the candidates
    // gathered before it.
    m_complete.store(true, std::memory_order_release);
    return int32_t(matches.Count());
}

// ---- searching ----

int32_t StreetSearchJob::Search(const char* text) {
    results.Clear();
    if (m_neighbourText.IsEmpty()) m_neighbourText = Translated(StreetSearch::kNeighbourKey);
    const bool empty = text == nullptr || text[0] == 0;
    // An empty text matches nothing for a city, but in position mode it lists the streets around
    // the point.
    if (matches.Count() > 0 && (!empty || positionMode)) MatchText(text ? text : "");
    if (addCentreEntry) {
        StreetResultEntry centre;
        centre.inArea = 1;
        // The centre has no candidate; the negative index is what the later steps recognise it by.
        centre.match = StreetSearch::kNoResult;
        centre.name =
            Translated(positionMode ? StreetSearch::kPostcodeCentreKey : StreetSearch::kCityCentreKey);
        StreetResultEntry* copy = HeapNew<StreetResultEntry>(centre);
        // Inserted after matching, so neither the order nor the cut to maxResults affects it, and
        // the list can be one longer than maxResults. If the insertion fails, the copy still
        // belongs to this function.
        if (copy && results.Insert(copy, 0) == CPtrArray::kFailed) HeapDelete(copy);
    }
    Deliver();
    return int32_t(results.Count());
}

void StreetSearchJob::Deliver() {
    const uint32_t n = results.Count();
    if (listener) listener->Hold(1);
    for (uint32_t i = 0; i < n && listener; ++i) {
        const StreetResultEntry* entry = results.GetAt(i);
        CWideString shown;
        shown.AssignNarrow(GetDisplayText(i).GetBuffer());
        // The value falls with the position: of three results the first gets 3 and the last 1.
        // Only the first can be the centre entry.
        auto* item = HeapNew<StreetResultItem>(shown, int32_t(n - i), addCentreEntry && i == 0, *entry);
        if (item == nullptr) continue;
        item->AddRef();
        listener->Deliver(item);
        // The list took its own reference when it kept the item; a refused item goes here.
        item->Release();
    }
    if (listener) listener->Hold(0);
}

// Fills out with the place in any case, but returns 1 only when segments were found. For a centre
// entry it therefore returns 0 with the stop and the areas set.
int StreetSearchJob::GetChoice(const StreetResultItem* item, StreetChoice* out) const {
    if (out == nullptr) return 0;
    out->segments.SetCount(0);
    out->cityAreas.SetCount(0);
    out->postcodes.SetCount(0);
    if (item != nullptr && item->match >= 0 && uint32_t(item->match) < matches.Count()) {
        const StreetMatch& chosen = matches.AtOrDefault(uint32_t(item->match));
        for (uint32_t k = uint32_t(item->match); k < matches.Count(); ++k) {
            const StreetMatch& r = matches.AtOrDefault(k);
            // Records of one street lie together, so the first that denotes another street ends
            // the run.
            if (!DenotesSame(chosen, r)) break;
            // A street chosen inside the area leaves out its segments outside; one chosen outside
            // keeps them all.
            if (chosen.InArea() && !r.InArea()) continue;
            StreetSegment segment;
            segment.match = r;
            segment.gridId = GridIdOf(r);
            out->segments.Append(segment);
        }
        out->jurisdiction = chosen.jurisdiction;
    }
    if (item != nullptr) out->streetName = item->streetName;
    out->cityAreas = cityAreas;
    out->cityLink = cityLink;
    out->postcodes = postcodes;
    StopRecord_Copy(&out->stop, &query);
    return out->segments.Count() > 0 ? 1 : 0;
}

uint32_t StreetSearchJob::GridIdOf(const StreetMatch& m) const {
    if (m.cell >= grids.Count()) return GridRef::kNoGrid;
    // The layer already has its bits in place and is simply combined with the cell's id.
    return m.layer | grids.AtOrDefault(m.cell);
}

// Keeps one grid open with its names view, so that neighbouring candidates from the same grid
// don't open it again. The reference shows another grid after a call for a candidate elsewhere.
const GridRef& StreetSearchJob::GridOf(const StreetMatch& m) {
    const uint32_t id = GridIdOf(m);
    if (m_openGrid == nullptr) m_openGrid = HeapNew<GridRef>();
    if (m_openNames == nullptr) m_openNames = HeapNew<StreetNamesView>();
    static const GridRef kNone;
    if (m_openGrid == nullptr || m_openNames == nullptr) return kNone;
    if (id != m_openGridId) {
        m_openGridId = id;
        *m_openGrid = id == GridRef::kNoGrid ? GridRef() : Link_OpenGrid(m_sources.links, id);
        // The view still refers to the previous grid's table and is cleared before it is bound to
        // the new one.
        m_openNames->Reset();
        m_openGrid->BindTable(*m_openNames);
    }
    return *m_openGrid;
}

const StreetNamesView& StreetSearchJob::NamesOf(const StreetMatch& m) {
    // Called for its effect: it binds m_openNames to the candidate's grid.
    GridOf(m);
    static const StreetNamesView kNone;
    return m_openNames ? *m_openNames : kNone;
}
