/*
 * Runs the city and county name look-ups against small files that each test builds as strings and
 * puts on a test device. A test adds cities to the builder, installs the files, makes a language
 * current and then creates the reader over the registry and the language object. Cities are
 * numbered in the order they are added, and the name functions take either that number or a run in
 * the name index. The last test compares two names directly and needs no files.
 */
#include "data/CityFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DataTestDevice.h"
#include "data/DataFileRegistry.h"
#include "dqorutil/EncodingConversion.h"
#include "language/Language.h"
#include "language/LanguageTable.h"

namespace {

using datatest::PutU16;
using datatest::PutU32;

constexpr uint8_t kGerman = 2;
constexpr uint8_t kFrench = 3;
constexpr uint8_t kSpanish = 4;
constexpr uint8_t kItalian = 5;
// A flag or-ed onto a language id; both travel in the single language byte of an index record.
constexpr uint8_t kExcluded = CityNameIndex::kNotByPreference;

// The text's length is stored in one byte, so a text may have at most 255 bytes.
struct Name {
    std::string text;
    uint8_t language;
};

// cities.nms, cities.cni and cities.dat of a list of cities, each a run of names; county names the
// same way in counties.nms and counties.cni (city i's county is county run i when it has one).
class CityFilesBuilder {
public:
    // Appends one cities.dat record: twelve zero bytes, the first name's index record at 12
    // (uint32), the number of names at 16, the first county index record at 24 (uint16) and the
    // number of county names at 26. The rest is zero up to the record size.
    void AddCity(const std::vector<Name>& names, const std::vector<Name>& county = {}) {
        std::string record;
        PutU32(record, 0);
        PutU32(record, 0);
        PutU32(record, 0);
        PutU32(record, AddRun(names, &m_names, &m_index));
        record.push_back(char(names.size()));
        record.push_back(0);
        PutU16(record, 0);
        PutU32(record, 0);
        // A city without county still gets a first record number, the one the next run will have;
        // the count of zero after it is what marks the county as absent.
        PutU16(record, uint16_t(AddRun(county, &m_countyNames, &m_countyIndex)));
        record.push_back(char(county.size()));
        record.resize(CityRecord::kBytes, '\0');
        m_cities += record;
    }
    void Install(const datatest::TestDevice& device) const {
        device.Put("cities.dat", m_cities);
        device.Put("cities.nms", m_names);
        device.Put("cities.cni", m_index);
        device.Put("counties.nms", m_countyNames);
        device.Put("counties.cni", m_countyIndex);
    }
    // Open to the tests so they can append damaged entries behind the regular ones. Such changes
    // reach the device only when made before Install.
    std::string& Names() { return m_names; }
    std::string& Index() { return m_index; }

private:
    // Appends one twelve-byte index record (pool offset, language, seven zero bytes) and one pool
    // entry (length byte, then the text without terminator) per name, and answers the run's first
    // record number. After "Wien" at offset 0 the next name starts at offset 5, one length byte
    // and four letters later.
    static uint32_t AddRun(const std::vector<Name>& run, std::string* pool, std::string* index) {
        // Taken before the loop, while the index size still counts just the earlier runs.
        const uint32_t first = uint32_t(index->size() / CityNameIndex::kBytes);
        for (const Name& n : run) {
            PutU32(*index, uint32_t(pool->size()));
            index->push_back(char(n.language));
            index->append(7, '\0');
            pool->push_back(char(n.text.size()));
            *pool += n.text;
        }
        return first;
    }

    std::string m_cities, m_names, m_index, m_countyNames, m_countyIndex;
};

class CityFilesTest : public ::testing::Test {
protected:
    // The language object with the families of the settings (Spanish in French's family when asked)
    // and the given language current.
    void UseLanguage(int32_t id, bool spanishWithFrench = false) {
        // Nothing here takes the setting back, so a test that asks for it once may still have it
        // in its later cases.
        if (spanishWithFrench) Config_SetUserInt(Language::kFamiliesSection, "Qor_Spanish", 4);
        m_language.StartUp();
        m_language.SetLanguage(id, true);
    }
    void Install() {
        m_builder.Install(m_device);
        m_registry.RegisterFixedFiles();
    }
    // The length is read by reference, after the call that sets it has run.
    std::string Text(const char* text, const uint32_t& length) { return text ? std::string(text, length) : "<none>"; }

    // Declared first, so the device is built before the registry and the language object and
    // destroyed after them.
    datatest::TestDevice m_device;
    DataFileRegistry m_registry;
    Language m_language{nullptr};
    CityFilesBuilder m_builder;
};

TEST_F(CityFilesTest, TheNameOfTheCurrentLanguageOrItsFamilyElseTheFirst) {
    // Wien stands first but is nobody's expected match except as the fall-back: Italian has no
    // name here and no related one, so it gets the first of the run. An expected Vienna or Vienne
    // therefore shows a real choice by language.
    m_builder.AddCity({{"Wien", kGerman}, {"Vienna", kLanguageUsEnglish}, {"Vienne", kFrench}});
    Install();
    struct {
        int32_t language;
        bool spanishWithFrench;
        const char* name;
    } cases[] = {
        {kLanguageUsEnglish, false, "Vienna"},
        {kLanguageUkEnglish, false, "Vienna"}, // the family of English
        {kSpanish, true, "Vienne"},
        {kItalian, false, "Wien"},
    };
    for (auto& c : cases) {
        UseLanguage(c.language, c.spanishWithFrench);
        CityFiles files(&m_registry, &m_language);
        uint32_t length = 0;
        EXPECT_EQ(Text(files.GetCityName(0, &length), length), c.name) << c.language;
        char narrow[32];
        // The result counts the bytes without the terminator, 6 for "Vienna".
        EXPECT_EQ(files.GetCityNameNarrow(0, narrow, sizeof narrow), int32_t(std::strlen(c.name)));
        EXPECT_STREQ(narrow, c.name);
    }
}

TEST_F(CityFilesTest, AnExcludedNameIsFoundOnlyByMatching) {
    // The excluded name carries the very language made current below, so the flag alone keeps it
    // from being chosen and the answer falls back to the first name.
    m_builder.AddCity({{"Bruxelles", kFrench}, {"Brussel", kExcluded | kLanguageUsEnglish}});
    Install();
    UseLanguage(kLanguageUsEnglish);
    CityFiles files(&m_registry, &m_language);
    uint32_t length = 0;
    EXPECT_EQ(Text(files.GetCityName(0, &length), length), "Bruxelles") << "never chosen by language";
    EXPECT_EQ(Text(files.Lookup(0, &length, "BRUSSEL", CityFiles::kWholeText, false), length), "Brussel");
    EXPECT_EQ(Text(files.Lookup(0, &length, "bruxelles", CityFiles::kWholeText, false), length), "Bruxelles");
    EXPECT_EQ(files.Lookup(0, &length, "Brugge", CityFiles::kWholeText, false), nullptr);
    // The match before left 9 here, so zero shows that a failed look-up writes the length too.
    EXPECT_EQ(length, 0u);
}

TEST_F(CityFilesTest, LookupMatchesByPrefixAndLength) {
    // Neither name is English, so the city's own name is the first, Bern. The two share their
    // first four letters, which lets the cases tell a prefix match from a whole one.
    m_builder.AddCity({{"Bern", kGerman}, {"Berne", kFrench}});
    Install();
    UseLanguage(kLanguageUsEnglish);
    CityFiles files(&m_registry, &m_language);
    uint32_t length = 0;
    uint32_t plain = 0;
    const char* name = files.GetCityName(0, &plain);
    const std::string first = Text(name, plain);
    EXPECT_EQ(Text(files.Lookup(0, &length, "", 3, true), length), first) << "no text: the city's name";
    EXPECT_EQ(Text(files.Lookup(0, &length, nullptr, 3, true), length), first);
    // Names are tried in run order. "BERNESE OB" would also fit Berne over five letters, but Bern
    // comes first. "berne" as a whole text passes over Bern, which is one letter short, and "BERX"
    // differs from both names at the fourth letter.
    struct {
        const char* text;
        int32_t compareLength;
        bool prefix;
        const char* found;
    } cases[] = {
        {"BER", 3, true, "Bern"},            // three letters begin both names; the first of them
        {"BERNESE OB", 10, true, "Bern"},    // a four-byte name compared over its own four letters
        {"BERNESE OB", 10, false, "<none>"}, // without the prefix flag all ten letters count
        {"berne", CityFiles::kWholeText, false, "Berne"},
        {"BERX", 4, true, "<none>"},
    };
    for (auto& c : cases)
        EXPECT_EQ(Text(files.Lookup(0, &length, c.text, c.compareLength, c.prefix), length), c.found) << c.text;
}

TEST_F(CityFilesTest, WideNamesKeepWholeCharactersOfTheFirst31Bytes) {
    m_builder.AddCity({{std::string(40, 'a'), kGerman}});
    // 30 ASCII letters, then a two-byte letter that would end on byte 32.
    m_builder.AddCity({{std::string(30, 'b') + "\xC3\xBC" + "c", kGerman}});
    Install();
    UseLanguage(kLanguageUsEnglish);
    CityFiles files(&m_registry, &m_language);
    // One element more than the longest name, for the terminator.
    char16_t wide[CityFiles::kWideCityChars + 1];
    EXPECT_EQ(files.GetCityNameWide(0, wide), 31);
    EXPECT_EQ(std::u16string(wide), std::u16string(31, u'a'));
    // Byte 31 is just the first half of the two-byte letter, so the text ends after the 30 letters
    // before it, and the "c" behind is not reached either.
    EXPECT_EQ(files.GetCityNameWide(1, wide), 30);
    EXPECT_EQ(std::u16string(wide), std::u16string(30, u'b'));
    EXPECT_EQ(files.GetCityNameWide(7, wide), 0) << "no such city";
    // The buffer still held the 30 letters of city 1, so this shows that a missing city empties
    // it.
    EXPECT_EQ(wide[0], 0);

    char one[1] = {'x'};
    // Takes a run of the name index, here one record from record 0, instead of a city number. The
    // buffer size includes the terminator, so one byte leaves no room for text and eight bytes
    // hold seven letters.
    EXPECT_EQ(files.GetNameText(0, 1, one, 1), 0);
    EXPECT_EQ(one[0], 0) << "only the terminator";
    char some[8];
    EXPECT_EQ(files.GetNameText(0, 1, some, sizeof some), 7);
    EXPECT_STREQ(some, "aaaaaaa");
    // With size zero not even a terminator fits; the answer is still 0.
    EXPECT_EQ(files.GetNameText(0, 1, some, 0), 0);
}

TEST_F(CityFilesTest, CountyNamesInThePreferredLanguage) {
    // The county has a run of two names, and with French current the second one must be picked.
    m_builder.AddCity({{"Chur", kGerman}}, {{"Graubuenden", kGerman}, {"Grisons", kFrench}});
    m_builder.AddCity({{"Nowhere", kGerman}});
    Install();
    UseLanguage(kFrench);
    CityFiles files(&m_registry, &m_language);
    CountyFiles county(&m_registry);
    char16_t wide[32];
    char narrow[32];
    const uint8_t* record = files.cities.Seek(0);
    ASSERT_NE(record, nullptr);
    // The size of 5 includes the terminator, which cuts "Grisons" to four characters.
    EXPECT_EQ(CityFiles::GetCountyName(county, record, wide, 5, &m_language), 4);
    EXPECT_EQ(std::u16string(wide), u"Gris");
    EXPECT_EQ(CityFiles::GetCountyNameNarrow(county, record, narrow, sizeof narrow, &m_language), 7);
    EXPECT_STREQ(narrow, "Grisons");
    record = files.cities.Seek(1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(CityFiles::GetCountyNameNarrow(county, record, narrow, sizeof narrow, &m_language), 0)
        << "a city without county";
    // Starts at a value other than zero, so the check below proves that a null record clears it.
    uint32_t length = 7;
    EXPECT_EQ(CityFiles::FindCountyName(county, nullptr, &length, &m_language), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST_F(CityFilesTest, RecordsAndNamesPastTheirFilesReadNothing) {
    // These two names take index records 0 and 1 and the first twelve bytes of the pool, so the
    // entries appended below become records 2 and 3.
    m_builder.AddCity({{"Vaduz", kGerman}, {"Vaduz", kLanguageUsEnglish}});
    // A name whose length byte promises more than the pool holds.
    m_builder.Names().push_back(char(200));
    m_builder.Names() += "short";
    // The pool is now 18 bytes long: two entries of six bytes, the length byte and five letters.
    // 18 - 6 = 12 is the offset of that length byte.
    PutU32(m_builder.Index(), uint32_t(m_builder.Names().size() - 6));
    m_builder.Index().push_back(char(kGerman));
    m_builder.Index().append(7, '\0');
    // An index record pointing past the pool, and a city whose run reaches past cities.cni.
    PutU32(m_builder.Index(), 100000);
    m_builder.Index().push_back(char(kGerman));
    m_builder.Index().append(7, '\0');
    Install();
    UseLanguage(kLanguageUsEnglish);
    CityFiles files(&m_registry, &m_language);
    uint32_t length = 0;
    const char* cut = CityFiles::MatchName(&length, "short", 2, 1, files.index, files.names,
                                           CityFiles::kWholeText, false, &m_language);
    EXPECT_EQ(Text(cut, length), "short") << "the length is cut to the bytes there";
    EXPECT_EQ(CityFiles::MatchName(&length, "x", 3, 1, files.index, files.names, 1, false, &m_language), nullptr);
    // Records 2 and 3 are all that is left of the 250 asked for. Both are German while English is
    // current, so the first of the run is the answer.
    EXPECT_EQ(CityFiles::SelectLanguage(files.index, 2, 250, &m_language), 2u) << "the run is cut to the file";
    char text[16];
    EXPECT_EQ(files.GetNameText(3, 1, text, sizeof text), 0);
    EXPECT_EQ(files.GetNameText(40, 1, text, sizeof text), 0) << "an index record past cities.cni";
    // Only city 0 was added, so record 1 lies past the end of cities.dat.
    EXPECT_EQ(files.GetCityName(1, &length), nullptr);
}

TEST(CityNameOrder, FoldedOverTheCommonCharactersThenShorterFirst) {
    // The order is expected as exactly -1, 0 or 1. "Schaan" and "schaanwald" agree over six
    // letters once case is folded, so the shorter goes first. Without the sanitize flag ü counts
    // as u and Zürich equals Zurich; with it the two differ.
    struct {
        const char* a;
        const char* b;
        bool sanitize;
        int order;
    } cases[] = {
        {"Schaan", "schaanwald", false, -1}, {"SCHAAN", "schaan", false, 0}, {"Zürich", "Zurich", false, 0},
        {"Triesen", "Schaan", false, 1},     {"Zürich", "Zurich", true, 1}, // 8-bit ü is no letter u
        {"Vaduz", "VADUZ", true, 0},
    };
    datatest::TestDevice device; // brings up the utility module and its text converter
    for (auto& c : cases)
        EXPECT_EQ(CityFiles::CompareNames(c.a, -1, c.b, -1, c.sanitize), c.order) << c.a << " " << c.b;
}

} // namespace
