// The friends engine's texts over the program's own declarations and German table: the now-online
// notice and the canned messages with their settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "language/Language.h"
#include "language/LanguageModule.h"
#include "msg/FriendMessages.h"
#include "msg/tests/FriendWire.h"
#include "qorapp/qorlivemain/amicor/AmicorMessaging.h"
#include "widgets/tests/UICfgFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

// The value stored in the "Language" setting to select German, whose table Start writes as
// language_de.dat.
constexpr int32_t kGerman = 2;

// Reads in binary mode, so the bytes arrive unchanged. A file that cannot be opened gives an empty
// string and no error, which then shows up as missing texts in the checks.
std::string SourceFile(const std::string& path) {
    std::ifstream file(std::string(TROVELA_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// UTF-8 to UTF-16LE with the byte-order mark, as the content installer writes a language table.
std::string Utf16Table(const std::string& utf8) {
    CWideString wide;
    wide.AssignNarrow(utf8.c_str(), int32_t(utf8.size()));
    std::string bytes = "\xFF\xFE";
    for (uint32_t i = 0; i < wide.GetLength(); ++i) {
        // The low byte goes first, as the mark FF FE announces: "ä", U+00E4, becomes E4 00.
        bytes += char(wide.GetBuffer()[i] & 0xFF);
        bytes += char(wide.GetBuffer()[i] >> 8);
    }
    return bytes;
}

// The engine's outside for these tests: no messenger, the settings and the bus are the program's.
class QuietServices final : public AmicorServices {
public:
    // No lock is needed, because these tests apply messages on their own thread and never start
    // the engine's.
    void PostChange(int32_t code) override { codes.push_back(code); }
    void OwnAccountName(char* out, uint32_t capacity) override { std::snprintf(out, capacity, "%s", "alice"); }
    void OwnDisplayName(char* out, uint32_t capacity) override { std::snprintf(out, capacity, "%s", "Alice"); }
    int SendFriendStatesRequest() override { return 1; }
    void SavedMessagesLoaded() override { ++loaded; }
    std::vector<int32_t> codes;
    int loaded = 0;
};

class AmicorTextTest : public uitest::UICfgTest {
protected:
    // guidata: the declarations' text (empty: the program's own).
    void Start(std::string guidata = "", bool german = true) {
        // Order matters from here on: the pack is written before the manager is created, and the
        // language file and its settings are in place before the language module is referenced.
        if (guidata.empty()) guidata = SourceFile("content/ui/guidata.cfg");
        WritePack({{"guidata", guidata}});
        Manager();
        if (german) {
            m_dir.Write("trovela/speech/language/language_de.dat", Utf16Table(SourceFile("content/language/de.txt")));
            Config_SetUserInt("Language", "UserSelected", 1);
            Config_SetUserInt("Language", "Language", kGerman);
        }
        LanguageModule::Instance().AddRef();
        m_language = true;
        GetLanguage();
    }
    ~AmicorTextTest() override {
        // Releases only what Start took, so a test that ends before Start leaves the module's
        // count alone.
        if (m_language) LanguageModule::Instance().Release();
    }
    static std::string Translated(const CWideString& text) {
        Language* language = GetLanguage();
        // A missing language gives a readable text in the failed comparison and not a null access.
        return language ? Narrow(language->TranslateMarkedText(text)) : "no language";
    }
    // Friends 1 bob "Bobby" and 2 carol, both told about; the states bring the ones given online.
    void ComeOnline(AmicorMessaging& engine, const std::vector<int32_t>& ids) {
        // The list puts both friends back offline first, so a second call makes them come online
        // again and can raise a new notice. Friends not among the ids are left out of the states
        // and stay offline.
        std::vector<uint8_t> list =
            friendwire::List({{1, kFriendAlertOnline, 0, 0, 0, -1, -1, "bob", "Bobby"},
                              {2, kFriendAlertOnline, 0, 0, 0, -1, -1, "carol", "Carol"}});
        engine.Apply(list.data(), uint32_t(list.size()));
        std::vector<std::vector<int32_t>> records;
        for (int32_t id : ids)
            records.push_back({id, kFriendOnline, 0, 0});
        std::vector<uint8_t> states = friendwire::Records(0xF1000F06, records);
        engine.Apply(states.data(), uint32_t(states.size()));
    }
    std::string Setting(const char* key) { return Narrow(Config_GetStringObject("Amicor", key)); }

    QuietServices services;
    bool m_language = false;
};

} // namespace

TEST_F(AmicorTextTest, OneNoticeNamesItsFriendMarkedAndSeveralGiveTheirCount) {
    Start();
    {
        AmicorMessaging engine(&services);
        EXPECT_EQ(Narrow(engine.GetOnlineNoticeText()), "");
        ComeOnline(engine, {1});
        const CWideString one = engine.GetOnlineNoticeText();
        // The alias is used, not the account name "bob". The marks << and >> set the name apart
        // from the sentence, so that translating turns the words around it into German and leaves
        // "Bobby" as it is.
        EXPECT_EQ(Narrow(one), "<<Bobby>> is now online");
        EXPECT_EQ(Translated(one), "Bobby ist jetzt online");
    }
    AmicorMessaging engine(&services);
    ComeOnline(engine, {1, 2});
    const CWideString two = engine.GetOnlineNoticeText();
    // With two friends the text gives their number and no names. The number is carried over into
    // the translated sentence.
    EXPECT_EQ(Narrow(two), "2 friends are now online");
    EXPECT_EQ(Translated(two), "2 Freunde sind jetzt online");
}

TEST_F(AmicorTextTest, NoticeTextsWithoutTheirMarkersAreShownAsTheyAre) {
    // Both texts lack the place for a name or a number, so nothing can be filled in and they must
    // come out unaltered.
    Start("[text]\n\"amicor_nowonline\"=\"Someone came\"\n\"amicor_multiplenowonline\"=\"Friends came\"\n", false);
    AmicorMessaging engine(&services);
    ComeOnline(engine, {2});
    EXPECT_EQ(Narrow(engine.GetOnlineNoticeText()), "Someone came");
    // Ends carol's notice first, so the next text is about the two friends of the second call
    // alone.
    engine.EndOnlineNotice();
    ComeOnline(engine, {1, 2});
    EXPECT_EQ(Narrow(engine.GetOnlineNoticeText()), "Friends came");
}

TEST_F(AmicorTextTest, TheBuiltInsAreFourPlaceholdersInTheLanguageOfTheDay) {
    Start();
    AmicorMessaging engine(&services);
    // The constructor alone loads the messages and reports it once.
    EXPECT_EQ(services.loaded, 1);
    ASSERT_EQ(engine.SavedMessageCount(), 4u);
    EXPECT_EQ(engine.GetSavedMessage(4), nullptr);
    const char* texts[] = {"Ich bin unterwegs", "Ich verspäte mich", "Ruf mich an, wenn du kannst",
                           "Treffen wir uns am üblichen Ort"};
    for (uint32_t i = 0; i < 4; ++i) {
        // A built-in stores only its placeholder and looks its texts up when asked. GetText gives
        // the German sentence, while the stored response for message 2 is still "DEFAULT2".
        const AmicorSavedMessage& m = *engine.GetSavedMessage(i);
        EXPECT_TRUE(m.IsDefault()) << i;
        EXPECT_EQ(Narrow(m.GetText()), texts[i]);
        EXPECT_EQ(Narrow(m.GetResponsesPreview()), "Ja, Nein, Vielleicht, Später");
        // There are four responses, 0 to 3; asking past them gives an empty text.
        EXPECT_EQ(Narrow(m.GetResponseText(4)), "");
        EXPECT_EQ(Narrow(m.GetStoredResponse(0)), "DEFAULT" + std::to_string(i));
    }
}

TEST_F(AmicorTextTest, SlotsLoadWithoutGapsAndSaveByPositionWithTheirResponsesJoinedByTabs) {
    Start();
    // Slots 0 and 1 are not set and so get their built-ins. Slot 2 is skipped on loading, which
    // moves "Late" from slot 3 up to position 2.
    Config_SetUserString("Amicor", "SavedMessage2", "");
    Config_SetUserString("Amicor", "SavedMessage3", "Late");
    Config_SetUserString("Amicor", "SavedResponses3", "a\tb");
    {
        // The block ends the engine's life before the settings are checked: no save is called
        // here, so they are written by the time the destructor is done.
        AmicorMessaging engine(&services);
        ASSERT_EQ(engine.SavedMessageCount(), 3u);
        const AmicorSavedMessage& late = *engine.GetSavedMessage(2);
        EXPECT_FALSE(late.IsDefault());
        EXPECT_EQ(Narrow(late.GetText()), "Late");
        const std::vector<std::string> responses = {Narrow(late.GetResponseText(0)), Narrow(late.GetResponseText(1)),
                                                    Narrow(late.GetResponseText(2)), Narrow(late.GetResponseText(3))};
        EXPECT_EQ(responses, (std::vector<std::string>{"a", "b", "", ""}));
    }
    // Saved by position: slot 3's message now under 2 and slot 3 emptied, the placeholders unchanged.
    EXPECT_EQ(Setting("SavedMessage2"), "Late");
    // Four responses are always joined by three tabs, so the two missing ones after "a" and "b"
    // leave two tabs at the end.
    EXPECT_EQ(Setting("SavedResponses2"), "a\tb\t\t");
    EXPECT_EQ(Setting("SavedMessage3"), "");
    EXPECT_EQ(Setting("SavedResponses3"), "");
    EXPECT_EQ(Setting("SavedMessage1"), "DEFAULT1");
    EXPECT_EQ(Setting("SavedResponses1"), "DEFAULT1");
}

TEST_F(AmicorTextTest, AReplacedMessageIsSavedAndItsPreviewLeavesOutEmptyResponses) {
    Start();
    {
        AmicorMessaging engine(&services);
        AmicorSavedMessage m;
        m.SetMessage(W(u"Dinner?"));
        m.SetStoredResponse(0, W(u"A"));
        m.SetStoredResponse(2, W(u"B"));
        // Index 4 is past the last response and is ignored, as the preview below shows.
        m.SetStoredResponse(4, W(u"past the responses"));
        EXPECT_EQ(Narrow(m.GetResponsesPreview()), "A, B");
        // Only positions already in use can be replaced. Four messages are loaded, so 4 is
        // refused.
        EXPECT_FALSE(engine.SetSavedMessage(4, m));
        ASSERT_TRUE(engine.SetSavedMessage(0, m));
        // The engine has taken its own copy, so later changes to this object must not reach it.
        m.SetMessage(W(u"changed after"));
        EXPECT_EQ(Narrow(engine.GetSavedMessage(0)->GetText()), "Dinner?");
        AmicorSavedMessage copy(*engine.GetSavedMessage(0));
        EXPECT_EQ(Narrow(copy.GetResponsesPreview()), "A, B");
    }
    EXPECT_EQ(Setting("SavedMessage0"), "Dinner?");
    // Unlike the preview, the saved form keeps empty responses: dropping them would bring "B" back
    // as response 1 and not 2.
    EXPECT_EQ(Setting("SavedResponses0"), "A\t\tB\t");
}

// Settings are outside input: cut, odd and nearly-placeholder texts load as plain messages.
TEST_F(AmicorTextTest, OddSettingsLoadAsPlainMessagesWithinTheirTexts) {
    Start("", false);
    const std::string huge(600, 'x');
    struct Case {
        std::string message;
        std::string responses;
        bool isDefault;
        // The expected length of each response. A text of 600 characters is cut to 510, and one
        // without tabs is the first response as a whole.
        uint32_t responseChars[kAmicorResponses];
    } cases[] = {
        {huge, huge, false, {510, 0, 0, 0}},
        {"\t\t\t", std::string(30, '\t'), false, {0, 0, 0, 0}},
        {"DEFAULT", "DEFAULT", false, {7, 0, 0, 0}},
        {"DEFAULT9x", "DEFAULT9x", false, {9, 0, 0, 0}},
        {"DEFAULT7", "DEFAULT7", true, {3, 2, 5, 5}}, // no text for "amicor_msg7": an empty message
        {"DEFAULT1", "plain", false, {5, 0, 0, 0}},
        // A fifth part and what follows it are not kept.
        {"Five", "1\t22\t333\t4444\t5\t6", false, {1, 2, 3, 4}},
    };
    // A message counts as a built-in only if both settings are a complete placeholder: "DEFAULT"
    // lacks its digit, "DEFAULT9x" has a character too many, and "DEFAULT1" with "plain" has only
    // one of the two.
    for (const Case& c : cases) {
        Config_SetUserString("Amicor", "SavedMessage0", c.message.c_str());
        Config_SetUserString("Amicor", "SavedResponses0", c.responses.c_str());
        AmicorMessaging engine(&services);
        const AmicorSavedMessage& m = *engine.GetSavedMessage(0);
        EXPECT_EQ(m.IsDefault(), c.isDefault) << c.message;
        for (uint32_t i = 0; i < kAmicorResponses; ++i)
            EXPECT_EQ(m.GetResponseText(i).GetLength(), c.responseChars[i]) << c.message << " " << i;
        // Tabs separate responses but mean nothing in a message, so the message of three tabs
        // keeps its length of 3.
        EXPECT_EQ(m.GetText().GetLength(), c.isDefault ? 0u : std::min<size_t>(c.message.size(), 510u)) << c.message;
    }
}

// A placeholder keeps following the language: wherever it ends up it is saved as its placeholder.
TEST_F(AmicorTextTest, APlaceholderIsSavedAsItsPlaceholderWhereverItMoves) {
    Start();
    // With slot 0 skipped on loading, the built-ins 1 to 3 move down to positions 0 to 2.
    Config_SetUserString("Amicor", "SavedMessage0", "");
    {
        AmicorMessaging engine(&services);
        ASSERT_EQ(engine.SavedMessageCount(), 3u);
        // The text follows the number in the placeholder, not the position: position 0 shows the
        // text of built-in 1.
        EXPECT_EQ(Narrow(engine.GetSavedMessage(0)->GetText()), "Ich verspäte mich");
    }
    // Position 0 is saved as "DEFAULT1" and position 2 as "DEFAULT3". Numbering by position would
    // change which message the user gets at the next load.
    for (const char* prefix : {"SavedMessage", "SavedResponses"})
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ(Setting((prefix + std::to_string(slot)).c_str()), slot < 3 ? "DEFAULT" + std::to_string(slot + 1) : "")
                << prefix << slot;
}
