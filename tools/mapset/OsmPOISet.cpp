/*
 * Collects the places of interest of an extract and writes them as a POI set beside the data
 * folder. The two steps are joined by a vector of OsmPOI: ReadOsmPOIs fills it through a handler
 * that receives nodes and assembled areas, and WriteOsmPOISet adds its entries to a new set in one
 * bulk build. Both need the same category table, as a POI refers to its category by id. Both add
 * to the caller's report without resetting it. The writer finds the POIs outside the grids by
 * comparing what the set accepted with what it holds after the build.
 */
#include "tools/mapset/OsmPOISet.h"

#include <exception>
#include <filesystem>
#include <osmium/handler.hpp>

#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "poi/MainPOISet.h"
#include "poi/POICategory.h"
#include "poi/POIRecords.h"
#include "poi/POISetManager.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/mapset/OsmiumReading.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPlacesFolder = "places";

class Collector : public osmium::handler::Handler {
public:
    Collector(const OsmPOICategories& table, std::vector<OsmPOI>* out, OsmPOIReport* report)
        : m_table(table), m_out(out), m_report(report) {}

    void node(const osmium::Node& n) {
        if (n.tags().empty() || !n.location().valid()) return;
        OsmPOI poi;
        if (!Read(n.tags(), &poi)) return;
        poi.point = OsmPointOf(n.location());
        ++m_report->fromNodes;
        m_out->push_back(std::move(poi));
    }

    void area(const osmium::Area& a) {
        OsmPOI poi;
        if (!Read(a.tags(), &poi)) return;
        std::vector<std::vector<GeoPoint>> rings;
        for (const osmium::OuterRing& outer : a.outer_rings()) {
            // Outer rings and holes go into one list without a mark; the search for an inside
            // point gets them together.
            AddRing(outer, &rings);
            for (const osmium::InnerRing& inner : a.inner_rings(outer))
                AddRing(inner, &rings);
        }
        if (!OsmPointInOutline(rings, &poi.point)) {
            ++m_report->brokenOutlines;
            return;
        }
        ++m_report->fromAreas;
        m_out->push_back(std::move(poi));
    }

private:
    bool Read(const osmium::TagList& tags, OsmPOI* poi) {
        return ReadOsmPOITags(OsmiumTags(tags), m_table, poi, &m_report->textsRefused, &m_report->textsCut) ==
               OsmPOITagResult::kPOI;
    }

    // A template because libosmium's outer and inner rings are different types. A ring with fewer
    // than three located points encloses nothing and is left out.
    template <class Ring> static void AddRing(const Ring& ring, std::vector<std::vector<GeoPoint>>* rings) {
        std::vector<GeoPoint> points;
        for (const osmium::NodeRef& n : ring)
            if (n.location().valid()) points.push_back(OsmPointOf(n.location()));
        if (points.size() >= 3) rings->push_back(std::move(points));
    }

    const OsmPOICategories& m_table;
    std::vector<OsmPOI>* m_out;
    OsmPOIReport* m_report;
};

CWideString Wide(const std::string& text) {
    CWideString w;
    w.AssignNarrow(text.c_str(), int32_t(text.size()));
    return w;
}

void AddName(OwnedPtrArray<POINameEntry>& list, const std::string& text, int32_t language) {
    POINameEntry entry;
    entry.text = POIDuplicateText(text.c_str(), int32_t(text.size()));
    entry.language = language;
    list.AppendCopy(&entry);
}

} // namespace

bool ReadOsmPOIs(const std::string& extract, const OsmPOICategories& table, std::vector<OsmPOI>* out,
                 OsmPOIReport* report, std::string* error) {
    // When reading fails midway, the list can still hold the POIs collected before the exception.
    out->clear();
    Collector collector(table, out, report);
    try {
        // Nothing passes by default; each key adds a rule that lets it through with any value.
        // Whether the value makes a POI is decided later against the table.
        osmium::TagsFilter filter{false};
        for (const char* key : OsmPOICategories::kKeys)
            filter.add_rule(true, osmium::TagMatcher{key});
        // Relations whose member ways the extract lacks never close.
        ReadOsmAreasAndObjects(extract, filter, collector, &report->brokenOutlines);
    } catch (const std::exception& e) {
        *error = "cannot read the POIs of " + extract + ": " + e.what();
        return false;
    } catch (...) {
        *error = "cannot read the POIs of " + extract;
        return false;
    }
    return true;
}

std::string OsmPOIPlacesFolder(const std::string& dataFolder) {
    // "/maps/region/data/" has no file name after its last slash, so it is first cut to
    // "/maps/region/data"; either form then gives "/maps/region/places/".
    fs::path folder = fs::path(dataFolder).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    return (folder.parent_path() / kPlacesFolder).string() + "/";
}

bool WriteOsmPOISet(const std::string& dataFolder, const std::string& setName, const OsmPOICategories& table,
                    const std::vector<OsmPOI>& pois, OsmPOIReport* report, std::string* error) {
    std::error_code ec;
    const std::string hostFolder = OsmPOIPlacesFolder(dataFolder) + setName;
    // The old set goes before the grids are checked, so a failure further down leaves no earlier
    // set to fall back on.
    fs::remove_all(hostFolder, ec);
    fs::create_directories(hostFolder, ec);
    if (ec) {
        *error = "cannot make " + hostFolder + ": " + ec.message();
        return false;
    }
    // Declared before the manager and so destroyed after it: the grids stay open while the set is
    // built, saved and deleted.
    ToolDataSet data(dataFolder);
    if (!data.HasGrids()) {
        *error = "the data set in " + dataFolder + " has no grids";
        return false;
    }
    POISetManager manager;
    const CWideString device = Wide(std::string("\\") + kPlacesFolder + "\\" + setName);
    MainPOISet* set = static_cast<MainPOISet*>(CreateMainPOISet(Wide(setName), 0, device, &manager));
    bool ok = set != nullptr && set->State() == kPOISetOpen;
    if (!ok) *error = "cannot make the POI set in " + hostFolder;
    // The first category that fails ends the loop through ok, and the later steps are then
    // skipped.
    for (size_t i = 0; ok && i < table.All().size(); ++i) {
        const OsmPOICategory& c = table.All()[i];
        POICategoryRef category;
        POICategory::Create(category, c.id, c.parent, Wide(c.name), Wide(c.key), POIMapLevel{c.level, c.rank}, 0);
        if (c.typeBits) POICategory::SetTypeBits(category, c.typeBits, true, true);
        ok = set->AddCategory(category);
        if (!ok) *error = "cannot add the category " + c.key;
    }
    // What each POI's top category is, counted once the build has sorted the POIs.
    std::map<uint16_t, std::string> topKeys;
    // A category for which the table gives no top gets no entry here; its POIs are later counted
    // under an empty key.
    for (const OsmPOICategory& c : table.All())
        if (const OsmPOICategory* top = table.TopOf(c.id)) topKeys[c.id] = top->key;
    std::map<uint16_t, uint64_t> added;
    if (ok) ok = set->BeginBulkAdd(int32_t(pois.size()), nullptr);
    if (ok) {
        set->SetBulkAdding(true);
        for (const OsmPOI& poi : pois) {
            POIDetailRecord record(0, 0);
            record.typeCode = poi.category;
            record.x = poi.point.x;
            record.y = poi.point.y;
            for (const OsmPOIName& name : poi.names)
                AddName(record.names, name.text, name.language);
            // The set manager shows this key as the category's name in the driver's language; the
            // name search finds the place by it.
            if (poi.names.empty()) {
                const OsmPOICategory* c = table.Find(poi.category);
                AddName(record.names, c ? c->name : std::string("POI"), 0);
                ++report->unnamed;
            }
            record.houseNumber = poi.houseNumber;
            if (!poi.street.empty()) AddName(record.streets, poi.street, 0);
            // The address the record starts with is released before the pointer is replaced, or
            // its reference would be lost.
            if (record.address) record.address->Release();
            record.address = HeapNew<AddressCombination>(poi.city.c_str(), "", poi.postcode.c_str(), poi.state,
                                                         poi.country);
            // Field 'P' holds the phone or else the speed, and field 'M' the opening hours or else
            // the direction. Phone and opening hours win where both texts of a pair are present.
            if (!poi.phone.empty()) record.SetField('P', poi.phone.c_str(), int32_t(poi.phone.size()));
            if (!poi.openingHours.empty())
                record.SetField('M', poi.openingHours.c_str(), int32_t(poi.openingHours.size()));
            // A camera's speed is its second text and its direction its attribute text, as the alerts
            // read them.
            if (!poi.speed.empty() && poi.phone.empty())
                record.SetField('P', poi.speed.c_str(), int32_t(poi.speed.size()));
            if (!poi.direction.empty() && poi.openingHours.empty())
                record.SetField('M', poi.direction.c_str(), int32_t(poi.direction.size()));
            OsmPOICount& top = report->byTopCategory[topKeys[poi.category]];
            // Being accepted does not yet mean being in the finished set: a POI outside the grids
            // can pass here and is only found missing after the build.
            if (set->AddPOI(record) == 1) {
                ++added[poi.category];
            } else {
                ++top.refused;
                ++report->all.refused;
            }
        }
        ok = set->EndBulkAdd(nullptr) == 1;
        set->SetBulkAdding(false);
        if (!ok) *error = "writing the POI set in " + hostFolder + " failed";
    }
    if (ok) {
        // Taken, but not in the set: outside every grid.
        std::map<uint16_t, uint64_t> written;
        for (int32_t i = 0; i < set->GetPOICount(); ++i) {
            uint32_t grid = 0;
            uint16_t type = 0;
            if (set->LocatePOI(i, &grid, &type)) ++written[type];
        }
        for (const auto& [category, count] : added) {
            OsmPOICount& top = report->byTopCategory[topKeys[category]];
            // With 10 accepted and 7 found, 7 are written and 3 outside. The subtraction is
            // unsigned and relies on the set holding no POIs but those of this run.
            const uint64_t in = written[category];
            top.written += in;
            top.outside += count - in;
            report->all.written += in;
            report->all.outside += count - in;
        }
        ok = set->Save(true);
        if (!ok) *error = "saving the POI set in " + hostFolder + " failed";
    }
    // Reached on success and on failure once the set's creation was tried. The set must go here,
    // while the manager and the grids still exist.
    if (set) HeapDelete(set);
    return ok;
}
