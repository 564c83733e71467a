// The street words of the imported extracts: the types the importer splits off read back as the
// street-word tables' types, and every named road composes back to its OpenStreetMap name.
#include <gtest/gtest.h>

#include <map>
#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include "geocode/address/SynonymTables.h"
#include "language/Language.h"
#include "language/LanguageTable.h"
#include "link/LinkListCache.h"
#include "link/StreetNames.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/OsmTags.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

struct WayNames : osmium::handler::Handler {
    void way(const osmium::Way& w) {
        if (const char* name = w.tags().get_value_by_key("name")) names[w.id()] = CutOsmText(name, kRoadMaxNameBytes);
    }
    std::map<int64_t, std::string> names;
};

class ImportedStreetWords : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        m_path = mapsettest::OsmExtract(GetParam());
        if (!mapsettest::HaveOsmExtract(m_path)) GTEST_SKIP() << "no extract at " << m_path;
        OsmImportReport report;
        std::string error;
        ASSERT_EQ(ReadOsmRoadNetwork(m_path, OsmImportOptions(), &m_osm, &report, &error), OsmImportResult::kOk);
        ASSERT_EQ(BuildMapSetGrids(m_osm.network, MapSetBuildOptions(), &m_build), MapSetBuildResult::kOk);
        ASSERT_EQ(m_set.Install(m_build), MapSetResult::kOk);
    }

    std::string m_path;
    OsmRoadNetwork m_osm;
    MapSetBuild m_build;
    testsupport::InstalledMapSet m_set;
};

TEST_P(ImportedStreetWords, TheExtractsTypesAreStreetTypesAndNamesComposeBack) {
    LinkListCache lists(&m_set.Registry());
    SynonymTables tables(&lists);
    EXPECT_GE(AffixNameList::Find("STRASSE", tables.TypeNames, 0, 0), 0) << "separate, after the name";
    EXPECT_GE(AffixNameList::Find("STRASSE", tables.TypeNames, 0, 1), 0) << "attached";
    EXPECT_GE(AffixNameList::Find("AVENUE", tables.TypeNames, 1, 0), 0) << "before the name";
    EXPECT_EQ(AffixNameList::Find("AVENUE", tables.TypeNames, 0, 0), -1);
    EXPECT_EQ(tables.PrefixNames.Count(), 1u) << "the absent row 0 only";
    EXPECT_EQ(tables.SuffixNames.Count(), 1u);

    // Every named road composes back to its name.
    WayNames ways;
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
    for (const auto& [way, links] : m_osm.wayLinks) {
        const auto name = ways.names.find(way);
        if (name == ways.names.end()) continue;
        ++named;
        const uint32_t link = links.front();
        if (m_osm.network.Names(link).front().streetType != 0) ++typed;
        const std::vector<MapSetLinkRef> pieces = m_build.layout.LinksOf(0, link);
        ASSERT_FALSE(pieces.empty());
        char out[300];
        Link_GetStreetName(m_set.Grid(pieces[0].gridId), pieces[0].link, out, sizeof out, {}, sources);
        EXPECT_EQ(std::string(out), name->second) << "way " << way;
    }
    EXPECT_GT(named, 100u);
    EXPECT_GT(typed, named / 4) << "most names carry a type";
}

INSTANTIATE_TEST_SUITE_P(Extracts, ImportedStreetWords,
                         ::testing::Values("liechtenstein-latest.osm.pbf", "monaco.osm.pbf"));

} // namespace
