/*
 * Checks the text form of style sheets at two levels. The first test runs the built tool on the
 * project's own sheets and compares files and output; the others call Compile and Dump directly.
 * Compiled bytes are also read back through the loader's StyleTable and StyleIndex, so a wrong
 * offset in the compiler's field table shows up as a wrong value there, even where Compile and
 * Dump agree with each other.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "StyleSheetText.h"
#include "grfxengine/StyleSheet.h"
#include "testsupport/TempDir.h"

namespace {

// Serves texts and binary sheets alike. A file that cannot be opened reads as an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the command and answers its exit status, with its standard output in out.
int RunCommand(const std::string& command, std::string* out) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    size_t n;
    out->clear();
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out->append(buffer, n);
    // pclose returns a wait status, not the exit code, so the code has to be unpacked. A command
    // ended by a signal has none and counts as -1.
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Holds the loader's table for one scope and releases it at the end, also when an ASSERT leaves
// the test early.
struct Table {
    StyleTable* table = nullptr;
    explicit Table(const std::string& sheet)
        : table(StyleTable::FromBytes("t", reinterpret_cast<const uint8_t*>(sheet.data()), sheet.size(), {})) {}
    ~Table() {
        if (table) table->Release();
    }
};

} // namespace

// Build has to succeed before dump has a file to read, hence the ASSERTs on the exit status.
TEST(StyleSheetTool, TheProjectsSheetsCompileAndDumpBackToTheirText) {
    testsupport::TempDir dir;
    for (const char* name : {"guistyles", "international", "autumn"}) {
        const std::string text = std::string(TROVELA_SOURCE_DIR) + "/content/styles/" + name + ".txt";
        const std::string sheet = dir.File(std::string(name) + ".stb");
        std::string out;
        ASSERT_EQ(RunCommand(std::string(STYLESHEET_PATH) + " build " + text + " " + sheet, &out), 0) << name;
        ASSERT_EQ(RunCommand(std::string(STYLESHEET_PATH) + " dump " + sheet, &out), 0) << name;
        // Holds only while the project's texts are canonical: a blank line, a field written as 0
        // or fields in another order would compile well and still differ here.
        EXPECT_EQ(out, ReadText(text)) << name;
        // Every style this piece draws with is there, found by the loader's own index.
        Table t(ReadText(sheet));
        ASSERT_NE(t.table, nullptr);
        StyleIndex* index = StyleIndex::Create(*t.table);
        ASSERT_NE(index, nullptr);
        // The lookups use EXPECT so that a missing style does not skip the index's Release below.
        for (const char* style : {"ArrowOuter", "ArrowInner", "SignArrowOuter", "SignArrowInner"}) {
            EXPECT_GE(index->FindNarrow(style), 0) << name << " " << style;
            EXPECT_GE(index->FindNarrow((std::string(style) + "_Disabled").c_str()), 0) << name << " " << style;
        }
        EXPECT_GE(index->FindNarrow("InterstateRed"), 0) << name;
        index->Release();
    }
}

// The values sit where a mix-up would show: negative numbers in one and two bytes, 255 in an
// unsigned byte, a list ending in 0 and a colour with all bits set.
TEST(StyleSheetText, FieldsLandInTheRecordAsTheLoaderReadsThem) {
    std::string sheet, error;
    ASSERT_TRUE(stylesheet::Compile("\nRoad lineWidth=-3 lineColour=0x123456 extraValue=-2 "
                                    "gradientStops=10,20,30,100,0 fontExtra=1,255 textColour=0xFFFFFFFF "
                                    "imageName=ab\n\n",
                                    &sheet, &error))
        << error;
    // One record from three lines: the blank ones add nothing.
    ASSERT_EQ(sheet.size(), StyleSheetHeader::kBytes + StyleEntry::kBytes);
    Table t(sheet);
    DrawStyle s{};
    t.table->GetEntry(0)->ToDrawStyle(&s);
    EXPECT_STREQ(t.table->GetEntry(0)->Name(), "Road");
    EXPECT_EQ(s.lineWidth, -3);
    EXPECT_EQ(s.lineColour, 0x123456u);
    EXPECT_EQ(s.extraValue, -2);
    EXPECT_EQ(s.gradientStops[2], 30);
    EXPECT_EQ(s.gradientStops[3], 100);
    EXPECT_EQ(s.fontExtra[1], 255);
    EXPECT_EQ(s.textColour, kKeepTextColour);
    EXPECT_STREQ(s.imageName, "ab");
    std::string text;
    ASSERT_TRUE(stylesheet::Dump(sheet, &text, &error));
    // Matches the input because its fields already stood in canonical order, with imageName last.
    EXPECT_EQ(text, "Road lineWidth=-3 lineColour=0x123456 extraValue=-2 gradientStops=10,20,30,100,0 "
                    "fontExtra=1,255 textColour=0xFFFFFFFF imageName=ab\n");
}

TEST(StyleSheetText, BadLinesAreRefusedWithTheirLineNumber) {
    const std::string name33(33, 'n');
    // Each line breaks one rule. 128 and -129 lie just outside a signed byte, 0x100000000 needs a
    // 33rd bit, and "wide" with its terminator reaches the byte of fontSize.
    const char* const lines[] = {
        "Road lineWidth=128",          "Road lineWidth=-129",        "Road lineColour=-1",
        "Road lineColour=0x100000000", "Road width=3",               "Road lineWidth",
        "Road lineWidth=3 lineWidth=4", "Road gradientStops=1,2",    "Road gradientStops=1,2,3,4,5,",
        "Road lineWidth=3x",           "lineWidth=3",                "Road imageName=",
        "Road imageName=wide fontSize=12",
        "Road fontSize=-4",            "Road fontSize=128",
    };
    for (const char* line : lines) {
        std::string sheet, error;
        // A good line goes first, so the number in the message has to be counted and cannot be a
        // fixed 1.
        EXPECT_FALSE(stylesheet::Compile(std::string("Fine lineWidth=1\n") + line + "\n", &sheet, &error)) << line;
        // rfind from position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
    }
    std::string sheet, error;
    EXPECT_FALSE(stylesheet::Compile(name33 + " lineWidth=1", &sheet, &error));
    // Both limits exactly met: a name of 32 bytes, and an image name whose terminator is the last
    // byte before fontSize.
    EXPECT_TRUE(stylesheet::Compile(std::string(32, 'n') + " imageName=abc fontSize=12", &sheet, &error)) << error;
    // A six-character image name of a sheet from elsewhere ends inside fontExtra, whose second byte is
    // set: the record cannot be written as text.
    std::string foreign(StyleSheetHeader::kBytes + StyleEntry::kBytes, '\0');
    std::memset(&foreign[StyleSheetHeader::kBytes + StyleEntry::kImageName], 'i', 6);
    // The name takes bytes 32 to 37 and its terminator is 38, so 39 is the first byte Dump finds
    // outside it.
    foreign[StyleSheetHeader::kBytes + 39] = 1;
    std::string text;
    EXPECT_FALSE(stylesheet::Dump(foreign, &text, &error));
    EXPECT_FALSE(stylesheet::Dump(std::string(100, '\0'), &text, &error));
}
