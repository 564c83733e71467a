// The power tool as a user runs it: the status of a supply folder written by the test, the sun times
// of a day and place, transitions posted to a queue the test reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/power/Power.h"
#include "testsupport/TempDir.h"
#include "tools/tests/ToolRun.h"

namespace {

using tooltest::RunCommand;

// The tests here build shell lines with this helper, run them through RunCommand and judge the
// tool by its exit status and printed text. The environment stands before the program's path, so
// the shell takes it as an assignment for that one command and the test process keeps its own
// environment unchanged. Left empty, it only leaves a leading space, which the shell skips.
std::string Power(const std::string& arguments, const std::string& environment = "") {
    return environment + " " + POWER_PATH + " " + arguments;
}

TEST(PowerTool, StatusOfTheSupplyFolder) {
    testsupport::TempDir dir;
    dir.Write("AC/type", "Mains\n");
    dir.Write("AC/online", "1\n");
    dir.Write("BAT0/type", "Battery\n");
    dir.Write("BAT0/capacity", "74\n");
    tooltest::Outcome run = RunCommand(Power("status", "TROVELA_POWER_SUPPLY_DIR=" + dir.Path()));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "ac 1 battery 74\n");
    // The same folder is used again with a capacity that is no number and an empty online file.
    // Both must come out as unknown, not as 0, which would read as an empty battery or an
    // unplugged supply.
    dir.Write("BAT0/capacity", "abc\n");
    dir.Write("AC/online", "");
    run = RunCommand(Power("status", "TROVELA_POWER_SUPPLY_DIR=" + dir.Path()));
    EXPECT_EQ(run.output, "ac unknown battery unknown\n");
}

// London at the solstices and the midnight sun at 70 N, with the published low-precision solar
// position's figures; wrong dates and points are refused.
TEST(PowerTool, SunTimesOfADayAndPlace) {
    // The output is matched as a fragment, so a refused case needs only the telling part of its
    // message. Override 0 comes with two times in decimal hours, 2.87 being about 2:52; override 1
    // is a day without sunset and -1 a day without sunrise, and neither has times to print.
    const struct {
        const char* arguments;
        int status;
        const char* output;
    } cases[] = {
        {"sun 2010-06-21 51.5,0", 0, "sunrise 2.87 sunset 21.19 override 0\n"},
        {"sun 2010-12-21 51.5,0", 0, "sunrise 7.35 sunset 16.59 override 0\n"},
        {"sun 2010-06-21 70,25", 0, "override 1\n"},
        {"sun 2010-12-21 90,0", 0, "override -1\n"},
        {"sun 2010-02-30 51.5,0", 2, "is not a date"},
        {"sun 21.06.2010 51.5,0", 2, "is not a date"},
        {"sun 2010-06-21 91,0", 2, "is not a point"},
        {"sun 2010-06-21 51.5", 2, "is not a point"},
        {"moon", 2, "usage"},
    };
    for (const auto& c : cases) {
        const tooltest::Outcome run = RunCommand(Power(c.arguments));
        EXPECT_EQ(run.status, c.status) << c.arguments << ": " << run.output;
        EXPECT_NE(run.output.find(c.output), std::string::npos) << c.arguments << ": " << run.output;
    }
}

TEST(PowerTool, PostsTransitionsToARunningNavigatorsQueue) {
    // The process id keeps test runs going on at the same time from sharing a queue.
    const std::string name = "PowerToolTest-" + std::to_string(getpid());
    // This has to come before the queue is opened below: with nobody holding the name, the post
    // must fail with status 1.
    tooltest::Outcome run = RunCommand(Power("post suspend " + name));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("no running navigator"), std::string::npos) << run.output;

    // From here the test holds the queue in the navigator's place, so the same kind of post now
    // succeeds.
    std::unique_ptr<platform::power::PowerQueue> queue(platform::power::PowerQueue::Open(name.c_str(), true));
    ASSERT_NE(queue, nullptr);
    const struct {
        const char* state;
        uint32_t flags;
    } cases[] = {{"suspend", platform::power::kStateSuspend},
                 {"on", platform::power::kStateOn},
                 {"unattended", platform::power::kStateUnattended}};
    for (const auto& c : cases) {
        run = RunCommand(Power(std::string("post ") + c.state + " " + name));
        ASSERT_EQ(run.status, 0) << run.output;
        uint8_t buffer[4096];
        // RunCommand returns only after the tool has ended, so its message is already posted when
        // Receive is called. The count is signed and is checked to be above 0 before the cast to
        // size_t, which would turn a negative result into a huge length.
        const int32_t n = queue->Receive(buffer, sizeof buffer);
        platform::power::PowerMessage message;
        ASSERT_TRUE(n > 0 && platform::power::DecodePowerMessage(buffer, size_t(n), &message)) << c.state;
        EXPECT_EQ(message.type, platform::power::kPowerTransition);
        EXPECT_EQ(message.flags, c.flags);
        EXPECT_STREQ(message.stateName, c.state);
    }
    // The queue is still open here, so status 2 is about the unknown state word and differs from
    // the 1 of an absent queue.
    run = RunCommand(Power("post asleep " + name));
    EXPECT_EQ(run.status, 2);
}

} // namespace
