// The one-pass build of a main POI set: POIs are gathered in memory while the bulk-adding flag is set
// and the end of the build writes every POI file from scratch, sorted by cell and then type, so that
// each cell's POIs and type runs lie together and the name tables grow in order.
#include <algorithm>
#include <cstring>

#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/ProgressHandle.h"
#include "grid/GridDataMgr.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "poi/MainPOISet.h"
#include "poi/POICategory.h"
#include "poi/POIModule.h"
#include "poi/POISetManager.h"

namespace {

// Positions in the parallel arrays m_index, m_names, m_buckets and m_refs; one number must pick
// the same kind of text in all four.
constexpr int kPOINames = 0, kStreetNames = 1, kCityNames = 2, kStateNames = 3;
// A cell's POI and run counts are 16-bit fields.
constexpr uint32_t kCellLimit = 65535;
// A text table's length byte holds the text and its NUL.
constexpr size_t kTextLimit = 254;

} // namespace

// Cuts a text to at most 254 bytes without splitting a UTF-8 character; null becomes an empty
// string. The single inserts bound their texts through this too, so a long name is cut alike on
// both paths and still compares equal.
std::string POIBoundedText(const char* text) {
    std::string s(text ? text : "");
    if (s.size() <= kTextLimit) return s;
    size_t end = kTextLimit;
    // The byte looked at is the first one cut off. If it continues a character, the cut moves back
    // to that character's lead byte, so the character goes as a whole. With 253 ASCII bytes and
    // then a two-byte character, byte 254 is a continuation, end drops to 253 and 253 bytes are
    // kept.
    while (end > 0 && (uint8_t(s[end]) & 0xC0) == 0x80)
        --end;
    s.resize(end);
    return s;
}

namespace {

std::string BoundedText(const char* text) {
    return POIBoundedText(text);
}

void Advance(ProgressHandle* progress) {
    if (progress) progress->Advance(1);
}

// Each byte becomes one UTF-16 unit, so the text must be ASCII, as the literals and decimal counts
// passed here are.
void Detail(ProgressHandle* progress, const char* text) {
    if (progress == nullptr) return;
    std::u16string wide(text, text + std::strlen(text));
    progress->SetDetail(wide.c_str());
}

// Saves the table while it is empty, before the build refills it. The first step that fails ends
// the chain with false.
template <class T> bool Emptied(RecordArrayFile<T>& file) {
    return file.Clear() && file.Save(false) && file.Clear();
}

} // namespace

// ---- categories (every set) ----

bool POISet::HasCategory(uint16_t id) {
    // Methods that already hold this guard call here (AddCategory does), so the lock must let its
    // holder enter again. Id 0 never counts as a category.
    POISetLockGuard guard(*this);
    POICategoryRef found;
    return POICategory::FindById(m_categories, id, found, false) && found.Id() != 0;
}

// The set's own category wins over the manager's shared one. The id is compared after each lookup,
// so out is to be used only when the result is true.
bool POISet::GetCategoryOrShared(uint16_t id, POICategoryRef& out) {
    POISetLockGuard guard(*this);
    if (POICategory::FindById(m_categories, id, out, false) && out.Id() == id) return true;
    return m_manager && m_manager->GetCategory(id, out) && out.Id() == id;
}

// Copies a category into the set's own tree, ancestors first. If 30 lies under 20, 20 under 10,
// and none is present, the recursion inserts 10, then 20, then 30. Ancestors already inserted stay
// if a later step fails. A category that is present gives true even when the set cannot be edited.
bool POISet::AddCategory(const POICategoryRef& category) {
    POISetLockGuard guard(*this);
    if (category.IsNull() || category.Id() == 0) return false;
    if (HasCategory(category.Id())) return true;
    if (!IsEditable()) return false;
    const uint16_t parentId = category->GetParentId();
    // A parent id of 0 and the root's id both mean a place directly under the root, which ends the
    // climb.
    if (parentId != 0 && parentId != kPOITreeRootId && !HasCategory(parentId)) {
        POICategoryRef parent;
        if (m_manager == nullptr || !m_manager->GetCategory(parentId, parent) || parent.Id() != parentId) return false;
        POICategoryRef alone;
        POICategory::Create(alone, parentId, parent->GetParentId(), parent->GetName(), parent->GetKey(),
                            {parent->GetMapLevel(), parent->GetMapRank()}, 0);
        if (!AddCategory(alone)) return false;
    }
    if (m_categories.IsNull()) POICategoryRef::InitRoot(m_categories);
    POICategoryRef copy;
    POICategory::Create(copy, category.Id(), parentId, category->GetName(), category->GetKey(),
                        {category->GetMapLevel(), category->GetMapRank()}, 0);
    // The category's own type bits (safety cameras, places to approach) go with it into the set.
    POICategory::SetTypeBits(copy, category->GetBaseMask(), true, true);
    // A pointer into the set's tree, not a copy, so that the insertion changes the tree itself.
    // The lookup must follow the recursion above, which may just have added the parent.
    POICategoryRef* under = parentId == 0 || parentId == kPOITreeRootId
                                ? &m_categories
                                : POICategory::FindNodeById(m_categories, parentId);
    if (under == nullptr || !POICategory::InsertChildSorted(*under, copy)) return false;
    m_modified = 1;
    m_categoriesSaved = 0;
    return true;
}

// Brings a missing category over from the manager. AddPOIData calls this before anything else is
// stored, so a POI's type has a node in the set whose count can be raised.
bool POISet::EnsureCategory(uint16_t id) {
    POISetLockGuard guard(*this);
    if (HasCategory(id)) return true;
    POICategoryRef shared;
    if (m_manager == nullptr || !m_manager->GetCategory(id, shared) || shared.Id() != id) return false;
    return AddCategory(shared);
}

// ---- gathering ----

bool MainPOISet::BeginBulkAdd(int32_t count, ProgressHandle* progress) {
    // Only empties the gathering state; m_bulkAdding is left to the caller, as in AddPOIs. Until
    // that flag is set, AddPOIData writes straight into the files. The count is just a
    // reservation, and zero or less reserves nothing.
    POISetLockGuard guard(*this);
    if (!IsEditable()) return false;
    m_build.clear();
    m_build.reserve(count > 0 ? size_t(count) : 0);
    m_buildAddresses.clear();
    m_addressIds.clear();
    m_cellCounts.clear();
    m_fullCellRefusals = 0;
    Advance(progress);
    return true;
}

// Turns a point into its cell's position in the level 0 grid list, the number by which poi.gnx is
// indexed. -1 means that the grid is not installed, not in the list, or could not be looked up. A
// locator callback, when set, replaces both the grid lookup and the installed test.
int32_t MainPOISet::InstalledGridIndex(int32_t x, int32_t y) {
    uint32_t gridId = 0;
    if (m_gridLocator) {
        gridId = m_gridLocator(x, y, m_gridLocatorContext);
    } else {
        GridIndexSet* indexes = GetGridIndexes();
        GridIndex* level = indexes ? indexes->ForLevel(0) : nullptr;
        GridDataMgr* data = GetGridDataMgr();
        if (level == nullptr || data == nullptr) return -1;
        gridId = level->GridIdAtPoint(x, y);
        if (!data->IsInstalledGrid(gridId)) return -1;
    }
    uint32_t first = 0;
    // The id returned in first is not read; the call only has to succeed before m_levelGridIds is
    // searched.
    if (!LevelGridId(0, &first)) return -1;
    for (uint32_t i = 0; i < m_levelGridIds.Count(); ++i)
        if (m_levelGridIds[i] == gridId) return int32_t(i);
    return -1;
}

// Gives equal addresses one id, counted up in order of first appearance. BuildAddresses writes the
// combinations in that same order, so the id is already the final record index and needs no later
// correction. POIs without an address share one empty combination.
uint32_t MainPOISet::AddressId(const AddressCombination* address) {
    BuildAddress a;
    if (address) {
        for (uint32_t i = 0; i < address->cityNames.Count(); ++i)
            a.cities.push_back({BoundedText(address->cityNames.GetAt(i)->GetBuffer()), 0, 0});
        for (uint32_t i = 0; i < address->stateNames.Count(); ++i)
            a.states.push_back({BoundedText(address->stateNames.GetAt(i)->GetBuffer()), 0, 0});
        a.postcode = BoundedText(address->postcode.GetBuffer());
        a.stateCode = address->stateCode;
        a.countryCode = address->countryCode;
    }
    // The whole combination is the key: every text with its length, then the codes.
    std::string key;
    // The lengths keep different splits apart: cities "AB" and "C" give 2c2:AB1:C, while "A" and
    // "BC" give 2c1:A2:BC. Without them both would read ABC and share one record.
    auto put = [&key](const std::string& text) {
        key += std::to_string(text.size());
        key += ':';
        key += text;
    };
    key += std::to_string(a.cities.size()) + "c";
    for (const BuildName& c : a.cities)
        put(c.text);
    key += std::to_string(a.states.size()) + "s";
    for (const BuildName& s : a.states)
        put(s.text);
    put(a.postcode);
    key += char(a.stateCode);
    key += char(a.countryCode);
    auto found = m_addressIds.find(key);
    if (found != m_addressIds.end()) return found->second;
    const uint32_t id = uint32_t(m_buildAddresses.size());
    m_addressIds.emplace(key, id);
    m_buildAddresses.push_back(std::move(a));
    return id;
}

// Returns 1 when the POI was added or lies outside the installed map, and 0 when it was refused or
// failed. A gathered POI reaches the grid, name and location files only in EndBulkAdd.
int32_t MainPOISet::AddPOIData(uint16_t typeCode, int32_t x, int32_t y, const OwnedPtrArray<POINameEntry>& names,
                               int32_t houseNumber, const OwnedPtrArray<POINameEntry>& streets,
                               const AddressCombination* address, uint8_t fuelAttributes, int32_t valueVP,
                               const char* phone, const char* misc) {
    POISetLockGuard guard(*this);
    if (!IsEditable() || !EnsureCategory(typeCode) || names.Count() == 0) return 0;
    const int32_t gridIndex = InstalledGridIndex(x, y);
    // A POI off the installed map is skipped but reported as success, so a list that reaches
    // beyond the map does not make AddPOIs fail.
    if (gridIndex < 0) return 1;
    // Refused before any phone or attribute text is stored. The 65535th POI of a cell still goes
    // in, the next does not. Outside a build InsertPOIDirect checks the cell table itself.
    if (m_bulkAdding && m_cellCounts[gridIndex] >= kCellLimit) {
        ++m_fullCellRefusals;
        return 0;
    }

    BuildRecord record;
    record.gridIndex = gridIndex;
    record.typeCode = typeCode;
    record.location.x = x;
    // y is stored doubled, and Regrid halves it again with a shift: -3 is held as -6. Shifting as
    // unsigned avoids shifting a negative value. Only values from -2^30 up to 2^30 - 1 come back
    // unchanged.
    record.location.y = int32_t(uint32_t(y) << 1);
    // The cast turns negative numbers into large ones, so one comparison catches both ends. 0 to
    // 65534 fit the field; 70000 is stored as -1 here and as the text 70000 under HseNum below.
    record.info.houseNumber = POIInfRecord::StoredHouseNumber(uint32_t(houseNumber) >= 65535u ? -1 : houseNumber);
    POIAttributes attributes;
    bool any = false;
    if (uint32_t(houseNumber) >= 65535u) {
        attributes.Set("HseNum", std::to_string(houseNumber).c_str());
        any = true;
    }
    // Phone and attribute texts are stored at once, not at the end. EndBulkAdd does not rewrite
    // those tables, so the offsets kept in the record stay right when the records are sorted.
    if (phone && *phone) {
        const std::string bounded = BoundedText(phone);
        record.info.phoneOffset = uint32_t(AddPhoneText(bounded.c_str(), int32_t(bounded.size())));
    }
    if (misc && *misc) {
        attributes.Set("Misc", misc);
        any = true;
    }
    if (valueVP != 0) {
        attributes.Set("VP", std::to_string(valueVP).c_str());
        any = true;
    }
    if (fuelAttributes != 0) {
        attributes.Set("GasAttr", std::to_string(fuelAttributes).c_str());
        any = true;
    }
    // The text is appended byte by byte with a closing NUL, and its offset is the table's count
    // before the first byte. The record gets the offset only once the NUL is in; after a failed
    // append the POI is still added, without a reference to its attributes.
    if (any && m_fts.Load()) {
        const uint32_t offset = m_fts.GetCount();
        const CNarrowString text = attributes.GetText();
        bool written = true;
        for (const char* c = text.GetBuffer(); c && *c && written; ++c)
            written = m_fts.Append(POIByteRecord{uint8_t(*c)}) == 1;
        if (written && m_fts.Append(POIByteRecord{0}) == 1) record.info.attributeOffset = offset;
    }
    if (!m_bulkAdding) {
        // Outside a build the POI goes straight into the files.
        if (!InsertPOIDirect(gridIndex, typeCode, record.location, record.info, names, streets, address))
            return 0;
    } else {
        GatherBuildRecord(std::move(record), names, streets, address);
        ++m_cellCounts[gridIndex];
    }
    m_modified = 1;
    m_categoriesSaved = 0;
    // Reached only after the POI was inserted or gathered, so refused and skipped POIs do not
    // raise the count.
    POICategoryRef* node = POICategory::FindNodeById(m_categories, typeCode);
    if (node == nullptr) return 0;
    POICategory::AddCount(*node, 1);
    return 1;
}

// Copies the texts, so the caller's arrays may go away before the build ends. At most 255 entries
// are looked at because the stored counts are bytes. Empty streets are left out, while empty names
// are kept.
void MainPOISet::GatherBuildRecord(BuildRecord&& record, const OwnedPtrArray<POINameEntry>& names,
                                   const OwnedPtrArray<POINameEntry>& streets,
                                   const AddressCombination* address) {
    for (uint32_t i = 0; i < names.Count() && i < 255; ++i) {
        const POINameEntry* n = names.GetAt(i);
        record.names.push_back({BoundedText(n->text), uint8_t(n->language), n->order});
    }
    for (uint32_t i = 0; i < streets.Count() && i < 255; ++i) {
        const POINameEntry* s = streets.GetAt(i);
        if (s->text && *s->text) record.streets.push_back({BoundedText(s->text), uint8_t(s->language), s->order});
    }
    record.info.addressIndex = AddressId(address);
    m_build.push_back(std::move(record));
}

// The record's attribute text goes in as the Misc attribute; the two zeros add no GasAttr or VP
// entry.
int32_t MainPOISet::AddPOI(const POIDetailRecord& record) {
    return AddPOIData(record.typeCode, record.x, record.y, record.names, record.houseNumber, record.streets,
                      record.address, 0, 0, record.phone, record.attributes);
}

int32_t MainPOISet::AddPOIRecord(const POIRecord& record) {
    POIDetailRecord* detail = new POIDetailRecord(record);
    if (detail == nullptr) return 0;
    const int32_t result = AddPOI(*detail);
    delete detail;
    return result;
}

// Rebuilds the whole set from the given records plus the POIs it already holds. Copies of the held
// POIs are appended to the caller's array and not deleted here, so whoever empties the array must
// free those too. They have to be listed before Clear.
int32_t MainPOISet::AddPOIs(CPtrArray& records) {
    POISetLockGuard guard(*this);
    if (!IsEditable()) return 0;
    // The POIs kept are those not marked deleted; the bitmap is cleared with the rebuild, whose
    // indexes its bits would no longer name.
    POIRecordList<POIDetailRecord> existing;
    ListPOIs(existing);
    for (uint32_t i = 0; i < existing.Count(); ++i) {
        POIDetailRecord* poi = existing.GetAt(i);
        if (!IsDeleted(poi->poiIndex)) records.Append(new POIDetailRecord(*poi));
    }
    Clear();
    // A build the caller has already begun is used as it stands, and it is ended below all the
    // same.
    const bool began = !m_bulkAdding && BeginBulkAdd(int32_t(records.Count()), nullptr);
    if (began) m_bulkAdding = 1;
    int32_t all = 1;
    for (uint32_t i = 0; i < records.Count(); ++i)
        all = AddPOI(*static_cast<POIDetailRecord*>(records.GetAt(i))) && all;
    // The flag must stay set until EndBulkAdd has run and be cleared afterwards, or later single
    // adds would be gathered instead of written.
    if (m_bulkAdding) {
        if (!EndBulkAdd(nullptr)) all = 0;
        m_bulkAdding = 0;
    }
    if (m_deleted.IsWritable() && m_deleted.Clear()) m_deleted.Save(false);
    Save(false);
    return all;
}

// ---- the build ----

int32_t MainPOISet::EndBulkAdd(ProgressHandle* progress) {
    // Order matters. Addresses go by id and do not depend on the sort; streets, names and cell
    // tables are matched to POIs by position in m_build, so the sort comes before them. They fill
    // in each POI's references, which is why the info records are written last. The caller clears
    // m_bulkAdding.
    POISetLockGuard guard(*this);
    if (!IsEditable()) return 0;
    bool ok = BuildAddresses();
    m_addressIds.clear();
    // Stable, so POIs of one cell and type keep the order in which they were added. Cell and type
    // pairs (2,5), (1,9), (1,4) become (1,4), (1,9), (2,5).
    std::stable_sort(m_build.begin(), m_build.end(), [](const BuildRecord& a, const BuildRecord& b) {
        return a.gridIndex != b.gridIndex ? a.gridIndex < b.gridIndex : a.typeCode < b.typeCode;
    });
    // ok stands last in these lines so that a stage still runs after an earlier one has failed;
    // the failure only shows in the result.
    ok = BuildStreets(progress) && ok;
    ok = BuildNames(progress) && ok;
    Detail(progress, "Construct Grid Info Data");
    ok = BuildGridInfo() && ok;
    ok = WriteInfAndLoc(progress) && ok;
    m_build.clear();
    m_buildAddresses.clear();
    m_cellCounts.clear();
    m_modified = 1;
    return ok ? 1 : 0;
}

// Writes the postcode, city and state tables and then one poi.ccp record per gathered address, in
// id order. It must run before m_buildAddresses is cleared.
bool MainPOISet::BuildAddresses() {
    // Postcodes: each text once, sorted, through a name index whose entries have a single name.
    // Held in memory only: single names never reach it.
    RecordArrayFile<POINameRefRecord> unusedReferences;
    unusedReferences.SetWritable(true);
    unusedReferences.Clear();
    POINameIndex postcodes(m_postcodes, m_postcodeBuckets, unusedReferences, kPOIOtherNameWindow);
    bool ok = Emptied(m_postcodes) && Emptied(m_postcodeBuckets);
    std::vector<int32_t> postcodeOf(m_buildAddresses.size(), -1);
    // Addresses without a postcode add no entry, so entry k belongs to address withPostcode[k],
    // not to address k. With addresses 0 to 2 and no postcode on 1, the list is {0, 2}, entry 1
    // goes to address 2, and address 1 keeps -1.
    std::vector<uint32_t> withPostcode;
    for (uint32_t i = 0; i < m_buildAddresses.size(); ++i) {
        if (m_buildAddresses[i].postcode.empty()) continue;
        const POINameInput input{m_buildAddresses[i].postcode.c_str(), 0, 0};
        postcodes.AddNames(&input, 1);
        withPostcode.push_back(i);
    }
    ok = postcodes.FinishWithBuckets() && ok;
    for (uint32_t k = 0; k < withPostcode.size(); ++k)
        postcodeOf[withPostcode[k]] = postcodes.EntryPairs()[k].reference;

    POINameIndex& cities = m_index[kCityNames];
    POINameIndex& states = m_index[kStateNames];
    for (int i : {kCityNames, kStateNames}) {
        ok = Emptied(m_names[i]) && Emptied(m_buckets[i]) && Emptied(m_refs[i]) && ok;
        m_index[i].ResetBuild();
    }
    std::vector<POINameInput> inputs;
    for (const BuildAddress& a : m_buildAddresses) {
        inputs.clear();
        for (const BuildName& c : a.cities)
            inputs.push_back({c.text.c_str(), c.language, c.order});
        // Called even when an address has no cities: each call makes one entry, and entry i must
        // stay address i for the loop that writes the records.
        cities.AddNames(inputs.data(), int32_t(inputs.size()));
        inputs.clear();
        for (const BuildName& s : a.states)
            inputs.push_back({s.text.c_str(), s.language, s.order});
        states.AddNames(inputs.data(), int32_t(inputs.size()));
    }
    ok = cities.FinishWithBuckets() && ok;
    ok = states.FinishWithBuckets() && ok;
    ok = Emptied(m_ccp) && ok;
    for (uint32_t i = 0; i < m_buildAddresses.size(); ++i) {
        const BuildAddress& a = m_buildAddresses[i];
        POICcpRecord r;
        r.cityRef = uint32_t(cities.EntryPairs()[i].reference);
        // A count of 0 says that the reference is an offset into the name table. InsertPOIDirect
        // relies on this when it moves offsets after inserting a text.
        r.cityCount = uint8_t(cities.EntryPairs()[i].count);
        r.stateRef = uint32_t(states.EntryPairs()[i].reference);
        r.stateCount = uint8_t(states.EntryPairs()[i].count);
        r.postcodeOffset = uint32_t(postcodeOf[i]);
        r.stateCode = a.stateCode;
        r.countryCode = a.countryCode;
        ok = m_ccp.Append(r) == 1 && ok;
    }
    cities.ClearBuild();
    states.ClearBuild();
    for (auto* file : {&m_postcodes, &m_names[kCityNames], &m_names[kStateNames]})
        ok = file->Save(false) && ok;
    for (auto* file : {&m_postcodeBuckets, &m_buckets[kCityNames], &m_buckets[kStateNames]})
        ok = file->Save(false) && ok;
    ok = m_refs[kCityNames].Save(false) && m_refs[kStateNames].Save(false) && m_ccp.Save(false) && ok;
    return ok;
}

// Runs after the sort and matches entry i to m_build[i], so nothing may reorder m_build between
// adding the streets and reading the pairs back.
bool MainPOISet::BuildStreets(ProgressHandle* progress) {
    Detail(progress, "Add Streets");
    POINameIndex& streets = m_index[kStreetNames];
    bool ok = Emptied(m_names[kStreetNames]) && Emptied(m_buckets[kStreetNames]) && Emptied(m_refs[kStreetNames]);
    streets.ResetBuild();
    // One entry per POI: one street is referred to by its offset, several by their poi.six records.
    std::vector<POINameInput> inputs;
    for (const BuildRecord& r : m_build) {
        inputs.clear();
        for (const BuildName& s : r.streets)
            inputs.push_back({s.text.c_str(), s.language, s.order});
        // A POI without streets still gets its call, or the entries of all later POIs would shift
        // by one.
        streets.AddNames(inputs.data(), int32_t(inputs.size()));
    }
    ok = streets.FinishWithBuckets() && ok;
    for (uint32_t i = 0; i < m_build.size(); ++i) {
        const POINameRefPair& pair = streets.EntryPairs()[i];
        m_build[i].info.streetRef = uint32_t(pair.reference);
        m_build[i].info.streetCount = uint8_t(pair.count);
        // The texts are no longer needed once the references are set; dropping them here keeps the
        // memory of a large build down.
        m_build[i].streets.clear();
        if (i % 100 == 0) Advance(progress);
    }
    streets.ClearBuild();
    ok = m_names[kStreetNames].Save(false) && ok;
    ok = m_buckets[kStreetNames].Save(false) && ok;
    return m_refs[kStreetNames].Save(false) && ok;
}

// Works through the sorted POIs one cell at a time, adding the cell's names, finishing them as one
// run and copying the references back. Finish is used rather than FinishWithBuckets, so the bucket
// table is saved empty.
bool MainPOISet::BuildNames(ProgressHandle* progress) {
    Detail(progress, "Add Names");
    POINameIndex& index = m_index[kPOINames];
    bool ok = Emptied(m_names[kPOINames]) && Emptied(m_buckets[kPOINames]) && Emptied(m_refs[kPOINames]);
    index.ResetBuild();
    const size_t total = m_build.size();
    std::vector<POINameInput> inputs;
    // One name run per cell: the cell's names are written together, sorted.
    for (size_t first = 0; first < total;) {
        size_t end = first;
        // Finds the end of the cell by comparing neighbours, which works only because the sort has
        // put a cell's POIs side by side.
        while (end < total && m_build[end].gridIndex == m_build[first].gridIndex) {
            if (end % 100000 == 0) {
                const std::string text =
                    "Processing names (" + std::to_string(end) + " of " + std::to_string(total) + ")";
                Detail(progress, text.c_str());
            }
            if (end % 100 == 0) Advance(progress);
            inputs.clear();
            for (const BuildName& n : m_build[end].names)
                inputs.push_back({n.text.c_str(), n.language, n.order});
            index.AddNames(inputs.data(), int32_t(inputs.size()));
            // Cleared before Finish, so AddNames must have taken its own copy of the texts by now.
            m_build[end].names.clear();
            ++end;
        }
        ok = index.Finish() && ok;
        for (size_t j = first; j < end; ++j) {
            // The entries are numbered from 0 within the cell: for POIs 10 to 14, entry 0 belongs
            // to POI 10 and entry 4 to POI 14.
            const POINameRefPair& pair = index.EntryPairs()[uint32_t(j - first)];
            m_build[j].info.nameRef = uint32_t(pair.reference);
            m_build[j].info.nameCount = uint8_t(pair.count);
            if (j % 100 == 0) Advance(progress);
        }
        // Without this the next cell's entries would not start at 0 and j - first would pick the
        // wrong ones.
        index.ClearBuild();
        first = end;
    }
    ok = m_names[kPOINames].Save(false) && ok;
    ok = m_buckets[kPOINames].Save(false) && ok;
    return m_refs[kPOINames].Save(false) && ok;
}

// Derives both cell tables in one pass over the sorted POIs. Say cell 1 holds types 4, 4, 9 and
// cell 3 holds type 4. The runs are 4 twice, 9 once, 4 once. Cell 1 has 3 POIs and 2 runs; empty
// cell 2 starts at POI 3 and run 2, as does cell 3, which has one of each. Cells past the last
// filled one are not stored; PlaceInGridInfo appends them when needed.
bool MainPOISet::BuildGridInfo() {
    ResetGridCursor();
    bool ok = Emptied(m_gnf) && Emptied(m_gnx);
    std::vector<POIGnxRecord> cells; // dense, by grid index
    std::vector<POIGnfRecord> runs;
    int32_t lastGrid = -1;
    for (size_t i = 0; i < m_build.size(); ++i) {
        const BuildRecord& r = m_build[i];
        const bool newCell = r.gridIndex != lastGrid;
        if (newCell) {
            // Empty cells before this one start where the last filled one ends.
            POIGnxRecord gap;
            if (!cells.empty()) {
                gap.firstPOI = cells.back().firstPOI + cells.back().poiCount;
                gap.firstGroup = cells.back().firstGroup + cells.back().groupCount;
            }
            while (int32_t(cells.size()) < r.gridIndex)
                cells.push_back(gap);
            // Taken before the cell's first run is pushed below, so runs.size() is the index that
            // run will get.
            cells.push_back({int32_t(i), int32_t(runs.size()), 0, 0});
            lastGrid = r.gridIndex;
        }
        POIGnxRecord& cell = cells.back();
        ++cell.poiCount;
        // Testing for equality logs the warning once per cell. AddPOIData takes no more POIs for a
        // cell at this count, so the 16-bit field does not wrap.
        if (cell.poiCount == kCellLimit)
            LogPrintf(POIModule::Instance().LogCategory(), kLogWarning, __FILE__, __LINE__,
                      "\nPOI count in Grid %d reaches the limit of 65536. Errors may occur! Make sure the network "
                      "data matches the POI set.\n",
                      int(r.gridIndex));
        // A new cell starts a run even if its type equals that of the POI before it, since runs
        // belong to one cell. Testing newCell first also keeps i - 1 from being read for the first
        // POI.
        if (newCell || r.typeCode != m_build[i - 1].typeCode) {
            runs.push_back({r.typeCode, 0});
            ++cell.groupCount;
        }
        ++runs.back().poiCount;
    }
    ok = m_gnx.SetRecords(cells.data(), uint32_t(cells.size())) && ok;
    ok = m_gnf.SetRecords(runs.data(), uint32_t(runs.size())) && ok;
    ok = m_gnx.Save(false) && ok;
    return m_gnf.Save(false) && ok;
}

// Both tables are written in m_build order, so one index names the same POI in each, and the
// firstPOI values in poi.gnx are positions in them. The street and name references must be filled
// in by now.
bool MainPOISet::WriteInfAndLoc(ProgressHandle* progress) {
    Detail(progress, "Write INF and LOC");
    bool ok = Emptied(m_inf) && Emptied(m_loc);
    for (size_t i = 0; i < m_build.size(); ++i) {
        ok = m_inf.Append(m_build[i].info) == 1 && ok;
        ok = m_loc.Append(m_build[i].location) == 1 && ok;
        if (i % 100 == 0) Advance(progress);
    }
    ok = m_inf.Save(false) && ok;
    return m_loc.Save(false) && ok;
}
