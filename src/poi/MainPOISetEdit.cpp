// Single POIs put into and taken out of a main POI set in place, and the regrid that fits a set's cell
// tables to the installed map. Every file a change touches is held in memory, changed there and
// written by the next save; the texts a new POI brings go in at their sorted places and every offset
// they move is corrected, so the files stay as a build of the same POIs would have written them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgressHandle.h"
#include "poi/MainPOISet.h"
#include "poi/POICategory.h"

namespace {

constexpr int kPOINames = 0, kStreetNames = 1, kCityNames = 2, kStateNames = 3;
// A cell's POI and group counts are 16-bit fields.
constexpr uint32_t kCellLimit = 65535;
// At most this many names or streets per POI: their count is a byte.
constexpr uint32_t kMostNames = 255;
// Sent once at the end of every regrid.
constexpr uint32_t kEventRegridDone = 21;
constexpr uint32_t kNone = 0xFFFFFFFFu;

struct NameInputs {
    std::vector<std::string> texts;
    std::vector<POINameInput> items;
    // With skipEmpty, empty texts are left out (as the build leaves out empty streets).
    void Take(const OwnedPtrArray<POINameEntry>& list, bool skipEmpty) {
        for (uint32_t i = 0; i < list.Count() && texts.size() < kMostNames; ++i) {
            const POINameEntry* e = list.GetAt(i);
            if (skipEmpty && (e->text == nullptr || *e->text == 0)) continue;
            texts.push_back(POIBoundedText(e->text));
            items.push_back({nullptr, uint8_t(e->language), e->order});
        }
        Point();
    }
    void Take(const OwnedPtrArray<CNarrowString>& list) {
        for (uint32_t i = 0; i < list.Count() && texts.size() < kMostNames; ++i) {
            const CNarrowString* s = list.GetAt(i);
            texts.push_back(POIBoundedText(s ? s->GetBuffer() : ""));
            items.push_back({nullptr, 0, 0});
        }
        Point();
    }
    void Point() {
        for (size_t i = 0; i < texts.size(); ++i)
            items[i].text = texts[i].c_str();
    }
};

void Step(ProgressHandle* progress) {
    if (progress) progress->Advance(1);
}

} // namespace

// ---- the cell tables ----

int32_t MainPOISet::PlaceInGridInfo(int32_t gridIndex, uint16_t typeCode) {
    ResetGridCursor();
    if (!m_gnx.Load() || !m_gnf.Load()) return -1;
    if (gridIndex < 0) return -1;
    // Cells up to the grid index, empty, starting where the last one ends.
    while (m_gnx.GetCount() <= uint32_t(gridIndex)) {
        POIGnxRecord gap;
        const uint32_t n = m_gnx.GetCount();
        if (n) {
            const POIGnxRecord& last = m_gnx.LoadedRecords()[n - 1];
            gap.firstPOI = last.firstPOI + last.poiCount;
            gap.firstGroup = last.firstGroup + last.groupCount;
        }
        if (m_gnx.Append(gap) != 1) return -1;
    }
    POIGnxRecord* cells = m_gnx.LoadedRecords();
    const uint32_t cellCount = m_gnx.GetCount();
    POIGnxRecord& cell = cells[gridIndex];
    if (cell.poiCount >= kCellLimit) return -1;
    const POIGnxRecord* before = gridIndex > 0 ? &cells[gridIndex - 1] : nullptr;
    const int32_t endBefore = before ? before->firstPOI + before->poiCount : 0;
    const int32_t groupsBefore = before ? before->firstGroup + before->groupCount : 0;
    if (cell.poiCount == 0) cell.firstPOI = endBefore;

    const uint32_t groupTotal = m_gnf.GetCount();
    POIGnfRecord* groups = m_gnf.LoadedRecords();
    int32_t r = cell.firstPOI;
    uint32_t at = 0;
    bool found = false;
    if (cell.groupCount > 0) {
        at = uint32_t(std::max(cell.firstGroup, 0));
        for (uint32_t g = 0; g < cell.groupCount; ++g) {
            const uint32_t k = uint32_t(cell.firstGroup) + g;
            // A cell table from the medium may name groups past poi.gnf.
            if (cell.firstGroup < 0 || k >= groupTotal) break;
            if (groups[k].typeCode > typeCode) break;
            r += groups[k].poiCount;
            at = k + 1;
            if (groups[k].typeCode == typeCode) {
                ++groups[k].poiCount;
                found = true;
                break;
            }
        }
    } else {
        r = endBefore;
        at = uint32_t(std::max(groupsBefore, 0));
        cell.firstGroup = int32_t(at);
    }
    if (!found) {
        if (at > groupTotal) at = groupTotal;
        const POIGnfRecord group{typeCode, 1};
        if (m_gnf.Insert(at, &group, 1) != 1) return -1;
        ++cell.groupCount;
        for (uint32_t c = uint32_t(gridIndex) + 1; c < cellCount; ++c)
            ++cells[c].firstGroup;
    }
    ++cell.poiCount;
    for (uint32_t c = uint32_t(gridIndex) + 1; c < cellCount; ++c)
        ++cells[c].firstPOI;
    m_gnx.MarkModified();
    m_gnf.MarkModified();
    return r;
}

void MainPOISet::RemoveFromGridInfo(int32_t gridIndex, uint16_t typeCode) {
    ResetGridCursor();
    if (!m_gnx.Load() || !m_gnf.Load()) return;
    const uint32_t cellCount = m_gnx.GetCount();
    if (gridIndex < 0 || uint32_t(gridIndex) >= cellCount) return;
    POIGnxRecord* cells = m_gnx.LoadedRecords();
    POIGnxRecord& cell = cells[gridIndex];
    if (cell.poiCount == 0) return;
    --cell.poiCount;
    for (uint32_t c = uint32_t(gridIndex) + 1; c < cellCount; ++c)
        --cells[c].firstPOI;
    m_gnx.MarkModified();
    const uint32_t groupTotal = m_gnf.GetCount();
    POIGnfRecord* groups = m_gnf.LoadedRecords();
    for (uint32_t g = 0; g < cell.groupCount; ++g) {
        const uint32_t k = uint32_t(cell.firstGroup) + g;
        if (cell.firstGroup < 0 || k >= groupTotal) return;
        if (groups[k].typeCode != typeCode) continue;
        if (groups[k].poiCount > 0) --groups[k].poiCount;
        if (groups[k].poiCount == 0) {
            m_gnf.Remove(k, 1);
            --cell.groupCount;
            for (uint32_t c = uint32_t(gridIndex) + 1; c < cellCount; ++c)
                --cells[c].firstGroup;
        }
        m_gnf.MarkModified();
        return;
    }
}

// ---- the deletion marks ----

void MainPOISet::ShiftDeletionMarks(uint32_t index, bool insert) {
    if (!m_deleted.IsWritable() || m_deleted.GetCount() == 0 || !m_deleted.Load()) return;
    const uint32_t bytes = m_deleted.GetCount();
    std::vector<uint8_t> bits(size_t(bytes) * 8);
    const POIByteRecord* held = m_deleted.LoadedRecords();
    for (uint32_t i = 0; i < bits.size(); ++i)
        bits[i] = (held[i / 8].value >> (i & 7)) & 1;
    if (index >= bits.size()) return;
    if (insert)
        bits.insert(bits.begin() + index, 0);
    else
        bits.erase(bits.begin() + index);
    std::vector<POIByteRecord> out((bits.size() + 7) / 8);
    for (uint32_t i = 0; i < bits.size(); ++i)
        if (bits[i]) out[i / 8].value = uint8_t(out[i / 8].value | (1u << (i & 7)));
    // The last byte only grows the bitmap when a mark moved into it.
    while (out.size() > bytes && out.back().value == 0)
        out.pop_back();
    m_deleted.SetRecords(out.data(), uint32_t(out.size()));
}

// ---- one POI in, one POI out ----

int32_t MainPOISet::InsertPOIDirect(int32_t gridIndex, uint16_t typeCode, const POILocRecord& location,
                                    POIInfRecord info, const OwnedPtrArray<POINameEntry>& names,
                                    const OwnedPtrArray<POINameEntry>& streets,
                                    const AddressCombination* address) {
    POISetLockGuard guard(*this);
    if (!IsEditable()) return 0;
    if (gridIndex < 0) return 0;
    // A full cell is refused before any file changes.
    if (gridIndex < int32_t(m_gnx.GetCount())) {
        POIGnxRecord cell;
        if (m_gnx.ReadAt(uint32_t(gridIndex), cell, 1) == 1 && cell.poiCount >= kCellLimit) return 0;
    }
    if (!m_ccp.Load()) return 0;

    // The address: cities and states through their indexes, the postcode through its table.
    NameInputs cities, states;
    std::string postcode;
    POICcpRecord ccp;
    ccp.cityCount = ccp.stateCount = 0;
    if (address) {
        cities.Take(address->cityNames);
        states.Take(address->stateNames);
        postcode = POIBoundedText(address->postcode.GetBuffer());
        ccp.stateCode = address->stateCode;
        ccp.countryCode = address->countryCode;
    }
    struct Part {
        int index;
        NameInputs* inputs;
        uint32_t POICcpRecord::*ref;
        uint8_t POICcpRecord::*count;
    };
    for (const Part& part :
         {Part{kCityNames, &cities, &POICcpRecord::cityRef, &POICcpRecord::cityCount},
          Part{kStateNames, &states, &POICcpRecord::stateRef, &POICcpRecord::stateCount}}) {
        uint8_t inserted = 0;
        int32_t reference = -1;
        uint8_t count = 0;
        POINameIndex& index = m_index[part.index];
        if (!index.InsertNames(part.inputs->items.data(), int32_t(part.inputs->items.size()), true, &inserted,
                               &reference, &count))
            return 0;
        if (inserted) {
            POICcpRecord* held = m_ccp.LoadedRecords();
            for (uint32_t i = 0; i < m_ccp.GetCount(); ++i)
                if (held[i].*part.count == 0) index.AdjustOffset(&(held[i].*part.ref));
            m_ccp.MarkModified();
        }
        ccp.*part.ref = uint32_t(reference);
        ccp.*part.count = count;
    }
    // An empty postcode is none (-1), as the build has it.
    if (!postcode.empty()) {
        uint32_t p = 0;
        if (!POINameIndex::FindName(m_postcodes, m_postcodeBuckets, kPOIOtherNameWindow, postcode.c_str(),
                                    &p)) {
            const uint32_t bytes = uint32_t(postcode.size() + 1);
            if (!POINameIndex::InsertText(m_postcodes, postcode.c_str(), p) ||
                !POINameIndex::InsertLookup(m_postcodeBuckets, postcode.c_str(), p, bytes))
                return 0;
            POICcpRecord* held = m_ccp.LoadedRecords();
            for (uint32_t i = 0; i < m_ccp.GetCount(); ++i)
                if (held[i].postcodeOffset != kNone && held[i].postcodeOffset >= p)
                    held[i].postcodeOffset += bytes;
            m_ccp.MarkModified();
        }
        ccp.postcodeOffset = p;
    }
    // The same address is the same record.
    uint8_t wanted[POICcpRecord::kSize];
    ccp.Write(wanted);
    info.addressIndex = m_ccp.GetCount();
    const POICcpRecord* held = m_ccp.LoadedRecords();
    for (uint32_t i = 0; i < m_ccp.GetCount(); ++i) {
        uint8_t bytes[POICcpRecord::kSize];
        held[i].Write(bytes);
        if (std::memcmp(bytes, wanted, sizeof bytes) == 0) {
            info.addressIndex = i;
            break;
        }
    }
    if (info.addressIndex == m_ccp.GetCount() && m_ccp.Append(ccp) != 1) return 0;

    // Streets and names; the offsets held by poi.inf move with the texts that go in before them.
    if (!m_inf.Load() || !m_loc.Load()) return 0;
    NameInputs streetInputs, nameInputs;
    streetInputs.Take(streets, true);
    nameInputs.Take(names, false);
    struct InfPart {
        int index;
        NameInputs* inputs;
        bool buckets;
        uint32_t POIInfRecord::*ref;
        uint8_t POIInfRecord::*count;
    };
    for (const InfPart& part :
         {InfPart{kStreetNames, &streetInputs, true, &POIInfRecord::streetRef, &POIInfRecord::streetCount},
          InfPart{kPOINames, &nameInputs, false, &POIInfRecord::nameRef, &POIInfRecord::nameCount}}) {
        uint8_t inserted = 0;
        int32_t reference = -1;
        uint8_t count = 0;
        POINameIndex& index = m_index[part.index];
        // The POI names have no bucket table: the build writes them a run per cell.
        if (!index.InsertNames(part.inputs->items.data(), int32_t(part.inputs->items.size()), part.buckets,
                               &inserted, &reference, &count))
            return 0;
        if (inserted) {
            POIInfRecord* records = m_inf.LoadedRecords();
            for (uint32_t i = 0; i < m_inf.GetCount(); ++i)
                if (records[i].*part.count == 0) index.AdjustOffset(&(records[i].*part.ref));
            m_inf.MarkModified();
        }
        info.*part.ref = uint32_t(reference);
        info.*part.count = count;
    }

    int32_t i = PlaceInGridInfo(gridIndex, typeCode);
    if (i < 0) return 0;
    // Cell tables from the medium may point past the POI tables.
    const int32_t most = int32_t(std::min(m_loc.GetCount(), m_inf.GetCount()));
    if (i > most) i = most;
    if (m_loc.Insert(uint32_t(i), &location, 1) != 1) return 0;
    if (m_inf.Insert(uint32_t(i), &info, 1) != 1) {
        m_loc.Remove(uint32_t(i), 1);
        return 0;
    }
    ShiftDeletionMarks(uint32_t(i), true);
    m_lastInsertIndex = i;
    MarkModified();
    return 1;
}

int32_t MainPOISet::DeletePOI(int32_t index, int32_t mode) {
    if (!IsEditable() || index < 0) return 0;
    POISetLockGuard hold(*this);
    if (mode != 0) {
        if (m_deleted.SetBit(uint32_t(index), 1) != 1) return 0;
        MarkModified(); // the bitmap is written by the next save or close
        return 1;
    }
    if (index >= GetPOICount() || index >= int32_t(m_loc.GetCount())) return 0;
    uint32_t gridId = kNone;
    uint16_t typeCode = 0;
    if (!LocatePOI(index, &gridId, &typeCode)) return 0;
    const int32_t gridIndex = GridIndexOf(gridId);
    if (gridIndex < 0) return 0;
    RemoveFromGridInfo(gridIndex, typeCode);
    if (!m_loc.Load() || !m_inf.Load()) return 0;
    const bool removed = m_loc.Remove(uint32_t(index), 1) == 1 && m_inf.Remove(uint32_t(index), 1) == 1;
    ShiftDeletionMarks(uint32_t(index), false);
    if (POICategoryRef* node = POICategory::FindNodeById(m_categories, typeCode)) {
        POICategory::AddCount(*node, -1);
        m_categoriesSaved = 0;
    }
    MarkModified();
    return removed ? 1 : 0;
}

// ---- the regrid ----

int32_t MainPOISet::Regrid(ProgressHandle* progress) {
    POISetLockGuard guard(*this);
    m_regridKept = m_regridDropped = 0;
    const uint32_t P = m_loc.GetCount();
    const uint32_t G = m_gnf.GetCount();
    const int64_t range = int64_t(G) + 2 * int64_t(P) + 1;
    if (progress && range > 0 && range <= INT32_MAX) progress->SetRange(int32_t(range));

    struct Entry {
        POILocRecord location;
        POIInfRecord info;
        uint16_t typeCode = 0;
        bool typed = false;
        bool deleted = false;
        int32_t newIndex = -1;
    };
    std::vector<Entry> entries(P);
    bool ok = m_loc.Load() && m_inf.Load() && m_gnf.Load() && m_gnx.Load();
    const uint32_t infCount = m_inf.GetCount();
    if (ok) {
        uint32_t e = 0;
        for (uint32_t g = 0; g < G; ++g) {
            const POIGnfRecord group = m_gnf.LoadedRecords()[g];
            for (uint32_t k = 0; k < group.poiCount && e < P; ++k, ++e) {
                Entry& entry = entries[e];
                entry.location = m_loc.LoadedRecords()[e];
                // A POI without its info record cannot be read back: it is dropped below.
                entry.typed = e < infCount;
                if (entry.typed) entry.info = m_inf.LoadedRecords()[e];
                entry.typeCode = group.typeCode;
                entry.deleted = IsDeleted(int32_t(e));
            }
            Step(progress);
        }
    }
    // The cell tables are rebuilt in memory; a failure forgets them and reads the files again.
    if (ok) ok = m_gnx.Clear() && m_gnf.Clear();

    // Placement: each POI counted into its new cell; the index returned is where it goes now, and the
    // POIs placed later before it are inserted before it later, as the first indexes they moved say.
    for (uint32_t i = 0; ok && i < P; ++i) {
        Entry& entry = entries[i];
        if (entry.typed) {
            const int32_t gridIndex = InstalledGridIndex(entry.location.x, entry.location.y >> 1);
            if (gridIndex >= 0) entry.newIndex = PlaceInGridInfo(gridIndex, entry.typeCode);
        }
        if (entry.newIndex < 0) ++m_regridDropped;
        Step(progress);
    }

    // Insertion into arrays of their final size; the files are replaced only when every POI landed.
    std::vector<POILocRecord> locations;
    std::vector<POIInfRecord> infos;
    std::vector<uint32_t> origin;
    if (ok) {
        locations.reserve(P);
        infos.reserve(P);
        origin.reserve(P);
    }
    for (uint32_t i = 0; ok && i < P; ++i) {
        const Entry& entry = entries[i];
        Step(progress);
        if (entry.newIndex < 0) continue;
        if (uint32_t(entry.newIndex) > locations.size()) {
            ok = false;
            break;
        }
        locations.insert(locations.begin() + entry.newIndex, entry.location);
        infos.insert(infos.begin() + entry.newIndex, entry.info);
        origin.insert(origin.begin() + entry.newIndex, i);
    }
    if (ok) {
        // Each deletion mark goes with its POI; the marks of dropped POIs go with them.
        std::vector<POIByteRecord> marks;
        for (uint32_t k = 0; k < origin.size(); ++k) {
            if (!entries[origin[k]].deleted) continue;
            marks.resize(k / 8 + 1);
            marks[k / 8].value = uint8_t(marks[k / 8].value | (1u << (k & 7)));
        }
        ok = m_loc.SetRecords(locations.data(), uint32_t(locations.size())) &&
             m_inf.SetRecords(infos.data(), uint32_t(infos.size()));
        if (ok && m_deleted.IsWritable() && (m_deleted.GetCount() || !marks.empty()))
            m_deleted.SetRecords(marks.data(), uint32_t(marks.size()));
        // A set left without POIs keeps no phone or attribute texts: it would open as damaged.
        if (ok && locations.empty())
            ok = m_pho.Clear() && m_fts.Clear() && m_pho.Save(true) && m_fts.Save(true);
        ok = ok && m_gnf.Save(true) && m_gnx.Save(true) && m_loc.Save(true) && m_inf.Save(true);
        if (ok && m_deleted.IsModified()) ok = m_deleted.Save(true);
    }
    Step(progress);
    if (ok) {
        m_regridKept = uint32_t(locations.size());
        StampDataVersion();
        if (Open(false)) {
            // The dropped POIs leave their categories' counts.
            for (const Entry& entry : entries)
                if (entry.newIndex < 0 && entry.typed)
                    if (POICategoryRef* node = POICategory::FindNodeById(m_categories, entry.typeCode))
                        POICategory::AddCount(*node, -1);
            if (m_regridDropped) m_categoriesSaved = 0;
            MarkModified();
            Save(false);
        }
    } else {
        // Back to the files as they are on disk.
        m_regridKept = 0;
        m_loc.Destroy();
        m_inf.Destroy();
        m_gnx.Destroy();
        m_gnf.Destroy();
    }
    ResetGridCursor();
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventRegridDone, nullptr);
    return State() == kPOISetOpen ? 1 : 0;
}
