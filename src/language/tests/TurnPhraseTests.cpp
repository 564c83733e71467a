/*
 * Checks the phrases that the language object builds for turns, roads, roundabouts and directions
 * lines, by comparing whole strings in several languages. Small functions wrap a call with its
 * arguments into a Builder, tables pair the builders with a language and the expected text, and
 * ExpectPhrases switches the language and runs them in order. The rows share one language object,
 * so the language of the last row stays selected after a table. Most tests use the words below,
 * the last one the installed content, and one checks lengths instead of wording.
 */
#include "language/TurnPhrases.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ContentInstall.h"
#include "LanguageFixture.h"
#include "language/TextFlags.h"

namespace {

using languagetest::LanguageTest;

constexpr int32_t kSpanish = 4;
constexpr int32_t kItalian = 5;
constexpr int32_t kAustralian = 6;
constexpr int32_t kDutch = 7;
constexpr int32_t kSwedish = 8;

// The object starts in language 2; the table rows then select their own languages.
constexpr const char* kGermanChoice = "[Language]\n\"UserSelected\"=1\n\"Language\"=2\n";

// Words of a few languages, each distinct enough to show where it landed. The English languages
// answer their keys, apart from the keys that are not their own text.
const std::u16string kWords = u"Key=Turn\nGer=abbiegen\nFre=tourner\nDut=afslaan\n"
                              u"Key=Left\nGer=Links\nFre=à gauche\nDut=linksaf\nSpa=izquierda\n"
                              u"Key=Right\nGer=Rechts\nSpa=derecha\n"
                              u"Key=Sharp left\nGer=Scharf links\n"
                              u"Key=Keep right\nGer=Rechts halten\n"
                              u"Key=turn left\nGer=links abbiegen\n"
                              u"Key=Unknown\nGer=Unbekannt\n"
                              u"Key=Straight\nSpa=Siga por\n"
                              u"Key=bears\nSpa=gira suave a la\n"
                              u"Key=Stay\nGer=Bleiben Sie\n"
                              u"Key=In\nGer=In\n"
                              u"Key=Take\nGer=Nehmen Sie die\nFre=prenez la\n"
                              u"Key=second\nGer=zweite\nFre=deuxième\n"
                              u"Key=RoundAboutExit\nUS=exit\nUK=exit\nGer=Ausfahrt\nFre=sortie\n"
                              u"Key=At(roundabout)\nUS=At the\nUK=At the\nGer=am\nFre=au\n"
                              u"Key=At(named roundabout)\nGer=am Kreisverkehr\nFre=au rond-point\n"
                              u"Key=on(street)\nUS=on\nGer=auf\n"
                              u"Key=Go north\nGer=Fahren Sie Richtung Norden\n";

// One word file carries the words of the several languages, so the rows can switch between them
// without writing another file.
class TurnPhraseTest : public LanguageTest {
protected:
    Language* StartWithWords() {
        WriteSettings(kGermanChoice);
        WriteText("language.dat", kWords);
        return Start();
    }
};

// What a builder writes, called with a buffer of 256 characters.
using Builder = std::function<void(Language&, char16_t*, int32_t)>;

// One row of a table. The texts are held as plain pointers, so they must outlive the table; string
// literals do.
struct PhraseCase {
    int32_t language;
    const char* what;
    Builder build;
    const char16_t* expected;
};

// Runs the rows in order and leaves the object in the language of the last one. A mismatch is
// reported with the row's label and language, and the remaining rows still run.
void ExpectPhrases(Language* language, const PhraseCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const PhraseCase& c = cases[i];
        language->SetLanguage(c.language, false);
        // The old text would show up in the comparison if a builder returned without writing,
        // which is what the rows expecting an empty phrase are there to catch.
        char16_t out[256] = u"stale text";
        c.build(*language, out, 256);
        EXPECT_EQ(std::u16string(out), c.expected) << c.what << " in language " << c.language;
    }
}

// The arguments are captured by value, because the builder is called after this function has
// returned.
Builder Turn(int32_t kind, uint32_t flags) {
    return [=](Language& l, char16_t* out, int32_t count) { l.GetTurnPhrase(kind, out, count, flags); };
}
// The capture copies the pointer and not the characters, so the road's text must live as long as
// the builder is used. The same holds for the other builders that take text.
Builder StayOn(int32_t kind, const char16_t* road) {
    return [=](Language& l, char16_t* out, int32_t count) { l.GetStayOnPhrase(kind, road, out, count); };
}
Builder SplitsOff(const char16_t* road, const char16_t* other) {
    return [=](Language& l, char16_t* out, int32_t count) { l.GetSplitsOffPhrase(road, other, out, count); };
}
Builder Ahead(const char16_t* distance) {
    return [=](Language& l, char16_t* out, int32_t count) { l.GetAheadPhrase(distance, out, count); };
}
Builder GoCompass(int32_t direction, const char16_t* street) {
    return [=](Language& l, char16_t* out, int32_t count) {
        l.GetGoCompassPhrase(direction, street, out, count);
    };
}
Builder Compass(int32_t direction, uint32_t flags) {
    return [=](Language& l, char16_t* out, int32_t count) { l.GetCompassWord(direction, out, count, flags); };
}
Builder AtRoundabout(const char16_t* name, bool named) {
    return
        [=](Language& l, char16_t* out, int32_t count) { l.GetAtRoundaboutPhrase(out, count, name, named); };
}
// The exit number comes first here but the two switches come last, after the buffer, in the call
// itself; continuation and withTake are both bool, so swapping them would compile unnoticed.
Builder RoundaboutExit(int32_t exit, bool continuation, bool withTake) {
    return [=](Language& l, char16_t* out, int32_t count) {
        l.GetRoundaboutExitPhrase(exit, out, count, continuation, withTake);
    };
}
Builder ExitLine(const char16_t* text, const char16_t* direction, const char16_t* exit) {
    return [=](Language& l, char16_t* out, int32_t count) {
        l.ComposeExitLine(text, direction, exit, out, count);
    };
}
Builder StreetLine(const char16_t* turn, const char16_t* street) {
    return [=](Language& l, char16_t* out, int32_t count) { l.ComposeStreetLine(turn, street, out, count); };
}

// English and French put the verb first, German and Dutch last: Left is Links and Turn is
// abbiegen, which gives Links abbiegen, while tourner and à gauche give Tourner à gauche. The
// capital goes to the first letter of the finished phrase, not of a given word. Kinds 0 and 12
// have no turn of their own and are phrased with the word for Unknown, so German answers Unbekannt
// abbiegen.
TEST_F(TurnPhraseTest, TurnPhrasesFollowTheWordOrderOfTheLanguage) {
    const PhraseCase cases[] = {
        {kLanguageUsEnglish, "left", Turn(kTurnLeft, kTextCapitalise), u"Turn left"},
        {kLanguageUsEnglish, "left, no flags", Turn(kTurnLeft, 0), u"turn left"},
        {kLanguageGerman, "left", Turn(kTurnLeft, kTextCapitalise), u"Links abbiegen"},
        {kLanguageFrench, "left", Turn(kTurnLeft, kTextCapitalise), u"Tourner à gauche"},
        {kDutch, "left", Turn(kTurnLeft, kTextCapitalise), u"Linksaf afslaan"},
        {kLanguageUkEnglish, "sharp left", Turn(kTurnSharpLeft, kTextCapitalise), u"Make a sharp left"},
        {kLanguageGerman, "sharp left", Turn(kTurnSharpLeft, kTextCapitalise), u"Scharf links"},
        {kLanguageGerman, "keep right", Turn(kTurnKeepRight, kTextCapitalise | kTextTrailingSpace),
         u"Rechts halten "},
        {kLanguageUsEnglish, "kind 0", Turn(0, kTextCapitalise), u"Turn unknown"},
        {kLanguageUsEnglish, "kind 12", Turn(12, kTextCapitalise), u"Turn unknown"},
        {kLanguageGerman, "kind 12", Turn(12, kTextCapitalise), u"Unbekannt abbiegen"},
    };
    ExpectPhrases(StartWithWords(), cases, std::size(cases));

    // This relies on the row order above: the last row selects German, so a row of another
    // language added at the end would change the answer.
    char16_t out[32];
    EXPECT_EQ(TranslateTurnPhrase(kTurnLeft, out, 32, kTextCapitalise), 1);
    EXPECT_EQ(std::u16string(out), u"Links abbiegen") << "the program's language object, left in German";
    StopLanguage();
    // The buffer still holds the German phrase from the call before, so the empty result shows
    // that the failing call clears it.
    EXPECT_EQ(TranslateTurnPhrase(kTurnLeft, out, 32, 0), 0);
    EXPECT_EQ(out[0], 0);
}

TEST_F(TurnPhraseTest, RoadPhrasesKeepTheDriverOnTheRoad) {
    // English names the road first and adds the bend after it, with nothing added for straight on.
    // German puts the turn first and the road after und weiter auf; the word list has no German
    // text for Straight, so just that second part remains, with its leading space. The German
    // splits-off phrase names the road to stay on and leaves out the other. The distance "2 mi "
    // ends in a space and still gives a single one before ahead. Direction 0 drops the Go part and
    // keeps the street, and compass value 5 gives no word.
    const PhraseCase cases[] = {
        {kLanguageUsEnglish, "straight", StayOn(kTurnStraight, u"Main St"), u"Stay on Main St"},
        {kLanguageUsEnglish, "bears right", StayOn(kTurnKeepRight, u"Main St"),
         u"Stay on Main St as it bears right"},
        {kLanguageUsEnglish, "sharp left", StayOn(kTurnSharpLeft, u"Main St"),
         u"Stay on Main St as it makes a sharp left"},
        {kLanguageGerman, "turns left", StayOn(kTurnLeft, u"B 27"), u"Links abbiegen und weiter auf B 27"},
        {kLanguageGerman, "no key for straight", StayOn(kTurnStraight, u"B 27"), u" und weiter auf B 27"},
        {kSpanish, "bears right", StayOn(kTurnKeepRight, u"Gran Vía"),
         u"Siga por Gran Vía gira suave a la derecha"},
        // Dutch and Swedish have no such phrase: a caller's earlier text must not remain.
        {kDutch, "stay on", StayOn(kTurnLeft, u"A2"), u""},
        {kSwedish, "splits off", SplitsOff(u"E4", u"E20"), u""},
        {kLanguageUsEnglish, "splits off", SplitsOff(u"I-5", u"I-405"), u"Stay on I-5 as I-405 splits off"},
        {kLanguageGerman, "splits off", SplitsOff(u"A8", u"A81"), u"Bleiben Sie auf A8"},
        {kLanguageUsEnglish, "ahead", Ahead(u"2 mi "), u"2 mi ahead"},
        {kAustralian, "ahead", Ahead(u"300 m"), u"300 m ahead"},
        {kLanguageUkEnglish, "ahead", Ahead(u"300 yd"), u"In 300 yd"},
        {kLanguageGerman, "ahead", Ahead(u"300 m"), u"In 300 m"},
        {kLanguageUsEnglish, "north on a street", GoCompass(kCompassNorth, u"Main St"),
         u"Go north on Main St"},
        {kLanguageUsEnglish, "north", GoCompass(kCompassNorth, u""), u"Go north"},
        {kLanguageUsEnglish, "no direction", GoCompass(0, u"Main St"), u"on Main St"},
        {kLanguageGerman, "north on a street", GoCompass(kCompassNorth, u"Hauptstraße"),
         u"Fahren Sie Richtung Norden auf Hauptstraße"},
        {kLanguageUsEnglish, "compass word", Compass(kCompassSouth, kTextCapitalise | kTextLeadingSpace),
         u" South"},
        {kLanguageUsEnglish, "no compass word", Compass(5, kTextCapitalise), u""},
    };
    ExpectPhrases(StartWithWords(), cases, std::size(cases));
}

TEST_F(TurnPhraseTest, RoundaboutPhrasesAndDirectionsLines) {
    // An unnamed roundabout ends in a comma in French but not in German, and a named one takes its
    // name after the text of the named key. The English exit phrase starts with a space. The
    // German one ends with a space and has a capital when it opens a sentence, and has a leading
    // space and a small letter when it continues one. Exit 11 becomes far exit instead of an
    // ordinal. Spanish puts the exit before the direction, Italian sets l' before it, and an empty
    // turn text leaves the street line empty.
    const PhraseCase cases[] = {
        {kLanguageFrench, "unnamed", AtRoundabout(u"rond-point", false), u"Au rond-point,"},
        {kLanguageFrench, "named", AtRoundabout(u"Étoile", true), u"Au rond-point Étoile"},
        {kLanguageGerman, "unnamed", AtRoundabout(u"Kreisverkehr", false), u"am Kreisverkehr"},
        {kLanguageGerman, "named", AtRoundabout(u"Sternplatz", true), u"am Kreisverkehr Sternplatz"},
        {kLanguageUsEnglish, "named, English", AtRoundabout(u"Dupont Circle", true), u"At the Dupont Circle"},
        {kLanguageUsEnglish, "exit 2", RoundaboutExit(2, false, true), u" take second exit"},
        {kLanguageUsEnglish, "exit 11", RoundaboutExit(11, false, false), u" far exit"},
        {kLanguageGerman, "exit 2", RoundaboutExit(2, false, true), u"Nehmen Sie die zweite Ausfahrt "},
        {kLanguageGerman, "exit 2, continued", RoundaboutExit(2, true, true),
         u" nehmen Sie die zweite Ausfahrt"},
        {kLanguageFrench, "exit 2", RoundaboutExit(2, false, true), u" prenez la deuxième sortie"},
        {kLanguageUsEnglish, "exit line", ExitLine(u"Take ", u"left", u"Exit 12"), u"A\tTake left Exit 12"},
        {kSpanish, "exit line", ExitLine(u"Tome ", u"izquierda", u"salida 12"),
         u"A\tTome salida 12 izquierda"},
        {kItalian, "exit line", ExitLine(u"Prendere ", u"", u"uscita 12"), u"A\tPrendere l'uscita 12"},
        {kLanguageUsEnglish, "exit line", ExitLine(u"Take ", u"", u"Exit 12"), u"A\tTake Exit 12"},
        {kLanguageUsEnglish, "street line", StreetLine(u"Turn left ", u"Main St"),
         u"A\tTurn left on Main St"},
        {kLanguageUsEnglish, "street line", StreetLine(u"", u"Main St"), u""},
    };
    ExpectPhrases(StartWithWords(), cases, std::size(cases));
}

// Map names can be of any length: every phrase stays within its limit and the caller's buffer.
TEST_F(TurnPhraseTest, LongNamesAreCutToEachPhrasesLimitAndBuffer) {
    Language* language = StartWithWords();
    // Longer than the 300-character buffer and kept until the end of the test, since the builders
    // hold pointers into it.
    const std::u16string road(600, u'r');
    struct Case {
        const char* what;
        Builder build;
        int32_t limit;
    };
    // The limits count characters without the terminator. The two directions lines are stopped by
    // the buffer alone: 300 characters less the terminator are 299.
    const Case cases[] = {
        {"stay on", StayOn(kTurnLeft, road.c_str()), kRoadPhraseChars},
        {"splits off", SplitsOff(road.c_str(), road.c_str()), kRoadPhraseChars},
        {"ahead", Ahead(road.c_str()), kAheadPhraseChars},
        {"go compass", GoCompass(kCompassNorth, road.c_str()), kRoadPhraseChars},
        {"at roundabout", AtRoundabout(road.c_str(), true), kRoundaboutPhraseChars},
        {"street line", StreetLine(road.c_str(), road.c_str()), 299},
        {"exit line", ExitLine(road.c_str(), road.c_str(), road.c_str()), 299},
    };
    // Both languages are run because their word order differs, so the long name meets the limit at
    // another place in the phrase.
    for (int32_t id : {kLanguageUsEnglish, kLanguageGerman}) {
        language->SetLanguage(id, false);
        for (const Case& c : cases) {
            // One character more than the builder is told about; the mark in the last place
            // changes if a builder writes past its count.
            char16_t out[301];
            out[300] = u'#';
            c.build(*language, out, 300);
            // The exact length is asked for, so a phrase cut too early fails as well as one that
            // is too long.
            EXPECT_EQ(std::u16string(out).size(), size_t(c.limit)) << c.what;
            EXPECT_EQ(out[300], u'#') << c.what;
            // With a count of 5 the buffer is the tighter bound for each phrase: four characters
            // and the terminator.
            char16_t small[6];
            small[5] = u'#';
            c.build(*language, small, 5);
            EXPECT_EQ(std::u16string(small).size(), 4u) << c.what;
            EXPECT_EQ(small[5], u'#') << c.what;
        }
    }
}

// The project's own texts, installed as the device holds them.
TEST_F(TurnPhraseTest, TheInstalledContentPhrasesGermanAndEnglish) {
    // The object is started before the content is installed, and the switch to German follows the
    // install; the phrases are checked after that switch has succeeded. The shared word list is
    // not written here, so words such as dritte and première must come from the installed files.
    WriteSettings(kGermanChoice);
    Start();
    content::InstallReport report;
    // An assertion, as the checks below mean nothing without the installed words.
    ASSERT_EQ(content::InstallContent(std::string(TROVELA_SOURCE_DIR) + "/content", *Store(), &report),
              content::kInstallOk)
        << report.problem;
    // A lower bound, so adding a language file does not break the test.
    EXPECT_GE(report.languageFiles, 4);
    Language* language = GetLanguage();
    ASSERT_EQ(language->SetLanguage(kLanguageGerman, true), 1);
    // Text that is no key of its own still follows the language: the decimal point of 2.5 becomes
    // the German comma.
    CWideString distance;
    distance.Assign(u"2.5 km");
    EXPECT_TRUE(language->TranslateMarkedText(distance).EqualsText(u"2,5 km"));

    const PhraseCase cases[] = {
        {kLanguageGerman, "left", Turn(kTurnLeft, kTextCapitalise), u"Links abbiegen"},
        {kLanguageGerman, "sharp left", Turn(kTurnSharpLeft, kTextCapitalise), u"Scharf links"},
        {kLanguageGerman, "stay on", StayOn(kTurnRight, u"B 27"), u"Rechts abbiegen und weiter auf B 27"},
        {kLanguageGerman, "ahead", Ahead(u"300 m"), u"In 300 m"},
        {kLanguageGerman, "go north", GoCompass(kCompassNorth, u"Hauptstraße"),
         u"Fahren Sie Richtung Norden auf Hauptstraße"},
        {kLanguageGerman, "exit 3", RoundaboutExit(3, false, true), u"Nehmen Sie die dritte Ausfahrt "},
        {kLanguageGerman, "unnamed roundabout", AtRoundabout(u"Kreisverkehr", false), u"am Kreisverkehr"},
        {kLanguageFrench, "unnamed roundabout", AtRoundabout(u"rond-point", false), u"Au rond-point,"},
        {kLanguageFrench, "exit 1", RoundaboutExit(1, true, true), u" prenez la première sortie"},
        {kLanguageUsEnglish, "left", Turn(kTurnLeft, kTextCapitalise), u"Turn left"},
        {kLanguageUsEnglish, "go north", GoCompass(kCompassNorth, u"Main St"), u"Go north on Main St"},
        {kLanguageUkEnglish, "unnamed roundabout", AtRoundabout(u"roundabout", false), u"At the roundabout,"},
        {kLanguageUkEnglish, "exit 2", RoundaboutExit(2, true, false), u" second exit"},
    };
    ExpectPhrases(language, cases, std::size(cases));
}

} // namespace
