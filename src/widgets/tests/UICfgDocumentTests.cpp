/*
 * Feeds small configuration texts to the manager's parser and checks the declarations that come
 * out: their nesting, their typed values and the lookups on them. Most tests call Parse, which
 * registers a document from memory, and then reach its sections through Find with a path of
 * document name and section. Values are read with a default that the text does not contain, so an
 * ignored line shows up as that default. Scale and layout class come from the fixture's graphics
 * object and are changed between lookups on the same declaration. A test that provokes a report
 * must collect it, or the fixture's TearDown fails the test.
 */
#include <gtest/gtest.h>

#include <string>

#include "UICfgFixture.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UICfgMgr.h"

namespace {

using uitest::Narrow;
using uitest::W;

class UICfgDocumentTest : public uitest::UICfgTest {
protected:
    // Parses the text as the document name, straight from memory.
    void Parse(const char16_t* name, const std::string& text) {
        // The size is passed along with the pointer, so a NUL byte inside the text reaches the
        // parser instead of ending it.
        Manager().ParseDocument(W(name), reinterpret_cast<const uint8_t*>(text.data()), text.size(), false);
    }
    std::string String(UICfgDecl* decl, const char16_t* key) {
        // The marker default tells a missing key apart from one whose value is an empty string.
        return Narrow(decl->GetString(W(key), W(u"<none>")));
    }
};

TEST_F(UICfgDocumentTest, TheWorkedExampleGivesThreeNestedDeclarationsFoundInAnyCase) {
    // The first line ends in CR LF and the others in LF, and both must parse alike. The tilde that
    // leads "~bg" is not part of the value read back.
    Parse(u"styles_scrollbars", "\"background\"=\"~bg\"\r\n"
                                "[listbox]\n"
                                "\"rect\"=\"0 0 10 20\"\n"
                                "\"z\"=3\n"
                                "[listbox\\ScrollBar_Bar]\n"
                                "\"icon\"=\"bar\"\n");
    UICfgDecl* root = Find(u"styles_scrollbars");
    UICfgDecl* list = Find(u"styles_scrollbars\\listbox");
    // The lookup is in lower case, while Path() below still shows the section as the document
    // spelled it.
    UICfgDecl* bar = Find(u"styles_scrollbars\\listbox\\scrollbar_bar");
    EXPECT_EQ(String(root, u"background"), "bg");
    EXPECT_EQ(Narrow(list->Name()), "listbox");
    EXPECT_EQ(list->Parent(), root);
    EXPECT_EQ(list->GetInt(W(u"z"), 0), 3);
    EXPECT_EQ(String(list, u"rect"), "0 0 10 20");
    EXPECT_EQ(Narrow(bar->Path()), "styles_scrollbars\\listbox\\ScrollBar_Bar");
    EXPECT_EQ(bar->Parent(), list);
    EXPECT_EQ(String(bar, u"icon"), "bar");
    ASSERT_EQ(root->ChildCount(), 1u);
    EXPECT_EQ(root->FindChild(W(u"listbox")), list);
    EXPECT_EQ(list->FindChild(W(u"scrollbar_bar")), nullptr) << "children are found by exact name";
    EXPECT_EQ(Find(u"STYLES_SCROLLBARS\\LISTBOX"), list);
}

TEST_F(UICfgDocumentTest, RepeatsKeepTheFirstAndOtherCapitalisationsAreNotRegistered) {
    // Both z lines of the first section are stored, which makes the integer count 2, and a lookup
    // answers with the earlier one, 1. The values 5 and 9 under the repeated headers never reach
    // this declaration.
    Parse(u"doc", "[Menu]\n\"z\"=1\n\"z\"=2\n[menu]\n\"z\"=5\n[Menu]\n\"z\"=9\n");
    ExpectReports({"Duplicate configuration declaration of [doc\\Menu] found in 'doc.cfg'. Duplicate entry not "
                   "added in order to avoid a memory leak."});
    UICfgDecl* menu = Find(u"doc\\MENU");
    EXPECT_EQ(Narrow(menu->Name()), "Menu");
    EXPECT_EQ(menu->GetInt(W(u"z"), 0), 1);
    EXPECT_EQ(menu->IntCount(), 2u) << "the keys under the duplicate header are skipped";
}

TEST_F(UICfgDocumentTest, ValuesAreReadAsThePartsSayOrTheLineIsIgnored) {
    // Digits are read up to the first other character, so 12ab gives 12 and 0x10 gives 0. Integers
    // are kept in 16 signed bits: 40000 - 65536 = -25536. A space or a plus sign after the equals
    // sign makes the line count for nothing, and the default -1 comes back.
    Parse(u"doc", "\"minus\"=-12\n"
                  "\"letters\"=12ab\n"
                  "\"space\"= 5\n"
                  "\"plus\"=+5\n"
                  "\"wrap\"=40000\n"
                  "\"hexish\"=0x10\n"
                  "\"quoted\"=\"7\n"
                  "\"nokey\n"
                  "\"tilde\"=\"~\"\n"
                  "\"bare\"=word\n"
                  "; a comment \"x\"=1\n"
                  "\0\"afternul\"=4\n");
    UICfgDecl* d = Find(u"doc");
    struct Case {
        const char16_t* key;
        int32_t value;
    } cases[] = {{u"minus", -12}, {u"letters", 12}, {u"space", -1}, {u"plus", -1},   {u"wrap", -25536},
                 {u"hexish", 0},  {u"quoted", -1},  {u"bare", -1},  {u"x", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(d->GetInt(W(c.key), -1), c.value) << Narrow(W(c.key));
    EXPECT_EQ(String(d, u"quoted"), "7") << "a string runs to the end of the line";
    // A tilde that is the whole value is kept, unlike one that leads a longer text.
    EXPECT_EQ(String(d, u"tilde"), "~");
    EXPECT_EQ(String(d, u"minus"), "<none>") << "integers never answer a string getter";
}

TEST_F(UICfgDocumentTest, NulEndsALineLikeLineFeed) {
    // The length is given because the constructor would otherwise stop at the NUL: three entries
    // of 5 characters and two separators make 17. The lone CR ends a line too.
    const std::string text("\"a\"=1\0\"b\"=2\r\"c\"=3", 17);
    Parse(u"doc", text);
    UICfgDecl* d = Find(u"doc");
    // A missing key adds 0, so the sum reaches 6 only if all three lines were read.
    EXPECT_EQ(d->GetInt(W(u"a"), 0) + d->GetInt(W(u"b"), 0) + d->GetInt(W(u"c"), 0), 6);
}

TEST_F(UICfgDocumentTest, HeadersTakeTheFirstTokenAndThisRestartsTheRoot) {
    // [this] starts a fresh root, so the keys set on the old one, "gone" and "kept", read as 0
    // afterwards. Of the bracketed header the name "Two Words" remains, without the doubled
    // brackets and the text behind them.
    Parse(u"doc", "\"gone\"=1\n"
                  "[]\n"
                  "\"kept\"=2\n"
                  "[[Two Words]] trailing\n"
                  "[this]\n"
                  "\"root\"=3\n");
    UICfgDecl* root = Find(u"doc");
    EXPECT_EQ(root->GetInt(W(u"gone"), 0), 0);
    EXPECT_EQ(root->GetInt(W(u"kept"), 0), 0) << "an empty header leaves the root current";
    EXPECT_EQ(root->GetInt(W(u"root"), 0), 3);
    UICfgDecl* two = Find(u"doc\\two words");
    EXPECT_EQ(two->Parent(), root) << "sections before [this] stay under the new root";
}

TEST_F(UICfgDocumentTest, AChildDeclaredBeforeItsParentHasNone) {
    // The parent is looked up when the child is declared. The later [a] does not adopt the earlier
    // [a\b], so the link is absent from both sides.
    Parse(u"doc", "[a\\b]\n[a]\n");
    EXPECT_EQ(Find(u"doc\\a\\b")->Parent(), nullptr);
    EXPECT_EQ(Find(u"doc\\a")->ChildCount(), 0u);
}

TEST_F(UICfgDocumentTest, RectanglesAreReadInBothBasesAndScaled) {
    // The four numbers are left, top, width and height. "0x10 8 -4 20" gives left 16, top 8, right
    // 16 - 4 = 12 and bottom 8 + 20 = 28. Scale 64 leaves them as they are and 128 doubles them.
    // Three or nine numbers give an all-zero rectangle, while an empty or absent value gives the
    // caller's default, which is not scaled.
    Parse(u"doc", "\"three\"=\"1 2 3\"\n"
                  "\"mixed\"=\"0x10  8 -4 20\"\n"
                  "\"nine\"=\"1 2 3 4 5 6 7 8 9\"\n"
                  "\"empty\"=\"\"\n");
    UICfgDecl* d = Find(u"doc");
    const ShortRect def{1, 2, 3, 4};
    struct Case {
        const char16_t* key;
        int32_t scale;
        ShortRect rect;
    } cases[] = {
        {u"three", 64, {0, 0, 0, 0}},  {u"mixed", 64, {16, 8, 12, 28}}, {u"mixed", 128, {32, 16, 24, 56}},
        {u"nine", 64, {0, 0, 0, 0}},   {u"empty", 128, def},             {u"absent", 128, def},
    };
    for (const Case& c : cases) {
        // The scale changes between lookups on one declaration, so it has to be applied when the
        // rectangle is read, not when it is parsed.
        m_graphics.SetScale(c.scale);
        const ShortRect r = d->GetRect(W(c.key), def);
        EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<int>{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}))
            << Narrow(W(c.key)) << " at " << c.scale;
    }
    EXPECT_EQ(ParseRectNumber(u"-0x1F", 5), -31);
    // An x behind the digits also selects base 16, so the result is 18 and not 12.
    EXPECT_EQ(ParseRectNumber(u"12x", 3), 0x12);
}

TEST_F(UICfgDocumentTest, TheLayoutVariantsAreSearchedBeforeTheKey) {
    // Class 8 tries _xw, then _ws, then the plain key: "a" gives 3, while "b" has no _xw entry and
    // gives 2. Class 3 starts at _ws. Classes 1 and 11 find the _ls entry of "d", and class 2 does
    // not.
    Parse(u"doc", "\"a\"=1\n\"a_ws\"=2\n\"a_xw\"=3\n\"b\"=1\n\"b_ws\"=2\n\"c_xw\"=\"x\"\n\"d_ls\"=4\n");
    UICfgDecl* d = Find(u"doc");
    struct Case {
        int32_t layoutClass;
        const char16_t* key;
        int32_t value;
    } cases[] = {{0, u"a", 1}, {3, u"a", 2}, {8, u"a", 3}, {8, u"b", 2}, {3, u"c", -1},
                 {5, u"b", 2}, {11, u"d", 4}, {1, u"d", 4}, {2, u"d", -1}};
    for (const Case& c : cases) {
        m_graphics.SetLayoutClass(c.layoutClass);
        EXPECT_EQ(d->GetInt(W(c.key), -1), c.value) << Narrow(W(c.key)) << " in class " << c.layoutClass;
    }
    m_graphics.SetLayoutClass(3);
    EXPECT_EQ(String(d, u"c"), "<none>") << "class 3 does not look for _xw";
    m_graphics.SetLayoutClass(8);
    EXPECT_EQ(String(d, u"c"), "x");
}

TEST_F(UICfgDocumentTest, SettersReplaceTheFirstOrAppend) {
    Parse(u"doc", "\"a\"=1\n\"a\"=2\n");
    UICfgDecl* d = Find(u"doc");
    // With true the first stored "a" is overwritten in place, so the count stays at 2. With false
    // an entry is added behind those already there, and a lookup still answers with the first:
    // "two" stays hidden behind "one".
    d->SetInt(W(u"a"), 7, true);
    d->SetString(W(u"s"), W(u"~one"), false);
    d->SetString(W(u"s"), W(u"two"), false);
    EXPECT_EQ(d->GetInt(W(u"a"), 0), 7);
    EXPECT_EQ(d->IntCount(), 2u);
    EXPECT_EQ(String(d, u"s"), "one");
    d->SetString(W(u"s"), W(u"three"), true);
    EXPECT_EQ(String(d, u"s"), "three");
    EXPECT_EQ(d->StringCount(), 2u);
}

TEST_F(UICfgDocumentTest, KeyIdsAreGivenInOrderOfFirstUse) {
    UICfgMgr& m = Manager();
    // The manager may already have given out ids, so the test compares with the first id it
    // receives rather than with a fixed number.
    const uint16_t first = m.GetKeyId(W(u"never-seen"));
    EXPECT_EQ(m.GetKeyId(W(u"never-seen-2")), first + 1);
    EXPECT_EQ(m.GetKeyId(W(u"never-seen")), first);
    EXPECT_NE(m.GetKeyId(W(u"Never-seen")), first) << "keys are case-sensitive";
}

TEST_F(UICfgDocumentTest, TheDefaultDeclarationAnswersDefaultsAndUnknownPathsReportIt) {
    Parse(u"doc", "[a]\n");
    EXPECT_EQ(Find(u""), Manager().DefaultDecl());
    EXPECT_EQ(Find(u"Default"), Manager().DefaultDecl());
    // The section is missing although the document is there. The report names the path in lower
    // case, whatever the caller wrote.
    EXPECT_EQ(Find(u"doc\\B"), Manager().DefaultDecl());
    ExpectReports({"Can't find config named 'doc\\b'"});
    // The quiet lookup must add no report, since one left in the log would fail the test in
    // TearDown.
    EXPECT_EQ(Find(u"doc\\b", true), Manager().DefaultDecl());
    EXPECT_EQ(Manager().DefaultDecl()->GetInt(W(u"z"), 42), 42);
}

TEST_F(UICfgDocumentTest, FreeingAllDeclarationsMakesTheNextLookUpParseAgain) {
    WritePack({{"doc", "\"z\"=1\n"}, {"error", "\"z\"=0\n"}});
    EXPECT_EQ(Find(u"doc")->GetInt(W(u"z"), -1), 1);
    Manager().FreeAllDecls();
    // With nothing registered, the lookup below has to read the pack again. Its default is -1, so
    // the 1 can only come from a new parse.
    EXPECT_EQ(Manager().RegisteredCount(), 0u);
    EXPECT_EQ(Find(u"doc")->GetInt(W(u"z"), -1), 1);
}

} // namespace
