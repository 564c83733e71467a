/*
 * Turns the rows of a street engine into list items and matches them against typed text. A
 * house-number search rebuilds the engine's rows, groups them by the number each row can offer,
 * and delivers the surviving groups with their finished stops; one such group can then seed the
 * source that lists its locations. Crossings are collected once, at construction, and later
 * searches only filter them. Entries hold row indexes into the engine, so grouping must follow the
 * BuildRows call it belongs to. Deliveries sit between Hold(1) and Hold(0), and a cancelled search
 * still reaches the closing Hold.
 */
#include "geocode/address/StreetDetailSources.h"

#include <algorithm>
#include <cmath>

#include "dqorutil/CHeap.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/GeoMath.h"
#include "geocode/address/ParserText.h"
#include "link/LinkAddress.h"
#include "link/LinkText.h"

namespace {

namespace SL = StreetDetailList;

// Callers widen to 64 bits before subtracting, so the difference of two 32-bit values cannot
// overflow: -2000000000 minus 2000000000 still gives -1.
int Sign(int64_t v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

CWideString Wide(const std::string& utf8) {
    CWideString out;
    out.AssignNarrow(utf8.c_str());
    return out;
}

// Bytes outside a to z pass unchanged, so accented letters of the code page match only in the same
// case.
char FoldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

std::string EightBitTyped(const CWideString& typed) {
    const CNarrowString narrow = parsertext::AnsiFromWide(typed);
    std::string t = narrow.GetBuffer() ? narrow.GetBuffer() : "";
    if (t.size() > size_t(SL::kCompareChars)) t.resize(size_t(SL::kCompareChars));
    return t;
}

std::string EightBitShown(const std::string& utf8) {
    char out[SL::kCompareChars + 1] = {};
    Utf8ToNarrow(out, sizeof out, utf8.c_str(), -1);
    return out;
}

// Delivers one entry, holding a reference across the call so that a refused one is freed here.
void Offer(TypeAheadListener* listener, CResultEntry* item) {
    if (item == nullptr) return;
    item->AddRef();
    if (listener) listener->Deliver(item);
    item->Release();
}

} // namespace

uint32_t StreetDetailList::ReadHouseNumber(const CWideString& text) {
    const char16_t* p = text.GetBuffer();
    uint64_t n = 0;
    // The value is capped after each digit, which keeps the next n * 10 within 64 bits. "12B"
    // gives 12, "B12" gives 0, and "4294967296" gives 4294967295.
    for (uint32_t i = 0; p && i < text.GetLength() && p[i] >= u'0' && p[i] <= u'9'; ++i)
        n = std::min<uint64_t>(n * 10 + uint64_t(p[i] - u'0'), 0xFFFFFFFFull);
    return uint32_t(n);
}

bool StreetDetailList::ContainsTyped(const std::string& shown, const CWideString& typed) {
    std::string t = EightBitTyped(typed);
    // Tested after the conversion, since it is the reduced text that is searched for.
    if (t.empty()) return true;
    std::string s = EightBitShown(shown);
    std::transform(t.begin(), t.end(), t.begin(), FoldAscii);
    std::transform(s.begin(), s.end(), s.begin(), FoldAscii);
    return s.find(t) != std::string::npos;
}

// The base receives the address of m_info before that member is constructed, so the kind is
// written in the body, once the member exists.
StopResultItem::StopResultItem(const CWideString& name, const CWideString& detail, int32_t value,
                               const StopRecord& record)
    : CResultEntry(name, detail, value, false, &m_info) {
    m_info.kind = StreetDetailList::kStopItemKind;
    StopRecord_Copy(&stop, &record);
}

// Returns 0 for the same result and otherwise a sign usable for ordering. The kind must be
// compared first because the cast below relies on it. Detail and value take no part.
int StopResultItem::IsSameAs(const CResultEntry& other) const {
    if (other.Kind() != Kind()) return Sign(int64_t(Kind()) - other.Kind());
    const auto& o = static_cast<const StopResultItem&>(other);
    if (int c = text.Compare(o.text)) return Sign(c);
    if (stop.Longitude != o.stop.Longitude) return Sign(int64_t(stop.Longitude) - o.stop.Longitude);
    return Sign(int64_t(stop.Latitude) - o.stop.Latitude);
}

HouseNumberItem::HouseNumberItem(const CWideString& name, int32_t value, const HouseNumberGroup& g)
    : CResultEntry(name, CWideString(), value, false, &m_info), group(g) {
    m_info.kind = StreetDetailList::kHouseNumberItemKind;
}

int HouseNumberItem::IsSameAs(const CResultEntry& other) const {
    if (other.Kind() != Kind()) return Sign(int64_t(Kind()) - other.Kind());
    const HouseNumberGroup& o = static_cast<const HouseNumberItem&>(other).group;
    if (group.number != o.number) return group.number < o.number ? -1 : 1;
    // Equal sizes are established here so that the loop can index both lists with one bound.
    if (group.entries.size() != o.entries.size()) return group.entries.size() < o.entries.size() ? -1 : 1;
    for (size_t i = 0; i < group.entries.size(); ++i)
        if (group.entries[i].row != o.entries[i].row) return group.entries[i].row < o.entries[i].row ? -1 : 1;
    return 0;
}

HouseNumberSource::HouseNumberSource(const StreetDetailRequest& request, const GeoPlaceSources& sources)
    : m_engine(request, StreetDetail::kHouseNumberMode, sources),
      m_street(request.streetName.GetBuffer() ? request.streetName.GetBuffer() : ""),
      m_refLongitude(request.stop.Longitude), m_refLatitude(request.stop.Latitude) {
    kind = StreetDetailList::kHouseNumberSourceKind;
}

void HouseNumberSource::Destroy() {
    HeapDelete(this);
}

void HouseNumberSource::BuildGroups(uint32_t typed) {
    m_typed = typed;
    m_groups.clear();
    for (uint32_t i = 0; i < m_engine.RowCount(); ++i) {
        const StreetDetailRow& row = m_engine.Row(i);
        uint32_t number = 0;
        if (!row.IsArea()) {
            // Without a typed number there is nothing to clamp, so only area rows form a group.
            if (typed == 0) continue;
            // With 120 typed, a row for 100 to 118 offers 118 and one for 124 to 140 offers 124.
            // Rows that arrive at the same number share a group, as when one number occurs in two
            // places.
            number = ClampHouseNumber(row, typed);
        }
        auto g = std::find_if(m_groups.begin(), m_groups.end(),
                              [number](const HouseNumberGroup& x) { return x.number == number; });
        if (g == m_groups.end()) {
            m_groups.push_back(HouseNumberGroup{number, {}});
            // push_back may move the vector's storage, so the iterator is taken again.
            g = m_groups.end() - 1;
        }
        CandidateEntry entry;
        entry.row = i;
        g->entries.push_back(entry);
    }
    // The first group stays, and of the others only the one nearest the typed number. For 120
    // typed and groups 0, 118 and 124 the gaps are 2 and 4, so 118 is kept; on a tie the earlier
    // group wins.
    if (typed != 0 && m_groups.size() > 2) {
        size_t best = 1;
        auto gap = [typed](uint32_t n) { return n > typed ? n - typed : typed - n; };
        for (size_t k = 2; k < m_groups.size(); ++k)
            if (gap(m_groups[k].number) < gap(m_groups[best].number)) best = k;
        // Moved out before the resize, which would destroy it.
        HouseNumberGroup kept = std::move(m_groups[best]);
        m_groups.resize(1);
        m_groups.push_back(std::move(kept));
    } else if (typed == 0 && m_groups.size() > 1) {
        m_groups.resize(1);
    }
    const GeoPoint reference{m_refLongitude, m_refLatitude};
    // Stops are made only now, so discarded groups cost no text or placement work.
    for (HouseNumberGroup& g : m_groups) {
        for (CandidateEntry& e : g.entries) {
            ResetStopRecord(&e.stop);
            m_engine.MakeStop(e.row, &e.text, &e.stop, -1);
            e.referenceLongitude = m_refLongitude;
            e.referenceLatitude = m_refLatitude;
        }
        // Thousandths of a mile: entries closer together than that keep their row order.
        auto milli = [reference](const CandidateEntry& e) {
            return int64_t(GeoOffset(reference, GeoPoint{e.stop.Longitude, e.stop.Latitude}, kGeoUnitMiles) * 1000.0);
        };
        // The distances are truncated: 0.0124 and 0.0129 miles both become 12 and keep row order,
        // while 0.0129 and 0.0131 become 12 and 13 and are sorted.
        std::stable_sort(g.entries.begin(), g.entries.end(),
                         [&](const CandidateEntry& a, const CandidateEntry& b) { return milli(a) < milli(b); });
    }
}

CWideString HouseNumberSource::GetGroupText(const HouseNumberGroup& group) const {
    const GeoPlaceSources& sources = m_engine.Sources();
    auto translate = [&](const char* key) {
        char out[StreetDetailLimits::kStreetNameBytes + 1] = {};
        linktext::Translate(const_cast<Language*>(sources.language), key, 0, out, sizeof out);
        return std::string(out);
    };
    if (group.number == 0) return Wide(translate("No House Number"));
    const std::string number = std::to_string(group.number);
    CNarrowString joined = Address_Compose(number.c_str(), m_street.c_str(), m_engine.Country(), sources.links.tables);
    const std::string address = joined.GetBuffer() ? joined.GetBuffer() : "";
    // m_typed comes from the last BuildGroups call, so a group must be worded before another
    // number is grouped. With 120 typed, group 118 gets the "Nearest number" line above its
    // address.
    if (group.number == m_typed) return Wide(address);
    return Wide(translate("Nearest number") + "\n" + address);
}

void HouseNumberSource::Search(const CWideString& text) {
    const uint32_t typed = StreetDetailList::ReadHouseNumber(text);
    m_engine.BuildRows(typed);
    BuildGroups(typed);
    if (listener) listener->Hold(1);
    const size_t n = m_groups.size();
    // Values fall in delivery order: two groups get 2 and 1. Each item copies its group, so the
    // next search may rebuild m_groups.
    for (size_t i = 0; i < n && listener && !progress.IsCancelled(); ++i)
        Offer(listener, HeapNew<HouseNumberItem>(GetGroupText(m_groups[i]), int32_t(n - i), m_groups[i]));
    if (listener) listener->Hold(0);
}

IntersectionSource::IntersectionSource(const StreetDetailRequest& request, const GeoPlaceSources& sources)
    : m_engine(request, StreetDetail::kIntersectionMode, sources) {
    kind = StreetDetailList::kIntersectionSourceKind;
    m_engine.BuildRows(0);
    for (uint32_t i = 0; i < m_engine.RowCount(); ++i) {
        const StreetLinkRecord* record = m_engine.Row(i).record;
        const uint32_t crossings = record ? record->crossCount : 0;
        // Each crossing is requested by its index instead of the row's own marker, so a link with
        // three crossings yields three entries. A row without a record yields none.
        for (uint32_t j = 0; j < crossings; ++j) {
            Entry e;
            ResetStopRecord(&e.stop);
            m_engine.MakeStop(i, &e.text, &e.stop, int32_t(j));
            m_entries.push_back(std::move(e));
        }
    }
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
        return CompareDetailText(a.text.c_str(), b.text.c_str()) < 0;
    });
    // std::unique drops only neighbours, so the sort must come first. As that sort is stable, the
    // stop kept for a repeated text is the one from the earliest row.
    m_entries.erase(std::unique(m_entries.begin(), m_entries.end(),
                                [](const Entry& a, const Entry& b) { return a.text == b.text; }),
                    m_entries.end());
}

void IntersectionSource::Destroy() {
    HeapDelete(this);
}

void IntersectionSource::Search(const CWideString& text) {
    if (listener) listener->Hold(1);
    for (size_t i = 0; i < m_entries.size() && listener && !progress.IsCancelled(); ++i) {
        const Entry& e = m_entries[i];
        if (!StreetDetailList::ContainsTyped(e.text, text)) continue;
        Offer(listener, HeapNew<StopResultItem>(Wide(e.text), CWideString(), StreetDetailList::kIntersectionValue, e.stop));
    }
    if (listener) listener->Hold(0);
}

SearchListSource::SearchListSource(const HouseNumberGroup& group) : m_group(group) {
    kind = StreetDetailList::kCandidateSourceKind;
}

void SearchListSource::Destroy() {
    HeapDelete(this);
}

// Takes no lock, because the map calls in between Lock and Unlock and the mutex is not recursive.
// {0, 0} is also a real position, so callers should check the index against PointCount.
GeoPoint SearchListSource::PointAt(uint32_t i) const {
    if (i >= m_group.entries.size()) return GeoPoint{0, 0};
    const StopRecord& s = m_group.entries[i].stop;
    return GeoPoint{s.Longitude, s.Latitude};
}

// On failure the output is left untouched.
int SearchListSource::GetPoint(GeoPoint* out, int32_t index, void*) {
    if (out == nullptr || index < 0 || uint32_t(index) >= PointCount()) return 0;
    *out = PointAt(uint32_t(index));
    return 1;
}

uint32_t SearchListSource::PointCount() const {
    return uint32_t(m_group.entries.size());
}

void SearchListSource::Search(const CWideString& text) {
    // Held through every delivery, so the map waits for the whole search, and a listener must not
    // take the point lock on this thread from within Deliver.
    std::lock_guard<std::mutex> hold(m_lock);
    if (listener) listener->Hold(1);
    const size_t n = m_group.entries.size();
    for (size_t i = 0; i < n && listener && !progress.IsCancelled(); ++i) {
        const CandidateEntry& e = m_group.entries[i];
        if (!StreetDetailList::ContainsTyped(e.text, text)) continue;
        // The value comes from the place in the full group, not among the matches: if entries 0
        // and 3 of five match, they get 5 and 2.
        Offer(listener, HeapNew<StopResultItem>(Wide(e.text), CWideString(), int32_t(n - i), e.stop));
    }
    if (listener) listener->Hold(0);
}
