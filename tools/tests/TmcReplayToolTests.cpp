// The TMC replay tool run as a user runs it over the Monaco import: messages of a readable list go
// through the simulated radio receiver onto a route across the principality, and the traffic alerts
// say what they hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ImportedMonaco.h"
#include "ToolRun.h"
#include "testsupport/TempDir.h"

namespace {

using tooltest::Outcome;
using tooltest::RunCommand;

// From the Casino of Monte-Carlo to Fontvieille.
constexpr const char* kRoute = "--route 43.7393,7.4277 43.7305,7.4180";

// A test writes a message list, has the tool play it over a fixed route through the imported set,
// and picks the lines it needs from the output by their first word. The list and the imported set
// lie in the shared folder s_dir, and Replay writes its list anew for each run.
class TmcReplayToolTest : public tooltest::ImportedMonacoTest {
protected:
    Outcome Replay(const std::string& list, const std::string& more = "") {
        const std::string path = s_dir->File("events.txt");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the tool opens the file. Opening it also empties the list of an earlier call. The
        // refusal test expects the name events.txt in the messages.
        std::ofstream(path) << list;
        return RunCommand(std::string(TMCREPLAY_PATH) + " " + s_dir->File("monaco") + " --events " + path +
                          " " + kRoute + " " + more);
    }
    static std::vector<std::string> Lines(const std::string& output, const std::string& prefix) {
        std::vector<std::string> lines;
        std::istringstream in(output);
        // A search backwards from position 0 can match only at the start of the line, so a prefix
        // further along does not count. The lines keep their printed order, which the tests on two
        // alerts rely on.
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        return lines;
    }
};

TEST_F(TmcReplayToolTest, AClosureHalfwayAlongTheRouteIsOneTrafficAlertOnTheRoute) {
    const Outcome run = Replay("# a closure where the route is half done\nadd 401 @route:0.5 + 1\n");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> alerts = Lines(run.output, "alert ");
    ASSERT_EQ(alerts.size(), 1u) << run.output;
    EXPECT_NE(alerts[0].find(" event 401 onroute 1 "), std::string::npos) << alerts[0];
    // Comparing whole vectors asks for exactly one code line with exactly this text; a second code
    // or a longer line fails.
    EXPECT_EQ(Lines(run.output, "code "), std::vector<std::string>{"code 5"}) << "traffic ahead";
    EXPECT_EQ(Lines(run.output, "location ").size(), 1u) << run.output;
}

// The alert's description is the event's text of the installed language, as the driving screen shows
// it: the imported set's folders beside the speech folder of the installed content.
TEST_F(TmcReplayToolTest, AnAlertDescribesItsEventInTheInstalledTexts) {
    namespace fs = std::filesystem;
    testsupport::TempDir content, device;
    const Outcome install = RunCommand(std::string(CONTENT_PATH) + " install " + TROVELA_SOURCE_DIR + "/content " +
                                       content.Path());
    ASSERT_EQ(install.status, 0) << install.output;
    // The device folder is put together from links, so the imported set is neither copied nor
    // changed. The speech folder is linked afterwards from the installed content; create_symlink
    // throws if the name is already taken.
    for (const fs::directory_entry& entry : fs::directory_iterator(s_dir->File("monaco")))
        fs::create_symlink(entry.path(), fs::path(device.Path()) / entry.path().filename());
    fs::create_symlink(fs::path(content.Path()) / "trovela" / "speech", fs::path(device.Path()) / "speech");
    const std::string path = s_dir->File("closure.txt");
    std::ofstream(path) << "add 401 @route:0.5 + 1\n";
    const Outcome run =
        RunCommand(std::string(TMCREPLAY_PATH) + " " + device.Path() + " --events " + path + " " + kRoute);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> alerts = Lines(run.output, "alert ");
    ASSERT_EQ(alerts.size(), 1u) << run.output;
    // The last " | " starts the description, and the comparison runs to the end of the line, so
    // nothing may follow "closed".
    EXPECT_EQ(alerts[0].substr(alerts[0].rfind(" | ")), " | closed") << alerts[0];
}

TEST_F(TmcReplayToolTest, TwoMessagesComeInTheirOrderAndDistancesInTheUsersUnits) {
    // The queue at 0.2 of the route is added before the closure at 0.5, so list order and order
    // along the route agree: index 0 is event 101 and index 1 is event 401 in both runs.
    const std::string list = "add 101 @route:0.2 + 2 30\nwait 1\nadd 401 @route:0.5 + 1\n";
    const Outcome miles = Replay(list);
    const Outcome kilometres = Replay(list, "--km");
    ASSERT_EQ(miles.status, 0) << miles.output;
    ASSERT_EQ(kilometres.status, 0) << kilometres.output;
    const std::vector<std::string> mi = Lines(miles.output, "alert "),
                                   km = Lines(kilometres.output, "alert ");
    ASSERT_EQ(mi.size(), 2u) << miles.output;
    ASSERT_EQ(km.size(), 2u) << kilometres.output;
    EXPECT_NE(mi[0].find(" event 101 onroute 1 "), std::string::npos) << mi[0];
    EXPECT_NE(mi[1].find(" event 401 onroute 1 "), std::string::npos) << mi[1];
    // "... onroute 1 <distance> | ...": the same place in both units.
    const auto distance = [](const std::string& line) {
        // The 10 is the length of "onroute 1 ", so the number starts right behind it and ends at
        // the next space: "onroute 1 0.42 | " gives 0.42.
        const size_t at = line.find("onroute 1 ") + 10;
        return std::stod(line.substr(at, line.find(' ', at) - at));
    };
    EXPECT_GT(distance(mi[1]), distance(mi[0])) << "the queue comes before the closure";
    // A mile is 1.609344 km. The tolerance leaves room for the rounding of the two printed
    // distances.
    EXPECT_NEAR(distance(km[1]), distance(mi[1]) * 1.609344, 0.02);
}

TEST_F(TmcReplayToolTest, ListsItCannotReadFailAndNameTheirLine) {
    struct Case {
        const char* list;
        const char* said;
    };
    const Case cases[] = {
        {"add 401 @route:0.5 x 1\n", "events.txt:1: not a command"},
        {"wait 1\nclear 401\n", "events.txt:2: not a command"},
        {"add 4000 761 + 1\n", "not a command"},        // no ALERT-C code
        {"add 401 761 + 9\n", "not a command"},         // extent of 3 bits
        {"add 401 @route:1.5 + 1\n", "not a location"}, // past the route's end
        {"add 401 @nowhere + 1\n", "not a location"},
    };
    for (const Case& c : cases) {
        const Outcome run = Replay(c.list);
        EXPECT_EQ(run.status, 1) << c.list << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.list << run.output;
        EXPECT_TRUE(Lines(run.output, "alert ").empty()) << c.list;
    }
    // This runs the tool directly because Replay always passes a list and a route. A wrong command
    // line ends with 2, a list that cannot be read with 1.
    EXPECT_EQ(RunCommand(std::string(TMCREPLAY_PATH) + " " + s_dir->File("monaco")).status, 2)
        << "no list, no route";
}

} // namespace
