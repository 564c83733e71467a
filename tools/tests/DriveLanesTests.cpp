// The turn view over a drive: the hand-written motorway exit (tools/mapset/tests/data/motorway-exit.osm,
// the A8's three lanes forking at exit 56 "Monaco") imported by the map-set command and driven off the
// motorway onto the ramp.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"

namespace {

// Five minutes, in milliseconds. Each child process gets the full wait for itself, so the suite as
// a whole may take several times that.
constexpr uint32_t kGenerousMs = 300000;

// Two map sets, "exit" and "plain", are imported once and shared by the tests. Each test runs the
// drive tool on one of them and judges the lines it printed, by their text and by their order.
class DriveLanesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new testsupport::TempDir;
        testsupport::ChildProcess import;
        const std::string extract =
            std::string(TROVELA_SOURCE_DIR) + "/tools/mapset/tests/data/motorway-exit.osm";
        // A failed start short-circuits the wait. The failure is stored as text instead of being
        // asserted here, and SetUp turns it into a failure of each test.
        if (!import.Start(MAPSET_PATH, {"import", extract, s_dir->File("exit")}) ||
            import.WaitForExit(kGenerousMs) != 0)
            s_error = "import: " + import.Output();
        s_import = import.Output();
        // The same exit with its lane counts but without turn:lanes.
        std::ifstream in(extract);
        std::stringstream text;
        text << in.rdbuf();
        std::string plain = text.str();
        const std::string tag = "<tag k=\"turn:lanes\" v=\"through|through|slight_right\"/>";
        // The tag is matched character for character, and the check is needed because erase at
        // npos would throw. If the extract's tag were written differently, "plain" would equal
        // "exit" and the lane test's check on the plain set would fail.
        if (plain.find(tag) != std::string::npos) plain.erase(plain.find(tag), tag.size());
        testsupport::ChildProcess counts;
        // The message is appended, so a failure of the first import stays readable beside this
        // one.
        if (!counts.Start(MAPSET_PATH, {"import", s_dir->Write("plain.osm", plain), s_dir->File("plain")}) ||
            counts.WaitForExit(kGenerousMs) != 0)
            s_error += "import without turn:lanes: " + counts.Output();
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so no drive starts on a set that
    // was not imported.
    void SetUp() override { ASSERT_TRUE(s_error.empty()) << s_error; }
    // From the A8 west of the junction to the main road south of the ramp's end.
    static std::vector<std::string> Drive(const std::string& set = "exit",
                                          const std::vector<std::string>& extra = {}) {
        testsupport::ChildProcess drive;
        std::vector<std::string> args{s_dir->File(set), "43.7000,7.4020", "43.6850,7.4500"};
        args.insert(args.end(), extra.begin(), extra.end());
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void. After a
        // failure the caller still gets whatever lines there are.
        EXPECT_TRUE(drive.Start(DRIVE_PATH, args));
        EXPECT_EQ(drive.WaitForExit(kGenerousMs), 0) << drive.Output();
        std::vector<std::string> lines;
        std::istringstream in(drive.Output());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Index of the first line at or after `from` that begins with the text, or -1. Text further
    // along a line does not count. `from` must not be negative, so callers assert an index before
    // searching on from it.
    static int Find(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
        for (int i = from; i < int(lines.size()); ++i)
            if (lines[i].rfind(text, 0) == 0) return i;
        return -1;
    }

    static inline testsupport::TempDir* s_dir = nullptr;
    static inline std::string s_error;
    static inline std::string s_import;
};

} // namespace

TEST_F(DriveLanesTest, TheExitsSignShowsBeforeTheRampAndGoesOnceItIsPassed) {
    EXPECT_NE(s_import.find("lanes: 2 links, 3 connections; signs: 1 posts, 1 connections"),
              std::string::npos)
        << s_import;
    const std::vector<std::string> lines = Drive();
    const int sign = Find(lines, "SIGN \"56\" \"Monaco\" angle ");
    // At least 1, not 0, because the line before the sign is read next.
    ASSERT_GE(sign, 1);
    EXPECT_EQ(lines[sign - 1], "SIGNS 1");
    EXPECT_NE(lines[sign].find(" route"), std::string::npos) << lines[sign];
    const int gone = Find(lines, "SIGNS 0", sign);
    EXPECT_GT(gone, sign);
    const int summary = Find(lines, "drive: ");
    ASSERT_GE(summary, 0);
    // The two changes are the sign appearing and going. The leading comma keeps a count such as 12
    // from matching.
    EXPECT_NE(lines[summary].find(", 2 sign changes"), std::string::npos) << lines[summary];
}

TEST_F(DriveLanesTest, TheRightLaneTakesTheRampUntilItIsPassed) {
    const std::vector<std::string> lines = Drive();
    // Left to right: two lanes going on (other arrows, straight), the right one to take, keeping right.
    const int shown = Find(lines, "LANES 3 shown: /S /S *KR");
    ASSERT_GE(shown, 0);
    // If no sign was printed, the right side is -1 and the comparison fails, as it should.
    EXPECT_EQ(Find(lines, "LANES 3 shown: /S /S *KR") < Find(lines, "SIGN \"56\""), true)
        << "lanes a mile ahead, signs half a mile";
    const int instructions = Find(lines, "LANEINSTR 1 junctions: 3");
    // Together with the next check this fixes the order: lanes shown, instruction given, lanes
    // hidden. A missing line gives -1 and fails too.
    EXPECT_GT(instructions, shown);
    const int hidden = Find(lines, "LANES 0 hidden:", shown);
    EXPECT_GT(hidden, instructions);
    const int summary = Find(lines, "drive: ");
    ASSERT_GE(summary, 0);
    EXPECT_NE(lines[summary].find(" lane changes"), std::string::npos) << lines[summary];

    // Lane counts alone make no lane assist.
    const std::vector<std::string> plain = Drive("plain");
    EXPECT_EQ(Find(plain, "LANES 3"), -1);
    // The sign still appears, so the missing lanes are not due to a drive that never came to the
    // exit.
    EXPECT_GE(Find(plain, "SIGN \"56\" \"Monaco\""), 0);
}

TEST_F(DriveLanesTest, TheJunctionViewShowsBothArmsAndTheRampsSignUntilTheFork) {
    const std::vector<std::string> lines = Drive();
    int junction = -1;
    for (int i = 0; i < int(lines.size()) && junction < 0; ++i)
        if (lines[i].rfind("JUNCTION ", 0) == 0 && lines[i].find(" lanes 3 arms 2") != std::string::npos)
            junction = i;
    ASSERT_GE(junction, 0);
    // The two lines after the junction are read as its arms, so both must exist.
    ASSERT_LT(junction + 2, int(lines.size()));
    // Straight on, fed by the two left lanes into two; the ramp, fed by the right lane, is the route's.
    EXPECT_EQ(lines[junction + 1], "ARM 0 fed 2 out 2 left 1");
    EXPECT_EQ(lines[junction + 2].rfind("ARM ", 0), 0u);
    EXPECT_NE(lines[junction + 2].find(" fed 1 out 1 left 3 route sign \"56\" \"Monaco\""), std::string::npos)
        << lines[junction + 2];
    EXPECT_GT(Find(lines, "JUNCTION none", junction), junction);
    const int summary = Find(lines, "drive: ");
    ASSERT_GE(summary, 0);
    EXPECT_NE(lines[summary].find(", 1 junction views"), std::string::npos) << lines[summary];

    // The debug generator lists the map's junction whatever the route.
    const std::vector<std::string> fabricated = Drive("exit", {"--fabricate"});
    // "JUNCTION none" begins with the same prefix, so this also demands that no such line comes
    // earlier. Two misses would compare equal at -1, which the next check rules out.
    EXPECT_EQ(Find(fabricated, lines[junction]), Find(fabricated, "JUNCTION ")) << "the same junction first";
    EXPECT_GE(Find(fabricated, lines[junction]), 0);
}

TEST_F(DriveLanesTest, TheJunctionPictureOfTheExitIsOnePngOfTwoBranchesTakingTheRightOne) {
    testsupport::TempDir out;
    const std::vector<std::string> lines = Drive("exit", {"--junction-frames", out.Path()});
    std::vector<std::string> pictures;
    for (const std::string& line : lines)
        if (line.rfind("JUNCTIONPNG ", 0) == 0) pictures.push_back(line);
    ASSERT_EQ(pictures.size(), 1u);
    const std::string file = out.File("junction-0001.png");
    EXPECT_EQ(pictures[0], "JUNCTIONPNG " + file + " branches 2 take 1");
    // The PNG's header: width and height big-endian after "IHDR".
    std::ifstream png(file, std::ios::binary);
    // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of "IHDR", then
    // width at 16 and height at 20. A missing or shorter file fails the stream check below.
    std::vector<unsigned char> head(24);
    png.read(reinterpret_cast<char*>(head.data()), 24);
    ASSERT_TRUE(png.good());
    // The bytes 00 00 01 E0 give 256 + 224 = 480. The casts come before the shifts because a plain
    // byte would be promoted to signed int.
    const auto word = [&head](int at) {
        return (uint32_t(head[at]) << 24) | (uint32_t(head[at + 1]) << 16) | (uint32_t(head[at + 2]) << 8) |
               head[at + 3];
    };
    EXPECT_EQ(word(16), 480u);
    EXPECT_EQ(word(20), 272u);
    EXPECT_NE(lines.back().find(", 1 junction frames"), std::string::npos) << lines.back();
}
