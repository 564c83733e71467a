// The flowtraffic tool against the project's own live service on 127.0.0.1 over the Monaco import:
// box flow becomes overrides of the links of the answered locations, some congested; route flow asks
// for the route's locations only in region 4; a wrong password fails without showing it.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/ChildProcess.h"
#include "testsupport/Gallery.h"
#include "testsupport/TempDir.h"
#include "tools/tests/ImportedMonaco.h"

namespace {

// Every test gets its own service process: SetUp starts it over the imported data, reads the port
// from its output and builds the endpoint URL from it, and TearDown stops it. Flow() runs the
// flowtraffic tool against that endpoint and turns its printed lines into a ToolRunResult, while
// the two map tests start the map renderer themselves. Results are judged by exit status and
// printed text, so the patterns here must change together with the wording of the tools and the
// service.
constexpr uint32_t kStartMs = 60000;
constexpr uint32_t kRunMs = 300000;
constexpr char kUser[] = "driver";
constexpr char kPassword[] = "pw-Monaco-42";

struct ToolRunResult {
    // Stays -1 when the tool could not be started, which matches neither the 0 nor the 1 the tests
    // expect.
    int status = -1;
    std::string output;
    uint32_t flows = 0;
    uint32_t links = 0;
    // One flow value per printed link line, in output order.
    std::vector<int> congestion;
};

class FlowTrafficToolTest : public tooltest::ImportedMonacoTest {
protected:
    void SetUp() override {
        ImportedMonacoTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // checked before the shared folder is used.
        if (IsSkipped() || HasFatalFailure()) return;
        m_passwordFile = s_dir->File("password");
        // The temporary stream closes at the end of the statement, so the password is on disk
        // before the service is told to read it.
        std::ofstream(m_passwordFile) << kPassword << "\n";
        m_wrongFile = s_dir->File("wrong");
        std::ofstream(m_wrongFile) << "not-it\n";
        // Port 0 lets the system pick a free port, so a run does not depend on a fixed one being
        // available.
        ASSERT_TRUE(
            m_service.Start(TROVELASERVICE_PATH, {"--port", "0", "--data", s_dir->File("monaco"), "--user",
                                                  kUser, "--password-file", m_passwordFile}));
        ASSERT_TRUE(m_service.WaitForOutput("listening on 127.0.0.1:", kStartMs)) << m_service.Output();
        // The text awaited above ends just before the port number, so the digits may still be on
        // their way; waiting for a newline gives them time to arrive.
        m_service.WaitForOutput("\n", 1000);
        const std::string& out = m_service.Output();
        const size_t at = out.find("listening on 127.0.0.1:");
        m_endpoint =
            "http://127.0.0.1:" + std::to_string(std::stoi(out.substr(at + 23))) + "/TrovelaWebService.asmx";
    }
    void TearDown() override {
        // TearDown also runs after a skipped or failed SetUp, when the service may never have
        // started.
        if (m_service.Running()) m_service.Stop(SIGTERM, 10000);
    }

    // The common arguments come first and the extra ones last. An empty passwordFile selects the
    // correct password, since a member cannot be a default argument.
    ToolRunResult Flow(std::vector<std::string> extra, const std::string& passwordFile = "") {
        std::vector<std::string> args = {s_dir->File("monaco"),
                                         "--endpoint",
                                         m_endpoint,
                                         "--user",
                                         kUser,
                                         "--password-file",
                                         passwordFile.empty() ? m_passwordFile : passwordFile};
        args.insert(args.end(), extra.begin(), extra.end());
        testsupport::ChildProcess tool;
        ToolRunResult run;
        if (!tool.Start(FLOWTRAFFIC_PATH, args)) return run;
        run.status = tool.WaitForExit(kRunMs);
        run.output = tool.Output();
        std::smatch m;
        // Without this summary line both counts stay 0, which the tests' lower bounds then reject.
        if (std::regex_search(run.output, m, std::regex("answered (\\d+) flows, (\\d+) links overridden"))) {
            run.flows = uint32_t(std::stoul(m[1]));
            run.links = uint32_t(std::stoul(m[2]));
        }
        // The iterator keeps a pointer to the regex, so it must be a named object that outlives
        // the loop. A line "link 0000a1b2/17 dir 0 speed 20 ref 50 flow 35" adds 35.
        const std::regex line("link [0-9a-f]{8}/\\d+ dir [01] speed \\d+ ref \\d+ flow (\\d+)");
        for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), line);
             it != std::sregex_iterator(); ++it)
            run.congestion.push_back(std::stoi((*it)[1]));
        return run;
    }

    testsupport::ChildProcess m_service;
    std::string m_endpoint;
    std::string m_passwordFile;
    std::string m_wrongFile;
};

TEST_F(FlowTrafficToolTest, ABoxOverMonacoOverridesTheLinksOfItsLocations) {
    const ToolRunResult run = Flow({"--box", "43.72,7.40", "43.76,7.45"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_GT(run.flows, 20u) << run.output;
    EXPECT_GT(run.links, 10u) << run.output;
    ASSERT_FALSE(run.congestion.empty());
    int heavy = 0, light = 0;
    for (int c : run.congestion) {
        // Only these four values are accepted. For 100, 35, 70, 35 the sums below give heavy 2 and
        // light 1, and both must end above zero.
        EXPECT_TRUE(c == 0 || c == 35 || c == 70 || c == 100) << c;
        heavy += c == 35;
        light += c == 70;
    }
    EXPECT_GT(heavy, 0) << run.output;
    EXPECT_GT(light, 0) << run.output;
    EXPECT_EQ(run.output.find(kPassword), std::string::npos);
}

TEST_F(FlowTrafficToolTest, RouteFlowNeedsRegionFour) {
    const ToolRunResult refused = Flow({"--route", "43.7393,7.4277", "43.7305,7.4180"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("route flow needs region 4"), std::string::npos) << refused.output;

    const ToolRunResult run =
        Flow({"--region", "4", "--route", "43.7393,7.4277", "43.7305,7.4180", "--bars", "--detour"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_GT(run.flows, 0u) << run.output;
    EXPECT_GT(run.links, 0u) << run.output;
    // The bars cover the route in order, some of them with flow.
    const std::regex bar("bar (\\d+) ([0-9.]+) ([0-9.]+) ([0-4])");
    // Each bar's number must equal its position, and its second distance must be larger than that
    // of the bar before: 0.4 then 0.9 passes, 0.4 twice fails. Starting at 0 also rules out an
    // empty first bar.
    double end = 0;
    int bars = 0, withFlow = 0;
    for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), bar);
         it != std::sregex_iterator(); ++it, ++bars) {
        EXPECT_EQ(std::stoi((*it)[1]), bars);
        EXPECT_GT(std::stod((*it)[3]), end);
        end = std::stod((*it)[3]);
        // A last digit of 4 counts as a bar without flow; 0 to 3 count as having it.
        withFlow += (*it)[4] != "4";
    }
    EXPECT_GT(bars, 0) << run.output;
    EXPECT_LE(bars, 51) << "regrouped to FlowBarNormalizeTo";
    EXPECT_GT(withFlow, 0) << run.output;
    // Monte Carlo to Fontvieille is short: no detour saves ten minutes there.
    EXPECT_NE(run.output.find("detour state 1 saved 0 min extra 0.000 mi"), std::string::npos) << run.output;
}

TEST_F(FlowTrafficToolTest, AWrongPasswordFailsWithoutShowingIt) {
    const ToolRunResult run = Flow({"--box", "43.72,7.40", "43.76,7.45"}, m_wrongFile);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output.find("not-it"), std::string::npos);
    // The service's own output is searched too, since it handles the rejected login.
    EXPECT_EQ(m_service.Output().find("not-it"), std::string::npos);
}

TEST_F(FlowTrafficToolTest, TheMapDrawsTheFlowOfMonteCarlosRoads) {
    const std::string png = testsupport::GalleryDir() + "/flowtraffic_maprender_monaco.png";
    testsupport::ChildProcess tool;
    ASSERT_TRUE(tool.Start(MAPRENDER_PATH, {s_dir->File("monaco"), "--center", "43.7384,7.4246", "--zoom",
                                            "11", "--size", "800x480", "--traffic", m_endpoint, "--user",
                                            kUser, "--password-file", m_passwordFile, "--out", png}));
    ASSERT_EQ(tool.WaitForExit(kRunMs), 0) << tool.Output();
    std::smatch m;
    // The match results point into this string, so it has to be a named copy that lives as long as
    // they are read.
    const std::string out = tool.Output();
    ASSERT_TRUE(std::regex_search(out, m, std::regex("flow (\\d+) bands in (\\d+) grids"))) << out;
    EXPECT_GT(std::stoi(m[1]), 20) << out;
    EXPECT_GT(std::stoi(m[2]), 0) << out;
    EXPECT_TRUE(m_service.WaitForOutput("TrafficFlowBox", kStartMs)) << "the layer asked for box flow";
}

TEST_F(FlowTrafficToolTest, AWideMapShowsTheServicesImage) {
    // Same centre and size as the test above, but zoom 6 instead of 11, which moves the report
    // from counted bands to the image line.
    const std::string png = testsupport::GalleryDir() + "/flowtraffic_maprender_monaco_image.png";
    testsupport::ChildProcess tool;
    ASSERT_TRUE(tool.Start(MAPRENDER_PATH, {s_dir->File("monaco"), "--center", "43.7384,7.4246", "--zoom",
                                            "6", "--size", "800x480", "--traffic", m_endpoint, "--user",
                                            kUser, "--password-file", m_passwordFile, "--out", png}));
    ASSERT_EQ(tool.WaitForExit(kRunMs), 0) << tool.Output();
    EXPECT_NE(tool.Output().find("flow image shown"), std::string::npos) << tool.Output();
    // "TrafficFlowBox" is a prefix of this name, so the full name is needed to prove that an image
    // was requested.
    EXPECT_TRUE(m_service.WaitForOutput("TrafficFlowBoxImage", kStartMs));
}

} // namespace
