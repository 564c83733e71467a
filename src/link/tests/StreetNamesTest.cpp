/*
 * Tests how names are read, chosen and put together for the links of a grid. Raw texts come from a
 * grid table or from a file, a name row is picked by language, and a base name is joined with its
 * prefix, street type and suffix. The grids and files are built in memory, so the references
 * passed in follow from the lengths of the entries written just before. A reference below 0x800000
 * is an offset into the grid's table, and one from 0x800000 up leads into a file. The link tests
 * build on the compose fixture and reuse its word lists.
 */
#include "link/StreetNames.h"

#include <gtest/gtest.h>

#include <string>

#include "LinkTestSupport.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkSignPostRecord.h"
#include "language/LanguageTable.h"

namespace {

using linktest::Affix;
using linktest::Build;
using linktest::MemoryFiles;

constexpr uint32_t kGrid = 0x00000321;

// Lays out one entry: a four-byte key, low byte first, one length byte, then the text without a
// terminator. An entry is 5 bytes longer than its text, and the text must stay below 256 bytes for
// its length to fit.
std::string Entry(const std::string& text, uint32_t key = 7) {
    std::string e;
    for (int i = 0; i < 4; ++i)
        e += char(key >> (8 * i));
    e += char(text.size());
    return e + text;
}

// A stream over bytes, with its one use for the test.
struct OwnedStream {
    // The sources take the bare stream pointer, so an OwnedStream has to stay in scope for as long
    // as they are read through.
    explicit OwnedStream(std::string bytes)
        : stream(HeapNew<linktest::BytesStream>(CWideString(), std::move(bytes))) {
        stream->AddRef();
    }
    ~OwnedStream() { stream->Release(); }
    DataStream* stream;
};

// The output is filled with 'x' first, so a call that writes nothing or leaves out the terminator
// cannot pass for an empty name.
std::string Text(uint32_t reference, const StreetNamesView& view, int32_t length,
                 const StreetNameSources& s) {
    char out[300];
    std::memset(out, 'x', sizeof out);
    StreetName_GetText(reference, view, out, length, false, s);
    return out;
}

TEST(StreetNameTextTest, GridEntriesAndFileEntriesAreCutWhereTheyEnd) {
    GridBlobBuilder b(kGrid);
    // The entries start at 0, 19 (5 + 14) and 35 (19 + 5 + 11). The last one claims 0x30 = 48
    // bytes of text but has 5, and the table ends at 45.
    const std::string table =
        Entry("Rue de la Paix") + Entry("Ringstrasse") + std::string("\0\0\0\0\x30Short", 10);
    b.AppendBytes(GridTableId::kStreetNames, reinterpret_cast<const uint8_t*>(table.data()),
                  uint32_t(table.size()));
    const GridRef grid = Build(b);
    const StreetNamesView view(grid);
    // The second entry starts at 5 + 11 = 16 and claims 0xF0 bytes where 3 are left. Its literal
    // is split because the C of "Cut" would otherwise be read as another hex digit of the escape.
    OwnedStream file(Entry("Main Street") + std::string("\0\0\0\0\xF0"
                                                        "Cut",
                                                        8));
    StreetNameSources s;
    s.nameFile = file.stream;
    s.useModules = false;
    struct Case {
        uint32_t reference;
        int32_t length;
        const char* expected;
    };
    // A header takes 5 bytes, so an offset of 45 finds none of it and 42 only 3 bytes; both give
    // an empty text. A length of 4 leaves room for three characters and the terminator.
    const Case cases[] = {
        {0, 64, "Rue de la Paix"},
        {19, 64, "Ringstrasse"},
        {0, 4, "Rue"},                    // cut to the output
        {35, 64, "Short"},                // a length past the table is cut where the table ends
        {uint32_t(table.size()), 64, ""}, // the header is not there
        {uint32_t(table.size()) - 3, 64, ""},
        {0x800000, 64, "Main Street"},
        {0x800000 + 16, 64, "Cut"}, // a length past the file is cut at its end
        {0x800000 + 100, 64, ""},   // past the file
        {0xFFFFFF, 64, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.reference, view, c.length, s), c.expected) << c.reference;

    uint8_t header[5];
    // The entry at 19 has Entry's default key 7 in its low byte and the 11 characters of
    // "Ringstrasse" as its length.
    EXPECT_EQ(StreetName_ReadHeader(19, view, header, s), 1);
    EXPECT_EQ(header[0], 7);
    EXPECT_EQ(header[4], 11);
    // Only 2 of the 5 header bytes are left at this offset, so the read reports 0.
    EXPECT_EQ(StreetName_ReadHeader(uint32_t(table.size()) - 2, view, header, s), 0);

    StreetNameSources noFile;
    noFile.useModules = false;
    EXPECT_EQ(Text(0x800000, view, 64, noFile), "") << "no street-name file";
}

TEST(StreetNameTextTest, AFileNameIsNeverCutInsideACharacter) {
    // The text is 7 bytes long, as the sharp s takes two. The literal is split so that the final e
    // is not taken into the hex escape.
    OwnedStream file(Entry("Stra\xC3\x9F"
                           "e"));
    char out[6];
    StreetNameFile_ReadName(file.stream, out, sizeof out, 0x800000, false);
    EXPECT_STREQ(out, "Stra") << "the two bytes of the sharp s do not fit in five";
    char folded[64];
    // Only that something is left is checked here; the exact result with the last argument true is
    // not pinned down.
    StreetNameFile_ReadName(file.stream, folded, sizeof folded, 0x800000, true);
    EXPECT_GT(std::strlen(folded), 0u);
    // A null output has to be accepted even with a length above zero; the test passes this line by
    // not crashing.
    StreetNameFile_ReadName(file.stream, nullptr, 10, 0x800000, false);
    char none[1] = {'x'};
    StreetNameFile_ReadName(file.stream, none, 0, 0x800000, false);
    EXPECT_EQ(none[0], 'x') << "zero length does nothing";
}

TEST(StreetNamePhonemeTest, TableTextsAndFileRecords) {
    GridBlobBuilder b(kGrid);
    // The explicit length of 5 keeps the terminator in the table, so the second text starts at
    // offset 5. That one has no terminator of its own.
    const std::string table = std::string("bA:n\0", 5) + "unterminated";
    b.AppendBytes(GridTableId::kPhonemeNames, reinterpret_cast<const uint8_t*>(table.data()),
                  uint32_t(table.size()));
    const GridRef grid = Build(b);
    const PhonemeNamesView view(grid);
    // Two records of 80 bytes. Unlike street names, a phoneme reference into the file counts
    // records, so 0x800001 starts at byte 80 and 0x800002 at byte 160, the end.
    std::string records(160, 'p'); // record 1 fills all 80 bytes
    std::memcpy(&records[0], "first\0", 6);
    OwnedStream file(records);
    StreetNameSources s;
    s.phonemeFile = file.stream;
    s.useModules = false;
    char out[64];
    // The length does not count the terminator here: 63 characters and the terminator fill the 64
    // bytes of out. StreetName_GetText does count it.
    Link_GetPhonemeText(0, view, out, 63, s);
    EXPECT_STREQ(out, "bA:n");
    Link_GetPhonemeText(5, view, out, 63, s);
    EXPECT_STREQ(out, "unterminated") << "ends with the table";
    Link_GetPhonemeText(0x800000, view, out, 63, s);
    EXPECT_STREQ(out, "first");
    Link_GetPhonemeText(0x800001, view, out, 63, s);
    EXPECT_EQ(std::string(out), std::string(63, 'p')) << "80 bytes without a terminator: 63 kept";
    Link_GetPhonemeText(0x800002, view, out, 63, s);
    EXPECT_STREQ(out, "") << "past the file";
}

// The built-in families: the English ones 1, Spanish 2, Portuguese 10, Chinese 31, others their own.
void BuiltInFamilies(int32_t (&families)[kLanguageCount]) {
    // 100 plus the id gives each language a family of its own; the shared 1 set below is then the
    // only relation between two languages.
    for (int32_t id = 0; id < kLanguageCount; ++id)
        families[id] = 100 + id;
    families[kLanguageUsEnglish] = families[kLanguageUkEnglish] = 1;
}

TEST(StreetNameLanguageTest, TheWantedLanguageThenItsFamilyThenTheFirstName) {
    constexpr int32_t kItalian = 5;
    GridBlobBuilder b(kGrid);
    // Packs the language into bits 24 to 30 and the exclusion into bit 31. Bit 23 is set too, so
    // the name refers to a file and not to the grid's table.
    const auto name = [](uint32_t language, bool excluded = false) {
        NameInfoRecord n{};
        n.name = 0x800000 | (language << 24) | (excluded ? 0x80000000u : 0);
        n.phoneme = 0x800000;
        return n;
    };
    // The rows after it are 1 German, 2 UK English and 3 French, excluded. Results are row numbers
    // in the whole table, not positions within the link's own names.
    b.Append(name(99)); // row 0 belongs to no link here
    b.Append(name(kLanguageGerman));
    b.Append(name(kLanguageUkEnglish));
    b.Append(name(kLanguageFrench, true));
    const GridRef grid = Build(b);
    const NameInfoView names(grid);
    int32_t families[kLanguageCount];
    BuiltInFamilies(families);
    // First row 1, two names. US English has no row of its own, but it shares family 1 with UK
    // English, which gives row 2.
    const LinkInfoRecord twoNames{1, 2, 0, 0};
    EXPECT_EQ(Link_GetNameLanguage(twoNames, names, kLanguageUsEnglish, families), 2) << "same family";
    EXPECT_EQ(Link_GetNameLanguage(twoNames, names, kItalian, families), 1) << "nothing fits: the first";
    EXPECT_EQ(Link_GetNameLanguage(twoNames, names, kLanguageGerman, families), 1);
    // 77 lies beyond the families array, so it must be turned away before it is used as an index.
    EXPECT_EQ(Link_GetNameLanguage(twoNames, names, 77, families), 1) << "an id above 51";
    const LinkInfoRecord excludedFirst{3, 1, 0, 0};
    EXPECT_EQ(Link_GetNameLanguage(excludedFirst, names, kLanguageFrench, families), 3)
        << "an excluded name is the answer only as the first name";
    // French is wanted and row 3 is French, yet it is excluded, and neither other row is of its
    // family, so the first row is the answer.
    const LinkInfoRecord threeNames{1, 3, 0, 0};
    EXPECT_EQ(Link_GetNameLanguage(threeNames, names, kLanguageFrench, families), 1)
        << "never chosen by language";
}

class StreetNameComposeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The empty record at the front of each list takes index 0, so that 0 can mean "no word".
        // The usable words count from 1.
        m_files.Put("street.pfx", Affix("", "", 0, 0) + Affix("L'", "L'", AffixRecord::kAttached) +
                                      Affix("Av", "Avenue", 0) + Affix("Du", "Du", AffixRecord::kAttached));
        m_files.Put("street.typ",
                    Affix("", "", 0, 0) + Affix("St", "Street", AffixRecord::kAfterName) +
                        Affix("str", "Strasse", AffixRecord::kAfterName | AffixRecord::kAttached) +
                        Affix("Av", "Avenue", AffixRecord::kBeforeName | AffixRecord::kSpaceAfter) +
                        Affix("Bd", "Boulevard", AffixRecord::kBeforeName | AffixRecord::kAttached));
        m_files.Put("street.sfx", Affix("", "", 0, 0) + Affix("N", "North", 0) +
                                      Affix("-Ost", "-Ost", AffixRecord::kAttached));
        // Built over the registry of m_files, which is declared before it and so outlives it.
        m_lists = std::make_unique<LinkListCache>(&m_files.Registry());
    }
    // The three numbers are indices into the prefix, type and suffix lists, in that order.
    std::string Compose(int32_t a, int32_t b, int32_t c, const char* base, StreetNameOptions o = {},
                        int32_t length = 64) {
        char out[128];
        StreetName_Compose(a, b, c, base, out, length, o, m_lists.get());
        return out;
    }
    MemoryFiles m_files;
    std::unique_ptr<LinkListCache> m_lists;
};

TEST_F(StreetNameComposeTest, WordsArePlacedByTheirFlags) {
    StreetNameOptions abbreviated;
    abbreviated.abbreviate = true;
    StreetNameOptions noWords;
    noWords.withPrefix = noWords.withType = noWords.withSuffix = false;
    struct Case {
        int32_t prefix, type, suffix;
        const char* base;
        StreetNameOptions options;
        const char* expected;
    };
    // The type changes case with its flags: "Strasse" turns lower-case when attached behind
    // "Ring", while "Street" as a separate word keeps its capital. With an empty base the type
    // stands alone, without a space in front.
    const Case cases[] = {
        {0, 1, 0, "Main", {}, "Main Street"},
        {0, 1, 0, "Main", abbreviated, "Main St"},
        {0, 2, 0, "Ring", {}, "Ringstrasse"},             // attached after: one word, lower case
        {0, 3, 0, "Foch", {}, "Avenue Foch"},             // before the name, a space after
        {0, 4, 0, "Haussmann", {}, "Boulevardhaussmann"}, // attached before: the base is lower-cased
        {1, 0, 0, "Etoile", {}, "L'Etoile"},              // attached prefix ending in an apostrophe
        {3, 0, 0, "Pont", {}, "Dupont"},                  // attached prefix ending in a letter
        {2, 0, 0, "Foch", {}, "Avenue Foch"},             // a separated prefix
        {0, 1, 1, "Main", {}, "Main Street North"},
        {0, 0, 2, "Ring", {}, "Ring-Ost"},        // attached suffix after no separator
        {0, 0, 0, "Trailing - ", {}, "Trailing"}, // trailing spaces and hyphens go
        {2, 1, 1, "Main", noWords, "Main"},
        {0, 9, 0, "Main", {}, "Main"}, // a type beyond the list
        {0, 1, 0, "", {}, "Street"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Compose(c.prefix, c.type, c.suffix, c.base, c.options), c.expected) << c.expected;
    // Eight bytes hold seven characters of "Main Street North" and the terminator.
    EXPECT_EQ(Compose(0, 1, 1, "Main", {}, 8), "Main St") << "cut to the output";
}

TEST(NameTextSeparatorTest, TheRulesOfOneSeparator) {
    struct Case {
        const char* in;
        int32_t capacity;
        const char* out;
    };
    // The capacity counts the terminator: "A" with its separator needs 3, so at 2 it stays as it
    // is, and "Abcd" already fills 5. Several trailing blanks shrink to one, and a text that
    // starts with a blank is left alone.
    const Case cases[] = {{"", 10, ""},      {" lead", 10, ""},    {"A", 10, "A "},    {"A", 2, "A"},
                          {"Ab", 10, "Ab "}, {"Ab   ", 10, "Ab "}, {"Ab ", 10, "Ab "}, {"Abcd", 5, "Abcd"}};
    for (const Case& c : cases) {
        char text[16] = {};
        std::strcpy(text, c.in);
        NameText_EnsureSeparator(text, c.capacity);
        EXPECT_STREQ(text, c.out) << "'" << c.in << "'";
    }
}

TEST_F(StreetNameComposeTest, StreetTypesAreFoundByEitherFormIgnoringCaseAndBlanks) {
    // The result is the index in the type list; 0 stands for no match, which is also the index of
    // the empty record. A blank word must therefore not match anything else.
    EXPECT_EQ(StreetType_FindByWord("  sT ", m_lists.get()), 1);
    EXPECT_EQ(StreetType_FindByWord("STRASSE", m_lists.get()), 2);
    EXPECT_EQ(StreetType_FindByWord("Boulevard", m_lists.get()), 4);
    EXPECT_EQ(StreetType_FindByWord("Road", m_lists.get()), 0);
    EXPECT_EQ(StreetType_FindByWord("   ", m_lists.get()), 0);
    EXPECT_EQ(StreetType_FindByWord("", m_lists.get()), 0);
    MemoryFiles none;
    LinkListCache empty(&none.Registry());
    EXPECT_EQ(StreetType_FindByWord("St", &empty), 0) << "no list";
    AffixRecord r;
    // The list has five records, 0 to 4, so 5 is the first index that fails.
    EXPECT_EQ(m_lists->GetTypeRecord(5, &r), 0) << "the count itself";
    EXPECT_EQ(m_lists->GetTypeRecord(4, &r), 1);
}

// Links of one grid with a name each (or none) and the kind that names a nameless link.
class LinkStreetNameTest : public StreetNameComposeTest {
protected:
    void SetUp() override {
        // Has to run because it creates m_lists, which Name() passes on as the word lists.
        StreetNameComposeTest::SetUp();
        linktest::UseLanguage(m_language, kLanguageUsEnglish, u"Key=RoadExit\nUS=Exit\n");
    }
    Language m_language{nullptr};
    // Builds a grid of one link. The road class goes into the high four bits of its byte and the
    // form into the top three bits of the next one. A form of 4 still fits: 4 << 5 is 0x80.
    GridRef Grid(uint8_t roadClass, uint8_t form, bool named, bool signPost = false) {
        GridBlobBuilder b(kGrid);
        b.Append(LinkBaseRecord{0, 1, uint8_t(roadClass << 4), uint8_t(0x18 | (form << 5))});
        const std::string names = Entry("Main");
        b.AppendBytes(GridTableId::kStreetNames, reinterpret_cast<const uint8_t*>(names.data()),
                      uint32_t(names.size()));
        // A nameless link has a name count of 0, though a name row is still written. That row
        // refers to the file, which Name() does not provide.
        b.Append(LinkInfoRecord{0, uint8_t(named ? 1 : 0), 0, 0});
        NameInfoRecord n{};
        n.name = named ? 0 : 0x800000;
        n.streetType = named ? 1 : 0;
        n.phoneme = 0x800000;
        b.Append(n);
        if (signPost) {
            // The 12 here is the number that appears in "Exit 12"; the word itself comes from the
            // language text set in SetUp.
            b.Append(LinkSignPostRecord{0, 12, -1, 1, 0, 0});
            const uint8_t none = 0;
            b.AppendBytes(GridTableId::kSignPostDescription, &none, 1);
        }
        return Build(b);
    }
    std::string Name(const GridRef& grid) {
        char out[64];
        StreetNameSources s;
        s.lists = m_lists.get();
        s.useModules = false; // no street-name file: a nameless link's name is empty
        s.language = &m_language;
        Link_GetStreetName(grid, 0, out, sizeof out, {}, s);
        return out;
    }
};

TEST_F(LinkStreetNameTest, NamelessLinksAreCalledByTheirKind) {
    EXPECT_EQ(Name(Grid(3, 0, true)), "Main Street");
    EXPECT_EQ(Name(Grid(3, 1, false)), "Roundabout");
    EXPECT_EQ(Name(Grid(7, 4, false)), "Roundabout") << "a roundabout ramp";
    EXPECT_EQ(Name(Grid(7, 0, false)), "Ramp");
    EXPECT_EQ(Name(Grid(5, 0, false)), "Ferry");
    EXPECT_EQ(Name(Grid(3, 0, false)), "");
    // The link is named "Main", but for a ramp the sign post wins over the name. In the next case
    // the roundabout form wins over the sign post.
    EXPECT_EQ(Name(Grid(7, 0, true, true)), "Exit 12") << "a signposted ramp";
    EXPECT_EQ(Name(Grid(7, 1, true, true)), "Main Street") << "a signposted roundabout keeps its name";
    char16_t wide[8];
    StreetNameSources s;
    s.lists = m_lists.get();
    s.useModules = false;
    // The capacity of 8 counts the terminator, and the result is the 7 characters written, not the
    // length of the full "Main Street".
    EXPECT_EQ(Link_GetStreetNameW(Grid(3, 0, true), 0, wide, 8, {}, s), 7);
    EXPECT_EQ(std::u16string(wide), u"Main St");
}

} // namespace
