// The text edit on a root that draws nowhere: keys, typing rules, selection, the key filter, masking,
// undo on the test's clock, the clipboard, and whole UTF-16 characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextEditFixture.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/LanguageTable.h"
#include "widgets/UIKeywordTable.h"

namespace {

using uitest::Event;
using uitest::TextEditTest;
using uitest::U16;
using uitest::W;

// These are parameters of event 29, not event codes. The 46 here is the Delete key, while
// Event(46, ...) in the tests below is a pointer press.
constexpr int32_t kBackspace = 8;
constexpr int32_t kDelete = 46;
constexpr int32_t kLeft = 136;
constexpr int32_t kRight = 138;
// In UTF-16 this is 0xD83D followed by 0xDE97, so a test that sends 0xD83D alone sends the high
// half of this very character.
const std::u16string kEmoji = u"\U0001F697"; // two units

// The handlers are registered as plain functions and can carry no state, so they count in globals.
// A global outlives the test that used it, so a test must zero it before counting.
int g_textChanges = 0;
int32_t CountTextChange(QorWidget*, QorWidget*) {
    return ++g_textChanges;
}
int g_pastes = 0;
int32_t CountPaste(QorWidget*, QorWidget*) {
    return ++g_pastes;
}

TEST_F(TextEditTest, ADeclarationWithoutKeysGetsTheFieldDefaults) {
    QorTextEdit* te = Show();
    ASSERT_NE(te, nullptr);
    EXPECT_EQ(te->Kind(), WidgetKind::kTextEdit);
    EXPECT_EQ(te->MaxChars(), 512);
    EXPECT_EQ(te->CaseMode(), 4);
    EXPECT_TRUE(te->TestState(WidgetState::kNoTranslation, false));
    EXPECT_EQ(U16(te->DrawType()), u"TextEdit");
    EXPECT_EQ(te->TextMaxLines(), 1);
    EXPECT_EQ(te->ClassFilter(), 0);
    EXPECT_FALSE(te->IsProtected());
}

// A maximum of 0 means that nothing can be typed, not that there is no limit: min(0, 2) expects an
// empty text after "ab", while a stored 3 leaves room for both letters.
TEST_F(TextEditTest, TheMaximumFromTheDocumentIsNeverNegativeAndTextsStopAtTheCaretsReach) {
    const struct {
        const char* value;
        int32_t stored;
        // Documents hold 16-bit numbers: 40000 reads as -25536.
    } cases[] = {{"0", 0}, {"-5", 0}, {"40000", 0}, {"3", 3}, {"32767", 32767}};
    for (const auto& c : cases) {
        QorTextEdit* te = Show(std::string("\"maxnumcharacters\"=") + c.value + "\n");
        ASSERT_NE(te, nullptr);
        EXPECT_EQ(te->MaxChars(), c.stored) << c.value;
        Type(u"ab");
        EXPECT_EQ(int32_t(te->Text().GetLength()), std::min(c.stored, 2)) << c.value;
    }
    QorTextEdit* te = Show("\"maxnumcharacters\"=32767\n");
    // 40000 units are cut to 32767, the largest value a signed 16-bit caret can hold. The caret
    // ends behind the last unit kept, and the letter typed there is refused.
    te->SetText(W(std::u16string(40000, u'x').c_str()));
    EXPECT_EQ(te->Text().GetLength(), 32767u) << "caret and anchor are 16-bit";
    EXPECT_EQ(te->Caret(), 32767);
    Type(u"y");
    EXPECT_EQ(te->Text().GetLength(), 32767u);
}

// The rows without "case" run in the default mode 4, which capitalises the first letter of each
// word. A space typed right after a space is dropped, so "a  b" ends with the caret at 3 and not
// 4, but a single leading space stays.
TEST_F(TextEditTest, TypingFollowsTheCaseModeTheSpaceRuleAndTheMaximum) {
    const struct {
        const char* keys;
        std::u16string typed;
        std::u16string text;
        int32_t caret;
    } cases[] = {
        {"", u"hello world", u"Hello World", 11},
        {"", u"a  b", u"A B", 3},
        {"", u" x", u" X", 2},
        {"", u"städtle 35", u"Städtle 35", 10},
        {"", u"οδός", u"Οδός", 4},
        {"\"maxnumcharacters\"=3\n", u"abcd", u"Abc", 3},
        {"\"case\"=2\n", u"abc", u"ABC", 3},
        {"\"case\"=1\n", u"aBc", u"aBc", 3},
    };
    for (const auto& c : cases) {
        // Show builds a new root and dialog for the row, so no text, caret or filter is left over
        // from the row before.
        QorTextEdit* te = Show(c.keys);
        ASSERT_NE(te, nullptr);
        Type(c.typed);
        EXPECT_EQ(U16(te->Text()), c.text) << c.keys;
        EXPECT_EQ(te->Caret(), c.caret) << c.keys;
        EXPECT_EQ(te->Anchor(), c.caret) << c.keys;
    }
}

TEST_F(TextEditTest, TypingReplacesTheSelection) {
    QorTextEdit* te = Show();
    Type(u"abc");
    // Hot key A selects the whole text, so the next letter replaces all of "Abc". It then stands
    // first in the field and is capitalised.
    te->InvokeHotKey('A', 0);
    Type(u"x");
    EXPECT_EQ(U16(te->Text()), u"X");
    EXPECT_EQ(te->Caret(), 1);

    te->SetText(W(u"abcdefghij"));
    // Caret 5 and anchor 2 select units 2 to 4, "cde". The typed z takes their place and stays
    // small because it follows a letter, and the caret lands behind it at 2 + 1 = 3.
    te->SetCaret(5);
    te->SetAnchor(2);
    Type(u"z");
    EXPECT_EQ(U16(te->Text()), u"Abzfghij");
    EXPECT_EQ(te->Caret(), 3);
    EXPECT_EQ(te->Anchor(), 3);
}

// A selection runs from the smaller to the larger of caret and anchor, whichever comes first. Both
// 3,1 and 1,3 therefore remove "bc", with either key, and leave the caret at the smaller position,
// 1.
TEST_F(TextEditTest, BackspaceAndDeleteRemoveOneCharacterOrTheSelectionAndNothingAtTheEnds) {
    QorTextEdit* te = Show();
    te->SetText(W(u"abcd"));
    const struct {
        int32_t caret, anchor, key;
        std::u16string text;
        int32_t after;
    } cases[] = {
        {0, 0, kBackspace, u"Abcd", 0}, {4, 4, kDelete, u"Abcd", 4},  {2, 2, kBackspace, u"Acd", 1},
        {2, 2, kDelete, u"Abd", 2},     {3, 1, kBackspace, u"Ad", 1}, {1, 3, kDelete, u"Ad", 1},
    };
    for (const auto& c : cases) {
        // The key pressed in the row before changed the text, so it is set again before caret and
        // anchor are placed.
        te->SetText(W(u"abcd"));
        te->SetCaret(c.caret);
        te->SetAnchor(c.anchor);
        Key(c.key);
        EXPECT_EQ(U16(te->Text()), c.text) << c.caret << "," << c.anchor << " key " << c.key;
        EXPECT_EQ(te->Caret(), c.after) << c.caret << "," << c.anchor << " key " << c.key;
    }
}

TEST_F(TextEditTest, ArrowsMoveTheCaretAndShiftExtendsTheSelection) {
    QorTextEdit* te = Show();
    te->SetText(W(u"abcd"));
    te->HandleEvent(Event(29, kLeft));
    EXPECT_EQ(te->Caret(), 3);
    EXPECT_EQ(te->Anchor(), 3) << "collapsed without shift";
    // The field reads shift from the root, not from the event. It has to be cleared again before
    // the last arrow, or that arrow would extend the selection.
    m_root->shift = 1;
    te->HandleEvent(Event(29, kLeft));
    te->HandleEvent(Event(29, kLeft));
    EXPECT_EQ(te->Caret(), 1);
    EXPECT_EQ(te->Anchor(), 3) << "extended with shift";
    EXPECT_EQ(U16(te->GetSelectedText()), u"bc");
    m_root->shift = 0;
    // Without shift the arrow steps from the caret, 1 to 2, rather than jumping to the selection's
    // end at 3, and the anchor follows.
    te->HandleEvent(Event(29, kRight));
    EXPECT_EQ(te->Caret(), 2);
    EXPECT_EQ(te->Anchor(), 2);
}

// The disabled list is split at spaces and is case sensitive: "a b" stops a and b but lets A and B
// through. An enabled key passes although its class is off, and ä counts as special, not as a
// letter. With all three classes off the filter has no effect at all, so even the listed a is
// accepted.
TEST_F(TextEditTest, TheKeyListsAndClassFiltersDecideWhatMayBeTyped) {
    const struct {
        const char* keys;
        std::u16string typed;
        std::u16string text;
    } cases[] = {
        {"\"keystodisable\"=\"a b\"\n\"case\"=1\n", u"abcAB", u"cAB"},
        {"\"alphakeysoff\"=1\n", u"a1-", u"1-"},
        {"\"numerickeysoff\"=1\n", u"a1-", u"A-"},
        {"\"specialkeysoff\"=1\n", u"a1-ä", u"A1"},
        {"\"alphakeysoff\"=1\n\"keystoenable\"=\"x\"\n", u"xy", u"X"},
        {"\"alphakeysoff\"=1\n\"numerickeysoff\"=1\n\"specialkeysoff\"=1\n\"keystodisable\"=\"a\"\n", u"a1-",
         u"A1-"},
    };
    for (const auto& c : cases) {
        QorTextEdit* te = Show(c.keys);
        Type(c.typed);
        EXPECT_EQ(U16(te->Text()), c.text) << c.keys;
    }
    QorTextEdit* te = Show("\"alphakeysoff\"=1\n\"keystodisable\"=\"q\"\n");
    EXPECT_FALSE(te->IsCharAllowed(W(u"q")));
    EXPECT_FALSE(te->IsCharAllowed(W(u"~q"))) << "the escaped name is looked up too";
    EXPECT_TRUE(te->IsCharAllowed(W(u"~r"))) << "an escaped key skips the class test";
    // Letters are still switched off here. Enabling q therefore does two things: it ends the
    // explicit ban and exempts q from the class test.
    te->EnableKey(W(u"q"));
    EXPECT_TRUE(te->IsCharAllowed(W(u"q"))) << "enabling takes it off the disabled list";
}

// Only the display is masked. Text() keeps the real characters, with the case mode applied, and
// the copy takes its characters from the display, one asterisk for each.
TEST_F(TextEditTest, AProtectedFieldShowsAndCopiesAsterisks) {
    QorTextEdit* te = Show("\"protected\"=1\n");
    Type(u"pass");
    EXPECT_EQ(U16(te->GetDisplayText()), u"****");
    EXPECT_EQ(U16(te->Text()), u"Pass");
    te->InvokeHotKey('A', 0);
    te->InvokeHotKey('C', 0);
    EXPECT_EQ(U16(m_root->clipboard), u"****");
}

TEST_F(TextEditTest, UndoGoesBackOverABurstOfEditsAndASecondUndoRedoes) {
    QorTextEdit* te = Show("\"case\"=1\n");
    te->SetText(W(u"start"));
    // The long pause closes the step that set "start". Without it the later edits would join that
    // step, and undo would go back past "start".
    m_clock.Advance(1000);
    te->SetText(W(u"one"));
    m_clock.Advance(100);
    te->SetText(W(u"two"));
    te->InvokeHotKey('Z', 0);
    EXPECT_EQ(U16(te->Text()), u"start") << "the two edits 100 ms apart are one step";
    m_clock.Advance(50);
    // Undo swaps the current text with the saved one, so a second call brings back "two" instead
    // of going further into the past.
    te->InvokeHotKey('Z', 0);
    EXPECT_EQ(U16(te->Text()), u"two");
    // A pause of more than 500 ms starts a new step.
    m_clock.Advance(501);
    // The text is "two!" for a moment. The pause made the typed character a step of its own, so
    // undo removes just that.
    Type(u"!");
    te->InvokeHotKey('Z', 0);
    EXPECT_EQ(U16(te->Text()), u"two");
}

TEST_F(TextEditTest, PasteReplacesTheSelectionWithTheClipboardWhateverTheMaximum) {
    QorTextEdit* te = Show("\"maxnumcharacters\"=4\n\"case\"=1\n");
    Type(u"abcd");
    // Caret 3 and anchor 1 select "bc", which leaves "ad" with the caret at 1 once the paste has
    // removed it.
    te->SetCaret(3);
    te->SetAnchor(1);
    te->InvokeHotKey('V', 0);
    EXPECT_EQ(U16(te->Text()), u"ad") << "an empty clipboard only removes the selection";
    EXPECT_EQ(te->Caret(), 1);

    // The 16 characters go in at caret 1, so the caret ends at 1 + 16 = 17. The text is then 18
    // long although the maximum is 4, since that limit is not applied to a paste.
    m_root->clipboard = W(u"longer than four");
    te->InvokeHotKey('V', 0);
    EXPECT_EQ(U16(te->Text()), u"alonger than fourd");
    EXPECT_EQ(te->Caret(), 17);
    EXPECT_EQ(te->Anchor(), 17);

    // Units 0 to 6 are selected. Cutting puts "alonger" on the clipboard and leaves the rest,
    // beginning with its space.
    te->SetCaret(0);
    te->SetAnchor(7);
    te->InvokeHotKey('X', 0);
    EXPECT_EQ(U16(m_root->clipboard), u"alonger");
    EXPECT_EQ(U16(te->Text()), u" than fourd");

    // Half a pair from outside is not taken in.
    m_root->clipboard = uitest::TextEditTest::Wide(std::u16string(u"<") + char16_t(0xD83D) + u">");
    te->SetText(CWideString());
    te->InvokeHotKey('V', 0);
    EXPECT_EQ(U16(te->Text()), u"<>");
}

TEST_F(TextEditTest, DeclaredFunctionsRunOnTextChangesAndInsteadOfThePaste) {
    g_textChanges = 0;
    g_pastes = 0;
    QorTextEdit* te = nullptr;
    {
        // The functions are looked up while the widget is made: register them on the root first.
        Reset();
        WritePack({{"dlg", "[this]\n[te]\n\"widget\"=\"textedit\"\n\"rect\"=\"0 0 100 20\"\n"
                           "\"on_text_change\"=\"Changed\"\n\"onpaste\"=\"Pasted\"\n"},
                   {"error", "[this]\n"},
                   {"guimain", uitest::kTextEditStyles}});
        Manager();
        // Show cannot be used here because it makes the root and opens the dialog in one call,
        // with no point between them at which to register a function.
        m_root = HeapNew<uitest::ClipboardRoot>();
        m_root->SetRect(0, 0, 240, 320);
        m_root->Initialize();
        m_root->RegisterUIFunction(W(u"Changed"), CountTextChange);
        m_root->RegisterUIFunction(W(u"Pasted"), CountPaste);
        m_dialog = static_cast<QorDlg*>(m_root->ShowDialog(W(u"dlg"), true));
        te = static_cast<QorTextEdit*>(m_dialog->FindChild(W(u"te"), true));
    }
    ASSERT_NE(te, nullptr);
    // The handler runs once for each character typed: two for "ab" and one for "b" make three.
    Type(u"ab");
    Type(u"b");
    EXPECT_EQ(g_textChanges, 3);
    te->SetText(W(u"Abb"));
    EXPECT_EQ(g_textChanges, 3) << "an unchanged text runs nothing";
    m_root->clipboard = W(u"zz");
    te->InvokeHotKey('V', 0);
    EXPECT_EQ(g_pastes, 1);
    EXPECT_EQ(U16(te->Text()), u"Abb") << "the declared function does the paste";
    // While handlers are suppressed, typing does not run the declared function and the count stays
    // at 3.
    m_root->SetSuppressHandlers(true);
    Type(u"c");
    EXPECT_EQ(g_textChanges, 3);
    m_root->SetSuppressHandlers(false);
}

TEST_F(TextEditTest, APendingCharacterIsShownAfterTheTextAndCommittedAtTheEnd) {
    QorTextEdit* te = Show("\"case\"=1\n\"maxnumcharacters\"=3\n");
    Type(u"ab");
    te->SetCaret(0);
    // Event 32 sets a pending character that appears in the display text but not yet in Text().
    // Event 56 commits it.
    te->HandleEvent(Event(32, u'c'));
    EXPECT_TRUE(te->Composing());
    EXPECT_EQ(U16(te->GetDisplayText()), u"abc");
    te->HandleEvent(Event(56, 0));
    EXPECT_EQ(U16(te->Text()), u"abc") << "appended whatever the caret";
    EXPECT_FALSE(te->Composing());
    // The text already holds its maximum of 3, so the pending character is refused at once and not
    // only when it would be committed.
    te->HandleEvent(Event(32, u'd'));
    EXPECT_FALSE(te->Composing()) << "the field is full";
    // Event 55 removes as many units from the end as its parameter says: 2 turns "abc" into "a". A
    // count far beyond the length simply empties the text.
    te->HandleEvent(Event(55, 2));
    EXPECT_EQ(U16(te->Text()), u"a");
    te->HandleEvent(Event(55, 0x7FFFFFFF));
    EXPECT_EQ(U16(te->Text()), u"");
}

TEST_F(TextEditTest, ThePlaceholderShowsWhileTheFieldIsEmptyAndUntilThePointerPresses) {
    QorTextEdit* te = Show("\"defaulttext\"=\"Enter a city\"\n\"case\"=1\n");
    EXPECT_TRUE(te->PlaceholderShown());
    EXPECT_EQ(U16(te->GetDisplayText()), u"Enter a city");
    Type(u"x");
    EXPECT_FALSE(te->PlaceholderShown());
    EXPECT_EQ(U16(te->GetDisplayText()), u"x");
    Key(kBackspace);
    EXPECT_TRUE(te->PlaceholderShown()) << "shown again when the text empties";
    // The text is still empty here, so it is the press alone that hides the placeholder.
    te->HandleEvent(Event(46, 0, 5, 5));
    EXPECT_FALSE(te->PlaceholderShown());
    te->SetDefaultText(CWideString());
    // Filling and then emptying the field is what brought the placeholder back earlier. With the
    // default text cleared, the same steps must not.
    te->SetText(W(u"y"));
    te->SetText(CWideString());
    EXPECT_FALSE(te->PlaceholderShown()) << "no default text, no placeholder";
}

TEST_F(TextEditTest, APlaceholderMadeOfOneMarkedKeyShowsItsTranslation) {
    // The language's text file: UTF-16 with its mark, a key line and its German line.
    const std::u16string lines = u"\uFEFFKey=Enter a city\nGer=Ort eingeben\n";
    std::string bytes;
    // The units are written low byte first, so the leading 0xFEFF becomes the bytes FF FE, which
    // mark the file as little-endian.
    for (char16_t c : lines) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    m_dir.Write("speech/language/language.dat", bytes);
    Config_SetUserString("Directories", "SpeechDir", "/speech/");
    LanguageModule::Instance().AddRef();
    Language* language = GetLanguage();
    ASSERT_NE(language, nullptr);
    // The language object is shared by the whole process. Its current language is remembered here
    // and set back below so that later tests do not run in German.
    const int32_t before = language->CurrentLanguageId();
    ASSERT_EQ(language->SetLanguage(kLanguageGerman, true), 1);
    QorTextEdit* te = Show("\"defaulttext\"=\"Enter a city\"\n");
    // The results are copied into strings because Reset deletes the root before they are compared,
    // and te must not be used after that.
    const std::u16string shown = U16(te->GetDisplayText());
    te->SetDefaultText(W(u"Missing key"));
    const std::u16string missing = U16(te->GetDisplayText());
    Reset();
    language->SetLanguage(before, true);
    LanguageModule::Instance().Release();
    EXPECT_EQ(shown, u"Ort eingeben");
    EXPECT_EQ(missing, u"Missing key") << "an unknown key shows as written";
}

TEST_F(TextEditTest, SelectAllOnTouchTogglesBetweenAllAndNothing) {
    QorTextEdit* te = Show("\"selectallontouch\"=1\n");
    te->SetText(W(u"abc"));
    // The press selects everything instead of placing the caret at the point hit. The second press
    // moves the anchor to the caret at 3, which leaves nothing selected.
    te->HandleEvent(Event(46, 0, 1, 1));
    EXPECT_EQ(te->Anchor(), 0);
    EXPECT_EQ(te->Caret(), 3);
    te->HandleEvent(Event(46, 0, 1, 1));
    EXPECT_EQ(te->Anchor(), 3);
    te->HandleEvent(Event(29, kLeft));
    EXPECT_EQ(te->Caret(), 3) << "arrows do not move the caret of such a field";
}

TEST_F(TextEditTest, TheFieldTakesItsDialogsKeysAndHotKeysWhileTheRootFocusIsElsewhere) {
    QorTextEdit* te = Show("", "[other]\n\"widget\"=\"textedit\"\n\"rect\"=\"10 50 200 30\"\n");
    ASSERT_NE(te, nullptr);
    EXPECT_EQ(m_dialog->CapturedWidget(), te) << "the first field loaded takes the dialog's keys";
    std::vector<uint16_t> keys;
    for (uint32_t i = 0; i < m_dialog->HotKeys().Count(); ++i)
        if (m_dialog->HotKeys()[i].widget == te) keys.push_back(m_dialog->HotKeys()[i].character);
    // The comparison includes the order, so the field has to register its hot keys in exactly this
    // sequence.
    EXPECT_EQ(keys, (std::vector<uint16_t>{'A', 'C', 'V', 'X', 'Z'}));
    m_root->SetFocusWidget(nullptr);
    Type(u"ok");
    // Ctrl+A arrives as character 1. The dialog turns it into the hot key, which moves the anchor
    // to 0, and no character is added to the text.
    m_dialog->HandleEvent(Event(31, 1)); // Ctrl+A
    EXPECT_EQ(U16(te->Text()), u"Ok");
    EXPECT_EQ(te->Anchor(), 0);

    auto* other = static_cast<QorTextEdit*>(m_dialog->FindChild(W(u"other"), true));
    other->HandleEvent(Event(46, 0, 2, 2));
    EXPECT_EQ(m_dialog->CapturedWidget(), other);
    for (uint32_t i = 0; i < m_dialog->HotKeys().Count(); ++i)
        EXPECT_NE(m_dialog->HotKeys()[i].widget, te) << "a field that loses the keys gives its hot keys back";
    Type(u"x");
    EXPECT_EQ(U16(other->Text()), u"X");
    EXPECT_EQ(U16(te->Text()), u"Ok");
    EXPECT_EQ(te->GetEditMode(), 1);
}

std::vector<int32_t> g_panelCalls;

TEST_F(TextEditTest, OnAPhoneKeypadTheFieldAsksForLettersUnlessItRejectsThem) {
    Config_SetUserString("Hardware", "Keyboard", "phone");
    const struct {
        const char* keys;
        std::vector<int32_t> calls;
    } cases[] = {{"", {1}}, {"\"alphakeysoff\"=1\n", {}}};
    for (const auto& c : cases) {
        QorTextEdit* te = Show(c.keys);
        g_panelCalls.clear();
        // Show has already given the field the dialog's keys. They are taken away, and the hook
        // and its byte are set up, before they are handed back, so that the recorded call comes
        // from this capture.
        m_dialog->SetCapturedWidget(nullptr);
        m_root->inputPanelHookByte = 0;
        m_root->pendingInputPanelHook = [](int32_t mode) { g_panelCalls.push_back(mode); };
        m_dialog->SetCapturedWidget(te);
        EXPECT_EQ(g_panelCalls, c.calls) << c.keys;
        te->Activate();
        EXPECT_EQ(g_panelCalls, c.calls) << c.keys << ": told once";
    }
}

TEST_F(TextEditTest, SurrogatePairsAreTypedDeletedAndSteppedOverWhole) {
    QorTextEdit* te = Show("\"case\"=1\n");
    Type(kEmoji);
    EXPECT_EQ(U16(te->Text()), kEmoji);
    EXPECT_EQ(te->Caret(), 2);
    Key(kBackspace);
    EXPECT_EQ(U16(te->Text()), u"") << "never one half";

    // Lone halves are dropped; a high half waits for its low half only.
    Type(std::u16string(u"a") + char16_t(0xDC00) + char16_t(0xD83D) + u"b" + kEmoji);
    EXPECT_EQ(U16(te->Text()), u"ab" + kEmoji);
    te->HandleEvent(Event(31, 0x1F697));
    te->HandleEvent(Event(31, -1));
    te->HandleEvent(Event(32, 0xD83D));
    EXPECT_FALSE(te->Composing());
    EXPECT_EQ(U16(te->Text()), u"ab" + kEmoji) << "values beyond one unit are no characters";

    te->HandleEvent(Event(29, kLeft));
    EXPECT_EQ(te->Caret(), 2);
    te->HandleEvent(Event(29, kRight));
    EXPECT_EQ(te->Caret(), 4);
    // The pair occupies units 2 and 3, so position 3 lies between its halves and the caret moves
    // back to 2. Delete then removes both units.
    te->SetCaret(3);
    EXPECT_EQ(te->Caret(), 2) << "never between the halves";
    Key(kDelete);
    EXPECT_EQ(U16(te->Text()), u"ab");
    te->SetText(uitest::TextEditTest::Wide(u"a" + kEmoji + u"b"));
    // The range covers unit 2 only, the low half of the pair at 1 and 2. It is widened to the left
    // so that no lone high half remains.
    te->DeleteRange(2, 1);
    EXPECT_EQ(U16(te->Text()), u"ab") << "a range ending inside a pair takes the whole pair";
    // Both texts are 32768 units long, one too many. Here the cut drops the last x. In the next
    // text it would fall inside the closing pair, so the whole pair goes and 32766 units remain.
    te->SetText(uitest::TextEditTest::Wide(kEmoji + std::u16string(32766, u'x')));
    EXPECT_EQ(te->Text().GetLength(), 32767u);
    te->SetText(uitest::TextEditTest::Wide(std::u16string(32766, u'x') + kEmoji));
    EXPECT_EQ(te->Text().GetLength(), 32766u) << "the cut keeps a pair whole";

    QorTextEdit* full = Show("\"maxnumcharacters\"=3\n\"case\"=1\n");
    Type(u"ab" + kEmoji);
    EXPECT_EQ(U16(full->Text()), u"ab") << "a pair at the maximum minus one does not fit";
    // One place is still free after the pair was refused. That c fills it shows that neither half
    // was stored or left waiting.
    Type(u"c");
    EXPECT_EQ(U16(full->Text()), u"abc");
}

} // namespace
