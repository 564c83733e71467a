/*
 * Runs the Language module on a temporary device and checks lookups, the choice of text file, the
 * start language, the stored choice and the events. A test writes user.cfg and the text files
 * before Start, which reads the settings and the first table; later changes go through
 * SetLanguage. That call answers 1 when texts were loaded and 0 when not, but a valid id becomes
 * the current language either way. LanguageLog stops the module and the store before it reads the
 * records, so nothing may be translated after it.
 */
#include "language/Language.h"

#include <gtest/gtest.h>

#include <string>

#include "LanguageFixture.h"
#include "language/LanguageModule.h"
#include "language/LanguageTable.h"
#include "language/TextFlags.h"

namespace {

using languagetest::LanguageEvents;
using languagetest::LanguageTest;

// UserSelected makes the start take the stored id 2 instead of the system's language. The text
// ends inside the [Language] section, so a test can append further settings of that section to it.
constexpr const char* kGermanChoice = "[Language]\n\"UserSelected\"=1\n\"Language\"=2\n";
// It holds texts for several languages, and only the lines with the current language's prefix are
// taken. The same content therefore serves under whichever file name a test needs.
const std::u16string kCancelFile = u"Key=Cancel\nUS=Cancel\nGer=Abbrechen\nFre=Annuler\nMlt=Ikkanċella\n"
                                   u"Ara=إلغاء\n";

TEST_F(LanguageTest, AKeyIsFoundWhateverItsCase) {
    WriteSettings(kGermanChoice);
    WriteText("language_de.dat", kCancelFile);
    Language* language = Start();
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->CurrentLanguageId(), kLanguageGerman);
    for (const char* key : {"Cancel", "cancel", "CANCEL"}) {
        int found = 0;
        EXPECT_EQ(Translated(key, &found), u"Abbrechen") << key;
        EXPECT_EQ(found, 1);
    }
}

TEST_F(LanguageTest, AMissingKeyAnswersItselfAndIsLoggedOnce) {
    WriteSettings(std::string(kGermanChoice) + "\"LogMissingKeys\"=1\n");
    WriteText("language_de.dat", kCancelFile);
    Language* language = Start();
    ASSERT_TRUE(language->LogsMissingKeys());
    // Three lookups of one key must leave a single record, while a different key still gets its
    // own. Both are counted below from the log.
    for (int i = 0; i < 3; ++i) {
        int found = 1;
        EXPECT_EQ(Translated("Route settings", &found), u"Route settings");
        EXPECT_EQ(found, 0);
    }
    Translated("Another key");
    int found = 1;
    EXPECT_EQ(Translated(nullptr, &found), u"") << "a null key is the empty key";
    EXPECT_EQ(found, 0);

    int missing = 0;
    int another = 0;
    for (const testsupport::LogLine& line : LanguageLog()) {
        missing += line.message == "Missing Key [Route settings]";
        another += line.message == "Missing Key [Another key]";
        if (line.message.rfind("Missing Key", 0) == 0) {
            EXPECT_EQ(line.level, "INFO");
        }
    }
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(another, 1);
}

// A key that is not its own text reads as its English text wherever the language has none for it (no
// file at all, or a file without that key); one the language has keeps its own; the flags still apply.
TEST_F(LanguageTest, AMissingKeyThatIsNotItsOwnTextReadsAsItsEnglishText) {
    WriteSettings(kGermanChoice);
    WriteText("language_de.dat", kCancelFile + u"Key=on(street)\nUS=on\nGer=auf\n");
    Language* language = Start();
    ASSERT_EQ(language->CurrentLanguageId(), kLanguageGerman);
    // "on(street)" is in the German file and keeps "auf". The other bracketed keys and
    // "roundAboutExit" are in no file written here, so their English texts come from the program
    // itself, found whatever the case of the key. "Route settings" has no such text and answers
    // itself.
    const struct {
        const char* key;
        std::u16string text;
    } cases[] = {{"on(street)", u"auf"},     {"At(roundabout)", u"At the"}, {"roundAboutExit", u"exit"},
                 {"RoundAboutExit", u"exit"}, {"to (road)", u"to"},         {"Route settings", u"Route settings"}};
    for (const auto& c : cases)
        EXPECT_EQ(Translated(c.key), c.text) << c.key;
    char16_t capital[16] = {};
    // The flag works on the English replacement as it does on a loaded text: "exit" becomes
    // "Exit".
    language->Translate("roundAboutExit", capital, 16, kTextCapitalise);
    EXPECT_EQ(std::u16string(capital), u"Exit");
    char16_t small[3] = {};
    language->Translate("At(roundabout)", small, 3, 0);
    EXPECT_EQ(std::u16string(small), u"At") << "cut to the buffer";
    // Spanish has no file here: every such key reads in English.
    constexpr int32_t kSpanish = 4;
    // The answer 0 says that no Spanish texts were loaded. The German table is gone as well, so
    // "on(street)" changes from "auf" to "on".
    ASSERT_EQ(language->SetLanguage(kSpanish, true), 0);
    EXPECT_EQ(Translated("on(street)"), u"on");
}

TEST_F(LanguageTest, TheEnglishFamilyLogsNoMissingKeys) {
    WriteSettings("[Language]\n\"UserSelected\"=1\n\"Language\"=0\n\"LogMissingKeys\"=1\n");
    WriteText("language_en-us.dat", kCancelFile);
    Language* language = Start();
    // LogMissingKeys is 1 in the settings above, so the false comes from the current language and
    // not from the setting.
    EXPECT_FALSE(language->LogsMissingKeys()) << "English keys are their texts";
    EXPECT_EQ(Translated("Route settings"), u"Route settings");
    for (const testsupport::LogLine& line : LanguageLog())
        EXPECT_EQ(line.message.find("Missing Key"), std::string::npos) << line.message;
}

TEST_F(LanguageTest, TrailingSpacesAreTrimmedAndLeadingOnesKept) {
    WriteSettings(kGermanChoice);
    // The file reader passes spaces on unchanged; key and text lose their trailing ones on the way
    // into the table. The key of a lookup is not trimmed, so "Save" is found and "Save   " is not.
    WriteText("language_de.dat", u"Key=Save   \nGer=  Speichern   \n");
    Start();
    int found = 0;
    EXPECT_EQ(Translated("Save", &found), u"  Speichern");
    EXPECT_EQ(found, 1);
    EXPECT_EQ(Translated("Save   ", &found), u"Save   ") << "the key was trimmed, the caller's is not";
    EXPECT_EQ(found, 0);
}

TEST_F(LanguageTest, AFileWithoutTheByteOrderMarkLoadsNothing) {
    WriteSettings(kGermanChoice);
    WriteText("language_de.dat", kCancelFile, false);
    // The first file that opens is the one read, even when a later one would do.
    WriteText("language.dat", kCancelFile);
    Language* language = Start();
    // The valid language.dat would have given one entry; 0 shows that the search stopped at the
    // first file that opened.
    EXPECT_EQ(language->EntryCount(), 0u);
    int found = 1;
    EXPECT_EQ(Translated("Cancel", &found), u"Cancel");
    EXPECT_EQ(found, 0);
    bool said = false;
    for (const testsupport::LogLine& line : LanguageLog())
        said = said || (line.message.find("language_de.dat") != std::string::npos &&
                        line.message.find("byte-order mark") != std::string::npos);
    EXPECT_TRUE(said);
}

TEST_F(LanguageTest, TextFilesAreLookedForInTheirOrder) {
    WriteSettings(kGermanChoice);
    WriteText("language_de.dat", u"Key=From\nGer=locale");
    WriteText("language_ger.dat", u"Key=From\nGer=prefix");
    WriteText("language.dat", u"Key=From\nGer=plain");
    WriteProgramFile("language_short.dat", u"Key=From\nGer=program folder");
    Language* language = Start();
    EXPECT_EQ(Translated("From"), u"locale");
    // Each round removes the file that was just read, so the next one in the order answers:
    // "prefix", then "plain", then "program folder". The true passed to SetLanguage forces the
    // reload, since the language stays German throughout.
    for (const char* gone : {"language_de.dat", "language_ger.dat", "language.dat"}) {
        RemoveText(gone);
        ASSERT_EQ(language->SetLanguage(kLanguageGerman, true), 1);
        EXPECT_EQ(Translated("From"), gone == std::string("language.dat")      ? u"program folder"
                                      : gone == std::string("language_de.dat") ? u"prefix"
                                                                               : u"plain");
    }
    // An empty file can be opened but has no byte-order mark, so the load fails just as it does
    // when the file is gone.
    m_dir.Write("language_short.dat", "");
    EXPECT_EQ(language->SetLanguage(kLanguageGerman, true), 0);
    std::remove(m_dir.File("language_short.dat").c_str());
    EXPECT_EQ(language->SetLanguage(kLanguageGerman, true), 0) << "no file at all";
    EXPECT_EQ(Translated("From"), u"From");
}

TEST_F(LanguageTest, TheStartLanguageComesFromTheStoredChoiceOrTheSystem) {
    // With UserSelected at 1 the stored id is taken. Without it the system's language is used,
    // unless UseSystem is 0: then the stored id counts, or US English when none is stored. Id 30
    // is still accepted from the settings, while 31, 45 and -3 give UK English, although 31 and 45
    // are rows of the table.
    struct Case {
        const char* settings;
        int32_t expected;
    };
    // The process locale is French (the fixture's).
    const Case cases[] = {
        {"[Language]\n\"UserSelected\"=1\n\"Language\"=5\n", 5},
        {"", kLanguageFrench},
        {"[Language]\n\"UseSystem\"=0\n\"Language\"=7\n", 7},
        {"[Language]\n\"UseSystem\"=0\n", kLanguageUsEnglish},
        {"[Language]\n\"UserSelected\"=1\n\"Language\"=30\n", 30},
        {"[Language]\n\"UserSelected\"=1\n\"Language\"=31\n", kLanguageUkEnglish},
        {"[Language]\n\"UserSelected\"=1\n\"Language\"=45\n", kLanguageUkEnglish},
        {"[Language]\n\"UserSelected\"=1\n\"Language\"=-3\n", kLanguageUkEnglish},
    };
    for (const Case& c : cases) {
        WriteSettings(c.settings);
        // Settings are read only when a store starts, so each case needs the module and the store
        // stopped and made again. On the first pass nothing runs yet and the stopping does
        // nothing.
        Restart();
        ASSERT_NE(GetLanguage(), nullptr);
        EXPECT_EQ(GetLanguage()->CurrentLanguageId(), c.expected) << c.settings;
    }
}

TEST_F(LanguageTest, EnglishMessagesWithGermanFormatsStartInGerman) {
    // The locale has to be set before Start, because the start language is worked out there. No
    // choice is stored here, so the two locale settings alone decide, and the German number format
    // wins over the English messages.
    UseLocale("en_US.UTF-8", "de_DE.UTF-8");
    WriteText("language_de.dat", kCancelFile);
    Language* language = Start();
    EXPECT_EQ(language->CurrentLanguageId(), kLanguageGerman);
    EXPECT_EQ(Translated("Cancel"), u"Abbrechen");
    EXPECT_EQ(Store()->GetInt("Language", "Language"), kLanguageGerman) << "the start stores its language";
}

TEST_F(LanguageTest, TheChoiceIsStoredOnlyWithinTheStorableIds) {
    WriteSettings(kGermanChoice);
    WriteText("language_de.dat", kCancelFile);
    WriteText("language_mt.dat", kCancelFile);
    Language* language = Start();
    ASSERT_EQ(language->SetLanguage(45, false), 1);
    EXPECT_EQ(language->CurrentLanguageId(), 45);
    EXPECT_EQ(Translated("Cancel"), u"Ikkanċella");
    // An id that cannot be stored leaves 0 in the settings, not the 2 that was there before,
    // though 45 is the current language and its texts are loaded.
    EXPECT_EQ(Store()->GetInt("Language", "Language"), 0);
    EXPECT_EQ(language->PreviousLanguageId(), kLanguageGerman);
    ASSERT_EQ(language->SetLanguage(kLanguageGerman, false), 1);
    EXPECT_EQ(Store()->GetInt("Language", "Language"), kLanguageGerman);
    // The file is read while the store is still running, so the choice must not wait for the
    // shutdown to be saved.
    EXPECT_NE(m_dir.Read("user.cfg").find("\"Language\"=2"), std::string::npos) << "written at once";
}

TEST_F(LanguageTest, EachReloadIsAnnouncedAfterTheTablesAreBuiltEvenWhenTheLoadFails) {
    WriteSettings(kGermanChoice);
    WriteText("language_de.dat", kCancelFile);
    Language* language = Start();
    // The listener is made after Start, so the events of the start are not in its order string.
    // There R stands for a reload and S for a save.
    LanguageEvents events;

    EXPECT_EQ(language->SetLanguage(5, false), 0) << "no Italian texts";
    EXPECT_EQ(events.order, "R") << "reloaded, but the failed choice is not stored";
    // The failed load still makes Italian current, with an empty table, so "Cancel" answered
    // itself when the reload was announced.
    EXPECT_EQ(language->CurrentLanguageId(), 5);
    EXPECT_EQ(language->EntryCount(), 0u);
    EXPECT_EQ(events.cancelAtReload, u"Cancel");
    EXPECT_EQ(Store()->GetInt("Language", "Language"), kLanguageGerman);

    EXPECT_EQ(language->SetLanguage(kLanguageGerman, false), 1);
    EXPECT_EQ(events.order, "RRS");
    EXPECT_EQ(events.cancelAtReload, u"Abbrechen") << "the listener already sees the new table";
    EXPECT_EQ(language->PreviousLanguageId(), 5);

    // Without the forced reload only the save is repeated, which adds one S. The forced call after
    // it adds R and then S.
    EXPECT_EQ(language->SetLanguage(kLanguageGerman, false), 1) << "the same language: no reload";
    EXPECT_EQ(events.order, "RRSS");
    EXPECT_EQ(language->SetLanguage(kLanguageGerman, true), 1);
    EXPECT_EQ(events.order, "RRSSRS");

    // Ids outside the table, here the first one past its end and -1, are refused before anything
    // changes: no event is sent, and the German table stays in use.
    EXPECT_EQ(language->SetLanguage(kLanguageCount, true), 0);
    EXPECT_EQ(language->SetLanguage(-1, true), 0);
    EXPECT_EQ(events.order, "RRSSRS");
    EXPECT_EQ(language->CurrentLanguageId(), kLanguageGerman);
    EXPECT_EQ(Translated("Cancel"), u"Abbrechen");
}

TEST_F(LanguageTest, ArabicTurnsTheRightToLeftSwitchOn) {
    WriteSettings(kGermanChoice);
    WriteText("language_de.dat", kCancelFile);
    WriteText("language_ar.dat", kCancelFile);
    Language* language = Start();
    EXPECT_FALSE(LanguageIsArabic());
    ASSERT_EQ(language->SetLanguage(kLanguageArabic, false), 1);
    EXPECT_TRUE(LanguageIsArabic());
    EXPECT_EQ(Translated("Cancel"), u"إلغاء");
    // The switch has to go off although this load fails, or French would be left running from
    // right to left.
    EXPECT_EQ(language->SetLanguage(kLanguageFrench, false), 0) << "no French texts";
    EXPECT_FALSE(LanguageIsArabic()) << "follows the current language, loaded or not";
}

TEST_F(LanguageTest, ManyEntriesFillSeveralChunksAndTheLaterDefinitionWins) {
    constexpr int kEntries = 3000;
    std::u16string file;
    for (int i = 0; i < kEntries; ++i) {
        std::string n = std::to_string(i);
        std::u16string wide(n.begin(), n.end());
        file += u"Key=Entry number " + wide + u"\nGer=Eintrag Nummer " + wide + u"\n";
    }
    // This key differs from "Entry number 7" only in case, so a lookup finds the later text. The
    // entry count still includes both definitions, which makes 3001.
    file += u"Key=entry NUMBER 7\nGer=redefined\n";
    WriteSettings(kGermanChoice);
    WriteText("language_de.dat", file);
    Language* language = Start();
    EXPECT_EQ(language->EntryCount(), uint32_t(kEntries + 1));
    // Mismatches are summed and checked once, so a broken table gives one failure instead of
    // thousands. Entry 7 is left out because its text was redefined.
    int missing = 0;
    for (int i = 0; i < kEntries; ++i) {
        if (i == 7) continue;
        std::string key = "Entry number " + std::to_string(i);
        std::string expected = "Eintrag Nummer " + std::to_string(i);
        missing += Translated(key.c_str()) != std::u16string(expected.begin(), expected.end());
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(Translated("Entry number 7"), u"redefined");
}

} // namespace
