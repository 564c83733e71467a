/*
 * Turns the records of a stop list into type-ahead suggestions. For cities and streets, a search
 * has the stop list build a value list: each stop that passes the filters gives an entry,
 * neighbours with equal text are merged, and the list order is restored. The source then walks its
 * own copy of those values, keeps the ones containing the typed text and delivers them as ranked
 * items. Favourites skip the value list and are read from the stop list one record at a time. The
 * stop list's lock is held only while entries are gathered, so sorting and delivery run outside
 * it.
 */
#include "stopmgr/RecentPlaceSources.h"

#include <algorithm>
#include <cstring>

#include "dqorutil/CHeap.h"
#include "dqorutil/CLock.h"
#include "dqorutil/CaseMapping.h"
#include "dqorutil/EncodingConversion.h"
#include "language/Translation.h"
#include "link/LinkAddress.h"
#include "region/RegionCodes.h"
#include "region/RegionFunctions.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "stopmgr/StopList.h"
#include "stopmgr/StopListModule.h"
#include "stopmgr/StopTexts.h"

namespace {

namespace RP = RecentPlaces;

constexpr uint32_t kPlainTranslation = 0;
constexpr int32_t kRegionBytes = 8;

int Sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

CWideString Text(const char16_t* field) {
    CWideString out;
    out.Assign(field ? field : u"");
    return out;
}

// A filter given (not null) must equal the field, case and accents aside; an empty filter matches only
// an empty field.
bool Passes(const char16_t* filter, const char16_t* field) {
    if (filter == nullptr) return true;
    if (filter[0] == 0 || field[0] == 0) return filter[0] == 0 && field[0] == 0;
    return Text(field).Compare(Text(filter), true) == 0;
}

// Without a translation the key itself is shown, for example "<City Center>".
CWideString Translated(const char* key) {
    CWideString text = TranslateString(key, kPlainTranslation);
    if (text.IsEmpty()) text.AssignNarrow(key);
    return text;
}

// Whether the filter occurs in the text, case aside; an empty filter occurs everywhere.
bool Contains(const CWideString& text, const CWideString& filter) {
    if (filter.IsEmpty()) return true;
    return text.Find(filter.GetBuffer(), 0, true) >= 0;
}

// The reference taken here keeps the item alive through Deliver, whatever the listener does with
// it. A null item, as from a failed allocation, is passed over.
void Offer(TypeAheadListener* listener, CResultEntry* item) {
    if (item == nullptr) return;
    item->AddRef();
    if (listener) listener->Deliver(item);
    item->Release();
}

StopList* OrModule(StopList* list, int32_t index) {
    return list ? list : StopList_Get(index);
}

} // namespace

// A stop rejected by a filter or by the street checks leaves the entry untouched, while an unknown
// kind or an empty text is found only after the entry has been reset. Callers may therefore use
// the entry only when the result is true.
bool StopList_MakeFieldEntry(const StopRecord& stop, int32_t kind, const char16_t* state,
                             const char16_t* city, const char16_t* county, StopFieldEntry* entry) {
    if (entry == nullptr || !Passes(state, stop.State) || !Passes(city, stop.City) ||
        !Passes(county, stop.County))
        return false;
    CWideString street;
    if (kind == RP::kStreetValues || kind == RP::kAddressValues) {
        // An address such as "Main St & 1st Ave" gives neither a street nor an address value.
        if (std::char_traits<char16_t>::find(stop.Address, size_t(StopRecord::kAddressUnits), u'&') !=
            nullptr)
            return false;
        const region::RegionTables* tables = GetRegionTables();
        // The copy below takes the whole Region field, so that field must not be larger than
        // kRegionBytes.
        char region[kRegionBytes] = {};
        std::memcpy(region, stop.Region, sizeof stop.Region);
        // A failed lookup (a negative result) and missing tables both end as country 0.
        const int32_t country =
            tables ? std::max(0, tables->FindJurisdiction(region, stop.State, region::kFormAutomatic,
                                                          region::kSpaceCountry))
                   : 0;
        char16_t name[RP::kStreetChars + 1] = {};
        const uint32_t number =
            Address_SplitHouseNumberW(stop.Address, name, RP::kStreetChars + 1, country, tables);
        // A stop at "Main St" with no number still gives a street value, but no address value.
        if (kind == RP::kAddressValues && number == 0) return false;
        street.Assign(name);
    }
    *entry = StopFieldEntry();
    switch (kind) {
    case RP::kStateValues:
        entry->state = Text(stop.State);
        entry->text = entry->state;
        break;
    case RP::kCityValues: {
        entry->city = Text(stop.City);
        entry->state = Text(stop.State);
        entry->county = Text(stop.County);
        // The parts are joined with commas and empty ones leave no stray separator: Austin, TX and
        // Travis give "Austin, TX, Travis" followed by the current region's county suffix, and
        // without a state "Austin, Travis" and the suffix.
        CWideString text = entry->city;
        if (!entry->state.IsEmpty()) {
            text.Append(u", ");
            text.Append(entry->state);
        }
        if (!entry->county.IsEmpty()) {
            text.Append(u", ");
            text.Append(entry->county);
            const region::RegionTables* tables = GetRegionTables();
            CWideString suffix;
            if (tables) Region_GetCountySuffix(suffix, tables->currentRegion.load(std::memory_order_acquire));
            text.Append(suffix);
        }
        entry->text = text;
        break;
    }
    case RP::kStreetValues:
        entry->street = street;
        entry->text = street;
        break;
    case RP::kAddressValues:
        entry->address = Text(stop.Address);
        entry->street = street;
        entry->text = entry->address;
        break;
    default:
        return false;
    }
    // A stop whose wanted field is empty gives no value, so blank lines don't reach the list.
    return !entry->text.IsEmpty();
}

// Streets "Main St", "Oak Ave", "Main St" get orders 0, 1, 2. Sorting by text puts 0 and 2 side by
// side, 2 is removed, and sorting by order leaves "Main St", "Oak Ave".
int32_t StopList::BuildFieldList(int32_t kind, const char16_t* state, const char16_t* city,
                                 const char16_t* county, bool postcode, bool centre, StopFieldList& out) {
    out.Clear();
    int32_t order = 0;
    // The centre entry takes order 0 before any stop is read, so it comes first after the last
    // sort. Its street stays empty.
    if (kind == RP::kStreetValues && centre) {
        auto* first = HeapNew<StopFieldEntry>();
        if (first) {
            first->text = Translated(postcode ? RP::kPostcodeCentreKey : RP::kCityCentreKey);
            first->centre = 1;
            first->order = order++;
            // The list owns an entry only once Append succeeds; until then it must be freed here.
            if (out.Append(first) == CPtrArray::kFailed) HeapDelete(first);
        }
    }
    {
        CLockGuard guard(m_lock);
        for (uint32_t i = 0; i < m_stops.Count(); ++i) {
            StopFieldEntry entry;
            if (!StopList_MakeFieldEntry(*m_stops.GetAt(i), kind, state, city, county, &entry)) continue;
            entry.order = order++;
            out.AppendCopy(&entry);
        }
    }
    auto sort = [&out](bool byText) {
        // Only the pointers in the array are rearranged; the entries stay where they are.
        StopFieldEntry** items = reinterpret_cast<StopFieldEntry**>(out.Items().Data());
        std::stable_sort(items, items + out.Count(),
                         [byText](const StopFieldEntry* a, const StopFieldEntry* b) {
                             if (byText)
                                 if (const int c = a->text.Compare(b->text, true)) return c < 0;
                             return a->order < b->order;
                         });
    };
    sort(true);
    // Runs from the last index down to 1, so a removal doesn't shift pairs still to be compared.
    // With 0 or 1 entries the body is not entered.
    for (uint32_t i = out.Count(); i-- > 1;)
        if (out.GetAt(i)->text.Equals(out.GetAt(i - 1)->text)) {
            // Of two equal texts the one met first in the list (the lower order) stays.
            const uint32_t doomed = out.GetAt(i)->order > out.GetAt(i - 1)->order ? i : i - 1;
            out.RemoveAt(doomed);
        }
    sort(false);
    return int32_t(out.Count());
}

int StopList_GetFieldEntry(const StopFieldList& list, uint32_t i, StopFieldEntry* entry) {
    if (entry == nullptr || i >= list.Count()) return 0;
    *entry = *list.GetAt(i);
    return 1;
}

// ---- items ----

RecentCityItem::RecentCityItem(const CWideString& text, int32_t rank, const StopFieldEntry& entry)
    : CResultEntry(text, CWideString(), rank, false, &m_info), city(entry.city), state(entry.state),
      county(entry.county) {
    secondText.AssignNarrow(RP::kRecentIcon);
    // The base receives the address of m_info before that member is constructed, so the kind can
    // only be filled in here.
    m_info.kind = RP::kRecentCityItemKind;
}

// For two recent cities the result 1 means only "different" and gives no order between them.
int RecentCityItem::IsSameAs(const CResultEntry& other) const {
    if (other.Kind() != Kind()) return Sign(Kind() - other.Kind());
    const auto* o = dynamic_cast<const RecentCityItem*>(&other);
    if (o == nullptr) return Sign(text.Compare(other.text));
    return city.Equals(o->city) && state.Equals(o->state) && county.Equals(o->county) ? 0 : 1;
}

RecentStreetItem::RecentStreetItem(const CWideString& text, int32_t rank, bool centre,
                                   const CWideString& name)
    : CResultEntry(text, CWideString(), rank, centre, &m_info), street(name) {
    secondText.AssignNarrow(RP::kRecentIcon);
    m_info.kind = RP::kRecentStreetItemKind;
}

// Compares the street and not the shown text, so centre items compare by their empty street.
int RecentStreetItem::IsSameAs(const CResultEntry& other) const {
    if (other.Kind() != Kind()) return Sign(Kind() - other.Kind());
    const auto* o = dynamic_cast<const RecentStreetItem*>(&other);
    if (o == nullptr) return Sign(text.Compare(other.text));
    return Sign(street.Compare(o->street));
}

FavoriteStopItem::FavoriteStopItem(const CWideString& text, int32_t rank, const StopRecord& record)
    : CResultEntry(text, CWideString(), rank, false, &m_info) {
    secondText.AssignNarrow(RP::kFavoriteIcon);
    m_info.kind = RP::kStopItemKind;
    // The item keeps a full copy, so later changes to the list don't affect it.
    std::memcpy(&stop, &record, sizeof stop);
}

int FavoriteStopItem::IsSameAs(const CResultEntry& other) const {
    if (other.Kind() != Kind()) return Sign(Kind() - other.Kind());
    if (const int c = text.Compare(other.text)) return Sign(c);
    const auto* o = dynamic_cast<const FavoriteStopItem*>(&other);
    return o ? Sign(StopRecord_Compare(&stop, &o->stop)) : 1;
}

// ---- sources ----

RecentCitySource::RecentCitySource(StopList* list) : m_list(list) {
    kind = RP::kRecentCitySourceKind;
    // Preload does nothing for this source, so it counts as loaded from construction.
    preloaded.store(true, std::memory_order_release);
}

void RecentCitySource::Destroy() {
    // Sources free themselves this way, so they must be created with HeapNew.
    HeapDelete(this);
}

void RecentCitySource::Search(const CWideString& filter) {
    StopList* list = OrModule(m_list, StopList::kRecents);
    if (list == nullptr || listener == nullptr) return;
    const int32_t n =
        list->BuildFieldList(RP::kCityValues, nullptr, nullptr, nullptr, false, false, m_entries);
    listener->Hold(1);
    // Ranks fall with the position: of three entries the first gets 3 and the last 1. Cancelling
    // leaves the loop rather than the method, so Hold(0) still follows Hold(1).
    for (int32_t i = 0; i < n && !progress.IsCancelled(); ++i) {
        const StopFieldEntry& e = *m_entries.GetAt(uint32_t(i));
        if (Contains(e.text, filter)) Offer(listener, HeapNew<RecentCityItem>(e.text, n - i, e));
    }
    listener->Hold(0);
}

RecentStreetSource::RecentStreetSource(const CWideString& city, const CWideString& state,
                                       const CWideString& county, bool centre, StopList* list)
    : m_city(city), m_state(state), m_county(county), m_centre(centre ? 1 : 0), m_list(list) {
    kind = RP::kRecentStreetSourceKind;
    preloaded.store(true, std::memory_order_release);
}

void RecentStreetSource::Destroy() {
    HeapDelete(this);
}

void RecentStreetSource::Search(const CWideString& filter) {
    StopList* list = OrModule(m_list, StopList::kRecents);
    if (list == nullptr || listener == nullptr) return;
    // A null filter would accept every stop, so a missing buffer becomes an empty text. With no
    // county chosen, only stops without a county pass.
    auto field = [](const CWideString& s) { return s.GetBuffer() ? s.GetBuffer() : u""; };
    const int32_t n = list->BuildFieldList(RP::kStreetValues, field(m_state), field(m_city), field(m_county),
                                           postcode != 0, m_centre != 0, m_entries);
    listener->Hold(1);
    for (int32_t i = 0; i < n && !progress.IsCancelled(); ++i) {
        const StopFieldEntry& e = *m_entries.GetAt(uint32_t(i));
        // The centre entry must contain the typed text too, so it disappears once the user types
        // something else.
        if (Contains(e.text, filter))
            Offer(listener, HeapNew<RecentStreetItem>(e.text, n - i, e.centre != 0, e.street));
    }
    listener->Hold(0);
}

FavoriteStopSource::FavoriteStopSource(StopList* list) : m_list(list) {
    kind = RP::kFavoriteSourceKind;
    preloaded.store(true, std::memory_order_release);
}

void FavoriteStopSource::Destroy() {
    HeapDelete(this);
}

void FavoriteStopSource::Search(const CWideString& filter) {
    StopList* list = OrModule(m_list, StopList::kFavorites);
    if (list == nullptr || listener == nullptr) return;
    const int32_t n = int32_t(list->Count());
    listener->Hold(1);
    for (int32_t i = 0; i < n && !progress.IsCancelled(); ++i) {
        StopRecord stop;
        // Skipped favourites leave gaps in the ranks: of five with the second unnamed, the first
        // gets 5 and the third 3.
        if (!list->GetStop(i, &stop) || stop.Name[0] == 0) continue;
        // The typed text is matched against the name, although the item shows the short text,
        // which may differ.
        if (!Contains(Text(stop.Name), filter)) continue;
        char16_t shown[RP::kShortTextChars + 1] = {};
        StopRecord_GetShortText(&stop, shown, RP::kShortTextChars + 1);
        Offer(listener, HeapNew<FavoriteStopItem>(Text(shown), n - i, stop));
    }
    listener->Hold(0);
}
