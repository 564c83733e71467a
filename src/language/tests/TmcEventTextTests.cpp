// The traffic event texts: the file's line rules, the display clean-up and the substitutes.
#include <string>

#include "ContentInstall.h"
#include "LanguageFixture.h"
#include "language/TextFlags.h"
#include "language/TmcEventTexts.h"

namespace {

using languagetest::LanguageTest;

// Language 0 is expected to read the UK= lines, language 2 the Ger= lines first.
constexpr const char* kUsChoice = "[Language]\n\"UserSelected\"=1\n\"Language\"=0\n";
constexpr const char* kGermanChoice = "[Language]\n\"UserSelected\"=1\n\"Language\"=2\n";

// The entries differ on purpose: 108 has no German line, 401 has its German line before the
// British one, 701 ends in a carriage return and line feed, 702 has no text at all, and 703 ends
// the file without a line feed.
const std::u16string kEvents = u"// the project's events\n"
                               u"Key=101\nUK=stationary traffic\nGer=stehender Verkehr\n"
                               u"Key=108\nUK=queuing traffic (with average speeds Q)\n"
                               u"Key=401\nGer=gesperrt\nUK=closed\n"
                               u"Key=500\nUK=(Q/one) lane(s) closed\n"
                               u"Key=701\nUK=roadworks {optional}  ahead\r\n"
                               u"Key=702\n"
                               u"Key=703\nUK=maintenance work";

// Needs a started Language. The result is 1 when the table has a text for the code and 0 when a
// substitute is given.
std::u16string EventText(int32_t code, int* result = nullptr) {
    char16_t text[256];
    const int r = GetLanguage()->GetTmcEventText(code, text, 256, 0);
    if (result) *result = r;
    return text;
}

TEST(TmcEventTexts, BracketsKeepTheirFirstAlternativeAndSpacesCollapse) {
    struct Case {
        const char16_t* text;
        const char16_t* shown;
    };
    // A bracket without a slash is dropped whole, one with a slash leaves what stands before it,
    // even if that is nothing, as in "(/b) c". A bracket that is never closed runs to the end of
    // the text, and the space before a dropped one goes too.
    const Case cases[] = {
        {u"(a/b)", u"a"},         {u"x (optional) y", u"x y"},
        {u"  lead", u"lead"},     {u"{one/two} lanes", u"one lanes"},
        {u"(/b) c", u"c"},        {u"never closed (a/b", u"never closed a"},
        {u"open ( end", u"open"},
    };
    for (const Case& c : cases) {
        char16_t out[64];
        TmcEventTexts::Clean(c.text, out, 64);
        EXPECT_EQ(std::u16string(out), c.shown);
    }
    // The size counts the terminator, so four places hold three characters.
    char16_t small[4];
    TmcEventTexts::Clean(u"abcdef", small, 4);
    EXPECT_EQ(std::u16string(small), u"abc");
}

TEST(TmcEventTexts, KeysThatAreNoNumberOrOutOfRangeOrRepeatedTakeNoSlot) {
    // Digits are read up to the first other character, so "12x" takes slot 12 and the later
    // "Key=12" is a repeat. The five rejected keys are abc, 2048, -1, that repeat and the 2000
    // nines; the entry for 7 after them must still load.
    const std::string file = "Key=12x\nUK=twelve\nKey=abc\nUK=zero?\nKey=2048\nUK=big\nKey=-1\nUK=minus\n"
                             "Key=12\nUK=again\nKey=" +
                             std::string(2000, '9') + "\nUK=long\n" + "Key=7\nUK=" + std::string(5000, 'x');
    TmcEventTexts texts;
    ASSERT_TRUE(texts.Load(reinterpret_cast<const uint8_t*>(file.data()), file.size(), u"UK=", nullptr));
    ASSERT_NE(texts.Text(12), nullptr);
    EXPECT_EQ(std::u16string(texts.Text(12)), u"twelve") << "the first of two entries";
    EXPECT_EQ(texts.Text(0), nullptr) << "a key without digits";
    EXPECT_EQ(texts.Rejected(), 5);
    ASSERT_NE(texts.Text(7), nullptr);
    // The 5000 characters are cut to the line limit, but the entry is kept.
    EXPECT_LE(std::u16string(texts.Text(7)).size(), size_t(TmcEventTexts::kMaxLineChars));
    EXPECT_FALSE(texts.Load(nullptr, 0, u"UK=", nullptr)) << "an empty file gives no table";
}

TEST_F(LanguageTest, EventTextsFollowTheLanguageAndFallBackOnBritishLines) {
    // The settings and the event file are written before Start, which picks the language from
    // them.
    WriteSettings(kUsChoice);
    WriteText("lang_tmcevt.dat", kEvents);
    ASSERT_NE(Start(), nullptr);
    int result = 0;
    EXPECT_EQ(EventText(101, &result), u"stationary traffic") << "US English reads the UK= lines";
    EXPECT_EQ(result, 1);
    EXPECT_EQ(EventText(108), u"queuing traffic");
    EXPECT_EQ(EventText(500), u"Q lane closed");
    EXPECT_EQ(EventText(701), u"roadworks ahead");
    EXPECT_EQ(EventText(703), u"maintenance work") << "the last event, without a line of its own";
    // 702 has an entry but no text and gets the short substitute. Codes without an entry, such as
    // 2048, 0 and -5, get "Traffic event code" with their number.
    EXPECT_EQ(EventText(702, &result), u"Event code 702");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(EventText(2048, &result), u"Traffic event code 2048");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(EventText(0, &result), u"Traffic event code 0");
    EXPECT_EQ(EventText(-5), u"Traffic event code -5");
    char16_t flagged[64];
    // The flags work on the text from the table: "closed" gets its capital and its full stop.
    GetLanguage()->GetTmcEventText(401, flagged, 64, kTextCapitalise | kTextFullStop);
    EXPECT_EQ(std::u16string(flagged), u"Closed.");

    // Each switch drops the table; German takes its own lines and the British ones where it has none.
    ASSERT_EQ(GetLanguage()->SetLanguage(kLanguageGerman, false), 0) << "no German key texts here";
    EXPECT_EQ(EventText(101), u"stehender Verkehr");
    EXPECT_EQ(EventText(401), u"gesperrt") << "its own text after the British one";
    EXPECT_EQ(EventText(108), u"queuing traffic");
}

TEST_F(LanguageTest, WithoutAFileEveryCodeGetsTheTranslatedSubstitute) {
    WriteSettings(kGermanChoice);
    WriteText("language_de.dat", u"Key=Traffic event code %d\nGer=Verkehrsmeldung %d (%s)\n");
    ASSERT_NE(Start(), nullptr);
    // The translation comes from outside the program, so its "%s" must stay plain text: used as a
    // format, it would ask for an argument that is not there.
    EXPECT_EQ(EventText(101), u"Verkehrsmeldung 101 (%s)") << "only the number is put in";
    // A load that finds no file returns 0 and is not remembered as final, which lets the next
    // request try again.
    EXPECT_EQ(GetLanguage()->LoadTmcEventTexts(), 0);
    // A file that appears later is read at the next request.
    WriteText("lang_tmcevt_de.dat", u"Key=101\nGer=Stau\n");
    EXPECT_EQ(EventText(101), u"Stau");
}

// The project's event list, installed as the device holds it, with the texts the language tables give
// its events.
TEST_F(LanguageTest, TheInstalledEventTextsReadInEveryShippedLanguage) {
    WriteSettings(kUsChoice);
    Start();
    content::InstallReport report;
    // The content is installed after Start but before the first request for an event text, which
    // is when the table is read.
    ASSERT_EQ(content::InstallContent(std::string(TROVELA_SOURCE_DIR) + "/content", *Store(), &report),
              content::kInstallOk)
        << report.problem;
    EXPECT_EQ(EventText(101), u"stationary traffic");
    // Here the switch returns 1, since the installed content brings key texts for the language.
    ASSERT_EQ(GetLanguage()->SetLanguage(kLanguageUkEnglish, true), 1);
    EXPECT_EQ(EventText(701), u"roadworks");
    EXPECT_EQ(EventText(999), u"Traffic event code 999");
    ASSERT_EQ(GetLanguage()->SetLanguage(kLanguageGerman, true), 1);
    EXPECT_EQ(EventText(401), u"gesperrt");
    // No event 999 is listed, so this checks the substitute's translation from the installed key
    // texts, not the event table.
    EXPECT_EQ(EventText(999), u"Verkehrsereignis 999");
    ASSERT_EQ(GetLanguage()->SetLanguage(kLanguageFrench, true), 1);
    EXPECT_EQ(EventText(701), u"travaux");
}

} // namespace
