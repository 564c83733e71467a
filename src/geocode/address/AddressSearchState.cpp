/*
 * Resolves an address given as separate texts to one stop record and returns flags telling how
 * much of it was found. Resolve looks for the place first, by postcode and then by city, and
 * afterwards for the street and house number within that place. Each step runs a type-ahead source
 * on one of three result lists and reads the items as soon as Search returns. The place steps
 * share one list, while streets and numbers have their own, so a number search leaves the street
 * items being walked alone.
 */
#include "geocode/address/AddressSearchState.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dqorutil/CHeap.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/TextCompare.h"
#include "dqorutil/TextHelpers.h"
#include "geocode/NameIndexReaders.h"
#include "geocode/address/StopSnap.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"

namespace {

namespace AS = AddressSearch;

constexpr int32_t kCountryNameBytes = 16;
constexpr uint32_t kLargestNumber = 0xFFFFFFFFu;

// Can return null when neither the sources nor the region module have tables, so the result needs
// a test.
const region::RegionTables* TablesOf(const GeoPlaceSources& sources) {
    return sources.links.tables ? sources.links.tables : GetRegionTables();
}

// A string without a buffer becomes an empty one, since std::string must not be built from a null
// pointer.
std::string Text(const CNarrowString& s) {
    return s.GetBuffer() ? std::string(s.GetBuffer(), s.GetLength()) : std::string();
}

std::string Utf8(const char16_t* text) {
    // Three bytes for each UTF-16 unit are enough: a single unit takes at most three in UTF-8, and
    // a surrogate pair takes four for its two units. The extra byte is the terminator.
    std::vector<char> out(size_t(std::char_traits<char16_t>::length(text)) * 3 + 1, 0);
    WideToNarrow(text, -1, out.data(), int32_t(out.size()));
    return out.data();
}

CWideString Wide(const std::string& utf8) {
    CWideString out;
    out.AssignNarrow(utf8.c_str());
    return out;
}

// At most bytes bytes of a UTF-8 text, ending on a whole character.
std::string Cut(const std::string& text, int32_t bytes) {
    if (int32_t(text.size()) <= bytes) return text;
    std::vector<char> out(size_t(bytes) + 1, 0);
    // The size passed includes the terminator, which leaves room for bytes bytes of text.
    Geo_CopyText(out.data(), bytes + 1, text.data(), uint32_t(text.size()));
    return out.data();
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Sums in 64 bits and stops at the largest 32-bit value: "4294967296" yields 4294967295 instead of
// wrapping to 0, which would read as no number. Further digits leave it there.
uint32_t AddDigit(uint32_t n, char c) {
    const uint64_t v = uint64_t(n) * 10 + uint64_t(c - '0');
    return v > kLargestNumber ? kLargestNumber : uint32_t(v);
}

bool SameNoCase(const char16_t* field, const std::string& text) {
    return CompareUtf8NoCase(Utf8(field).c_str(), text.c_str()) == 0;
}

} // namespace

// ---- the typed getters ----

const PlaceResultItem* ResultListItems::GetItem(const CResultList& list, uint32_t i) {
    // Null stands both for an index past the end and for an item of another type, so one test
    // covers the two; the getters below work the same way.
    if (i >= list.Items().Count()) return nullptr;
    return dynamic_cast<const PlaceResultItem*>(list.Items().GetAt(i));
}

const StreetResultItem* ResultListItems::GetStreetItem(const CResultList& list, uint32_t i) {
    if (i >= list.Items().Count()) return nullptr;
    return dynamic_cast<const StreetResultItem*>(list.Items().GetAt(i));
}

const HouseNumberItem* ResultListItems::GetHouseNumberItem(const CResultList& list, uint32_t i) {
    if (i >= list.Items().Count()) return nullptr;
    return dynamic_cast<const HouseNumberItem*>(list.Items().GetAt(i));
}

// ---- texts ----

std::string AddressSearchState::NormaliseCommas(const std::string& in) {
    // One pass that looks back at the end of out. Leading blanks and commas vanish, and runs of
    // blanks or of adjacent commas shrink to one.
    std::string out;
    out.reserve(in.size());
    for (char c : in) {
        if (c == ' ') {
            if (out.empty() || out.back() == ' ') continue;
        } else if (c == ',') {
            if (out.empty() || out.back() == ',') continue;
            // A comma takes the place of a blank before it, so "Main St ,Apt" becomes "Main
            // St,Apt". When that blank itself follows a comma the new comma is appended, and "a,
            // ,b" stays as it is.
            if (out.back() == ' ' && !(out.size() >= 2 && out[out.size() - 2] == ',')) {
                out.back() = ',';
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

std::string AddressSearchState::NormaliseStreetLine(const std::string& line, int32_t size) {
    std::string text = line;
    // A line end closing the line is no second line.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    // The first line end becomes the separating comma, so commas in front of it turn into blanks:
    // "Main St, 5\r\nApt 2" ends up as "Main St 5, Apt 2" once the double blank is collapsed.
    if (const size_t at = text.find("\r\n"); at != std::string::npos) {
        std::replace(text.begin(), text.begin() + std::ptrdiff_t(at), ',', ' ');
        text.replace(at, 2, ", ");
    }
    // Cutting comes last, so characters that normalising removes do not use up the size. That size
    // includes a terminator, and the lower bound of 0 covers a size of 0.
    return Cut(NormaliseCommas(text), std::max(size - 1, 0));
}

// Returns the number, 0 when there is none at the chosen end, and puts the remaining text into
// street unless that is null.
uint32_t AddressSearchState::SplitHouseNumber(const std::string& line, std::string* street,
                                              bool numberAfterStreet) {
    const size_t n = line.size();
    uint32_t number = 0;
    if (numberAfterStreet) {
        // Walks back over digits and blanks. "Hauptstr. 12" stops at index 9, giving the street
        // "Hauptstr." and the number 12. With "Hauptstr. 12 14" the first run, 12, counts;
        // "Hauptstr. 12a" ends in a letter, so the number is 0 and the whole line is the street.
        size_t k = n;
        while (k > 0 && (IsDigit(line[k - 1]) || line[k - 1] == ' '))
            --k;
        size_t d = k;
        while (d < n && !IsDigit(line[d]))
            ++d;
        for (; d < n && IsDigit(line[d]); ++d)
            number = AddDigit(number, line[d]);
        if (street) *street = Cut(line.substr(0, k), AS::kStreetBytes);
        return number;
    }
    size_t i = 0;
    while (i < n && line[i] == ' ')
        ++i;
    for (; i < n && IsDigit(line[i]); ++i)
        number = AddDigit(number, line[i]);
    // Repeats so that blanks after a fraction are skipped as well: "12 1/2 Main St" gives 12 and
    // "Main St".
    for (;;) {
        while (i < n && (line[i] == ' ' || line[i] == '\n'))
            ++i;
        // A fraction ("1/2") belongs to the number; a character right after its digits is the street's.
        if (i + 1 < n && IsDigit(line[i]) && line[i + 1] == '/') {
            i += 2;
            while (i < n && IsDigit(line[i]))
                ++i;
            continue;
        }
        break;
    }
    if (street) *street = i < n ? Cut(line.substr(i), AS::kStreetBytes) : std::string();
    return number;
}

// ---- the state ----

AddressSearchState::AddressSearchState(CResultList* placeList, CResultList* streetList,
                                       CResultList* numberList, const GeoPlaceSources& sources)
    : m_placeList(placeList), m_streetList(streetList), m_numberList(numberList), m_sources(sources) {
    // The pairs hold the addresses of the members, so a list created here is stored in the object.
    // Its flag tells the destructor to delete it; lists passed in stay the caller's.
    for (auto [list, owns] :
         {std::pair{&m_placeList, &m_ownsPlaceList}, std::pair{&m_streetList, &m_ownsStreetList},
          std::pair{&m_numberList, &m_ownsNumberList}}) {
        if (*list != nullptr) continue;
        *list = HeapNew<CResultList>(CResultList::kSilent);
        *owns = 1;
    }
}

AddressSearchState::~AddressSearchState() {
    for (auto [list, owns] :
         {std::pair{m_placeList, m_ownsPlaceList}, std::pair{m_streetList, m_ownsStreetList},
          std::pair{m_numberList, m_ownsNumberList}})
        if (owns && list) {
            // The search is cancelled before the list is deleted, so that none is still running on
            // it. Lists of the caller are neither cancelled nor deleted and must outlive this
            // object.
            list->CancelSearch();
            HeapDelete(list);
        }
}

void AddressSearchState::Search(CResultList& list, TypeAheadSource* source, const char* text) {
    list.CancelSearch();
    // Without a source the list is left cancelled and no new search starts.
    if (source == nullptr) return;
    // Prepared here, on the caller's thread, while the list's workers stand still: the search that
    // follows then never depends on which worker reaches the source first.
    if (!source->IsPreloaded()) {
        source->Preload();
        // The release order makes what Preload wrote visible to a thread that reads the flag as
        // set with acquire order.
        source->preloaded.store(true, std::memory_order_release);
    }
    list.AddSource(source);
    list.StartSearch(Wide(text), true, false);
}

int32_t AddressSearchState::NumberAfterStreet(const CNarrowString& state) const {
    const region::RegionTables* tables = TablesOf(m_sources);
    if (tables == nullptr) return 0;
    char country[kCountryNameBytes] = {};
    tables->GetCurrentCountryName(country, sizeof country);
    const CWideString text = Wide(Text(state));
    const char16_t* wide = text.GetBuffer() ? text.GetBuffer() : u"";
    // Here the state text names a country, tried as an abbreviation and then as a full name. An
    // unknown country counts as number after street; in the other branch an unknown state counts
    // as number in front.
    if (tables->UsesCountryJurisdictions(country)) {
        int32_t code = tables->FindJurisdiction(country, wide, region::kFormAbbrev, region::kSpaceCountry);
        if (code <= 0 && !state.IsEmpty()) code = tables->FindCountryByName(Text(state).c_str());
        return code > 0 ? (tables->IsNumberAfterStreet(code) ? 1 : 0) : 1;
    }
    const int32_t code = tables->FindJurisdiction(country, wide, region::kFormState, region::kSpaceCountry);
    return code > 0 && tables->IsNumberAfterStreet(code) ? 1 : 0;
}

bool AddressSearchState::ResolvePostcode(StopRecord* stopOut, const CNarrowString& postcode,
                                         const CNarrowString& city) {
    const std::string zip = Text(postcode), name = Text(city);
    // The hits may include other postcodes, so the loop below keeps those whose Zip equals the
    // typed text exactly.
    Search(*m_placeList, HeapNew<PostcodeSearchJob>(CNarrowString(), m_sources), zip.c_str());
    int64_t first = -1;
    uint32_t matching = 0;
    for (uint32_t i = 0; i < m_placeList->Items().Count(); ++i) {
        const PlaceResultItem* item = ResultListItems::GetItem(*m_placeList, i);
        if (item == nullptr || Utf8(item->stop.Zip) != zip) continue;
        if (first < 0) first = i;
        ++matching;
    }
    if (first < 0) return false;
    int64_t chosen = first;
    // The city decides only between several hits of the same postcode. If none carries that city,
    // the first hit stands, so a wrong city does not reject a good postcode.
    if (matching >= 2 && !name.empty())
        for (uint32_t i = 0; i < m_placeList->Items().Count(); ++i) {
            const PlaceResultItem* item = ResultListItems::GetItem(*m_placeList, i);
            if (item && Utf8(item->stop.Zip) == zip && SameNoCase(item->stop.City, name)) {
                chosen = i;
                break;
            }
        }
    // No null test is needed, because chosen is an index whose item passed one above.
    StopRecord_Copy(stopOut, &ResultListItems::GetItem(*m_placeList, uint32_t(chosen))->stop);
    return true;
}

bool AddressSearchState::ResolveCity(StopRecord* stopOut, const CNarrowString& city,
                                     const CNarrowString& state, const CNarrowString& county) {
    const std::string name = Text(city), countyText = Text(county);
    // With a state the search is limited to it; without one it runs over the full city list.
    TypeAheadSource* job = state.IsEmpty()
                               ? CitySearchJob::MakeFullList(m_sources)
                               : HeapNew<CitySearchJob>(PlaceList::kCityJobKind, state, CNarrowString(),
                                                        false, true, true, m_sources);
    Search(*m_placeList, job, name.c_str());
    const CResultList& list = *m_placeList;
    if (list.Items().Count() == 0) return false;
    // Only the places of the whole name count: "Schaan" is not made ambiguous by "Schaanwald".
    const PlaceResultItem* before = nullptr;
    for (uint32_t i = 0; i < list.Items().Count(); ++i) {
        const PlaceResultItem* item = ResultListItems::GetItem(list, i);
        // An item of another type makes the whole search fail, which is why the second loop can
        // use its items untested.
        if (item == nullptr) return false;
        if (!SameNoCase(item->stop.City, name)) continue;
        // Each match is compared with the match before it. Two different places of one name are
        // ambiguous without a county, and still ambiguous when both lie in the county given.
        if (before && StopRecord_Compare(&before->stop, &item->stop) != 0) {
            if (countyText.empty()) return false;
            if (SameNoCase(before->stop.County, countyText) && SameNoCase(item->stop.County, countyText))
                return false;
        }
        before = item;
    }
    bool copied = false;
    for (uint32_t i = 0; i < list.Items().Count(); ++i) {
        const PlaceResultItem* item = ResultListItems::GetItem(list, i);
        if (!SameNoCase(item->stop.City, name)) continue;
        // A given county is binding even for a single match: if no match lies in it, nothing is
        // copied and the result is false.
        if (!countyText.empty() && !SameNoCase(item->stop.County, countyText)) continue;
        // The loop runs on after a copy, so the last match is what stays in stopOut.
        StopRecord_Copy(stopOut, &item->stop);
        copied = true;
    }
    return copied;
}

uint32_t AddressSearchState::StreetAttempt(StreetSearchJob* job, uint32_t number, const std::string& street,
                                           StopRecord* stopOut) {
    Search(*m_streetList, job, street.c_str());
    uint32_t h = 0;
    // A list that found nothing searched again for shorter texts: its streets are not the one asked for.
    if (!m_streetList->SearchText().Equals(Wide(street))) return 0;
    const std::string numberText = std::to_string(number);
    for (uint32_t i = 0; i < m_streetList->Items().Count(); ++i) {
        const StreetResultItem* item = ResultListItems::GetStreetItem(*m_streetList, i);
        if (item == nullptr) continue;
        // Set before the tests below, so it names the last street looked at, even one that is then
        // passed over.
        currentStreetItem = item;
        const char* name = item->streetName.GetBuffer() ? item->streetName.GetBuffer() : "";
        // Items not marked strong must contain the typed street text in their name, in either
        // case.
        if (!item->strong && FindTextNoCase(name, street.c_str(), -1) == nullptr) continue;
        h = 0;
        StreetChoice choice;
        if (!job->GetChoice(item, &choice)) continue;
        // Searched once per street, on the number list. A list whose text no longer equals the
        // number asked for has fallen back to another text, and the street is passed over.
        Search(*m_numberList, HeapNew<HouseNumberSource>(choice, m_sources), numberText.c_str());
        if (!m_numberList->SearchText().Equals(Wide(numberText))) continue;
        // The second item is read when a number was asked for and the list has more than one;
        // otherwise the first is.
        const uint32_t index = number != 0 && m_numberList->Items().Count() > 1 ? 1 : 0;
        const HouseNumberItem* numbers = ResultListItems::GetHouseNumberItem(*m_numberList, index);
        if (numbers && !numbers->group.entries.empty()) {
            StopRecord_Copy(stopOut, &numbers->group.entries.front().stop);
            // Asked for 12, a second item numbered 12 gives kStreetAndNumber, while 14 gives
            // kNumberApproximate and the loop tries the next street. Number 0 asks for the street
            // alone, so the first entry is a full answer.
            h = number == 0 || (index == 1 && numbers->group.number == number) ? AS::kStreetAndNumber
                                                                               : AS::kNumberApproximate;
        }
        if (h == AS::kStreetAndNumber) break;
    }
    return h;
}

// Returns 0 when no place is found, with stopOut left in its reset state. Otherwise the flags hold
// kPlaceFound and what the later steps add.
uint32_t AddressSearchState::Resolve(const CNarrowString& addressLine, const CNarrowString& city,
                                     const CNarrowString& state, const CNarrowString& county,
                                     const CNarrowString& postcode, StopRecord* stopOut) {
    for (CResultList* list : {m_placeList, m_streetList, m_numberList})
        list->CancelSearch();
    // Cleared with the searches, because it points at an item of the street list that the next
    // search replaces.
    currentStreetItem = nullptr;
    if (stopOut == nullptr) return 0;
    ResetStopRecord(stopOut);
    uint32_t flags = 0;
    bool found = false;
    // Texts from other programs: cut to what a place text can be.
    const auto cut = [](const CNarrowString& s) {
        CNarrowString out;
        out.Assign(Cut(Text(s), AS::kPlaceBytes).c_str());
        return out;
    };
    const CNarrowString cityText = cut(city), stateText = cut(state), countyText = cut(county),
                        postcodeText = cut(postcode);
    // The postcode is tried first and, if it resolves, the city serves only to choose among its
    // hits. A postcode without a hit falls through to the city search.
    if (!postcodeText.IsEmpty() && ResolvePostcode(stopOut, postcodeText, cityText)) {
        found = true;
        flags = AS::kPlaceFromPostcode;
    } else if (!cityText.IsEmpty()) {
        found = ResolveCity(stopOut, cityText, stateText, countyText);
    }
    if (!found) return 0;
    flags |= AS::kPlaceFound;
    // Copied because StreetAttempt writes into stopOut, and both attempts must look for the street
    // in the place itself.
    const StopRecord place = *stopOut;
    const std::string line = NormaliseStreetLine(Text(addressLine));
    // Without a street line the place is the answer.
    if (line.find_first_not_of(" ,") != std::string::npos) {
        const bool after = NumberAfterStreet(stateText) != 0;
        uint32_t firstNumber = 0;
        // The first attempt reads the number at the end usual for the state or country, the second
        // at the other end.
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::string street;
            const uint32_t number = SplitHouseNumber(line, &street, attempt == 0 ? after : !after);
            if (attempt == 0)
                firstNumber = number;
            else if (firstNumber != 0 && number == 0)
                break;
            // The list's release keeps the job, so the place's job comes back for the second attempt.
            StreetSearchJob* job = StreetSearchJob::Acquire(place, false, m_sources);
            if (job == nullptr) break;
            const uint32_t h = StreetAttempt(job, number, street, stopOut);
            // An approximate number ends the attempts too. When both find nothing, the flags
            // report the place alone.
            if (h != 0) {
                flags |= h;
                break;
            }
        }
    }
    // A link of -1 marks a stop not yet tied to a road. The snap writes into stopOut, so the
    // postcode is saved first and put back if it comes out empty; one set by the snap is kept.
    if (stopOut->Link[0] == -1) {
        char16_t zip[StopRecord::kZipUnits];
        std::memcpy(zip, stopOut->Zip, sizeof zip);
        Geo_SnapStopToRoad(stopOut->Longitude, stopOut->Latitude, 0, stopOut, m_sources);
        if (stopOut->Zip[0] == 0) std::memcpy(stopOut->Zip, zip, sizeof zip);
    }
    return flags;
}
