// The street-word tables over word lists written by the map-set writer and alias files of LRInfoDir.
#include "geocode/address/SynonymTables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "geocode/address/StreetWord.h"
#include "geocode/tests/AddressWorld.h"
#include "link/LinkListCache.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"

namespace {

// Find reaches kBefore entries when its third argument is 1 and kAfter entries when it is 0. The
// 0x04 bit marks a word written onto the name itself, and Find's fourth argument selects those.
constexpr uint16_t kBefore = 0x01 | 0x08;
constexpr uint16_t kAfter = 0x02;
constexpr uint16_t kAttachedAfter = 0x02 | 0x04;

using addressworld::AliasLine;

// Installs a one-link map set with its word lists and puts the alias files beside it before a test
// builds its SynonymTables. The words are picked to collide: Strasse is listed twice with
// different flags, Rond is the start of Rond Point, and Le is a prefix that attaches to its name.
class SynonymTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        RoadNetwork n;
        n.AddNode(7000000, 46000000);
        n.AddNode(7001000, 46000000);
        n.AddPrefix({"N", "North", 0});
        n.AddPrefix({"Le", "Le", 0x04});
        n.AddSuffix({"E", "East", 0});
        n.AddStreetType({"Av.", "Avenue", kBefore});
        n.AddStreetType({"Str.", "Strasse", kAfter});
        n.AddStreetType({"Str.", "Strasse", kAttachedAfter});
        n.AddStreetType({"St", "Street", kAfter});
        n.AddStreetType({"Zone", "Zone", kBefore}); // the last name of the list, before the name only
        n.AddStreetType({"Rond P.", "Rond Point", kBefore});
        n.AddStreetType({"Rond", "Rond", kBefore});
        RoadLinkSpec l;
        // Nodes go by the order in which they were added, so 0 and 1 are the two above.
        l.from = 0, l.to = 1;
        n.AddLink(l);
        MapSetBuild build;
        ASSERT_EQ(BuildMapSetGrids(n, MapSetBuildOptions(), &build), MapSetBuildResult::kOk);
        ASSERT_EQ(m_set.Install(build), MapSetResult::kOk);
        // This folder has to be the one Write fills under the set's root, or the tables find no
        // aliases.
        CWideString info;
        info.AssignNarrow("\\info\\");
        GetConfigStore()->SetUserDirectory("LRInfoDir", info);
        Write("synonym.typ", AliasLine("AVENUE", "AVE") + AliasLine("AVENUE", "AV") +
                                            AliasLine("STRASSE", " str ") + "too short 23 characters\n" +
                                            AliasLine("BOULEVARDBOULEVARDBOULEV", "BLVD"));
        Write("synonym.afx", AliasLine("NORTH", "NO"));
    }

    // Binary mode keeps the bytes as given, which matters because alias lines are split by column.
    void Write(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories(m_set.Root() + "/info");
        std::ofstream(m_set.Root() + "/info/" + name, std::ios::binary) << bytes;
    }

    // The LinkListCache of each test points into this set's registry, so the set must outlive it;
    // as a fixture member it does.
    testsupport::InstalledMapSet m_set;
};

TEST_F(SynonymTablesTest, ListsAreSortedUpperCaseAndFoundByFlags) {
    LinkListCache lists(&m_set.Registry());
    SynonymTables tables(&lists);
    EXPECT_EQ(tables.loaded, 1);
    ASSERT_EQ(tables.TypeNames.Count(), 8u) << "the absent row 0 and seven types";
    // Neighbours may compare equal, because the two Strasse entries differ only in their flags.
    for (uint32_t i = 1; i < tables.TypeNames.Count(); ++i)
        EXPECT_LE(CompareAffixNames(*tables.TypeNames.GetAt(i - 1), *tables.TypeNames.GetAt(i)), 0);
    const int16_t separate = AffixNameList::Find("STRASSE", tables.TypeNames, 0, 0);
    const int16_t attached = AffixNameList::Find("STRASSE", tables.TypeNames, 0, 1);
    ASSERT_GE(separate, 0);
    ASSERT_GE(attached, 0);
    EXPECT_NE(separate, attached);
    // Row 0 is the absent type, so records count from 1 in the order added: Avenue is 1, the
    // separate Strasse 2 and the attached one 3. Sorting moves the entries but keeps these
    // numbers.
    EXPECT_EQ(tables.TypeNames.GetAt(uint32_t(separate))->recordIndex, 2);
    EXPECT_EQ(tables.TypeNames.GetAt(uint32_t(attached))->recordIndex, 3);
    EXPECT_EQ(AffixNameList::Find("STRASSE", tables.TypeNames, 1, 0), -1) << "no Strasse before the name";
    // Zone sorts last, so this pair of lookups checks the end of the search range, once with
    // matching flags and once without.
    const int16_t zone = AffixNameList::Find("ZONE", tables.TypeNames, 1, 0);
    EXPECT_EQ(zone, int16_t(tables.TypeNames.Count() - 1));
    EXPECT_EQ(AffixNameList::Find("ZONE", tables.TypeNames, 0, 0), -1) << "the last entry, of the other kind";
    EXPECT_EQ(AffixNameList::Find("ZZZ", tables.TypeNames, 0, 0), -1);
    char16_t text[AffixNameList::kTextChars + 1];
    // 9 is neither flag value, so the 1 expected below proves that GetText wrote it.
    uint8_t attachedFlag = 9;
    EXPECT_EQ(AffixNameList::GetText(attached, tables.TypeNames, text, &attachedFlag), 7);
    EXPECT_EQ(std::u16string(text), u"STRASSE");
    EXPECT_EQ(attachedFlag, 1);
    // An index past the eight entries gives length 0.
    EXPECT_EQ(AffixNameList::GetText(99, tables.TypeNames, text, &attachedFlag), 0);
}

TEST_F(SynonymTablesTest, AliasesLeadToTheCanonicalWord) {
    LinkListCache lists(&m_set.Registry());
    SynonymTables tables(&lists);
    ASSERT_EQ(tables.TypeSynonyms.Count(), 4u) << "the 23-character line is skipped";
    const SynonymPair* blvd = tables.TypeSynonyms.FindAlias("BLVD");
    ASSERT_NE(blvd, nullptr);
    EXPECT_EQ(std::string(blvd->canonical.GetBuffer()), "BOULEVARDBOULEVARDBOULEV") << "24 columns, no blank";
    ASSERT_NE(tables.TypeSynonyms.FindAlias("STR"), nullptr) << "the alias is trimmed";
    const int16_t avenue = AffixNameList::Find("AVENUE", tables.TypeNames, 1, 0);
    // "ave" is no type name itself: the lookup ignores case, goes from the alias AVE to AVENUE and
    // returns that word's index in the type list.
    EXPECT_EQ(SynonymTables::FindWithSynonym("ave", tables.TypeNames, tables.TypeSynonyms, 1, 0), avenue);
    StreetWord word;
    word.Classify(u"Ave", u'.', 0, &tables);
    EXPECT_EQ(word.prefixTypeIndex, avenue) << "AVE classifies as AVENUE";
    // Avenue was added with kBefore alone, so it has no index as a type after the name.
    EXPECT_EQ(word.suffixTypeIndex, -1);
    EXPECT_EQ(word.delimiter, u'.');
    word.Classify(u"no", u' ', 0, &tables);
    EXPECT_EQ(word.prefixIndex, AffixNameList::Find("NORTH", tables.PrefixNames, 1, 0));
    // With 1 as the third argument the attached Strasse is chosen. The character x is not kept as
    // a delimiter, unlike the full stop above, and leaves 0.
    word.Classify(u"Str", u'x', 1, &tables);
    EXPECT_EQ(word.suffixTypeIndex, AffixNameList::Find("STRASSE", tables.TypeNames, 0, 1));
    EXPECT_EQ(word.delimiter, 0);
}

// The expected numbers are lengths in characters of the matched leading word, with -1 for no
// match. The longest entry wins: "Rond Point Nord" gives 10 for ROND POINT, while "Rond x" falls
// back to 4 for ROND.
TEST_F(SynonymTablesTest, LeadingWordsOfAText) {
    LinkListCache lists(&m_set.Registry());
    SynonymTables tables(&lists);
    uint8_t attached = 9;
    struct {
        const char16_t* text;
        int32_t prefix;
        int32_t type;
    } cases[] = {
        {u"North Main", 5, -1},   {u"north", 5, -1},       {u"Northern", -1, -1}, // the word goes on
        {u"Lefort", 2, -1},        {u"Le", -1, -1},          // attached: more letters follow
        {u"Avenue Foch", -1, 6},   {u"Avenues", -1, -1},     {u"Rond Point Nord", -1, 10},
        {u"Rond x", -1, 4},        {u"", -1, -1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(SynonymTables::MatchLeadingPrefix(c.text, tables, &attached), c.prefix)
            << std::string(c.text, c.text + 4);
        EXPECT_EQ(SynonymTables::MatchLeadingType(c.text, tables.TypeNames, &attached), c.type)
            << std::string(c.text, c.text + 4);
    }
    // Matched once more outside the loop, so that the attached flag read next belongs to this
    // text.
    EXPECT_EQ(SynonymTables::MatchLeadingPrefix(u"Lefort", tables, &attached), 2);
    EXPECT_EQ(attached, 1);
}

// The line of 200 characters is cut to 79, which split into 24 for the canonical word and 55 for
// the alias. It comes first in the file but second in the list, because the pairs are sorted by
// canonical word and A precedes the X run. The two stray bytes at the end add no pair.
TEST(SynonymPairs, LinesOfAnyBytesAreReadWithinTheirFile) {
    SynonymPairList pairs(4);
    const std::string bytes = std::string(200, 'x') + "\n" + AliasLine("A", "B") + std::string("\xFF\xFF", 2);
    pairs.LoadImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_EQ(pairs.Count(), 2u);
    EXPECT_EQ(std::string(pairs.GetAt(0)->alias.GetBuffer()), "B");
    EXPECT_EQ(std::string(pairs.GetAt(1)->canonical.GetBuffer()), std::string(24, 'X')) << "cut to 79 bytes";
    EXPECT_EQ(std::string(pairs.GetAt(1)->alias.GetBuffer()), std::string(55, 'X'));
}

} // namespace
