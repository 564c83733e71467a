#include "config/CfgTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dqorutil/CTextConverter.h"
#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/TempDir.h"
#include "testsupport/UtilityModuleKeeper.h"

namespace {

std::string Written(const CfgTree& tree, const char* file) {
    CDynArray<char> out;
    if (!tree.Serialize(file, out)) return "<none>";
    return std::string(out.Data() ? out.Data() : "", out.Count());
}

std::string Parsed(const std::string& bytes) {
    CfgTree tree("");
    tree.Parse(bytes.data(), bytes.size(), "t", false);
    return Written(tree, "t");
}

struct ParseCase {
    const char* name;
    std::string input;
    std::string written;
};

TEST(CfgTreeParseTest, ReadsAndWritesBackTheExactForm) {
    const std::string basic = "[A]\n\"x\"=5\n\"y\"=0x1F\n\"s\"=\"hi there\"\n";
    const std::string basicWritten = "[A]\n\"s\"=\"hi there\"\n\"x\"=5\n\"y\"=0x0000001f\n\n";
    const std::string longLine =
        "\"k\"=\"" + std::string(252, 'a') + "\"m\"=\"" + std::string(37, 'b') + "\"";
    ASSERT_EQ(longLine.size(), 300u);

    const ParseCase cases[] = {
        {"hex kept as hex, keys sorted", basic, basicWritten},
        {"windows line ends", "[A]\r\n\"x\"=5\r\n\"y\"=0x1F\r\n\"s\"=\"hi there\"\r\n", basicWritten},
        {"zero byte ends a line", std::string("[A]\0\"x\"=5", 9), "[A]\n\"x\"=5\n\n"},
        {"blanks around =, unquoted keys and keys before a header are ignored",
         "\"early\"=1\n[A]\n\"a\" = 1\n\"b\"= 2\n\"c\" =3\nd=4\n \"e\"=5\n\"f\"==6\n\"g\"7\n",
         "[A]\n\"f\"=6\n\"g\"=7\n\n"},
        {"text values",
         "[A]\n\"eq\"=\"a=b\"\n\"empty\"=\"\"\n\"open\"=\"no end\n\"lone\"=\"\n\"oct\"=010\n\"neg\"=-12x\n",
         "[A]\n\"empty\"=\"\"\n\"eq\"=\"a\"\n\"neg\"=-12\n\"oct\"=8\n\"open\"=\"no end\"\n\n"},
        {"32-bit patterns survive", "[A]\n\"id\"=0xF1000900\n\"big\"=4294967295\n",
         "[A]\n\"big\"=-1\n\"id\"=0xf1000900\n\n"},
        // As the standard conversion's range error gives them, never the low 32 bits of the number.
        {"beyond 32 bits, decimal, hexadecimal and octal alike",
         "[A]\n\"d\"=4294967296\n\"h\"=0x100000001\n\"o\"=040000000001\n\"e\"=99999999999999999999999\n"
         "\"n\"=-2147483649\n\"m\"=-0x80000001\n",
         "[A]\n\"d\"=2147483647\n\"e\"=2147483647\n\"h\"=0x7fffffff\n\"m\"=-2147483648\n"
         "\"n\"=-2147483648\n\"o\"=2147483647\n\n"},
        {"child without a parent header", "[Parent\\Child]\n\"k\"=1\n", "[Parent\\Child]\n\"k\"=1\n\n"},
        {"empty components and header tails", "[\\P\\\\C\\] tail\n\"k\"=1\n[]\n\"j\"=2\n[\\]\n\"i\"=3\n",
         "[P\\C]\n\"i\"=3\n\"j\"=2\n\"k\"=1\n\n"},
        {"sections and keys sorted without regard to case", "[b]\n\"Z\"=1\n\"a\"=2\n[A]\n\"k\"=3\n",
         "[A]\n\"k\"=3\n\n[b]\n\"a\"=2\n\"Z\"=1\n\n"},
        {"repeated headers merge, a repeated key keeps the last value and first spelling",
         "[X]\n\"a\"=1\n[Y]\n\"q\"=1\n[x]\n\"b\"=2\n\"A\"=\"three\"\n",
         "[X]\n\"a\"=\"three\"\n\"b\"=2\n\n[Y]\n\"q\"=1\n\n"},
        {"a 300-byte line reads as 255 bytes and a line of its last 43", "[A]\n" + longLine + "\n",
         // The first text no longer fits a line with its quotes, so the writer cuts it at 255 bytes.
         "[A]\n\"k\"=\"" + std::string(250, 'a') + "\n\"m\"=\"" + std::string(37, 'b') + "\"\n\n"},
        {"nothing usable", "; comment\n\n[]\n", "<none>"},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(Parsed(c.input), c.written) << c.name;
}

TEST(CfgTreeParseTest, WrittenFormReadsBackUnchanged) {
    const std::string input = "[b\\c]\n\"n\"=-7\n[A]\n\"h\"=0x10\n\"t\"=\"x y\"\n[b]\n\"m\"=1\n";
    std::string once = Parsed(input);
    EXPECT_EQ(once, "[A]\n\"h\"=0x00000010\n\"t\"=\"x y\"\n\n[b]\n\"m\"=1\n\n[b\\c]\n\"n\"=-7\n\n");
    EXPECT_EQ(Parsed(once), once);
}

TEST(CfgTreeParseTest, ParentWithoutKeysExistsButHasNoHeader) {
    CfgTree tree("");
    const std::string in = "[Parent\\Child]\n\"k\"=1\n";
    tree.Parse(in.data(), in.size(), "t", false);
    CfgSection* parent = tree.FindSection("t\\Parent");
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->firstKey, nullptr);
    ASSERT_NE(parent->firstChild, nullptr);
    EXPECT_STREQ(parent->firstChild->name, "Child");
    EXPECT_NE(tree.FindKey("T\\parent\\CHILD", "K"), nullptr);
    EXPECT_EQ(tree.FindSection(""), nullptr);
}

TEST(CfgTreeSetKeyTest, ReportsOnlyRealChanges) {
    CfgTree tree("");
    CfgSection* s = nullptr;
    ASSERT_EQ(tree.FindOrCreateSection("f\\S", &s, false, nullptr), 1);
    ASSERT_NE(s, nullptr);
    const uint32_t text = CfgKey::kText;
    const uint32_t integer = CfgKey::kInteger;

    EXPECT_EQ(tree.SetKey(s, "k", integer, 5, nullptr, true), 0) << "absent and skipped";
    EXPECT_EQ(s->firstKey, nullptr);
    EXPECT_EQ(tree.SetKey(s, "k", integer, 5, nullptr, false), 1) << "created";
    EXPECT_EQ(tree.SetKey(s, "K", integer, 5, nullptr, true), 0) << "same value";
    EXPECT_EQ(tree.SetKey(s, "k", integer | CfgKey::kShowHex, 5, nullptr, false), 1) << "shown in hex now";
    EXPECT_EQ(tree.SetKey(s, "k", text, 0, "Abc", false), 1) << "type changed";
    EXPECT_EQ(tree.SetKey(s, "k", text, 0, "Abc", false), 0) << "same text";
    EXPECT_EQ(tree.SetKey(s, "k", text, 0, "abc", false), 1) << "texts compare exactly";
    EXPECT_STREQ(tree.FindKey("f\\S", "k")->text, "abc");
    EXPECT_EQ(tree.SetKey(s, "k", text, 0, "\nrest", false), 1);
    EXPECT_STREQ(tree.FindKey("f\\S", "k")->text, "");
    EXPECT_EQ(tree.SetKey(s, "k", text, 0, nullptr, false), 0) << "null is the empty text";
}

TEST(CfgTreeSetKeyTest, CountOnlyCreatesNothing) {
    CfgTree tree("");
    size_t need = 0;
    CfgSection* s = nullptr;
    EXPECT_EQ(tree.FindOrCreateSection("f\\A\\B", &s, true, &need), 1);
    EXPECT_EQ(tree.Root(), nullptr);
    EXPECT_EQ(need, 3 * CfgNodeArena::Cost(sizeof(CfgSection)) + 3 * CfgNodeArena::Cost(2));
    EXPECT_EQ(tree.FindOrCreateSection("\\\\", &s, false, nullptr), 0);
}

// Names compare by one rule whether the utility module is up or not: a tree built while it runs is
// searched the same way after it has shut down, letters outside ASCII included.
TEST(CfgTreeNamesTest, OneComparisonWhateverTheUtilityModuleDoes) {
    // This test shuts the module down; later tests of the process find it up again.
    testsupport::SoleUtilityModuleUser sole;
    DQorUtil& utility = DQorUtil::Instance();
    utility.AddRef();
    ASSERT_NE(GetTextConverter(), nullptr);
    CfgTree tree("");
    const std::string in = "[Ärger\\Öfen]\n\"Größe\"=1\n\"zahl\"=2\n[apfel]\n\"k\"=3\n[Zebra]\n\"k\"=4\n";
    tree.Parse(in.data(), in.size(), "t", false);
    auto lookups = [&](const char* when) {
        EXPECT_NE(tree.FindKey("t\\ärger\\ÖFEN", "GRÖßE"), nullptr) << when;
        EXPECT_NE(tree.FindKey("T\\ÄRGER\\öfen", "Zahl"), nullptr) << when;
        EXPECT_NE(tree.FindKey("t\\APFEL", "K"), nullptr) << when;
        EXPECT_NE(tree.FindKey("t\\zebra", "k"), nullptr) << when;
        EXPECT_EQ(tree.FindKey("t\\Ärger\\Öfen", "Grosse"), nullptr) << when;
    };
    lookups("with the utility module");
    utility.Release();
    ASSERT_EQ(GetTextConverter(), nullptr);
    lookups("after it has shut down");
}

// Files are device paths; the device root is the test's folder.
class CfgTreeFileTest : public ::testing::Test {
protected:
    void SetUp() override { platform::fs::SetDeviceRoot(m_dir.Path()); }
    void TearDown() override { platform::fs::SetDeviceRoot(""); }
    static std::string Dir() { return "/"; }
    testsupport::TempDir m_dir;
};

TEST_F(CfgTreeFileTest, FindsFilesByLowerCaseNameThenInMaps) {
    m_dir.Write("user.cfg", "[GPS]\n\"Trail\"=7\n");
    m_dir.Write("maps/Prod.cfg", "[GPS]\n\"Trail\"=5\n");
    CfgTree tree(Dir().c_str());
    int32_t v = 0;
    EXPECT_EQ(tree.GetIntAt("User\\GPS", "trail", &v, CfgTree::kFileCfg), 1);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(tree.GetIntAt("Prod\\GPS", "Trail", &v, CfgTree::kFileCfg), 1);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(tree.Load("missing\\GPS", CfgTree::kFileCfg), 0);
    EXPECT_EQ(tree.Load("\\", CfgTree::kFileCfg), 0);
}

TEST_F(CfgTreeFileTest, AFileIsReadOnceEvenWhenEmpty) {
    m_dir.Write("user.cfg", "");
    m_dir.Write("product.cfg", "[A]\n\"k\"=1\n");
    CfgTree tree(Dir().c_str());
    EXPECT_EQ(tree.Load("user\\A", CfgTree::kFileCfg), 1);
    EXPECT_EQ(tree.Load("product\\A", CfgTree::kFileCfg), 1);
    m_dir.Write("user.cfg", "[A]\n\"k\"=2\n");
    m_dir.Write("product.cfg", "[A]\n\"k\"=3\n");
    int32_t v = 0;
    EXPECT_EQ(tree.GetIntAt("user\\A", "k", &v, CfgTree::kFileCfg), 0);
    EXPECT_EQ(tree.GetIntAt("product\\A", "k", &v, CfgTree::kFileCfg), 1);
    EXPECT_EQ(v, 1);
}

bool AnyOnHeap(const CfgSection* first) {
    for (const CfgSection* s = first; s; s = s->next) {
        if (s->heapOwned || AnyOnHeap(s->firstChild)) return true;
        for (const CfgKey* k = s->firstKey; k; k = k->next) {
            if (k->nodeOwned || k->textOwned) return true;
        }
    }
    return false;
}

// The counting pass sizes one block for the whole file; a node that misses it lands on the heap.
TEST_F(CfgTreeFileTest, AFileBecomesOneBlock) {
    m_dir.Write("user.cfg",
                "[B\\C\\D]\n\"k\"=\"some text\"\n[A]\n\"x\"=1\n\"y\"=\"\"\n[b]\n\"k\"=2\n\"K\"=\"again\"\n");
    CfgTree tree(Dir().c_str());
    ASSERT_EQ(tree.Load("user", CfgTree::kFileCfg), 1);
    ASSERT_NE(tree.FindKey("user\\B\\C\\D", "k"), nullptr);
    EXPECT_FALSE(AnyOnHeap(tree.Root()));
    // Later changes, outside the build pass, come from the heap and are freed with the tree.
    ASSERT_EQ(tree.SetStringAt("user\\A", "z", "new", false), 1);
    EXPECT_TRUE(AnyOnHeap(tree.Root()));
}

const char* g_skinFolder = nullptr;
int SkinOnly(int folder, char* buffer, size_t size) {
    if (folder != CfgTree::kStyleSkinFolder || g_skinFolder == nullptr) return 0;
    snprintf(buffer, size, "%s", g_skinFolder);
    return 1;
}

TEST_F(CfgTreeFileTest, StyleFilesFallBackToTheSkinFolder) {
    m_dir.Write("skin/day.sty", "[Road]\n\"Color\"=\"red\"\n");
    g_skinFolder = "\\skin";
    CfgTree::SetStyleFolderSource(SkinOnly);
    CfgTree tree(Dir().c_str());
    char text[16];
    int found = 0;
    EXPECT_EQ(tree.GetStringAt("day\\Road", "Color", text, sizeof text, &found, CfgTree::kFileSty), 1);
    EXPECT_STREQ(text, "red");
    // A style that exists nowhere is an empty tree, not a failure.
    EXPECT_EQ(tree.Load("night\\Road", CfgTree::kFileSty), 1);
    CfgTree::SetStyleFolderSource(nullptr);
    g_skinFolder = nullptr;
}

// A style file that is not there yet may come with a content update while the program runs.
TEST_F(CfgTreeFileTest, AStyleFileFoundNowhereIsLookedForAgain) {
    CfgTree tree(Dir().c_str());
    char text[16];
    int found = 0;
    EXPECT_EQ(tree.GetStringAt("night\\Road", "Color", text, sizeof text, &found, CfgTree::kFileSty), 0);
    EXPECT_EQ(tree.FindSection("night"), nullptr) << "not remembered as read";
    m_dir.Write("night.sty", "[Road]\n\"Color\"=\"blue\"\n");
    EXPECT_EQ(tree.GetStringAt("night\\Road", "Color", text, sizeof text, &found, CfgTree::kFileSty), 1);
    EXPECT_STREQ(text, "blue");
}

TEST_F(CfgTreeFileTest, TextsAreCutToTheBuffer) {
    m_dir.Write("user.cfg", "[A]\n\"t\"=\"abcdef\"\n\"e\"=\"\"\n\"i\"=3\n");
    CfgTree tree(Dir().c_str());
    char text[4] = "zzz";
    int found = 0;
    EXPECT_EQ(tree.GetStringAt("user\\A", "t", text, sizeof text, &found, CfgTree::kFileCfg), 1);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(tree.GetStringAt("user\\A", "e", text, sizeof text, &found, CfgTree::kFileCfg), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(tree.GetStringAt("user\\A", "i", text, sizeof text, &found, CfgTree::kFileCfg), 0);
    EXPECT_EQ(found, 0);
    EXPECT_STREQ(text, "");
}

TEST_F(CfgTreeFileTest, SaveReplacesTheFileWithTheWrittenForm) {
    m_dir.Write("user.cfg", "; old\n[B]\n\"x\"=0x1F\n");
    CfgTree tree(Dir().c_str());
    ASSERT_EQ(tree.SetIntAt("User\\A", "n", 4, 0, false), 1);
    ASSERT_EQ(tree.SetIntAt("User\\B", "x", 31, 0, false), 1)
        << "set through the tree, so decimal from now on";
    EXPECT_EQ(tree.Save("user\\A"), 1);
    EXPECT_EQ(m_dir.Read("user.cfg"), "[A]\n\"n\"=4\n\n[B]\n\"x\"=31\n\n");
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("user.cfg.tmp"))) << "renamed into place";

    CfgTree blank(Dir().c_str());
    EXPECT_EQ(blank.Save("nothing\\A"), 0);
    EXPECT_FALSE(CfgTree(Dir().c_str()).Load("nothing\\A", CfgTree::kFileCfg));
}

TEST_F(CfgTreeFileTest, SaveCreatesMissingFolders) {
    CfgTree tree("/deep/er/");
    ASSERT_EQ(tree.SetStringAt("user\\A", "s", "v", false), 1);
    EXPECT_EQ(tree.Save("user"), 1);
    EXPECT_EQ(m_dir.Read("deep/er/user.cfg"), "[A]\n\"s\"=\"v\"\n\n");
}

} // namespace
