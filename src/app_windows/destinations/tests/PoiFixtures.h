// What the POI screens' tests stand on: a POI set of the test's own that only holds a category tree
// (for the category and shortcut lists), and the Monaco extract imported once per test program with its
// POI sets scanned by a manager (OpenStreetMap data (c) OpenStreetMap contributors, Open Database
// License 1.0; the project's shared extract).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "poi/MainPOISet.h"
#include "poi/POICategory.h"
#include "poi/POISet.h"
#include "poi/POISetManager.h"
#include "poi/PoiSearchSession.h"
#include "testsupport/TempDir.h"
#include "testsupport/UtilityModuleKeeper.h"
#include "testsupport/mapsketch/SharedOsmImport.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace poiscreens {

// The utility module stays up for the whole program from before its first test: the POI module and
// the language object it brings up keep services of the utility module (its text converter) that an
// earlier test's shut-down would leave dangling.
class KeepUtilityModule final : public ::testing::Environment {
public:
    void SetUp() override { testsupport::KeepUtilityModuleUp(); }
};
inline ::testing::Environment* const kKeptUtilityModule =
    ::testing::AddGlobalTestEnvironment(new KeepUtilityModule);

inline CWideString Text(const char* text) {
    CWideString s;
    s.AssignNarrow(text);
    return s;
}

// An open set whose only content is its category tree.
class CategorySet final : public POISet {
public:
    CategorySet(POISetManager* manager, int32_t id) : POISet(manager), m_info(kPOISetKindMain, id) {
        m_info.name = Text("categories");
        m_state = kPOISetOpen;
        POICategoryRef::InitRoot(m_categories);
    }
    // A category under the parent with that many POIs of its own.
    void Add(uint16_t id, uint16_t parent, const char* name, const char* key, int32_t count) {
        POICategoryRef node;
        POICategory::Create(node, id, parent, Text(name), Text(key), {0, 0}, count);
        POICategory::Merge(m_categories, node);
    }
    POISetInfo& GetInfo() override { return m_info; }
    int32_t GetType() override { return 1; }
    uint8_t GetAuxFlag() override { return 0; }
    void SetAuxFlag(uint8_t) override {}
    void SetProductName(const CWideString&) override {}
    CWideString GetProductName() override { return {}; }
    void SetDataVersion(const CWideString&) override {}
    CWideString GetDataVersion() override { return {}; }
    void SetDataFormat(const CWideString&) override {}
    CWideString GetDataFormat() override { return {}; }
    void SetGridData(const CWideString&) override {}
    CWideString GetGridData() override { return {}; }
    int32_t GetPOICount() override { return 0; }
    int32_t FillPOI(POIRecord&, int32_t) override { return 0; }
    int32_t DeletePOI(int32_t, int32_t) override { return 0; }
    int32_t Clear() override { return 0; }
    int32_t DeleteFiles() override { return 0; }
    void SetKeyCategory(uint16_t) override {}
    uint16_t GetKeyCategory() override { return 0; }
    void SetDisplayName(const CWideString&) override {}
    CWideString GetDisplayName() override { return {}; }
    void SetEditable(uint8_t) override {}
    uint8_t IsEditable() override { return 0; }
    bool Open(bool) override { return true; }
    bool Close() override { return true; }
    bool Save(bool) override { return true; }
    void SetOvdEnabled(uint8_t) override {}
    uint8_t IsOvdEnabled() override { return 0; }
    void SetType(int32_t) override {}
    void LoadCategories() override {}
    bool SaveCategories() override { return true; }
    bool BeginBulkAdd(int32_t, ProgressHandle*) override { return true; }
    int32_t EndBulkAdd(ProgressHandle*) override { return 1; }
    int32_t BulkAddSteps(int32_t) override { return 0; }
    int32_t BuildSteps(int32_t) override { return 0; }

private:
    POISetInfo m_info;
};

// The imported extract, made on first use and kept for the program's life (the sets stay open).
struct MonacoPlaces {
    testsupport::TempDir dir;
    ToolDataSet* data = nullptr;
    POISetManager* manager = nullptr;
    GeoPlaceSources places;
    bool ready = false;
    // The host folder that is the device folder of the import.
    std::string root;

    // The import's folders seen from another device folder (the test's own), so that the sets and
    // grids read through device paths find their files there too.
    void LinkInto(const std::string& deviceFolder) const {
        namespace fs = std::filesystem;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
            const fs::path target = fs::path(deviceFolder) / entry.path().filename();
            if (!fs::exists(target, error)) fs::create_directory_symlink(entry.path(), target, error);
        }
    }

    static MonacoPlaces& Get() {
        // The sets and the language keep services of the utility module for the rest of the process.
        testsupport::KeepUtilityModuleUp();
        static MonacoPlaces* s = [] {
            auto* m = new MonacoPlaces;
            m->Import();
            return m;
        }();
        return *s;
    }

    uint16_t CategoryKeyed(const char* key) {
        CDynArray<uint16_t> ids(64);
        POICategory::CollectIds(manager->GetCategoryTree(0), ids);
        for (uint32_t i = 0; i < ids.Count(); ++i) {
            POICategoryRef category;
            if (manager->GetCategory(ids[i], category) && category->GetKey().Compare(Text(key)) == 0)
                return ids[i];
        }
        return 0;
    }

private:
    void Import() {
        const std::string path = mapsettest::OsmExtract("monaco.osm.pbf");
        if (!mapsettest::HaveOsmExtract(path)) return;
        std::string error;
        OsmImportOptions options;
        options.poiCategoryFile = std::string(TROVELA_SOURCE_DIR) + "/content/poi/categories.txt";
        if (!testsupport::ImportOsmExtractShared(path, options, dir.Path(), &error)) {
            ADD_FAILURE() << error;
            return;
        }
        const std::string folder = ToolDataFolder(dir.Path());
        std::filesystem::path normal = std::filesystem::path(folder).lexically_normal();
        if (!normal.has_filename()) normal = normal.parent_path();
        root = normal.parent_path().string();
        data = new ToolDataSet(folder);
        manager = new POISetManager;
        if (!data->HasGrids() || manager->ScanFolder(Text("\\places")) == 0) {
            ADD_FAILURE() << "no POI sets in " << dir.Path();
            return;
        }
        places.registry = &data->Registry();
        places.links = {&data->Indexes(), &data->Manager(), nullptr};
        for (uint32_t i = 0; i < manager->SetCount(); ++i)
            if (auto* set = dynamic_cast<MainPOISet*>(manager->SetAt(i))) set->SetPlaceSources(places);
        ready = true;
    }
};

} // namespace poiscreens
