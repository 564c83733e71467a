/*
 * Runs an address search step by step: a step cancels its list, puts fresh sources in it, and a
 * later call turns the picked item into the caller's record behind m_target. The street step
 * searches around the place that the city step wrote there, and leaves its pick in m_chosen, from
 * which the house-number and intersection steps build their request. The Start methods only
 * prepare a list; the caller starts its search. ResolveAddress handles a whole address at once on
 * lists 2 and 3 of the same session, and ParseStop turns its answer into the next part to ask for.
 */
#include "geocode/address/SearchSession.h"

#include <cstring>

#include "dqorutil/CHeap.h"
#include "dqorutil/EncodingConversion.h"
#include "geocode/address/PlaceLists.h"
#include "geocode/address/StreetDetailSources.h"
#include "language/Translation.h"
#include "link/NearestLink.h"
#include "stopmgr/RecentPlaceSources.h"

namespace {

namespace SL = SearchSessionLists;

// List n takes the id at index n - 1, so this order fixes the numbers passed to List(). The ids do
// not simply rise: List(3) has 94 and List(4) has 93.
constexpr uint32_t kListIds[SL::kListCount] = {SL::kCities,       SL::kStreets,    SL::kHouseNumbers,
                                               SL::kCrossStreets, SL::kCandidates, SL::kRecentCityPlaces,
                                               SL::kStreetEntry,  SL::kContacts};
constexpr uint32_t kPlainTranslation = 0;
constexpr int32_t kPlaceCityChars = 31;
constexpr int32_t kPlaceStateChars = 3;

CNarrowString Narrow(const char16_t* text) {
    CNarrowString out;
    char utf8[4 * StopRecord::kNameUnits] = {};
    if (text) WideToNarrow(text, -1, utf8, sizeof utf8);
    out.Assign(utf8);
    return out;
}

CNarrowString Narrow(const CWideString& text) {
    return Narrow(text.GetBuffer() ? text.GetBuffer() : u"");
}

CWideString Wide(const char16_t* text) {
    CWideString out;
    out.Assign(text ? text : u"");
    return out;
}

} // namespace

// For a stop or a favourite the pointer leads into the entry itself, so it must not be used once
// the entry is gone.
const StopRecord* SearchSession_LocationOf(const CResultEntry* entry) {
    if (entry == nullptr || entry->Kind() != PlaceList::kItemKind) return nullptr;
    if (const StopRecord* place = PlaceItemStop(entry)) return place;
    if (const auto* stop = dynamic_cast<const StopResultItem*>(entry)) return &stop->stop;
    if (const auto* favourite = dynamic_cast<const FavoriteStopItem*>(entry)) return &favourite->stop;
    return nullptr;
}

SearchSession::SearchSession(const SearchSessionSources& sources) : m_sources(sources) {
    ResetStopRecord(&m_own);
    for (uint32_t i = 0; i < SL::kListCount; ++i)
        m_lists[i] = std::make_unique<CResultList>(kListIds[i]);
}

SearchSession::~SearchSession() {
    // CancelAll stops the sources and drops the chosen entry while the lists still exist. m_state
    // goes before the lists because it was built on pointers to lists 2 and 3.
    CancelAll();
    m_state.reset();
    for (uint32_t i = SL::kListCount; i-- > 0;)
        m_lists[i].reset();
}

CResultList* SearchSession::List(uint32_t n) {
    return n >= 1 && n <= SL::kListCount ? m_lists[n - 1].get() : nullptr;
}

void SearchSession::Clear(CResultList& list) {
    list.CancelSearch();
}

// A null source is skipped, so a failed allocation or a maker that returns nothing just leaves the
// list without it. Setting the preloaded flag beforehand spares the list the preload.
void SearchSession::Add(CResultList& list, TypeAheadSource* source) {
    if (source == nullptr) return;
    list.AddSource(source);
    if (!source->IsPreloaded()) list.SetPreloadNeeded();
}

void SearchSession::SetNumberedPoints(NumberedPointSource* source) {
    if (m_sources.setNumberedPoints) m_sources.setNumberedPoints(source, m_sources.context);
}

// ---- the city step ----

void SearchSession::StartCitySearch(const CWideString& text) {
    CResultList& list = *List(1);
    Clear(list);
    const GeoPlaceSources& geo = m_sources.geo;
    Add(list, CitySearchJob::MakeShortList(geo));
    Add(list, HeapNew<CitySearchJob>(PlaceList::kStateCityJobKind, Narrow(text), CNarrowString(), false,
                                     false, true, geo));
    Add(list, CitySearchJob::MakeFullList(geo));
    Add(list, HeapNew<PostcodeSearchJob>(CNarrowString(), geo));
    Add(list, HeapNew<RecentCitySource>(m_sources.recents));
}

void SearchSession::StartCityTypeAhead(const CWideString& text) {
    CResultList& list = *List(1);
    Clear(list);
    Add(list, HeapNew<PostcodeSearchJob>(Narrow(text), m_sources.geo));
}

void SearchSession::StartPlaceNameSearch(const CWideString& text) {
    CResultList& list = *List(1);
    Clear(list);
    Add(list, HeapNew<CitySearchJob>(PlaceList::kStateCityJobKind, Narrow(text), CNarrowString(), false,
                                     false, true, m_sources.geo));
}

// Returns 1 whenever a target is set: an index past the end, or an item without a location, leaves
// the record as it was.
int SearchSession::TakeCityResult(uint32_t i) {
    if (m_target == nullptr) return 0;
    CResultList& list = *List(1);
    if (i < list.Items().Count())
        if (const StopRecord* place = SearchSession_LocationOf(list.Items().GetAt(i)))
            StopRecord_Copy(m_target, place);
    return 1;
}

// Looks a recent city up again by its names in list 6 and accepts it only if the answer is
// unambiguous. The search has to wait, since the items are read right after it.
int SearchSession::ResolveCityEntry(const CResultEntry* entry) {
    if (m_target == nullptr || entry == nullptr) return 0;
    const auto* recent = dynamic_cast<const RecentCityItem*>(entry);
    if (recent == nullptr) return 0;
    CResultList& list = *List(6);
    Clear(list);
    Add(list, HeapNew<CitySearchJob>(PlaceList::kCityJobKind, Narrow(recent->state), Narrow(recent->county),
                                     false, true, true, m_sources.geo));
    list.StartSearch(recent->city, true, false);
    const StopRecord* first =
        list.Items().Count() ? SearchSession_LocationOf(list.Items().GetAt(0)) : nullptr;
    if (first == nullptr) return 0;
    // Repeats of one place are fine, two places are not: results A, A give A, while A, A, B return
    // 0 and leave the target untouched. Later items without a location are passed over.
    for (uint32_t i = 1; i < list.Items().Count(); ++i) {
        const StopRecord* other = SearchSession_LocationOf(list.Items().GetAt(i));
        if (other && StopRecord_Compare(first, other) != 0) return 0;
    }
    StopRecord_Copy(m_target, first);
    return 1;
}

// ---- the street step ----

void SearchSession::StartStreetSearch(bool withStopLists, bool sortByMatch) {
    if (m_target == nullptr) return;
    CResultList& list = *List(2);
    Clear(list);
    const StopRecord& place = *m_target;
    StreetSearchJob* streets = StreetSearchJob::Acquire(place, true, m_sources.geo);
    Add(list, streets);
    // The street search offers the centre row itself: a second one from the recent streets showed the
    // city's centre twice (the list drops only repeats of one source's payload).
    if (withStopLists)
        Add(list, HeapNew<RecentStreetSource>(Wide(place.City), Wide(place.State), Wide(place.County),
                                              streets == nullptr, m_sources.recents));
    list.SetScoreByMatch(sortByMatch);
    // Nearby places are looked up around the target's coordinate, so the record must hold the
    // city's position by now.
    if (sortByMatch) {
        if (m_sources.makeCategorySource)
            Add(list, m_sources.makeCategorySource(place.Longitude, place.Latitude, m_sources.context));
        if (m_sources.makeNameSource)
            Add(list, m_sources.makeNameSource(place.Longitude, place.Latitude, m_sources.context));
    }
}

void SearchSession::StartStreetSearchFor(const StopRecord& record) {
    CResultList& list = *List(2);
    Clear(list);
    Add(list, StreetSearchJob::Acquire(record, false, m_sources.geo));
    Add(list, HeapNew<RecentStreetSource>(Wide(record.City), Wide(record.State), Wide(record.County), false,
                                          m_sources.recents));
}

// The session owns one reference to the chosen entry, which keeps it alive when its list is
// refilled. The new entry is taken before the old one is released, and choosing the same entry
// twice leaves the count alone.
void SearchSession::SetChosenEntry(CResultEntry* entry) {
    if (entry == m_chosen) return;
    if (entry) entry->AddRef();
    CResultEntry* before = m_chosen;
    m_chosen = entry;
    if (before) before->Release();
}

// A centre row is known by its text alone, compared with the key in the current language, or with
// the key itself where the translation is empty.
bool SearchSession::IsCentre(const CResultEntry& entry, const char* key) const {
    CWideString text = TranslateString(key, kPlainTranslation);
    if (text.IsEmpty()) text.AssignNarrow(key);
    return entry.text.Equals(text);
}

void SearchSession::Snap(StopRecord& record) const {
    Link_GetNearestGridAndLink(record, 0, SL::kSnapMode, true, 0, false, m_sources.geo.links);
}

// The entry becomes the chosen one even without a target; null clears the choice and still answers
// kChosen. Only the two centre rows change the record here.
int32_t SearchSession::ApplyChoice(CResultEntry* entry) {
    SetChosenEntry(entry);
    if (entry == nullptr || m_target == nullptr) return SL::kChosen;
    if (IsCentre(*entry, StreetSearch::kCityCentreKey)) {
        Snap(*m_target);
        return SL::kCentre;
    }
    if (IsCentre(*entry, StreetSearch::kPostcodeCentreKey)) {
        // The snap comes first because the place look-up below reads the link it leaves in Grid[0]
        // and Link[0].
        Snap(*m_target);
        StopRecord& r = *m_target;
        char16_t zip[StopRecord::kZipUnits] = {};
        // City, State and County are rewritten in place, while the zip lands in a local buffer and
        // the record keeps its own. The sizes add one for the terminator: 32 for the city, 4 for
        // the state.
        Geo_GetNearestPlaceText(r.Longitude, r.Latitude, r.Grid[0], r.Link[0], r.City, kPlaceCityChars + 1,
                                r.State, kPlaceStateChars + 1, r.County, zip, StopRecord::kZipUnits, 0,
                                m_sources.geo);
        return SL::kCentre;
    }
    return SL::kChosen;
}

// Searches list 7 for the entry's text and accepts it only when exactly one item comes back and it
// is a strong street match; two strong matches answer kNotResolved. The city centre is settled
// earlier, without changing m_chosen.
int32_t SearchSession::ApplyStreetEntry(CResultEntry* entry) {
    if (m_target == nullptr) return SL::kNoRecord;
    if (entry == nullptr) return SL::kNotResolved;
    if (IsCentre(*entry, StreetSearch::kCityCentreKey)) {
        Snap(*m_target);
        return SL::kCentre;
    }
    CResultList& list = *List(7);
    Clear(list);
    StreetSearchJob* job = StreetSearchJob::Acquire(*m_target, false, m_sources.geo);
    if (job == nullptr) return SL::kNotResolved;
    // The job is loaded here on the calling thread. The release store makes the loaded data
    // visible to a thread that reads the flag with acquire.
    if (!job->IsPreloaded()) {
        job->Preload();
        job->preloaded.store(true, std::memory_order_release);
    }
    Add(list, job);
    list.StartSearch(entry->text, true, false);
    if (list.Items().Count() != 1) return SL::kNotResolved;
    CResultEntry* only = list.Items().GetAt(0);
    const auto* street = dynamic_cast<const StreetResultItem*>(only);
    if (street == nullptr || !street->strong) return SL::kNotResolved;
    return ApplyChoice(only);
}

// ---- the house-number, candidate and intersection steps ----

StreetSearchJob* SearchSession::JobOf(const StreetResultItem& item) {
    // Searches the street jobs of list 2, then list 7, for a result with the same match and street
    // name. Once that job has left both lists the answer is null, and the chosen street no longer
    // yields a request.
    for (uint32_t n : {2u, 7u}) {
        CResultList& list = *List(n);
        for (uint32_t s = 0; s < list.Sources().Count(); ++s) {
            TypeAheadSource* source = list.Sources().AtOrDefault(s);
            if (source == nullptr || source->kind != StreetSearch::kJobKind) continue;
            auto* job = static_cast<StreetSearchJob*>(source);
            for (uint32_t r = 0; r < job->results.Count(); ++r) {
                const StreetResultEntry* e = job->results.GetAt(r);
                if (e->match == item.match && e->name.Equals(item.streetName)) return job;
            }
        }
    }
    return nullptr;
}

bool SearchSession::ChosenRequest(StreetChoice* out) {
    const auto* street = dynamic_cast<const StreetResultItem*>(m_chosen);
    if (street == nullptr || street->match < 0) return false;
    const StreetSearchJob* job = JobOf(*street);
    return job != nullptr && job->GetChoice(street, out) != 0;
}

// Returns 1 if some record of the street has a non-zero lowest number: 0, 0, 12 give 1, all zeros
// give 0. The source joins list 3 in both cases.
int SearchSession::StartHouseNumberSearch() {
    CResultList& list = *List(3);
    Clear(list);
    StreetChoice choice;
    if (!ChosenRequest(&choice)) return 0;
    auto* source = HeapNew<HouseNumberSource>(choice, m_sources.geo);
    if (source == nullptr) return 0;
    source->preloaded.store(true, std::memory_order_release);
    bool numbered = false;
    for (uint32_t i = 0; i < source->Engine().RecordCount() && !numbered; ++i)
        numbered = source->Engine().Record(i)->lowest != 0;
    Add(list, source);
    return numbered ? 1 : 0;
}

// An item for a single address is copied to the target, if there is one, and answers 1. Several
// addresses go to list 5 for ShowCandidates and answer 0, as does an index without an item.
int SearchSession::SelectResult(uint32_t i) {
    CResultList& list = *List(3);
    const HouseNumberItem* item = ResultListItems::GetHouseNumberItem(list, i);
    if (item == nullptr) return 0;
    if (item->group.entries.size() == 1) {
        if (m_target) StopRecord_Copy(m_target, &item->group.entries.front().stop);
        return 1;
    }
    // ShowCandidates may have given the map a source of list 5, so the map is told to drop it
    // before that list is cancelled.
    SetNumberedPoints(nullptr);
    CResultList& candidates = *List(5);
    Clear(candidates);
    auto* source = HeapNew<SearchListSource>(item->group);
    if (source) source->preloaded.store(true, std::memory_order_release);
    Add(candidates, source);
    return 0;
}

NumberedPointSource* SearchSession::FindCandidateSource(CResultList& list) {
    for (uint32_t s = 0; s < list.Sources().Count(); ++s) {
        TypeAheadSource* source = list.Sources().AtOrDefault(s);
        if (source && source->kind == StreetDetailList::kCandidateSourceKind)
            return static_cast<SearchListSource*>(source);
    }
    return nullptr;
}

void SearchSession::ShowCandidates() {
    CResultList& list = *List(5);
    SetNumberedPoints(FindCandidateSource(list));
    list.StartSearch(CWideString(), true, false);
}

void SearchSession::StartIntersectionSearch() {
    CResultList& list = *List(4);
    Clear(list);
    StreetChoice choice;
    if (!ChosenRequest(&choice)) return;
    auto* source = HeapNew<IntersectionSource>(choice, m_sources.geo);
    if (source) source->preloaded.store(true, std::memory_order_release);
    Add(list, source);
}

// ---- whole addresses ----

int32_t SearchSession::ResolveAddress(StopRecord* record) {
    // Made on first use and kept for later calls. It works on the lists of the street and
    // house-number steps, so a call here disturbs a search those steps still need.
    if (!m_state) m_state = std::make_unique<AddressSearchState>(nullptr, List(2), List(3), m_sources.geo);
    if (!m_state || record == nullptr) return SL::kNotFound;
    StopRecord found;
    const uint32_t flags =
        m_state->Resolve(Narrow(record->Address), Narrow(record->City), Narrow(record->State),
                         Narrow(record->County), Narrow(record->Zip), &found);
    // The matched street becomes the chosen one, so the house-number step can go on from it; a
    // null item clears the earlier choice.
    SetChosenEntry(const_cast<StreetResultItem*>(m_state->currentStreetItem));
    // The caller's Name is saved and put back around the copy, which happens even when the answer
    // is kNotFound.
    char16_t name[StopRecord::kNameUnits];
    std::memcpy(name, record->Name, sizeof name);
    StopRecord_Copy(record, &found);
    std::memcpy(record->Name, name, sizeof name);
    // The strictest test comes first and needs every bit of the mask, because a result that passes
    // it may pass the looser ones below too.
    if ((flags & AddressSearch::kStreetAndNumber) == AddressSearch::kStreetAndNumber)
        return SL::kResolvedExactly;
    if ((flags & AddressSearch::kPlaceFound) && (flags & 0x06)) return SL::kResolvedNearest;
    if (flags & AddressSearch::kPlaceFound) return SL::kResolvedPlace;
    return SL::kNotFound;
}

namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Whether the street line holds a house number, in either order a country writes it: its first word
// starts with a digit, or its last word is digits.
bool LineHasNumber(const char16_t* line) {
    int32_t first = 0;
    while (first < StopRecord::kAddressUnits && (line[first] == u' ' || line[first] == u','))
        ++first;
    if (first >= StopRecord::kAddressUnits || line[first] == 0) return false;
    if (IsDigit(line[first])) return true;
    int32_t end = first;
    while (end < StopRecord::kAddressUnits && line[end] != 0)
        ++end;
    // Trailing separators are cut, then the digits are walked back: "Hauptstr. 12," counts, "Road
    // A12" does not because a letter stands before the digits, and "Main St 12b" does not end in a
    // digit.
    while (end > first && (line[end - 1] == u' ' || line[end - 1] == u','))
        --end;
    int32_t start = end;
    while (start > first && IsDigit(line[start - 1]))
        --start;
    return start < end && (start == first || line[start - 1] == u' ' || line[start - 1] == u',');
}

} // namespace

int32_t SearchSession::ParseStop(StopRecord* record) {
    if (record == nullptr) return SL::kParseCity;
    // A street matched without a number is taken whole by the resolver; the user still owes the number.
    const bool numbered = LineHasNumber(record->Address);
    // The line is checked for a number beforehand because this call rewrites Address. Matched
    // exactly, "Main St" answers kParseHouseNumber and "12 Main St" kParseComplete.
    switch (ResolveAddress(record)) {
    case SL::kResolvedExactly: return numbered ? SL::kParseComplete : SL::kParseHouseNumber;
    case SL::kResolvedNearest: return SL::kParseHouseNumber;
    case SL::kResolvedPlace: return SL::kParseStreet;
    default: return SL::kParseCity;
    }
}

// The map lets go of the candidates before their list is cancelled. The target and the address
// state stay, so the session can be used again.
void SearchSession::CancelAll() {
    SetNumberedPoints(nullptr);
    for (auto& list : m_lists)
        if (list) list->CancelSearch();
    SetChosenEntry(nullptr);
}
