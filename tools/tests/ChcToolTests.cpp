// The connection tool run as a user runs it, in each state of the platform's network setting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolRun.h"

namespace {

tooltest::Outcome RunChc(const std::string& network, const std::string& arguments) {
    return tooltest::RunCommand("env TROVELA_NETWORK=" + network + " " + std::string(CHC_PATH) + " " + arguments);
}

bool Has(const std::string& output, const std::string& line) {
    return output.find(line + "\n") != std::string::npos;
}

} // namespace

// Watched or waited for, the answer, the states a person sees and the release's keep-cached flag.
TEST(ChcTool, ShowsTheStatesOfTheNetworkSetting) {
    struct Case {
        const char* network;
        const char* arguments;
        int status;
        std::vector<std::string> lines;
    } cases[] = {
        {"on", "", 0, {"answer 1", "released keep-cached 1", "state 3 code -1"}},
        {"on", "--async", 0, {"state 1 code 0", "answer 1", "state 2 code -1", "released keep-cached 1"}},
        {"on", "--async --release 1", 0, {"state 2 code -1", "released keep-cached 0"}},
        {"none", "", 1, {"state -1 code 32", "answer 0"}},
        // The watcher ends by itself here, and releases with its own flag or the release's, whichever
        // was set last: the flag is not looked at.
        {"none", "--async --release 1", 1, {"answer 1", "state 3 code 32"}},
        {"failing", "--async", 1, {"answer 1", "state -1 code 33"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.network) + " " + c.arguments);
        const tooltest::Outcome run = RunChc(c.network, c.arguments);
        EXPECT_EQ(run.status, c.status) << run.output;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Has(run.output, line)) << line << " missing from:\n" << run.output;
    }
    EXPECT_EQ(RunChc("on", "--release 2").status, 2);
}
