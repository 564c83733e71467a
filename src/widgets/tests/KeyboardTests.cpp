/*
 * Puts keyboard widgets on screen from small layout documents and checks which keys they make,
 * where the keys lie and what each one sends. Token parsing is tested alone; the other cases show
 * a keyboard through the fixture, act on it by key index, point or event, and read the result from
 * the widget or from the root. The root carries the shared state: the list of posted events, shift
 * and caps lock. That list grows until it is cleared, and showing another document gives a new
 * keyboard, so pointers from an earlier one are dropped. The last cases read the shipped layouts
 * and switch the language or a setting first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "KeyboardFixture.h"
#include "LanguageSwitch.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "widgets/QorKeyboard.h"
#include "widgets/QorTextEdit.h"

using namespace uitest;

namespace {

using Posted = std::vector<std::pair<int32_t, int32_t>>;

// A layouts document with one layout "keyboard\default" of the given keys.
std::string Default(const std::string& keys) {
    // The text ends inside "[default]", so `keys` must hold whole lines with their own line
    // breaks. An empty `keys` leaves the section without entries, which the merge test uses to get
    // the built-in eight keys.
    return "[this]\n[default]\n" + keys;
}

// Left edges in key order, with merged keys included, so position i in the result is key i.
std::vector<int32_t> Lefts(QorKeyboard* kb) {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < kb->KeyCount(); ++i)
        out.push_back(kb->Key(i)->rect.left);
    return out;
}

// Span 0 marks a key swallowed by the run on its left, and the run's first key carries the length:
// three merged keys read {3, 0, 0}.
std::vector<int32_t> Spans(QorKeyboard* kb) {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < kb->KeyCount(); ++i)
        out.push_back(kb->Key(i)->span);
    return out;
}


} // namespace

TEST(KeyboardTokenTest, EachTokenMakesItsKind) {
    struct Case {
        const char16_t* token;
        int32_t kind;
        // The digits after "+" and "^" are hexadecimal, so "+41" gives 0x41, the letter A. For a
        // digit key it is the character code of the digit, not its value.
        int32_t code;
        const char* style;
        const char* icon;
        bool showsText;
    };
    // The order of choice shows in the odd rows: "+0", "+zzz" and "+" all parse to zero and so
    // become candidate keys, an unknown name after "~" falls back to the letters key, and a plain
    // text such as "xyz" keeps its first character alone.
    const Case cases[] = {
        {u"~", KeyKind::kEmpty, 0, "Empty", "", false},
        {u"+41", KeyKind::kCharacter, 0x41, "", "", true},
        {u"+e4x", KeyKind::kCharacter, 0xE4, "", "", true}, // parsing stops at the first non-digit
        {u"+0", KeyKind::kCandidate, 0, "", "", true},
        {u"+zzz", KeyKind::kCandidate, 0, "", "", true},
        {u"+", KeyKind::kCandidate, 0, "", "", true},
        {u"+110000", KeyKind::kCharacter, 0x110000, "", "", true},
        {u"~DEL", KeyKind::kDelete, 8, "Delete", "key_backspace_icon", false},
        {u"~SP", KeyKind::kSpace, 32, "", "keyboard_space_icon", false},
        {u"~NXT", KeyKind::kNextPage, 0, "Special", "keyboard_next", false},
        {u"~LFT", KeyKind::kPreviousCandidates, 0, "", "", true},
        {u"~RT", KeyKind::kNextCandidates, 0, "", "", true},
        {u"~LET", KeyKind::kLetters, 0, "Special", "", true},
        {u"~123", KeyKind::kNumbers, 0, "Special", "", true},
        {u"~POP", KeyKind::kPopup, 0, "Special", "language", false},
        {u"~MIN", KeyKind::kMinimise, 0, "Special", "keyboard", false},
        {u"~SHF", KeyKind::kShift, 0, "Special", "keyboard_shift", false},
        {u"^3A9", KeyKind::kSymbol, 0x3A9, "", "", true},
        {u"7x", KeyKind::kDigit, '7', "Num", "", true},
        {u"~del", KeyKind::kLetters, 0, "Special", "", true}, // special names count letter case
        {u"~ABC", KeyKind::kLetters, 0, "Special", "", true},
        {u"xyz", KeyKind::kCharacter, 'x', "", "", true},
    };
    for (const Case& c : cases) {
        const KeyboardKey key = ParseKeyToken(W(c.token));
        const std::string name = Narrow(W(c.token));
        EXPECT_EQ(key.kind, c.kind) << name;
        EXPECT_EQ(key.code, c.code) << name;
        EXPECT_EQ(Narrow(key.style), c.style) << name;
        EXPECT_EQ(Narrow(key.icon), c.icon) << name;
        EXPECT_EQ(key.showsText != 0, c.showsText) << name;
    }
    // The space key's icon position has no column in the table, so it is checked by itself.
    EXPECT_EQ(ParseKeyToken(W(u"~SP")).iconAtBottom, 1);
}

TEST_F(KeyboardTest, KeysMergeOnlyWithEqualNeighboursInOneRow) {
    struct Case {
        std::string keys;
        std::vector<int32_t> spans;
    };
    // Keys compare by kind and code, not by spelling: "a" and "+61" are both 0x61 and merge, while
    // "A" is 0x41 and stays apart. Three candidate keys give {2, 0, 1}, so a candidate run stops
    // at two, and empty keys do not merge at all.
    const Case cases[] = {
        {"", {1, 1, 1, 1, 1, 1, 1, 1}}, // "T R Y A G A I N": the two A are not neighbours
        {"\"cols\"=3\n\"keys\"=\"q q q\"\n", {3, 0, 0}},
        {"\"cols\"=3\n\"keys\"=\"+0 +0 +0\"\n", {2, 0, 1}},
        {"\"cols\"=3\n\"keys\"=\"~ ~ ~\"\n", {1, 1, 1}},
        // The second row starts a run of its own.
        {"\"cols\"=2\n\"rows\"=2\n\"keys\"=\"a b b c\"\n", {1, 1, 1, 1}},
        {"\"cols\"=3\n\"keys\"=\"a +61 A\"\n", {2, 0, 1}},
    };
    for (const Case& c : cases) {
        QorKeyboard* kb = Show(Default(c.keys));
        ASSERT_NE(kb, nullptr);
        EXPECT_EQ(Spans(kb), c.spans) << c.keys;
    }
    // The loop ended on another layout, so the merged one is shown again before its geometry is
    // measured.
    QorKeyboard* kb = Show(Default("\"cols\"=3\n\"keys\"=\"q q q\"\n"));
    EXPECT_EQ(kb->Key(0)->rect.right - kb->Key(0)->rect.left, 3 * kb->ColumnWidth());
    // With columns 106 wide, x 300 falls in column 2, whose own key has span 0; the lookup has to
    // walk back to key 0.
    EXPECT_EQ(kb->KeyIndexAt({300, 10}), 0); // a point on the merged part finds the run's first key
}

TEST_F(KeyboardTest, KeysAreLaidOutInColumnsWithMarginsAndPadding) {
    // Three columns share the width at 106 each. A key starts 2 inside its column and ends 2
    // before its end: column 1 gives left 106 + 2 = 108 and width 106 - 4 = 102.
    QorKeyboard* kb = Show(Default("\"cols\"=3\n\"rows\"=2\n\"keypadding\"=2\n\"keys\"=\"a b c d e f\"\n"));
    ASSERT_NE(kb, nullptr);
    EXPECT_EQ(kb->ColumnWidth(), 106);
    EXPECT_EQ(Lefts(kb), (std::vector<int32_t>{2, 108, 214, 2, 108, 214}));
    for (uint32_t i = 0; i < kb->KeyCount(); ++i)
        EXPECT_EQ(kb->Key(i)->rect.right - kb->Key(i)->rect.left, 102);
    // Rows are 50 high, so row 1 starts at 50 and its keys run from 52 to 98. The point (110, 99)
    // below is past that edge and still finds row 1, column 1, which is key 3 + 1 = 4.
    EXPECT_EQ(kb->Key(3)->rect.top, 52);
    EXPECT_EQ(kb->Key(3)->rect.bottom - kb->Key(3)->rect.top, 46);
    // The bottom margin belongs to the last row; a point left of the keyboard finds nothing.
    EXPECT_EQ(kb->KeyIndexAt({110, 99}), 4);
    EXPECT_EQ(kb->KeyIndexAt({-1, 10}), -1);
}

TEST_F(KeyboardTest, OddCountsAndPaddingsLayOutWithoutNegativeWidths) {
    // Zero and a negative count must be raised to at least one, and the huge count leaves less
    // than a pixel for a column, so a key of width zero is accepted but not a negative one.
    for (const char* counts : {"0", "-3", "32767"}) {
        const std::string keys = std::string("\"cols\"=") + counts + "\n\"rows\"=" + counts +
                                 "\n\"keypadding\"=-7\n\"keys\"=\"a b c\"\n";
        QorKeyboard* kb = Show(Default(keys));
        ASSERT_NE(kb, nullptr) << counts;
        EXPECT_GE(kb->Columns(), 1) << counts;
        EXPECT_GE(kb->Rows(), 1) << counts;
        for (uint32_t i = 0; i < kb->KeyCount(); ++i)
            EXPECT_GE(kb->Key(i)->rect.right, kb->Key(i)->rect.left) << counts;
        // The result is not compared: the hit test and the activation of each key just have to
        // return with these odd sizes.
        kb->KeyIndexAt({5, 5});
        for (uint32_t i = 0; i < kb->KeyCount(); ++i)
            kb->ActivateKey(int32_t(i));
    }
    // 300 tokens: the first 128 are read.
    std::string many;
    // The tokens are all equal and would merge, but swallowed keys stay in the key list, so the
    // count still shows how many tokens were read.
    for (int i = 0; i < 300; ++i)
        many += i == 0 ? "+1" : " +1";
    EXPECT_EQ(Show(Default("\"keys\"=\"" + many + "\"\n"))->KeyCount(), 128u);
}

TEST_F(KeyboardTest, TheNextPageKeyCyclesThroughThePages) {
    // A value's leading "~" is the document format's own mark: the next-page key comes second.
    std::string keys = "a ~NXT";
    // Adds the 23 letters c to y, which makes 25 keys. A grid of 10 by 2 holds 20, so the last
    // five go to a second page.
    for (int i = 2; i < 25; ++i)
        keys += " " + std::string(1, char('a' + i));
    QorKeyboard* kb = Show(Default("\"cols\"=10\n\"rows\"=2\n\"keys\"=\"" + keys + "\"\n"));
    ASSERT_NE(kb, nullptr);
    EXPECT_EQ(kb->PageCount(), 2);
    std::vector<int32_t> pages{kb->Page()};
    kb->ActivateKey(1);
    pages.push_back(kb->Page());
    // Key 1 lies on page 0 but is activated by index, so it also works while page 1 is shown and
    // wraps back to page 0.
    kb->ActivateKey(1);
    pages.push_back(kb->Page());
    EXPECT_EQ(pages, (std::vector<int32_t>{0, 1, 0}));
    kb->ActivateKey(1);
    // On page 1 the grid's first cell is key 20.
    EXPECT_EQ(kb->KeyIndexAt({5, 5}), 20);
}

TEST_F(KeyboardTest, AMissingLayoutIsReportedByItsFullNameAndLeavesNoKeys) {
    // The second argument adds a line to the keyboard's own section in the dialog, here the name
    // of a layout that the document lacks.
    QorKeyboard* kb = Show(Default("\"keys\"=\"a b\"\n"), "\"defaultlayout\"=\"nope\"\n");
    ASSERT_NE(kb, nullptr);
    ExpectReports({"[dlg\\kb]\nQorKeyboard::ConfigureKeys() -- Layout 'keyboard\\default\\nope' was not found."});
    EXPECT_EQ(kb->KeyCount(), 0u);
    EXPECT_EQ(kb->SelectedKey(), -1);
    // With no keys, both an activation by index and an activation event must find nothing to send.
    kb->ActivateKey(0);
    kb->HandleEvent(UIEvent{33, 0, 0, 0, {0, 0}});
    EXPECT_TRUE(m_root->posted.empty());
}

TEST_F(KeyboardTest, KeysPostTheirCharactersAndDeleteAsKeyDown) {
    QorKeyboard* kb = Show(Default("\"cols\"=8\n\"keys\"=\"a ~DEL ~SP 5 +1F600 +110000 +D800 ^41\"\n"));
    ASSERT_NE(kb, nullptr);
    // One list of (event, value) pairs for each key. 0x1F600 is beyond 16 bits and goes out as two
    // units: 0xF600 remains after taking off 0x10000, its upper ten bits give 0xD83D and its lower
    // ten 0xDE00. 0x110000 is past the last Unicode character and 0xD800 is half a pair, so
    // neither is sent; the symbol key posts nothing either.
    const Posted expected[] = {
        {{31, 'a'}}, {{29, 8}}, {{31, 32}}, {{31, '5'}}, {{31, 0xD83D}, {31, 0xDE00}}, {}, {}, {},
    };
    for (int32_t i = 0; i < 8; ++i) {
        // Events pile up in the root, so each key starts from an empty list.
        m_root->posted.clear();
        kb->ActivateKey(i);
        EXPECT_EQ(m_root->posted, expected[i]) << "key " << i;
    }
}

TEST_F(KeyboardTest, AHeldKeySendsOnReleaseAndRepeatsFromTheFifthTick) {
    QorKeyboard* kb = Show(Default("\"cols\"=2\n\"keys\"=\"a b\"\n"));
    ASSERT_NE(kb, nullptr);
    // Ticks without a press send nothing.
    kb->HandleEvent(UIEvent{53, 0, 0, 0, {0, 0}});
    EXPECT_TRUE(m_root->posted.empty());
    const WidgetPoint b = kb->KeyCentre(1);
    kb->HandleEvent(UIEvent{46, 0, 0, 0, b});
    EXPECT_EQ(kb->SelectedKey(), 1);
    std::vector<size_t> counts;
    for (int tick = 1; tick <= 6; ++tick) {
        kb->HandleEvent(UIEvent{53, 0, 0, 0, b});
        counts.push_back(m_root->posted.size());
    }
    // Running totals after each tick: four silent ticks, then one character for the fifth and one
    // for the sixth. The release adds the third.
    EXPECT_EQ(counts, (std::vector<size_t>{0, 0, 0, 0, 1, 2}));
    kb->HandleEvent(UIEvent{45, 0, 0, 0, b});
    EXPECT_EQ(m_root->posted, (Posted{{31, 'b'}, {31, 'b'}, {31, 'b'}}));
    EXPECT_EQ(kb->SelectedKey(), -1);
    // A second pointer-up after the click finds nothing pressed.
    kb->HandleEvent(UIEvent{47, 0, 0, 0, b});
    EXPECT_EQ(m_root->posted.size(), 3u);
}

TEST_F(KeyboardTest, ShiftFlipsTheCaseOfShownAndSentLetters) {
    QorKeyboard* kb = Show(Default("\"cols\"=5\n\"keys\"=\"q ~SHF +E4 +3C3 +434\"\n"));
    ASSERT_NE(kb, nullptr);
    // Joins the texts of the keys in order. The shift key shows an icon and adds no text, so five
    // keys give four letters.
    auto texts = [&] {
        std::u16string shown;
        for (uint32_t i = 0; i < kb->KeyCount(); ++i)
            shown += std::u16string(kb->KeyText(i).GetBuffer());
        return shown;
    };
    EXPECT_EQ(texts(), u"qäσд");
    kb->ActivateKey(1);
    EXPECT_EQ(m_root->shift, 1);
    EXPECT_EQ(texts(), u"QÄΣД");
    // Skips index 1, the shift key. Shift is still on after four letters were sent, so one press
    // holds for more than one letter.
    for (int32_t i : {0, 2, 3, 4})
        kb->ActivateKey(i);
    EXPECT_EQ(m_root->posted, (Posted{{31, 'Q'}, {31, 0xC4}, {31, 0x3A3}, {31, 0x414}}));
    // Caps lock with shift is lower case again.
    m_root->capsLock = 1;
    EXPECT_EQ(texts(), u"qäσд");
    m_root->capsLock = 0;
    kb->ActivateKey(1);
    EXPECT_EQ(m_root->shift, 0);
}

TEST_F(KeyboardTest, CandidateKeysWithNothingOfferedChangeNothing) {
    // Nothing is offered, so the candidate key and "~LFT" are disabled. The symbol key counts as
    // enabled, yet activating it posts nothing.
    QorKeyboard* kb = Show(Default("\"cols\"=4\n\"keys\"=\"+0 ~LFT ~RT ^41\"\n"));
    ASSERT_NE(kb, nullptr);
    EXPECT_EQ(kb->CandidateKeys(), 1);
    EXPECT_FALSE(kb->IsKeyEnabled(0)); // a candidate without a character
    EXPECT_FALSE(kb->IsKeyEnabled(1));
    EXPECT_TRUE(kb->IsKeyEnabled(3));
    for (int32_t i = 0; i < 4; ++i)
        kb->ActivateKey(i);
    EXPECT_TRUE(m_root->posted.empty());
    // Without candidate keys "~RT" stays enabled and does nothing.
    kb = Show(Default("\"cols\"=2\n\"keys\"=\"a ~RT\"\n"));
    EXPECT_EQ(kb->CandidateKeys(), 0);
    kb->ActivateKey(1);
    EXPECT_TRUE(m_root->posted.empty());
    EXPECT_EQ(kb->Page(), 0);
}

TEST_F(KeyboardTest, ArrowsMoveTheSelectionOverDisabledKeysAndLeaveAtTheEdge) {
    // The grid is "a +0 b" over "c d e". Moving right from key 0 skips the disabled key 1 and
    // lands on 2; down adds a row of three and gives 5; down again leaves the grid and clears the
    // selection.
    QorKeyboard* kb = Show(Default("\"cols\"=3\n\"rows\"=2\n\"keys\"=\"a +0 b c d e\"\n"));
    ASSERT_NE(kb, nullptr);
    EXPECT_EQ(kb->SelectedKey(), 0);
    kb->MoveFocus(1, 0);
    EXPECT_EQ(kb->SelectedKey(), 2);
    kb->MoveFocus(0, 1);
    EXPECT_EQ(kb->SelectedKey(), 5);
    kb->MoveFocus(0, 1);
    EXPECT_EQ(kb->SelectedKey(), -1);
    kb->SetSelectedKey(1);
    EXPECT_EQ(kb->SelectedKey(), -1); // disabled keys are never selected

    // On the second page the arrows move within that page's grid.
    kb = Show(Default("\"cols\"=2\n\"keys\"=\"a ~NXT c d\"\n"));
    kb->ActivateKey(1);
    ASSERT_EQ(kb->Page(), 1);
    kb->SetSelectedKey(2);
    kb->MoveFocus(1, 0);
    EXPECT_EQ(kb->SelectedKey(), 3);
    // Key 3 is the last on its page: the move neither wraps to key 2 nor turns the page.
    kb->MoveFocus(1, 0);
    EXPECT_EQ(kb->SelectedKey(), -1);
}

TEST_F(KeyboardTest, MinimisedOnlyTheMinimiseKeyIsHitAndAnchored) {
    const std::string layouts = Default("\"cols\"=4\n\"keys\"=\"a b ~MIN c\"\n");
    QorKeyboard* kb = Show(layouts, "", "0 100 320 100");
    ASSERT_NE(kb, nullptr);
    // Taken while the keyboard is open and in its own frame; the dialog's frame adds 100 to the y
    // values, as the checks below do.
    const ShortRect minKey = kb->Key(2)->rect;
    EXPECT_EQ(kb->MinimiseKey(), 2);
    kb->ActivateKey(2);
    EXPECT_TRUE(kb->Minimized());
    // Points in the dialog's frame; the keyboard is at y 100.
    EXPECT_EQ(kb->HitTest({minKey.left + 5, 100 + minKey.top + 5}), kb);
    EXPECT_EQ(kb->HitTest({5, 105}), nullptr);
    const ShortRect anchored = kb->AnchorRect(0, 0, 0, 0, nullptr);
    EXPECT_EQ(anchored.left, minKey.left);
    EXPECT_EQ(anchored.top, 100 + minKey.top);
    EXPECT_EQ(anchored.right - anchored.left, minKey.right - minKey.left);
    kb->SetMinimized(false);
    EXPECT_EQ(kb->HitTest({5, 105}), kb);

    // Without a minimise key nothing is hit, and the anchor rectangle keeps only its bottom edge.
    kb = Show(Default("\"cols\"=2\n\"keys\"=\"a b\"\n"), "", "0 100 320 100");
    kb->SetMinimized(true);
    EXPECT_EQ(kb->HitTest({5, 105}), nullptr);
    const ShortRect flat = kb->AnchorRect(0, 0, 0, 0, nullptr);
    EXPECT_EQ(flat.top, flat.bottom);
    // The rectangle text is left, top, width, height, so the bottom edge is 100 + 100 = 200.
    EXPECT_EQ(flat.bottom, 200);
}

TEST_F(KeyboardTest, TheLanguageChoosesItsLayoutWhenTheSetHasOne) {
    // Must live through both Show calls: the first finds a section for the language, the second
    // has none and falls back to the plain "[default]" letters.
    LanguageSwitch russian(17);
    if (GetLanguage() == nullptr || GetLanguage()->CurrentLanguageId() != 17) GTEST_SKIP() << "no language 17";
    const std::string set = "[this]\n[default]\n\"keys\"=\"a\"\n";
    QorKeyboard* kb = Show(set + "[default\\russian]\n\"keys\"=\"+434\"\n");
    ASSERT_NE(kb, nullptr);
    EXPECT_EQ(kb->Key(0)->code, 0x434);
    kb = Show(set);
    EXPECT_EQ(kb->Key(0)->code, 'a');
}

// German drivers look for qwertz, French ones for azerty; English keeps qwerty.
TEST_F(KeyboardTest, TheShippedLettersFollowTheLanguageInForce) {
    const std::string layouts = ReadSourceFile("content/ui/keyboard.cfg");
    ASSERT_FALSE(layouts.empty());
    const struct {
        int32_t language;
        const char* first;
    } cases[] = {{0, "qwerty"}, {2, "qwertz"}, {3, "azerty"}};
    for (const auto& c : cases) {
        // Made anew in each round, so the earlier language is back before the next case switches.
        LanguageSwitch language(c.language);
        ASSERT_NE(GetLanguage(), nullptr);
        QorKeyboard* kb = Show(layouts);
        ASSERT_NE(kb, nullptr);
        std::string letters;
        // A layout with fewer than six keys gives a shorter text and fails the comparison instead
        // of reading past the keys.
        for (uint32_t i = 0; i < 6 && i < kb->KeyCount(); ++i)
            letters += char(kb->Key(i)->code);
        EXPECT_EQ(letters, c.first) << "language " << c.language;
    }
}

// The driver's chosen order wins over the language's: qwerty for "QWE", azerty for "AZE", the
// language's own for the empty text and for a text no row stores.
TEST_F(KeyboardTest, TheChosenLetterOrderComesBeforeTheLanguages) {
    const std::string layouts = ReadSourceFile("content/ui/keyboard.cfg");
    const struct {
        const char* preferred;
        const char* first;
    } cases[] = {{"QWE", "qwerty"}, {"AZE", "azerty"}, {"", "qwertz"}, {"DVO", "qwertz"}};
    // German is in force for each case, so "qwertz" in the table means that the setting was passed
    // over.
    LanguageSwitch german(2);
    ASSERT_NE(GetLanguage(), nullptr);
    for (const auto& c : cases) {
        // Written before Show, because the keyboard picks its letters while it is built.
        Config_SetUserString("Application", "PreferredKeyLayout", c.preferred);
        QorKeyboard* kb = Show(layouts);
        ASSERT_NE(kb, nullptr);
        std::string letters;
        for (uint32_t i = 0; i < 6 && i < kb->KeyCount(); ++i)
            letters += char(kb->Key(i)->code);
        EXPECT_EQ(letters, c.first) << c.preferred;
    }
    // Back to the empty text, which leaves the choice to the language for the tests that follow.
    Config_SetUserString("Application", "PreferredKeyLayout", "");
}

TEST_F(KeyboardTest, TheLettersKeyShowsTheDecodedSymbolOfTheLanguageLayout) {
    const std::string layouts = "[this]\n[default]\n\"keysymbol\"=\"+3B1 +3B2 x\"\n\"keys\"=\"a ~123\"\n"
                                "[default\\123]\n\"cols\"=2\n\"keys\"=\"1 ~LET\"\n";
    QorKeyboard* kb = Show(layouts);
    ASSERT_NE(kb, nullptr);
    // "~123" switches to the section "[default\123]", whose second key leads back to the letters.
    // Its label comes from "keysymbol" of the letters layout, decoded token by token like keys.
    kb->ActivateKey(1);
    ASSERT_EQ(kb->KeyCount(), 2u);
    EXPECT_EQ(std::u16string(kb->KeyText(1).GetBuffer()), u"αβx");
    EXPECT_EQ(kb->Key(0)->kind, KeyKind::kDigit);
    kb->ActivateKey(1);
    EXPECT_EQ(kb->Key(1)->kind, KeyKind::kNumbers);
}

TEST_F(KeyboardTest, VoiceTextsNameTheTenSelections) {
    QorKeyboard* kb = Show(Default("\"keys\"=\"a\"\n"));
    ASSERT_NE(kb, nullptr);
    VoiceCommandList list{10};
    kb->CollectTexts(list);
    ASSERT_EQ(list.Count(), 10u);
    EXPECT_EQ(Narrow(list.GetAt(0)->name), "kb");
    EXPECT_EQ(Narrow(list.GetAt(9)->text).substr(Narrow(list.GetAt(9)->text).size() - 3), "ten");
}


TEST_F(KeyboardTest, PressingTheShippedLayoutsKeysTypesIntoTheTextEdit) {
    // The typed text is in lower case and the expected one has a capital at the start of each
    // word, so the case also covers the edit's own capitals.
    struct Case {
        const char* layout;
        const char16_t* typed;
        const char16_t* text;
    };
    const Case cases[] = {
        {"", u"städtle 35", u"Städtle 35"},
        {"greek", u"οδός", u"Οδός"},
        {"russian", u"дом 7", u"Дом 7"},
        {"german", u"straße 4", u"Straße 4"},
        {"french", u"quai alésia", u"Quai Alésia"},
    };
    const std::string layouts = ReadSourceFile("content/ui/keyboard.cfg");
    ASSERT_FALSE(layouts.empty());
    for (const Case& c : cases) {
        const std::string dialog = std::string("[this]\n\"rect\"=\"0 0 320 240\"\n\"defaultfocuswidget\"=\"AddressEntry\"\n") +
                                   "[AddressEntry]\n\"widget\"=\"textedit\"\n\"rect\"=\"10 10 300 30\"\n" +
                                   "[kb]\n\"widget\"=\"keyboard\"\n\"rect\"=\"0 80 320 160\"\n\"defaultlayout\"=\"" +
                                   c.layout + "\"\n";
        ASSERT_NE(ShowDocument(dialog, layouts), nullptr);
        // Set before typing, since this case needs the keys' events to reach the focused edit,
        // while the others read them from the root's list.
        m_root->route = true;
        TypeByKeys(c.typed);
        auto* edit = static_cast<QorTextEdit*>(m_dialog->FindChild(W(u"AddressEntry"), true));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(std::u16string(edit->Text().GetBuffer()), c.text) << c.layout;
        // The caret stands after the last character, counted in UTF-16 units.
        EXPECT_EQ(edit->Caret(), int32_t(std::u16string(c.text).size())) << c.layout;
    }
}
