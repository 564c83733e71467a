/*
 * Checks translation through the free wrapper functions and through the language object itself,
 * against small word files that the tests write. The settings and word files are written first and
 * Start then brings up the language object that the wrappers also reach. The second test shares
 * that object between reader threads and a switching thread, and gathers their results in counters
 * that are judged after the joins.
 */
#include "language/Translation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "LanguageFixture.h"
#include "language/TextFlags.h"

namespace {

using languagetest::LanguageTest;

constexpr const char* kGermanChoice = "[Language]\n\"UserSelected\"=1\n\"Language\"=2\n";

TEST_F(LanguageTest, TheWrappersTranslateIntoTheirOwnBuffers) {
    WriteSettings(kGermanChoice);
    WriteText("language_de.dat", u"Key=Cancel\nGer=Abbrechen\nKey=Straße\nGer=Straße\n");
    Language* language = Start();

    // Four units hold three characters and the terminator, so Abbrechen is cut to Abb and the call
    // still answers 1.
    char16_t small[4];
    EXPECT_EQ(TranslateToBuffer("cancel", small, 4, 0), 1);
    EXPECT_EQ(std::u16string(small), u"Abb");
    // A flag without kTextCapitalise gives a small first letter, whereas flags of 0 keep the
    // capital of the word file.
    EXPECT_TRUE(TranslateString("CANCEL", kTextFullStop).EqualsText(u"abbrechen."));
    CNarrowString key;
    key.Assign("Cancel");
    EXPECT_TRUE(TranslateStringObj(key, 0).EqualsText(u"Abbrechen"));
    EXPECT_TRUE(TranslateStringObj(CNarrowString(), 0).IsEmpty()) << "the empty key";

    // Six bytes leave five for text: S, t, r and a take four, and the two bytes of ß no longer
    // fit.
    char narrow[6];
    EXPECT_EQ(TranslateToAnsi("Straße", narrow, sizeof narrow, 0), 1);
    EXPECT_STREQ(narrow, "Stra") << "UTF-8 cut at a whole character";
    // A key without a translation answers 0, yet the key itself is still written to the buffer.
    EXPECT_EQ(TranslateToAnsi("Exit", narrow, sizeof narrow, kTextCapitalise), 0);
    EXPECT_STREQ(narrow, "Exit");

    char wide[32];
    EXPECT_EQ(language->TranslateToNarrow("exit now", wide, sizeof wide), 0);
    EXPECT_STREQ(wide, "Exit now") << "capitalised";
    EXPECT_TRUE(language->TranslateToString("cancel").EqualsText(u"Abbrechen"));

    StopLanguage();
    EXPECT_EQ(GetLanguage(), nullptr) << "shut down: nothing is brought up again";
    // The marker proves that the failed call empties the buffer itself.
    small[0] = u'x';
    EXPECT_EQ(TranslateToBuffer("Cancel", small, 4, 0), 0);
    EXPECT_EQ(small[0], 0);
    EXPECT_TRUE(TranslateString("Cancel", 0).IsEmpty());
}

// Two threads translate while a third switches between German and French: a switch rebuilds the
// table in place, so without the table lock a reader would see it half built or empty (or read freed
// characters), and answer the key itself.
TEST_F(LanguageTest, ConcurrentTranslationsSeeWholeTablesWhileTheLanguageSwitches) {
    // An even count: the last switch has i = 39, which is odd and selects German, as the final
    // check expects.
    constexpr int kSwitches = 40;
    WriteSettings(kGermanChoice);
    WriteText("language_de.dat", u"Key=Cancel\nGer=Abbrechen\nKey=Back\nGer=Zurück\n");
    WriteText("language_fr.dat", u"Key=Cancel\nFre=Annuler\nKey=Back\nFre=Retour\n");
    Language* language = Start();
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&, r] {
            const char* key = r == 0 ? "cancel" : "BACK";
            // At least a few reads after the last switch, so every reader overlaps some switches.
            for (int after = 0; !done.load() || after < 10; after += done.load() ? 1 : 0) {
                char16_t text[32];
                int found = language->Translate(key, text, 32, 0);
                std::u16string t(text);
                bool whole =
                    r == 0 ? (t == u"Abbrechen" || t == u"Annuler") : (t == u"Zurück" || t == u"Retour");
                if (!found || !whole) ++bad;
                ++reads;
            }
        });
    }
    // A plain int is enough, as the switcher alone writes it and it is read after the join.
    int failed = 0;
    std::thread switcher([&] {
        for (int i = 0; i < kSwitches; ++i)
            failed += language->SetLanguage(i % 2 ? kLanguageGerman : kLanguageFrench, false) != 1;
        done = true;
    });
    switcher.join();
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(bad.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_EQ(language->CurrentLanguageId(), kLanguageGerman);
}

} // namespace
