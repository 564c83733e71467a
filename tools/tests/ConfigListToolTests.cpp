// configlist as a user runs it on a program folder of the test's own: the rows a text lists, the
// editor's OK and reset into the folder's user.cfg, and the names and arguments it refuses.
#include <gtest/gtest.h>

#include <string>

#include "ToolRun.h"
#include "testsupport/TempDir.h"

namespace {

// The arguments are pasted into the command line as they stand, so a caller puts single quotes
// round a text with blanks or backslashes.
tooltest::Outcome ConfigList(const testsupport::TempDir& folder, const std::string& arguments) {
    return tooltest::RunCommand(std::string(CONFIGLIST_PATH) + " " + folder.Path() + " " + arguments);
}

// The steps share one folder and build on each other: each run finds user.cfg as the run before
// left it.
TEST(ConfigListTool, ListsSetsAndResetsAsTheEditorDoes) {
    testsupport::TempDir folder;
    // Starts at 1 so that the later reset to 0 is a visible change.
    folder.Write("user.cfg", "[User Settings]\n\"DistUnits\"=1\n");
    tooltest::Outcome run = ConfigList(folder, "DISTunits");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "User Settings\\DistUnits\nValue: 1\n");

    // The name is found in any letter case and printed in its own spelling. The number is read
    // past leading blanks up to the first character that is no digit, giving -12.
    run = ConfigList(folder, "--set 'gps\\trail' '  -12abc'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "GPS\\Trail\nValue: -12\n");
    run = ConfigList(folder, "--set 'GPS\\Trail' abc");
    EXPECT_EQ(run.output, "GPS\\Trail\nValue: 0\n") << "no digits: 0";
    run = ConfigList(folder, "--set 'PolygonFilesToBeCopied\\File01' 'my coast.chn'");
    EXPECT_EQ(run.output, "PolygonFilesToBeCopied\\File01\nValue: my coast.chn\n");
    // Looks into the file itself, since the printed value alone would not prove it was saved.
    EXPECT_NE(folder.Read("user.cfg").find("\"File01\"=\"my coast.chn\""), std::string::npos) << folder.Read("user.cfg");

    run = ConfigList(folder, "--reset 'PolygonFilesToBeCopied\\File01'");
    EXPECT_EQ(run.output, "PolygonFilesToBeCopied\\File01\nValue: coast.chn\n");
    run = ConfigList(folder, "--reset 'User Settings\\DistUnits'");
    EXPECT_EQ(run.output, "User Settings\\DistUnits\nValue: 0\n");
    // A separate run, so the 0 has outlasted the one that reset it.
    EXPECT_EQ(ConfigList(folder, "distunits").output, "User Settings\\DistUnits\nValue: 0\n");

    // An unknown setting ends with 1, wrong arguments with 2.
    run = ConfigList(folder, "--set 'No\\SuchSetting' 1");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "configlist: no setting No\\SuchSetting\n");
    EXPECT_EQ(ConfigList(folder, "--set 'GPS\\Trail'").status, 2);
    EXPECT_EQ(ConfigList(folder, "a b").status, 2);
    EXPECT_EQ(ConfigList(folder, std::string(1000, 'q')).output, "");
}

} // namespace
