/*
 * Builds small name indexes with POINameIndex and reads them back, checking offsets, bucket
 * ranges, language order and folding. The fixture holds three record arrays: texts, bucket words
 * and references. One index fills them through AddNames and Finish or FinishWithBuckets, Save
 * writes them out, and a second index over the same arrays reads. EntryPairs joins the two sides,
 * giving the reference and count that the fetch calls take.
 */
#include "poi/POINameIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "POITestSupport.h"
#include "language/Language.h"
#include "language/LanguageModule.h"

namespace {

using poitest::W;

class NameIndexTest : public poitest::PlacesFixture {
protected:
    void SetUp() override {
        PlacesFixture::SetUp();
        Open();
    }
    void Open() {
        m_names.Init(W(u"\\set"), W(u"poi.nms"));
        m_buckets.Init(W(u"\\set"), W(u"poi.nlu"));
        m_refs.Init(W(u"\\set"), W(u"poi.nix"));
        m_names.SetWritable(true);
        m_buckets.SetWritable(true);
        m_refs.SetWritable(true);
    }
    void Save() {
        ASSERT_TRUE(m_names.Save(true));
        ASSERT_TRUE(m_buckets.Save(true));
        ASSERT_TRUE(m_refs.Save(true));
    }
    // Reads the saved file, not the array, so names added but not yet saved do not show here.
    std::string NamesFile() const { return m_dir.Read("set/poi.nms"); }

    RecordArrayFile<POIByteRecord> m_names;
    RecordArrayFile<POIWordRecord> m_buckets;
    RecordArrayFile<POINameRefRecord> m_refs;
};

TEST_F(NameIndexTest, BucketsAcceptTheNamesAQueryCanBegin) {
    POINameIndex index(m_names, m_buckets, m_refs, kPOIOtherNameWindow);
    const char* texts[] = {"Avocado", "apple", "Banana", "Bread"};
    // Each text is a group of its own, so EntryPairs follows this order although the file is
    // sorted.
    for (const char* t : texts) {
        POINameInput in{t, 0, 0};
        index.AddNames(&in, 1);
    }
    ASSERT_TRUE(index.FinishWithBuckets());
    Save();
    // The length is passed because the string holds zero bytes. Each text takes its length plus
    // one: apple starts at 0, Avocado at 6, Banana at 14, Bread at 21.
    EXPECT_EQ(NamesFile(), std::string("apple\0Avocado\0Banana\0Bread\0", 27)) << "sorted, folded";
    const int32_t apple = index.EntryPairs()[1].reference;
    const int32_t banana = index.EntryPairs()[2].reference;
    EXPECT_EQ(apple, 0);
    EXPECT_EQ(banana, 14);

    POINameIndex reader(m_names, m_buckets, m_refs, kPOIOtherNameWindow);
    struct Case {
        const char* query;
        int32_t offset;
        bool in;
    };
    const Case cases[] = {
        {"a", apple, true},    {"A", 6, true},        {"a", banana, false}, // one letter: A.. up to B
        {"ap", apple, true},   {"av", apple, false},  {"br", 21, true},     // two letters: one bucket
        {"z", apple, false},                                                // upper key past the table
    };
    // The range of "a" ends where Banana starts, so offsets 0 and 6 pass and 14 does not; "av"
    // leaves out apple at 0.
    for (const Case& c : cases)
        EXPECT_EQ(reader.InBucketRange(c.query, uint32_t(c.offset)), c.in) << c.query << " at " << c.offset;

    // Without a table there is nothing to rule a name out by, so even "z", refused above, must
    // pass.
    RecordArrayFile<POIWordRecord> none;
    none.Init(W(u"\\set"), W(u"poi.missing"));
    POINameIndex without(m_names, none, m_refs, kPOIOtherNameWindow);
    EXPECT_TRUE(without.InBucketRange("z", 0)) << "no bucket table: everything passes";
    EXPECT_TRUE(without.MatchesBucket("q", -1, 0));
}

TEST_F(NameIndexTest, NamesAreTriedInLanguageOrder) {
    Language* language = GetLanguage();
    ASSERT_NE(language, nullptr);
    // Three languages: the current one, one of its family, one of another family.
    const int32_t current = 0;
    int32_t kin = -1, other = -1;
    // Id 0 is the current language, so the scan starts at 1. If no other id shares its family, kin
    // stays -1, the third name takes the other language and the kin checks are skipped.
    for (int32_t id = 1; id < int32_t(kPOILanguageCount); ++id) {
        if (kin < 0 && language->FamilyNumber(id) == language->FamilyNumber(current)) kin = id;
        if (other < 0 && language->FamilyNumber(id) != language->FamilyNumber(current)) other = id;
    }
    ASSERT_GE(other, 0);

    POINameIndex index(m_names, m_buckets, m_refs, kPOINameWindow);
    const POINameInput names[] = {{"Other", uint8_t(other), 0}, {"Mine", uint8_t(current), 1},
                                  {"Kin", uint8_t(kin < 0 ? other : kin), 0}};
    index.AddNames(names, 3);
    ASSERT_TRUE(index.Finish());
    Save();
    const POINameRefPair pair = index.EntryPairs()[0];
    ASSERT_EQ(pair.count, 3);

    POINameIndex reader(m_names, m_buckets, m_refs, kPOINameWindow);
    char out[kPOINameBytes];
    EXPECT_TRUE(reader.FetchName(pair.reference, pair.count, out, current));
    EXPECT_STREQ(out, "Mine") << "the current language first, also when stored second";
    EXPECT_TRUE(reader.FetchMatchingName(pair.reference, pair.count, out, current, "o", 1, false, false));
    EXPECT_STREQ(out, "Other");
    if (kin >= 0) {
        EXPECT_TRUE(reader.FetchMatchingName(pair.reference, pair.count, out, current, "", 0, true, false));
        // Both Mine and Kin contain "n", so the language order decides; "k" below begins Kin
        // alone.
        EXPECT_TRUE(reader.FetchMatchingName(pair.reference, pair.count, out, current, "n", 1, true, false));
        EXPECT_STREQ(out, "Mine");
        EXPECT_TRUE(reader.FetchMatchingName(pair.reference, pair.count, out, current, "i", 1, true, false));
        EXPECT_STREQ(out, "Mine");
        EXPECT_TRUE(reader.FetchMatchingName(pair.reference, pair.count, out, current, "k", 1, false, false));
        EXPECT_STREQ(out, "Kin");
    }
    // A miss must also empty the buffer, which still holds the name of an earlier call.
    EXPECT_FALSE(reader.FetchMatchingName(pair.reference, pair.count, out, current, "x", 1, false, false));
    EXPECT_STREQ(out, "");

    OwnedPtrArray<POINameEntry> all;
    reader.ReadAllNames(pair.reference, pair.count, all);
    ASSERT_EQ(all.Count(), 3u);
    EXPECT_STREQ(all.GetAt(0)->text, "Other") << "stored order";
    EXPECT_EQ(all.GetAt(1)->order, 1);
}

TEST_F(NameIndexTest, MatchingFoldsCaseAndAccents) {
    struct Case {
        const char* name;
        const char* query;
        bool contains;
        bool match;
    };
    // Name and query are both folded, so "cremaill" meets the accented letters, but inside the
    // name, which counts only when contains is true. "ports" is longer than Port and fails.
    const Case cases[] = {
        {"Pharmacie de la Cr\xc3\xa9maill\xc3\xa8re", "cremaill", true, true},
        {"Pharmacie de la Cr\xc3\xa9maill\xc3\xa8re", "cremaill", false, false},
        {"Pharmacie de la Cr\xc3\xa9maill\xc3\xa8re", "PHARM", false, true},
        {"Port", "ports", false, false},
        {"", "a", true, false},
        {"anything", "", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(POINameIndex::MatchName(c.name, c.query, int32_t(std::string(c.query).size()), c.contains, false),
                  c.match)
            << c.name << " / " << c.query;

    POINameIndex reader(m_names, m_buckets, m_refs, kPOINameWindow);
    char out[kPOINameBytes] = "x";
    // Reference -1 is what the builder gives a group without names, so the readers have to accept
    // it.
    EXPECT_TRUE(reader.FetchMatchingName(-1, 0, out, 0, "", 0, false, false)) << "no name: only an empty query";
    EXPECT_FALSE(reader.FetchMatchingName(-1, 0, out, 0, "a", 1, false, false));
    OwnedPtrArray<POINameEntry> none;
    reader.ReadAllNames(-1, 0, none);
    EXPECT_EQ(none.Count(), 0u);
}

TEST_F(NameIndexTest, TheBuilderWritesEachTextOnceAndPatchesTheReferences) {
    POINameIndex index(m_names, m_buckets, m_refs, kPOINameWindow);
    // A length of 300 would wrap to 44 in one byte; the file still gets the whole text.
    const std::string longName(300, 'L');
    const POINameInput pair[] = {{"Cafe", 3, 0}, {longName.c_str(), 4, 0}};
    POINameInput cafe{"Cafe", 0, 0};
    index.AddNames(&cafe, 1);
    index.AddNames(nullptr, 0);
    // This group begins with the text written last, so Cafe is not stored a second time; the empty
    // group before it wrote nothing.
    index.AddNames(pair, 2);
    ASSERT_TRUE(index.Finish());
    EXPECT_EQ(NamesFile().size(), 0u) << "nothing saved yet";
    const CDynArray<POINameRefPair>& pairs = index.EntryPairs(); // until ClearBuild
    ASSERT_EQ(pairs.Count(), 3u);
    EXPECT_EQ(pairs[0].reference, 0);
    EXPECT_EQ(pairs[1].reference, -1);
    EXPECT_EQ(pairs[2].count, 2);
    // Copied by value, because ClearBuild ends the life of what pairs refers to and the reader
    // below needs this entry.
    const POINameRefPair several = pairs[2];
    // The next group starts with the text written last: it is not written again; after another text it is.
    index.ClearBuild();
    POINameInput again{longName.c_str(), 0, 0};
    index.AddNames(&again, 1);
    index.Finish();
    const int32_t reused = index.EntryPairs()[0].reference;
    index.ClearBuild();
    index.AddNames(&cafe, 1);
    index.Finish();
    const int32_t cafeAgain = index.EntryPairs()[0].reference;
    Save();
    EXPECT_EQ(NamesFile(), "Cafe" + std::string(1, '\0') + longName + std::string(1, '\0') + "Cafe" +
                               std::string(1, '\0'));
    // Cafe and its zero fill bytes 0 to 4, so the long name starts at 5. Its 300 letters and zero
    // end at 305, and the second Cafe starts at 306.
    EXPECT_EQ(reused, 5);
    EXPECT_EQ(cafeAgain, 306);

    POINameIndex reader(m_names, m_buckets, m_refs, kPOINameWindow);
    OwnedPtrArray<POINameEntry> names;
    reader.ReadAllNames(several.reference, several.count, names);
    ASSERT_EQ(names.Count(), 2u);
    EXPECT_STREQ(names.GetAt(0)->text, "Cafe");
    EXPECT_EQ(names.GetAt(0)->language, 3);
    EXPECT_EQ(std::string(names.GetAt(1)->text), longName.substr(0, 254))
        << "a name longer than a length byte counts reads to its limit, not to the wrapped length";
}

} // namespace
