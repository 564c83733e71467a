#include "language/MarkedText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "LanguageFixture.h"
#include "dqorutil/CEventListener.h"
#include "language/ArgumentSubstitution.h"

namespace {

using languagetest::LanguageTest;

constexpr int32_t kSpanish = 4;
constexpr int32_t kGreek = 14;
constexpr int32_t kLatinAmericanSpanish = 30;

// One file for every language of the tests: each key has a line per language that translates it.
const std::u16string kSentences = u"Key=## km\nGer=## km\n"
                                  u"Key=## degrees\nGer=## Grad\n"
                                  u"Key=From ## to ##\nGer=Bis %2 ab %1\n"
                                  u"Key=Take ##\nGer=Nimm %0##\n"
                                  u"Key=Turn onto %s\nGer=Abbiegen auf %s\n"
                                  u"Key=Stop\nGer=Halt!\nAra=قف\n"
                                  u"Key=Where is %s\nSpa=Dónde está %s\nlas=Dónde queda %s\n"
                                  u"Key=Ready. Where is %s\nSpa=Listo. Dónde está %s\n"
                                  u"Key=Continue\nGre=Συνέχεια\n"
                                  u"Key=Two lines\nGer=Zwei\\nZeilen\n"
                                  u"Key=Drive to Home Street\nGer=Fahren Sie zur Heimatstraße\n";

constexpr const char* kGermanChoice = "[Language]\n\"UserSelected\"=1\n\"Language\"=2\n";

class MarkedTextTest : public LanguageTest {
protected:
    Language* StartWithSentences() {
        WriteSettings(kGermanChoice);
        WriteText("language.dat", kSentences);
        return Start();
    }

    static std::u16string Marked(Language* language, const std::u16string& text) {
        CWideString input;
        input.Assign(text.c_str(), int32_t(text.size()));
        CWideString result = language->TranslateMarkedText(input);
        return std::u16string(result.GetBuffer(), result.GetLength());
    }
};

TEST_F(MarkedTextTest, SentencesAreTranslatedWholeWithTheirNumbersNamesAndPunctuation) {
    struct Case {
        int32_t language;
        const char16_t* input;
        const char16_t* expected;
    };
    const Case cases[] = {
        {kLanguageGerman, u"2.5 km", u"2,5 km"},
        {kLanguageUsEnglish, u"2.5 km", u"2.5 km"},
        {kLanguageGerman, u"-3 degrees", u"-3 Grad"},
        // A full stop before a digit belongs to the number; the letter before it stays in the key.
        {kLanguageGerman, u"v.2", u"v,2"},
        // An untranslated sentence still reads: its numbers come back where they stood.
        {kLanguageGerman, u"Drive 3.5 miles now", u"Drive 3,5 miles now"},
        {kLanguageGerman, u"From 3 to 7", u"Bis 7 ab 3"},
        {kLanguageGerman, u"Take 4", u"Nimm 4"},
        // The key is found whatever its case, also where bytes alike would have found it at once.
        {kLanguageGerman, u"TAKE 4", u"Nimm 4"},
        // A marked name travels as an argument: its digits are never taken for numbers.
        {kLanguageGerman, u"Turn onto <<5th Avenue 2.5>>", u"Abbiegen auf 5th Avenue 2.5"},
        {kLanguageGerman, u"Turn onto <<Main", u"Abbiegen auf Main"},
        {kLanguageGerman, u"Turn onto <<>>", u"Abbiegen auf "},
        {kLanguageGerman, u"Stop!", u"Halt!"},
        {kLanguageGerman, u"Stop ...", u"Halt! ..."},
        {kLanguageGerman, u"?", u"?"},
        {kLanguageGerman, u"Two lines", u"Zwei\nZeilen"},
        // Characters holding the backslash's byte (U+015C, U+5C0F) are no backslash; the one after them is.
        {kLanguageGerman, u"\u015C\u5C0F a\\nb", u"\u015C\u5C0F a\nb"},
        {kSpanish, u"Where is <<Calle Mayor>>?", u"¿Dónde está Calle Mayor?"},
        {kSpanish, u"¿Dónde está Calle Mayor?", u"¿Dónde está Calle Mayor?"},
        {kSpanish, u"Ready. Where is <<Sol>>?", u"Listo. ¿Dónde está Sol?"},
        {kSpanish, u"Where is <<Sol>>!", u"¡Dónde está Sol!"},
        {kSpanish, u"Where is <<Sol>>?!", u"Dónde está Sol?!"},
        {kLatinAmericanSpanish, u"Where is <<Sol>>?", u"¿Dónde queda Sol?"},
        {kGreek, u"Continue?", u"Συνέχεια;"},
        {kLanguageArabic, u"Stop!", u"قف"},
        {kLanguageUsEnglish, u"", u""},
    };
    Language* language = StartWithSentences();
    ASSERT_NE(language, nullptr);
    for (const Case& c : cases) {
        language->SetLanguage(c.language, false);
        EXPECT_EQ(Marked(language, c.input), c.expected)
            << "language " << c.language << ", input " << std::u16string(c.input).size() << " characters";
    }
}

// Expands the variable "home" in place and, when asked, claims far more than it may write.
class HomeExpander final : public CEventListener {
public:
    explicit HomeExpander(int32_t claimed = 0) : CEventListener(kEventTextVariable, 0), m_claimed(claimed) {
        Subscribe();
    }
    ~HomeExpander() override { Unsubscribe(); }

    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        auto* request = static_cast<TextVariableRequest*>(payload);
        ++requests;
        lastName = request->name;
        if (lastName != u"home") return 0;
        if (m_claimed > 0) {
            std::fill(request->target, request->target + request->room, u'x');
            request->written = m_claimed;
            return 0;
        }
        const std::u16string street = u"Home Street";
        const int32_t n = std::min(int32_t(street.size()), request->room);
        std::copy(street.begin(), street.begin() + n, request->target);
        request->written = n;
        return 0;
    }

    int requests = 0;
    std::u16string lastName;

private:
    int32_t m_claimed;
};

TEST_F(MarkedTextTest, AListenerMayExpandAVariableIntoTheKey) {
    Language* language = StartWithSentences();
    HomeExpander expander;
    EXPECT_EQ(Marked(language, u"Drive to <<home>>"), u"Fahren Sie zur Heimatstraße");
    EXPECT_EQ(Marked(language, u"Turn onto <<Elm 9>>"), u"Abbiegen auf Elm 9") << "not expanded: an argument";
    EXPECT_EQ(expander.requests, 2);
    EXPECT_EQ(expander.lastName, u"Elm 9");
}

TEST_F(MarkedTextTest, LongNamesAndExpansionsAreCutAtTheLimits) {
    Language* language = StartWithSentences();
    {
        // The listener fills the room it is given and claims 2000 characters.
        HomeExpander greedy(2000);
        const std::u16string result = Marked(language, u"Go <<home>> and on");
        EXPECT_EQ(result, u"Go " + std::u16string(kMarkedTemplateChars - 3, u'x'));
    }
    HomeExpander names;
    const std::u16string longName(400, u'n');
    Marked(language, u"<<" + longName + u">>");
    EXPECT_EQ(names.lastName, std::u16string(kTextVariableNameChars, u'n'));

    // The argument list keeps the separator of the one argument it cuts, so the name is cut, not lost.
    EXPECT_EQ(Marked(language, u"Turn onto <<" + longName + u">>"),
              u"Abbiegen auf " + std::u16string(kMarkedArgumentChars - 1, u'n'));

    // A sentence longer than the template is cut to it; one with more numbers than the argument list
    // holds ends at the last number that fits, so no number lands in another's place.
    EXPECT_EQ(Marked(language, std::u16string(1500, u'w')), std::u16string(kMarkedTemplateChars, u'w'));
    std::u16string numbers;
    for (int i = 0; i < 700; ++i)
        numbers += u"1 ";
    std::u16string kept;
    for (int i = 0; i < kMarkedArgumentChars / 2; ++i)
        kept += u"1 ";
    EXPECT_EQ(Marked(language, numbers), kept);
}

} // namespace
