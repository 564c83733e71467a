/*
 * Builds, copies and frees the in-memory place records and turns them into stops, display text and
 * fixed-buffer copies. Owned texts come from POIDuplicateText and go back through POIFreeText,
 * which skips the shared empty text, so an owner can free a pointer without asking where it came
 * from. A stop becomes a record by constructor, a standard record becomes a detailed one through
 * FillFrom, and FillStop with FillStopBrief leads back to a stop. CopyFields and FillFrom
 * overwrite owned pointers without freeing them, so their callers must have emptied the record
 * first.
 */
#include "poi/POIRecords.h"

#include <cstdlib>
#include <cstring>

#include "dqorutil/CHeap.h"
#include "dqorutil/EncodingConversion.h"
#include "poi/POISetManager.h"
#include "region/RegionCodes.h"
#include "region/RegionFunctions.h"
#include "region/RegionModule.h"

namespace {

// Its address marks an absent text. Records hold it through const_cast, so nothing may write
// through a text pointer that could be this one.
constexpr char kEmpty[1] = {0};
// A code's position here is its index in m_fields. The constructor from a stop fills m_fields[0],
// [2], [3] and [4] by number, so a new order has to change those as well.
constexpr char kCodes[6] = {'A', 'P', 'C', 'J', 'Z', 'M'};
constexpr int32_t kStopNameBytes = 255;
constexpr int32_t kStreetBytes = 127;
constexpr uint16_t kHomeType = 2003;
constexpr uint16_t kWorkType = 2004;
constexpr int32_t kSnapExcludedClass = NearestLink::kRampClass;
constexpr int32_t kAbbrevUnits = 16;

// UTF-8 of a UTF-16 field cut to `bytes` at a character boundary, owned.
char* FromWide(const char16_t* text, int32_t bytes) {
    // Room for the longest limit in use, 255 bytes and the NUL. A limit above 511 would need a
    // larger buffer.
    char buffer[512];
    WideToNarrow(text, -1, buffer, bytes + 1);
    return POIDuplicateText(buffer, -1);
}

template <size_t N> void ToWide(char16_t (&field)[N], const char* text) {
    // Clearing the whole array keeps the tail of an earlier, longer text out of the field; a null
    // or empty text leaves it blank.
    std::memset(field, 0, sizeof field);
    if (text && *text) NarrowToWide(text, -1, field, int32_t(N));
}

template <size_t N> void CopyNarrow(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    if (text == nullptr) return;
    // Copies at most N - 1 bytes, so the zero from memset remains as the terminator when the text
    // fills the field.
    std::strncpy(field, text, N - 1);
}

// Leaves the shared empty text behind instead of a dangling pointer, so the name can be read or
// freed again at once.
void FreeNamedText(char*& text) {
    POIFreeText(text);
    text = const_cast<char*>(POIEmptyText());
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The house number written before or after the street (as the country writes it), the rest of the line
// into street; 0 when the line has none.
int32_t SplitHouseNumber(const char* line, char* street, int32_t capacity, int32_t country) {
    // street needs capacity + 1 bytes. It is emptied first so that a null line still leaves a
    // valid text.
    street[0] = 0;
    if (line == nullptr) return 0;
    const size_t n = std::strlen(line);
    const region::RegionTables* tables = GetRegionTables();
    // Without region tables the number is looked for at the front of the line.
    const bool after = tables && tables->IsNumberAfterStreet(country);
    size_t from = 0, to = 0; // the number's bytes [from, to)
    if (!after) {
        while (to < n && IsDigit(line[to]))
            ++to;
        // The digits count only when a space or the end of the line follows. "12 Main St" gives to
        // = 2, while "12a Main St" falls back to 0 and the whole line stays the street.
        if (to == 0 || (to < n && line[to] != ' ')) to = 0;
    } else {
        from = n;
        while (from > 0 && IsDigit(line[from - 1]))
            --from;
        to = n;
        // from == n means that the line does not end in a digit. In "Hauptstr. 5" from is 10 and
        // the space before it accepts the number; in "Block B5" the letter before the 5 rejects
        // it.
        if (from == n || (from > 0 && line[from - 1] != ' ')) from = to = 0;
    }
    int32_t number = 0;
    // The bound is tested before each digit: 99,999,999 can still grow to 999,999,999, which fits
    // an int32_t, and digits after that are dropped.
    for (size_t i = from; i < to && number < 100000000; ++i)
        number = number * 10 + (line[i] - '0');
    size_t start = 0, end = n;
    if (to > from) {
        if (!after) {
            start = to;
            while (start < n && line[start] == ' ')
                ++start;
        } else {
            end = from;
            while (end > 0 && line[end - 1] == ' ')
                --end;
        }
    }
    // A line of digits alone leaves nothing between start and end, so the street comes out empty.
    // A longer street is cut at capacity bytes.
    size_t length = end > start ? end - start : 0;
    if (length > size_t(capacity)) length = size_t(capacity);
    std::memcpy(street, line + start, length);
    street[length] = 0;
    return number;
}

// Null when the entry itself cannot be allocated. A null or empty text still gives an entry, one
// that holds the shared empty text.
POINameEntry* NameEntry(const char* text) {
    POINameEntry* entry = HeapNew<POINameEntry>();
    if (entry) entry->text = POIDuplicateText(text, -1);
    return entry;
}

} // namespace

const char* POIEmptyText() {
    return kEmpty;
}

// The result is never null: a failed allocation gives the shared empty text too. A positive length
// is copied without looking for a terminator, so that many bytes must be readable; "Main" with
// length 2 gives "Ma".
char* POIDuplicateText(const char* text, int32_t length) {
    if (text == nullptr) return const_cast<char*>(POIEmptyText());
    const size_t n = length < 1 ? std::strlen(text) : size_t(length);
    if (n == 0) return const_cast<char*>(POIEmptyText());
    char* copy = static_cast<char*>(AllocBlock(n + 1, nullptr, true, false));
    if (copy == nullptr) return const_cast<char*>(POIEmptyText());
    std::memcpy(copy, text, n);
    copy[n] = 0;
    return copy;
}

void POIFreeText(char* text) {
    if (text != nullptr && text != POIEmptyText()) ProgramFree(text);
}

// Being noexcept, operator new may return null, and the new expression then yields null without
// running a constructor, so callers test the pointer. A derived class needs its own pair, or its
// larger objects would be requested from the base's pool. The virtual destructor makes delete
// through a base pointer pick the pool of the real class.
#define POI_POOLED(Class, pool)                                                                              \
    void* Class::operator new(size_t size) noexcept { return POIPools_Alloc(pool, size); }                   \
    void Class::operator delete(void* block) noexcept { POIPools_Free(pool, block); }

POI_POOLED(POIPlainRecord, POIPool::kPlain)
POI_POOLED(POIDistanceRecord, POIPool::kDistance)
POI_POOLED(POINamedRecord, POIPool::kNamed)
POI_POOLED(POIRecord, POIPool::kRecord)
POI_POOLED(POIDetailRecord, POIPool::kDetail)
POI_POOLED(LandmarkRecord, POIPool::kLandmark)

#undef POI_POOLED

namespace {

// The fields of the plain part, which has no assignment of its own.
void CopyPlace(POIPlainRecord& to, const POIPlainRecord& from) {
    // The distance is not part of the plain record, so Assign copies it separately.
    to.typeCode = from.typeCode;
    to.stateCode = from.stateCode;
    to.countryCode = from.countryCode;
    to.setId = from.setId;
    to.poiIndex = from.poiIndex;
    to.x = from.x;
    to.y = from.y;
    to.gridId = from.gridId;
}

} // namespace

// ---- POINamedRecord ----

POINamedRecord::POINamedRecord(int32_t poiIndex, int32_t setId, const StopRecord& stop, uint16_t type)
    : POIDistanceRecord(poiIndex, setId) {
    typeCode = type;
    x = stop.Longitude;
    y = stop.Latitude;
    gridId = stop.Grid[0];
    name = FromWide(stop.Name, kStopNameBytes);
}

// A memberwise copy would leave two records freeing the same name.
POINamedRecord::POINamedRecord(const POINamedRecord& other) : POIDistanceRecord(other) {
    name = POIDuplicateText(other.name, -1);
}

POINamedRecord::~POINamedRecord() {
    POIFreeText(name);
}

void POINamedRecord::SetName(const char* text, int32_t length) {
    // The old name goes before text is read, so text must not point into this record's own name.
    FreeNamedText(name);
    if (text == nullptr || length == 0 || text == POIEmptyText()) return;
    name = POIDuplicateText(text, length);
}

// ---- POIRecord ----

POIRecord::POIRecord(int32_t poiIndex, int32_t setId, const StopRecord& stop, uint16_t type)
    : POINamedRecord(poiIndex, setId, stop, type) {
    // An empty State leaves stateCode at 0, which FillStopBrief takes as no state to write.
    if (stop.State[0] != 0)
        stateCode = uint8_t(Region_FindJurisdiction(nullptr, stop.State, region::kFormState, region::kSpaceState));
    // 'P' and 'M' are not set from a stop. Their slots stay null, which GetField and FieldSlot
    // turn into the empty text.
    m_fields[0] = FromWide(stop.Address, kAddressBytes);
    m_fields[2] = FromWide(stop.City, kCityBytes);
    m_fields[3] = FromWide(stop.County, kCountyBytes);
    m_fields[4] = FromWide(stop.Zip, kZipBytes);
}

POIRecord::~POIRecord() {
    ClearFields();
}

char** POIRecord::FieldSlot(char code) {
    for (int i = 0; i < 6; ++i)
        if (kCodes[i] == code) {
            // Slots start out null; from here on the slot holds a text, so the caller can treat it
            // like one that was set before.
            if (m_fields[i] == nullptr) m_fields[i] = const_cast<char*>(POIEmptyText());
            return &m_fields[i];
        }
    return nullptr;
}

void POIRecord::SetField(char code, const char* text, int32_t length) {
    // Null or length 0 ends here, so blanking one field takes an empty text with length -1.
    if (text == nullptr || length == 0) return;
    char** slot = FieldSlot(code);
    if (slot == nullptr) return;
    // The old text is freed before the new one is read, so text must not lie inside this same
    // field.
    POIFreeText(*slot);
    *slot = text == POIEmptyText() ? const_cast<char*>(POIEmptyText()) : POIDuplicateText(text, length);
}

const char* POIRecord::GetField(char code) const {
    for (int i = 0; i < 6; ++i)
        if (kCodes[i] == code) return m_fields[i] ? m_fields[i] : POIEmptyText();
    return POIEmptyText();
}

void POIRecord::ClearFields() {
    for (char*& field : m_fields) {
        POIFreeText(field);
        // Without this reset, destroying a record that was already cleared would free the same
        // texts twice.
        field = const_cast<char*>(POIEmptyText());
    }
}

// The pointers are overwritten without being freed, which would leak texts still held; Assign
// calls ClearFields first for this reason.
void POIRecord::CopyFields(const POIRecord& from) {
    for (int i = 0; i < 6; ++i)
        m_fields[i] = POIDuplicateText(from.GetField(kCodes[i]), -1);
}

void POIRecord::Assign(const POIRecord& from) {
    // SetName frees this record's name before reading the source, so assigning a record to itself
    // would read freed memory.
    if (&from == this) return;
    CopyPlace(*this, from);
    distance = from.distance;
    SetName(from.name, -1);
    ClearFields();
    CopyFields(from);
}

CWideString POIRecord::Describe(bool withName, bool withCityLine, bool withPhone) const {
    CWideString text;
    bool first = true;
    // Puts the line break before a part once something precedes it, so empty parts leave no blank
    // line: name "Cafe", no address and phone "555" give two lines.
    auto part = [&](const CWideString& piece) {
        if (piece.IsEmpty()) return;
        if (!first) text.Append(u"\n");
        text.Append(piece);
        first = false;
    };
    auto narrow = [](const char* t) {
        CWideString w;
        w.AssignNarrow(t);
        return w;
    };
    if (withName) part(narrow(name));
    // The address has no switch of its own; it is left out when empty.
    part(narrow(GetField('A')));
    if (withCityLine) {
        char16_t abbrev[kAbbrevUnits] = {};
        Region_GetLocalAbbrevW(stateCode, countryCode, abbrev);
        const CWideString city = narrow(GetField('C'));
        const CWideString zip = narrow(GetField('Z'));
        CWideString line;
        Region_FormatPlaceLine(line, countryCode, city.GetBuffer(), abbrev, zip.GetBuffer());
        part(line);
    }
    if (withPhone) part(narrow(GetField('P')));
    return text;
}

void POIRecord::FillStop(StopRecord* stop, const POIRecord& record, const NearestLinkSources& sources) {
    if (stop == nullptr) return;
    // FillStopBrief resets the whole stop, so it has to run before the address, city and postcode
    // are written.
    FillStopBrief(stop, record, false, sources);
    ToWide(stop->Address, record.GetField('A'));
    ToWide(stop->City, record.GetField('C'));
    ToWide(stop->Zip, record.GetField('Z'));
}

void POIRecord::FillStopBrief(StopRecord* stop, const POINamedRecord& record, bool load,
                              const NearestLinkSources& sources) {
    if (stop == nullptr) return;
    ResetStopRecord(stop);
    ToWide(stop->Name, record.name);
    stop->Longitude = record.x;
    stop->Latitude = record.y;
    // Runs after the position is stored, because the stop is what tells the call where to look.
    Link_GetNearestGridAndLink(*stop, 0, kSnapExcludedClass, false, 0, false, sources);
    // Type 2003 gives code 2, type 2004 gives 3 and other types give 1.
    stop->Code = record.typeCode == kHomeType ? 2 : record.typeCode == kWorkType ? 3 : 1;
    if (record.stateCode != 0)
        Region_GetJurisdictionTextW(nullptr, record.stateCode, region::kSpaceState, region::kFormState, stop->State,
                                    StopRecord::kStateUnits);
    if (!load) return;
    POISetManager* manager = POISetManager_Get();
    POIRecord* full = new POIRecord(record.poiIndex, record.setId);
    if (full == nullptr) return;
    // The brief fields are already in place, so a failed load still leaves the stop with name and
    // position. On success FillStop starts the stop afresh and calls back here with load false,
    // which ends the recursion.
    if (manager && manager->LoadRecord(*full, 1) != 0) FillStop(stop, *full, sources);
    delete full;
}

// ---- names, addresses and detailed records ----

POINameEntry::POINameEntry(const POINameEntry& other) : language(other.language), order(other.order) {
    text = POIDuplicateText(other.text, -1);
}

POINameEntry::~POINameEntry() {
    POIFreeText(text);
}

AddressCombination::AddressCombination(const char* city, const char* state, const char* code, uint8_t stateC,
                                       uint8_t countryC)
    : stateCode(stateC), countryCode(countryC) {
    // Reports true when the list has taken the name over. On a failed append the name still
    // belongs to this function and is deleted, so hasCity and hasState stay false for a list that
    // holds nothing.
    auto add = [](OwnedPtrArray<CNarrowString>& list, const char* text) {
        CNarrowString* name = HeapNew<CNarrowString>();
        if (name == nullptr) return false;
        name->Assign(text);
        if (list.Append(name) != CPtrArray::kFailed) return true;
        HeapDelete(name);
        return false;
    };
    if (city && *city) hasCity = add(cityNames, city);
    if (state && *state) hasState = add(stateNames, state);
    if (code) postcode.Assign(code);
}

void AddressCombination::Release() {
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes writes by earlier holders visible before the object is
    // deleted.
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) HeapDelete(this);
}

POIDetailRecord::POIDetailRecord(int32_t poiIndex, int32_t setId) : POIDistanceRecord(poiIndex, setId) {
    // The new object starts with one reference, which this record holds. The pointer is null after
    // a failed allocation, hence the tests before its use.
    address = HeapNew<AddressCombination>();
}

POIDetailRecord::POIDetailRecord(const POIDetailRecord& other)
    : POIDistanceRecord(other), houseNumber(other.houseNumber), address(other.address) {
    // The address is shared, not copied: a change made through one record shows in the other.
    if (address) address->AddRef();
    for (uint32_t i = 0; i < other.names.Count(); ++i)
        names.AppendCopy(other.names.GetAt(i));
    for (uint32_t i = 0; i < other.streets.Count(); ++i)
        streets.AppendCopy(other.streets.GetAt(i));
    // Null stays null, so the copy keeps the difference between a phone that was not set and an
    // empty one.
    phone = other.phone ? POIDuplicateText(other.phone, -1) : nullptr;
    attributes = other.attributes ? POIDuplicateText(other.attributes, -1) : nullptr;
}

POIDetailRecord::POIDetailRecord(const POIRecord& record) : POIDistanceRecord(record) {
    FillFrom(record);
}

void POIDetailRecord::Assign(const POIRecord& record) {
    CopyPlace(*this, record);
    distance = record.distance;
    // Clear leaves the address alone, so its reference is given up here, before FillFrom
    // overwrites the pointer.
    Clear();
    if (address) address->Release();
    address = nullptr;
    FillFrom(record);
}

void POIDetailRecord::FillFrom(const POIRecord& record) {
    if (POINameEntry* entry = NameEntry(record.name)) names.Append(entry);
    address = HeapNew<AddressCombination>(record.GetField('C'), record.GetField('J'), record.GetField('Z'),
                                          record.stateCode, record.countryCode);
    char street[kStreetBytes + 1];
    const int32_t number = SplitHouseNumber(record.GetField('A'), street, kStreetBytes, record.countryCode);
    // 0 means an address without a number, while the -1 left by Clear means that no address was
    // filled in.
    houseNumber = number;
    // An address without a street still adds an entry, with the empty text.
    if (POINameEntry* entry = NameEntry(street)) streets.Append(entry);
    SetField('P', record.GetField('P'), -1);
    SetField('M', record.GetField('M'), -1);
}

POIDetailRecord::~POIDetailRecord() {
    Clear();
    if (address) address->Release();
}

void POIDetailRecord::SetField(char code, const char* text, int32_t length) {
    if (text == nullptr || length == 0) return;
    // Codes other than 'P' and 'M' find no slot and are ignored.
    char** slot = code == 'P' ? &phone : code == 'M' ? &attributes : nullptr;
    if (slot == nullptr) return;
    POIFreeText(*slot);
    *slot = POIDuplicateText(text, length);
}

// Keeps the address, which is counted and may be shared; the destructor and Assign release it
// themselves.
void POIDetailRecord::Clear() {
    POIFreeText(phone);
    POIFreeText(attributes);
    phone = attributes = nullptr;
    counters[0] = counters[1] = 0;
    names.Clear();
    streets.Clear();
    houseNumber = -1;
}

// ---- landmarks ----

LandmarkRecord::LandmarkRecord(const LandmarkRecord& other) : POIPlainRecord(other) {
    std::memcpy(header, other.header, sizeof header);
    std::memcpy(extra, other.extra, sizeof extra);
    for (int b = 0; b < 2; ++b) {
        // Words 8 and 9 of the header give the sizes of buffers 0 and 1. After a failed allocation
        // the pointer stays null although the header still states a size, so users must test the
        // pointer.
        const uint32_t size = header[kFirstSizeWord + b];
        if (size == 0 || other.buffers[b] == nullptr) continue;
        buffers[b] = static_cast<uint8_t*>(AllocBlock(size, nullptr, true, false));
        if (buffers[b]) std::memcpy(buffers[b], other.buffers[b], size);
    }
}

LandmarkRecord::~LandmarkRecord() {
    ProgramFree(buffers[0]);
    ProgramFree(buffers[1]);
}

// ---- the drawer's copy ----

POIInfoRecord POIInfoRecord::From(const POIRecord& record) {
    POIInfoRecord info;
    // Zeroes the members not set below as well: county, the unused ones and flag.
    std::memset(&info, 0, sizeof info);
    info.poiIndex = record.poiIndex;
    info.setId = record.setId;
    info.gridId = record.gridId;
    CopyNarrow(info.name, record.name);
    info.typeCode = record.typeCode;
    info.x = record.x;
    info.y = record.y;
    CopyNarrow(info.phone, record.GetField('P'));
    CopyNarrow(info.city, record.GetField('C'));
    CopyNarrow(info.jurisdiction, record.GetField('J'));
    // Longer texts are cut to their field: the address keeps 49 of its bytes and the postcode 9.
    CopyNarrow(info.address, record.GetField('A'));
    CopyNarrow(info.postcode, record.GetField('Z'));
    CopyNarrow(info.attributes, record.GetField('M'));
    return info;
}
