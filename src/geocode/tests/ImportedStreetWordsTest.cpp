// The street words of the imported extracts: the types the importer splits off read back as the
// street-word tables' types, every named road composes back to its OpenStreetMap name, and street
// lines typed as the countries write them read back to those words.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>
#include <vector>

#include "geocode/address/AddressParser.h"
#include "geocode/address/SynonymTables.h"
#include "geocode/tests/AddressWorld.h"
#include "language/Language.h"
#include "language/LanguageTable.h"
#include "link/LinkListCache.h"
#include "link/StreetNames.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/OsmTags.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

// Collects the name tag of each way by way id as osmium::apply walks the file. Names are cut to
// kRoadMaxNameBytes, so an overlong one is compared in its cut form; a way without the tag gets no
// entry, which is how the test tells unnamed ways apart.
struct WayNames : osmium::handler::Handler {
    void way(const osmium::Way& w) {
        if (const char* name = w.tags().get_value_by_key("name"))
            names[w.id()] = CutOsmText(name, kRoadMaxNameBytes);
    }
    std::map<int64_t, std::string> names;
};

// Each extract is read and built once for the suite; every test installs it afresh.
struct ImportedExtract {
    OsmRoadNetwork osm;
    MapSetBuild build;
};

// The parameter is the file name of an extract. The costly import is cached by path, while the
// installed set and the region tables are made anew for each test.
class ImportedStreetWords : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        m_path = mapsettest::OsmExtract(GetParam());
        // The skip returns from SetUp and keeps the test body from running, so m_imported is not
        // used while null.
        if (!mapsettest::HaveOsmExtract(m_path)) GTEST_SKIP() << "no extract at " << m_path;
        std::unique_ptr<ImportedExtract>& cached = Cache()[m_path];
        if (!cached) {
            // Built in a local and moved into the cache only when both steps succeeded. A failing
            // ASSERT returns early and leaves the slot null, so the next test tries the import
            // again instead of using half of one.
            auto imported = std::make_unique<ImportedExtract>();
            OsmImportReport report;
            std::string error;
            ASSERT_EQ(ReadOsmRoadNetwork(m_path, OsmImportOptions(), &imported->osm, &report, &error),
                      OsmImportResult::kOk);
            ASSERT_EQ(BuildMapSetGrids(imported->osm.network, MapSetBuildOptions(), &imported->build),
                      MapSetBuildResult::kOk);
            cached = std::move(imported);
        }
        // Borrowed from the cache, which owns the import until TearDownTestSuite clears it.
        m_imported = cached.get();
        ASSERT_EQ(m_set.Install(m_imported->build), MapSetResult::kOk);
        m_regions = addressworld::SmallAddressRegions();
    }
    static void TearDownTestSuite() { Cache().clear(); }
    static std::map<std::string, std::unique_ptr<ImportedExtract>>& Cache() {
        static std::map<std::string, std::unique_ptr<ImportedExtract>> cache;
        return cache;
    }

    std::string m_path;
    const ImportedExtract* m_imported = nullptr;
    testsupport::InstalledMapSet m_set;
    std::unique_ptr<region::RegionTables> m_regions;
};

TEST_P(ImportedStreetWords, TheExtractsTypesAreStreetTypesAndNamesComposeBack) {
    LinkListCache lists(&m_set.Registry());
    SynonymTables tables(&lists);
    // The last two arguments of Find are the position (1 before the name) and the attachment (1
    // joined to it). One word can have a row for each form: STRASSE is found both separate and
    // attached, AVENUE in front but not behind.
    EXPECT_GE(AffixNameList::Find("STRASSE", tables.TypeNames, 0, 0), 0) << "separate, after the name";
    EXPECT_GE(AffixNameList::Find("STRASSE", tables.TypeNames, 0, 1), 0) << "attached";
    EXPECT_GE(AffixNameList::Find("AVENUE", tables.TypeNames, 1, 0), 0) << "before the name";
    EXPECT_EQ(AffixNameList::Find("AVENUE", tables.TypeNames, 0, 0), -1);
    EXPECT_EQ(tables.PrefixNames.Count(), 1u) << "the absent row 0 only";
    EXPECT_EQ(tables.SuffixNames.Count(), 1u);

    // Every named road composes back to its name.
    WayNames ways;
    // A second pass over the extract, ways only, takes the expected names straight from the tags
    // rather than from the imported network.
    osmium::io::Reader reader(m_path, osmium::osm_entity_bits::way);
    osmium::apply(reader, ways);
    reader.close();
    Language language(nullptr);
    language.StartUp();
    StreetNameSources sources;
    sources.lists = &lists;
    sources.language = &language;
    uint32_t named = 0;
    uint32_t typed = 0;
    for (const auto& [way, links] : m_imported->osm.wayLinks) {
        const auto name = ways.names.find(way);
        if (name == ways.names.end()) continue;
        ++named;
        // The first link stands for the whole way.
        const uint32_t link = links.front();
        if (m_imported->osm.network.Names(link).front().streetType != 0) ++typed;
        // A network link may lie in the grids as several pieces. The first is enough for the name,
        // but the list must not be empty because pieces[0] is read below.
        const std::vector<MapSetLinkRef> pieces = m_imported->build.layout.LinksOf(0, link);
        ASSERT_FALSE(pieces.empty());
        char out[300];
        Link_GetStreetName(m_set.Grid(pieces[0].gridId), pieces[0].link, out, sizeof out, {}, sources);
        EXPECT_EQ(std::string(out), name->second) << "way " << way;
    }
    // Without these counts the loop would pass even if it had compared nothing. The division is
    // whole: 101 named roads give 25, so at least 26 must carry a type.
    EXPECT_GT(named, 100u);
    EXPECT_GT(typed, named / 4) << "most names carry a type";
}

// Street lines as people write them in the extracts' countries read with the imported word lists.
TEST_P(ImportedStreetWords, StreetLinesReadWithTheImportedWords) {
    LinkListCache lists(&m_set.Registry());
    SynonymTables tables(&lists);
    struct Case {
        const char* text;
        const char* name;
        const char* type;
        uint8_t attached;
        uint8_t before;
        const char* house;
    };
    // The lines follow the extract's country. "Landstr. 19" is the attached case: the abbreviation
    // is split from its word and must read as LAND with the type STRASSE.
    const std::vector<Case> cases =
        std::string(GetParam()).find("liechtenstein") != std::string::npos
            ? std::vector<Case>{{"Feldkircher Strasse 13", "FELDKIRCHER", "STRASSE", 0, 0, "13"},
                                {"Landstr. 19", "LAND", "STRASSE", 1, 0, "19"},
                                {"Im Gapetsch 2", "IM GAPETSCH", "", 0, 0, "2"}}
            : std::vector<Case>{{"10 Avenue Princesse Grace", "PRINCESSE GRACE", "AVENUE", 0, 1, "10"},
                                {"Boulevard du Larvotto 3", "DU LARVOTTO", "BOULEVARD", 0, 1, "3"}};
    AddressParser parser(nullptr, &tables, m_regions.get());
    for (const Case& c : cases) {
        CWideString text;
        text.AssignNarrow(c.text);
        ASSERT_GT(parser.ParseStreet(text, "EU", CWideString()), 0) << c.text;
        // The expected type goes from text to row to recordIndex, since a variant's typeCode is
        // compared with the record and not with the row. A case without a type expects 0, as for
        // "Im Gapetsch 2".
        const int16_t type =
            c.type[0] ? AffixNameList::Find(c.type, tables.TypeNames, c.before, c.attached) : -1;
        const uint16_t record = type >= 0 ? tables.TypeNames.GetAt(uint32_t(type))->recordIndex : 0;
        bool found = false;
        // The parser may offer several readings of a line. It is enough that one of them has the
        // name, type and house number together; their order is not checked.
        for (uint32_t i = 0; i < parser.variants.Count() && !found; ++i) {
            const StreetVariant* v = parser.variants.GetAt(i);
            found = std::string(v->displayName.GetNarrowText()) == c.name && v->typeCode == record &&
                    std::string(v->houseNumber.GetNarrowText()) == c.house;
        }
        EXPECT_TRUE(found) << c.text;
    }
}

// A file name containing "liechtenstein" selects the German street lines above; any other gets the
// French ones, so a further extract needs lines of its own there.
INSTANTIATE_TEST_SUITE_P(Extracts, ImportedStreetWords,
                         ::testing::Values("liechtenstein-latest.osm.pbf", "monaco.osm.pbf"));

} // namespace
