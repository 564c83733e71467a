// Texts and properties set from a file and from "stylecustomization".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "speech/tests/SpeechFixture.h"

namespace {

using namespace WidgetState;
using uitest::Narrow;
using uitest::W;

class WidgetTextTest : public uitest::WidgetTest {};

TEST_F(WidgetTextTest, StyleCustomizationAppliesTriplesInOrderAndStopsAtAMissingWidget) {
    const std::string children = "[a]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 10 10\"\n[b]\n\"widget\"=\"label\"\n";
    // The expected values describe both widgets after the whole string was applied, so they also
    // show which triples had no effect.
    struct Case {
        std::string value;
        std::string aText;
        bool bVisible;
        std::vector<int> aBox;
        std::vector<std::string> reports;
    } cases[] = {
        {"a;text;Hi;b;visible;0", "Hi", false, {0, 0, 10, 10}, {}},
        {"a;text;Hi;b", "", true, {0, 0, 10, 10}, {About("dlg", "StyleCustomization is malformed.")}},
        {"a;text;Hi;zz;text;X;b;visible;0", "Hi", true, {0, 0, 10, 10},
         {About("dlg", "StyleCustomization couldn't find widget named 'zz'")}},
        {"a;rect;1 2 3", "", true, {0, 0, 10, 10}, {}},
        {"a;rect;1 0x2 30 40", "", true, {1, 2, 31, 42}, {}},
    };
    // Four pieces are not a whole number of triples, so not even the first one is applied. A
    // missing widget is noticed later: the text before it stays and the triple after it is
    // skipped. A rect of three numbers is ignored without a report, and 0x2 is read as
    // hexadecimal, giving the edges 1, 2, 1 + 30 and 2 + 40.
    for (const Case& c : cases) {
        m_host.Reset();
        m_manager.reset();
        Documents("\"stylecustomization\"=\"" + c.value + "\"\n" + children);
        QorWidget* d = Build(u"dlg", false);
        ExpectReports(c.reports);
        EXPECT_EQ(Narrow(Get(d, u"a")->Text()), c.aText) << c.value;
        EXPECT_EQ(Get(d, u"b")->TestState(kVisible, false), c.bVisible) << c.value;
        EXPECT_EQ(Box(Get(d, u"a")), c.aBox) << c.value;
    }
}

TEST_F(WidgetTextTest, TextFilesAreUtf16WithTheirMarkAndReturnsTurnedIntoSpaces) {
    Config_SetUserString("Directories", "LRInfoDir", "\\info\\");
    Documents("[t]\n\"widget\"=\"label\"\n\"text\"=\"old\"\n");
    QorWidget* t = Get(Build(), u"t");
    // The lengths are given because the bytes contain zeros, which would end the string early. A
    // letter right after \xFE must not be a hexadecimal digit, or it would become part of the
    // escape.
    struct Case {
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {std::string("\xFF\xFEH\0i\0\r\0\n\0", 10), u" Hi \n"},
        {std::string("\xFF\xFE", 2), u" "},
        {std::string("\xFF\xFEH", 3), u" "},
        {std::string("\xFF", 1), u""},
        {std::string(), u""},
    };
    int n = 0;
    // In the first file the mark and the return each become a space and the line feed stays, which
    // gives " Hi \n". A single byte left over after the mark is dropped, and a file too short for
    // the mark gives an empty text.
    for (const Case& c : cases) {
        const std::string name = "t" + std::to_string(n++) + ".txt";
        m_dir.Write("info/" + name, c.bytes);
        // Starting from a known text shows that an empty result was really set and not just left
        // over.
        t->SetText(W(u"old"));
        t->SetTextFromFile(W(std::u16string(name.begin(), name.end()).c_str()));
        EXPECT_TRUE(t->Text().EqualsText(c.expected.c_str())) << name << ": " << Narrow(t->Text());
    }
    t->SetTextFromFile(W(u"missing.txt"));
    // A missing file clears the text as well, and the report names the path with the folder in
    // front.
    EXPECT_TRUE(t->Text().IsEmpty());
    ExpectReports({About("dlg\\t", "QorWidget::SetTextFromFile() -- File '\\info\\missing.txt' not found")});

    // Names that reach outside the info folder are refused, whether or not the file is there.
    m_dir.Write("outside.txt", std::string("\xFF\xFEX\0", 4));
    std::vector<std::string> refused;
    // The names cover going up with either slash, starting at the root with either slash, and a
    // drive prefix. Each one clears the old text and reports the name as it was given.
    for (const char16_t* name : {u"..\\outside.txt", u"../outside.txt", u"\\outside.txt", u"/outside.txt", u"c:outside.txt"}) {
        t->SetText(W(u"old"));
        t->SetTextFromFile(W(name));
        EXPECT_TRUE(t->Text().IsEmpty()) << Narrow(W(name));
        refused.push_back(About("dlg\\t", "QorWidget::SetTextFromFile() -- File name '" + Narrow(W(name)) + "' refused"));
    }
    ExpectReports(refused);
}

// A declaration's "textfromfile" replaces its "text" with the file's text when the widget is made.
TEST_F(WidgetTextTest, ADeclaredTextFileGivesTheWidgetItsText) {
    // Folder and file are in place before the build, because the text is read while the widget is
    // made.
    Config_SetUserString("Directories", "LRInfoDir", "\\info\\");
    m_dir.Write("info/notice.txt", std::string("\xFF\xFEO\0k\0", 6));
    Documents("[t]\n\"widget\"=\"label\"\n\"text\"=\"old\"\n\"textfromfile\"=\"notice.txt\"\n[u]\n\"widget\"=\"label\"\n"
              "\"text\"=\"kept\"\n");
    QorWidget* d = Build();
    // The leading space comes from the file's mark, as in the test above.
    EXPECT_EQ(Narrow(Get(d, u"t")->Text()), " Ok");
    EXPECT_EQ(Narrow(Get(d, u"u")->Text()), "kept");
}

TEST_F(WidgetTextTest, GuiDataTextsAreFoundByLowerCaseKeyAndMissingOnesAreEmpty) {
    // Documents() packs no "guidata", so the pack, the manager and the root are set up here in the
    // same order.
    WritePack({{"dlg", "[t]\n\"widget\"=\"label\"\n\"text\"=\"old\"\n"},
               {"error", kErrorDocument},
               {"guimain", uitest::kGuiMainDocument},
               {"guidata", "[text]\n\"hello\"=\"Hello there\"\n[icon]\n\"go\"=\"arrow\"\n"}});
    Manager();
    m_host.MakeRoot(240, 320);
    QorWidget* t = Get(Build(), u"t");
    // The key is declared as "hello" and still found under another spelling of its case. An absent
    // key and an absent section both give an empty text.
    EXPECT_EQ(Narrow(GetGuiDataString(W(u"text"), W(u"HeLLo"))), "Hello there");
    EXPECT_TRUE(GetGuiDataString(W(u"text"), W(u"absent")).IsEmpty());
    EXPECT_TRUE(GetGuiDataString(W(u"nosection"), W(u"hello")).IsEmpty());
    // The property chooses the section and the setter: "TEXT" looks up "Hello" among the texts,
    // "icon" looks up "go" among the icons. The unknown "colour" must leave both results alone.
    t->SetGuiDataProperty(W(u"TEXT"), W(u"Hello"));
    t->SetGuiDataProperty(W(u"icon"), W(u"go"));
    t->SetGuiDataProperty(W(u"colour"), W(u"hello"));
    EXPECT_EQ(Narrow(t->Text()), "Hello there");
    EXPECT_EQ(Narrow(t->Icon()), "arrow");
}

// Help texts go to the speech queue as class 12, and only while "Speech\ttsHelp" is on.
TEST_F(WidgetTextTest, SpokenHelpIsQueuedAsClassTwelveOnlyWhileTtsHelpIsOn) {
    using speechtest::Calls;
    Documents("[t]\n\"widget\"=\"label\"\n");
    QorWidget* t = Get(Build(), u"t");
    // Both kinds of player are replaced by recording ones, so what is spoken ends up in the shared
    // list of calls.
    Speech::SetPlayerFactory(kPlayerWav, &speechtest::MakeRecordingPlayer<kPlayerWav>);
    Speech::SetPlayerFactory(kPlayerOgg, &speechtest::MakeRecordingPlayer<kPlayerOgg>);
    for (bool help : {false, true}) {
        // The list is shared by both passes; without clearing it, the second would also count the
        // marker of the first.
        Calls().Clear();
        // The setting is written before the reference is taken, so speech starts with the value of
        // this pass.
        Config_SetUserInt("Speech", "ttsHelp", help ? 1 : 0);
        Speech::Instance().AddRef();
        ASSERT_NE(GetSpeechMgr(), nullptr);
        Speech::Instance().SelectPlayer(kPlayerOgg);
        // An empty help text must not be queued; it would show up as an extra call in front of the
        // marker.
        t->SpeakText(W(u""));
        t->SpeakText(W(u"Turn left"));
        // A marker after the help text: once it is spoken, the help text had its turn.
        Utterance marker;
        marker.msgClass = 16;
        marker.text.Assign(u"marker");
        GetSpeechMgr()->Say(marker);
        // With help on, two calls are due, the help text and the marker; with help off, only the
        // marker.
        ASSERT_TRUE(Calls().WaitForCalls(help ? 2 : 1));
        // Copied before the reference is released, so the comparison works on what was said up to
        // the marker.
        const std::vector<speechtest::Call> calls = Calls().Calls();
        Speech::Instance().Release();
        std::vector<std::pair<int32_t, std::u16string>> said;
        for (const speechtest::Call& call : calls)
            said.emplace_back(call.msgClass, call.text);
        std::vector<std::pair<int32_t, std::u16string>> expected{{16, u"marker"}};
        if (help) expected.insert(expected.begin(), {12, u"Turn left"});
        EXPECT_EQ(said, expected) << "ttsHelp " << help;
    }
    // The factories outlive this test, so the recording ones are taken out again.
    Speech::SetPlayerFactory(kPlayerWav, nullptr);
    Speech::SetPlayerFactory(kPlayerOgg, nullptr);
}

} // namespace
