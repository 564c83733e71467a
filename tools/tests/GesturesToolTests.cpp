// The gestures tool run as a user runs it: raw input lines in, the events the queue received out.
#include <gtest/gtest.h>

#include <string>

#include "ToolRun.h"
#include "testsupport/TempDir.h"

namespace {

tooltest::Outcome RunGestures(const std::string& arguments) {
    return tooltest::RunCommand(std::string(GESTURES_PATH) + " " + arguments);
}

} // namespace

// Every event a script becomes, with the tick it was taken at, from a file or from standard input.
TEST(GesturesTool, PrintsTheEventsAScriptBecomes) {
    struct Case {
        const char* what;
        const char* options;
        bool fromStdin;
        std::string script;
        std::string events;
    } cases[] = {
        {"a tap lands at the press point", "", false, "46 100 100 1000\n47 102 101 1030\n",
         "1000 46 press 100 100\n1030 45 tap 100 100\n"},
        {"a quick drag flicks", "", true, "# flick\n46 100 100 2000\n34 125 100 2020\n\n47 130 100 2040\n",
         "2000 46 press 100 100\n2020 35 drag 125 100\n2040 36 flick 450 0\n"},
        // The hold timer's ticks come at their own times between the lines, at the press point.
        {"a held press ticks every 200 ms", "", true, "46 50 60 0\n47 50 60 450\n",
         "0 46 press 50 60\n200 53 hold 50 60\n400 53 hold 50 60\n450 45 tap 50 60\n"},
        {"dpi 192 doubles the drag distance", "--dpi 192", true, "46 100 100 0\n34 125 100 20\n47 125 100 40\n",
         "0 46 press 100 100\n40 45 tap 100 100\n"},
        {"a zoom move carries its second finger", "", true, "41 100 100 0 200 200\n43 125 100 10 200 200\n",
         "0 41 zoom-begin 100 100 200 200\n10 41 zoom-begin 125 100 200 200\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const std::string script = dir.Write("script.txt", c.script);
        const tooltest::Outcome run = RunGestures(std::string(c.options) + (c.fromStdin ? " < " : " ") + script);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, c.events);
    }
}

// Outside input: a line that does not read is named by its number and skipped, the rest still plays,
// and the run ends as a failure.
TEST(GesturesTool, SkipsLinesThatDoNotReadAndSaysWhich) {
    testsupport::TempDir dir;
    const std::string script = dir.Write("script.txt",
                                         "46 10 20 100\n"
                                         "46 10 20\n"                 // a field short
                                         "x 10 20 110\n"              // not a number
                                         "47 10 20 4294967296\n"      // tick beyond 32 bits
                                         "47 10 20 50\n"              // tick going back
                                         "46 10 20 120 1 2\n"         // second finger off a zoom code
                                         "47 10 20 130\n");
    const tooltest::Outcome run = RunGestures(script);
    EXPECT_EQ(run.status, 1) << run.output;
    for (const char* line : {"line 2: ", "line 3: bad code \"x\"", "line 4: bad tick", "line 5: tick goes back",
                             "line 6: ", "100 46 press 10 20\n", "130 45 tap 10 20\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    EXPECT_EQ(run.output.find("line 1:"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("line 7:"), std::string::npos) << run.output;

    const tooltest::Outcome missing = RunGestures(dir.File("none.txt"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("cannot open"), std::string::npos) << missing.output;
    EXPECT_EQ(RunGestures("--dpi zero").status, 2);
}
