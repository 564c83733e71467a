// GUI draw styles read from the seven settings files: inheritance from "default", cycles, final
// marks, transform lists, missing sections, and the root's "default" scope.
#include <gtest/gtest.h>

#include <string>

#include "UICfgFixture.h"
#include "dqorutil/CHeap.h"
#include "widgets/GuiDrawStyle.h"
#include "widgets/GuiRoot.h"

namespace {

using namespace uitest;

// Writes small settings files into the program folder and checks the pens, text styles and
// complete draw styles that a sheet builds from them by name. A draw style names its parts, each
// looked up in the file of its own kind, and is laid over the style it inherits from; an
// exclamation mark in a part's value makes that part final for the styles below. Results are
// cached, so a test writes its files before the first lookup. The last test goes through a root
// instead, which owns a sheet and keeps "default" selected on it.
class GuiDrawStyleTest : public UICfgTest {
protected:
    // One settings file of the kind ("guipen", ...) at the program folder.
    void File(const std::string& kind, const std::string& text) { m_dir.Write(kind + ".cfg", text); }
    // The test framework makes a new fixture for each test, so no cached style passes from one to
    // the next.
    GuiDrawStyleSheet m_sheet{nullptr};
};

TEST_F(GuiDrawStyleTest, APenSettingOnlyItsWidthTakesTheRestFromDefault) {
    File("guipen", "[default]\n\"color\"=\"0xff8000\"\n\"alpha\"=200\n\"width\"=1\n\"type\"=2\n\"dashlen\"=4\n"
                   "\"dashbreak\"=3\n[thick]\n\"width\"=5\n[hex]\n\"color\"=\"A0b0C0\"\n[odd]\n\"color\"=\"zz\"\n");
    const GuiPen* pen = m_sheet.FindPen(W(u"thick"));
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->colour, 0xFF8000u);
    EXPECT_EQ(pen->alpha, 200);
    EXPECT_EQ(pen->width, 5);
    EXPECT_EQ(pen->type, 2);
    EXPECT_EQ(pen->dashLength, 4);
    EXPECT_EQ(pen->dashGap, 3);
    EXPECT_EQ(m_sheet.FindPen(W(u"thick")), pen) << "cached";
    EXPECT_EQ(m_sheet.FindPen(W(u"hex"))->colour, 0xA0B0C0u) << "without 0x";
    // An unreadable colour becomes 0; it does not fall back to the 0xff8000 of the default
    // section.
    EXPECT_EQ(m_sheet.FindPen(W(u"odd"))->colour, 0u) << "no hexadecimal number";
}

TEST_F(GuiDrawStyleTest, StylesNamingEachOtherBuildTheFirstOverZerosAndCacheNotTheSecond) {
    File("guipen", "[default]\n\"width\"=1\n[p2]\n\"width\"=2\n[p3]\n\"width\"=3\n");
    File("guidraw", "[default]\n\"pen\"=\"p3\"\n[a]\n\"inherits\"=\"b\"\n\"pen\"=\"p2\"\n[b]\n\"inherits\"=\"a\"\n"
                    "\"brush\"=\"x\"\n[c]\n\"inherits\"=\"d\"\n[d]\n\"inherits\"=\"e\"\n[e]\n\"inherits\"=\"c\"\n");
    File("guibrush", "[x]\n\"type\"=7\n");
    // The order of the lookups matters. Building a asks for b, which asks for a again while it is
    // unfinished, so b is given up and a is built over zeros with its own p2.
    GuiDrawStyle* a = m_sheet.FindStyle(W(u"a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->pen.width, 2);
    EXPECT_EQ(a->brush.type, 0) << "not over b";
    EXPECT_EQ(a->text.height, 0);
    // b was not cached by the failed attempt. Now a is complete, so b takes width 2 from it and
    // adds its own brush of type 7.
    GuiDrawStyle* b = m_sheet.FindStyle(W(u"b"));
    ASSERT_NE(b, nullptr) << "built anew on top of a";
    EXPECT_NE(b, a);
    EXPECT_EQ(b->pen.width, 2);
    EXPECT_EQ(b->brush.type, 7);
    EXPECT_EQ(Narrow(b->name), "b");
    // A longer ring: the first asked for is built, the one that closes the ring is not.
    ASSERT_NE(m_sheet.FindStyle(W(u"c")), nullptr);
    // Width 0 and not 3: a broken ring does not fall back to the default style, whose pen is p3.
    EXPECT_EQ(m_sheet.FindStyle(W(u"c"))->pen.width, 0);
}

TEST_F(GuiDrawStyleTest, AParentsFinalPenSurvivesEveryChild) {
    File("guipen", "[default]\n\"width\"=1\n[p2]\n\"width\"=2\n[p9]\n\"width\"=9\n");
    // A section holds each key once.
    File("guidraw", "[base]\n\"pen\"=\"!p9\"\n[child]\n\"inherits\"=\"base\"\n\"pen\"=\"p2\"\n"
                    "[grandchild]\n\"inherits\"=\"child\"\n\"pen\"=\"p!2!\"\n[missing]\n\"pen\"=\"nosuch!\"\n"
                    "[below]\n\"inherits\"=\"missing\"\n\"pen\"=\"p2\"\n");
    // Width 9 is set final in base, so the p2 of child has no effect. The value "p!2!" shows that
    // the mark may stand anywhere in the name, and marking a part again changes nothing.
    for (const char16_t* name : {u"base", u"child", u"grandchild"}) {
        const GuiDrawStyle* s = m_sheet.FindStyle(W(name));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->pen.width, 9) << Narrow(W(name));
        EXPECT_EQ(s->finalFlags, GuiFinal::kPen);
    }
    // The mark counts even though "nosuch" names no section: missing gets the default width 1 as
    // final, and the p2 here is refused.
    const GuiDrawStyle* below = m_sheet.FindStyle(W(u"below"));
    EXPECT_EQ(below->pen.width, 1) << "a pen without a section is the default one, and final";
    EXPECT_EQ(below->finalFlags, GuiFinal::kPen);
}

TEST_F(GuiDrawStyleTest, TransformsReplaceAppendAndInherit) {
    File("guixform", "[t1]\n[t2]\n\"inherits\"=\"t1\"\n");
    File("guidraw", "[two]\n\"transform\"=\"t1\"\n\"transform+\"=\"t2\"\n[again]\n\"inherits\"=\"two\"\n"
                    "\"transform\"=\"t2\"\n[kept]\n\"transform\"=\"!t1\"\n\"transform+\"=\"t1\"\n[under]\n\"inherits\"=\"kept\"\n"
                    "\"transform\"=\"t2\"\n");
    // Two and not three, although t2 itself inherits t1: an inherited transform does not add an
    // entry of its own to the list.
    EXPECT_EQ(m_sheet.FindStyle(W(u"two"))->transforms.Count(), 2u);
    EXPECT_EQ(m_sheet.FindStyle(W(u"again"))->transforms.Count(), 1u) << "emptied, then one";
    const GuiDrawStyle* kept = m_sheet.FindStyle(W(u"kept"));
    EXPECT_EQ(kept->transforms.Count(), 2u) << "the final list still takes a transform+";
    EXPECT_EQ(kept->finalFlags, GuiFinal::kTransforms);
    // The two entries of kept arrive unchanged. Without the mark the plain "transform" would have
    // emptied the list and left one.
    EXPECT_EQ(m_sheet.FindStyle(W(u"under"))->transforms.Count(), 2u) << "a final list is not emptied";
}

TEST_F(GuiDrawStyleTest, AnEntryWithoutASectionIsACopyOfDefault) {
    File("guitext", "[default]\n\"color\"=\"ff\"\n\"height\"=12\n\"weight\"=7\n");
    File("guirect", "[default]\n\"l\"=1\n\"t\"=2\n\"r\"=3\n\"b\"=4\n\"tl\"=5\n\"tr\"=6\n\"bl\"=7\n\"br\"=8\n");
    File("guilayout", "[default]\n\"text_x\"=-3\n\"text_y\"=4\n\"text_layout\"=5\n\"icon1_x\"=6\n\"icon1_y\"=7\n"
                      "\"icon1_layout\"=8\n\"icon2_x\"=9\n\"icon2_y\"=10\n\"icon2_layout\"=11\n\"order\"=12\n");
    File("guidraw", "[default]\n\"text\"=\"default\"\n\"rect\"=\"default\"\n\"layout\"=\"default\"\n");
    EXPECT_EQ(m_sheet.FindTextStyle(W(u"nosuch"))->height, 12);
    // Neither the style nor its parts are found under this name, so the numbers are those of the
    // default sections. Pen and brush are zeros because no file was written for them.
    EXPECT_EQ(DescribeDrawStyle(W(u"nosuch"), m_sheet.FindStyle(W(u"nosuch"))),
              "drawstyle nosuch pen 0 0 0 0 0 0 brush 0 0 text ff 12 7 rect 1 2 3 4 5 6 7 8 "
              "layout -3 4 5 6 7 8 9 10 11 12 transforms 0 final 0x0");
    // A path longer than the store takes names no section: a copy of default as well.
    std::string longName(300, 'x');
    longName += "!\\a";
    CWideString wide;
    wide.AssignNarrow(longName.c_str());
    EXPECT_EQ(m_sheet.FindTextStyle(wide)->height, 12);
}

TEST_F(GuiDrawStyleTest, TheRootSelectsDefaultForItsWholeLife) {
    File("guidraw", "[default]\n\"brush\"=\"solid\"\n");
    File("guibrush", "[solid]\n\"type\"=1\n\"alpha\"=255\n");
    WritePack({{"error", "[this]\n"}, {"guimain", kGuiMainDocument}});
    // The root is made after the files, the pack and the manager, because its constructor already
    // selects "default".
    Manager();
    GuiRoot* root = HeapNew<GuiRoot>(nullptr);
    ASSERT_NE(root->DrawStyles(), nullptr);
    ASSERT_EQ(root->DrawStyles()->SelectedCount(), 1u);
    EXPECT_EQ(root->DrawStyles()->Selected()->brush.alpha, 255);
    {
        // "other" has no section and is selected all the same. The closing brace ends the
        // selection, which brings the count back to the root's own one.
        GuiDrawStyleScope scope(W(u"other"));
        EXPECT_TRUE(scope.IsSelected()) << "the root's sheet when none is given";
        EXPECT_EQ(root->DrawStyles()->SelectedCount(), 2u);
    }
    EXPECT_EQ(root->DrawStyles()->SelectedCount(), 1u);
    // The root must be gone before the last scope, which is given no sheet and would otherwise
    // find the root's.
    HeapDelete(root);
    GuiDrawStyleScope none(W(u"default"));
    EXPECT_FALSE(none.IsSelected()) << "no root, no sheet";
}

} // namespace
