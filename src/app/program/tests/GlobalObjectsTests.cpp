// The program's global objects: made with nothing initialised and nothing read, each after the modules
// it depends on, and shut down at exit in the reverse of the order built (seen through tools/modules in
// a process of its own). The first test must run first: it sees the modules as making left them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/program/GlobalObjects.h"
#include "config/ConfigStore.h"
#include "dqorutil/CModule.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"
#include "trip/TripFile.h"

namespace {

constexpr uint32_t kGenerousMs = 120000;

bool IsEmptyFolder(const std::string& path) {
    return std::filesystem::is_empty(path);
}

TEST(GlobalObjects, MakingBuildsEveryModuleUninitialisedUnreferencedAndReadsNoFile) {
    testsupport::TempDir program, device;
    SetProgramFileName(program.File("trovela").c_str());
    setenv(platform::fs::kDeviceRootVariable, device.Path().c_str(), 1);

    ConstructGlobalObjects();

    std::set<const CModule*> distinct;
    for (const GlobalObjectRow& row : GlobalObjectTable()) {
        CModule& module = row.make();
        distinct.insert(&module);
        EXPECT_STREQ(module.GetName(), row.name);
        EXPECT_FALSE(module.IsInitialised()) << row.name;
        EXPECT_FALSE(module.IsShutDown()) << row.name;
        EXPECT_EQ(module.RefCount(), 0) << row.name;
        EXPECT_EQ(module.DependencyCount(), 0u) << row.name;
    }
    EXPECT_EQ(distinct.size(), GlobalObjectTable().size());
    EXPECT_TRUE(IsEmptyFolder(program.Path())) << "no \"user.cfg\" or any other file";
    EXPECT_TRUE(IsEmptyFolder(device.Path()));
    EXPECT_EQ(InstalledConfigStore(), nullptr);

    unsetenv(platform::fs::kDeviceRootVariable);
    SetProgramFileName(nullptr);
}

// The dependencies a module declares are read by taking one reference and releasing it. A module is
// made by the first row whose make reaches it: that row's own module or one it needs, directly or not.
TEST(GlobalObjects, EveryModuleIsBuiltAfterItsDependenciesAndOnlyByTheFirstRowThatNeedsIt) {
    ConstructGlobalObjects();
    const auto rows = GlobalObjectTable();
    std::map<const CModule*, std::string> names;
    for (const GlobalObjectRow& row : rows)
        names[&row.make()] = row.name;

    std::map<const CModule*, std::vector<const CModule*>> needs;
    for (const GlobalObjectRow& row : rows) {
        CModule& module = row.make();
        module.AddRef();
        for (uint32_t i = 0; i < module.DependencyCount(); ++i)
            needs[&module].push_back(module.Dependency(i));
        module.Release();
        EXPECT_EQ(module.RefCount(), 0) << row.name;
    }
    for (const auto& [module, dependencies] : needs)
        for (const CModule* dependency : dependencies) {
            ASSERT_TRUE(names.count(dependency))
                << names[module] << " needs " << dependency->GetName() << ", which has no row";
            EXPECT_LT(dependency->ConstructionNumber(), module->ConstructionNumber())
                << names[module] << " needs " << names[dependency];
        }

    // Everything a module needs, directly or not.
    std::function<void(const CModule*, std::set<const CModule*>&)> reach =
        [&](const CModule* module, std::set<const CModule*>& seen) {
            for (const CModule* dependency : needs[module])
                if (seen.insert(dependency).second) reach(dependency, seen);
        };
    for (size_t own = 0; own < rows.size(); ++own) {
        const CModule& module = rows[own].make();
        size_t builder = 0;
        while (rows[builder].make().ConstructionNumber() < module.ConstructionNumber())
            ++builder;
        EXPECT_LE(builder, own) << rows[own].name;
        if (builder == own) continue;
        std::set<const CModule*> needed;
        reach(&rows[builder].make(), needed);
        EXPECT_TRUE(needed.count(&module)) << rows[own].name << " was made by the row of "
                                           << rows[builder].name << ", which does not need it";
    }
}

// The default road-speed sets of the trip header keys, in their order and with their lengths.
TEST(GlobalObjects, TripTableNamesTheRoadSpeedSetsInOrder) {
    const std::pair<std::u16string_view, size_t> sets[] = {
        {u"DefAutoRoadSpeeds", 17},       {u"DefVanRoadSpeeds", 16},     {u"DefRVRoadSpeeds", 15},
        {u"DefTruckRoadSpeeds", 18},      {u"DefBusRoadSpeeds", 16},     {u"DefTruckEditRoadSpeeds", 22},
        {u"DefMotorcycleRoadSpeeds", 23}, {u"DefBicycleRoadSpeeds", 20}, {u"DefWalkingRoadSpeeds", 20},
        {u"DefCrowRoadSpeeds", 17},       {u"DefCarpoolSpeeds", 16},     {u"DefTaxiSpeeds", 13},
        {u"DefRoadSpeeds", 13},
    };
    int first = 0;
    while (first < kTripHeaderKeyCount && std::u16string_view(TripHeaderTable[first].key) != sets[0].first)
        ++first;
    ASSERT_LE(first + int(std::size(sets)), kTripHeaderKeyCount);
    for (size_t i = 0; i < std::size(sets); ++i) {
        const std::u16string_view key = TripHeaderTable[first + int(i)].key;
        EXPECT_EQ(key, sets[i].first) << i;
        EXPECT_EQ(key.size(), sets[i].second) << i;
    }
}

// tools/modules run as a user runs it, from a folder of its own (so the settings file that using
// Config makes lands there) on an empty device.
class ModulesToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_tool = m_program.File("modules");
        std::error_code error;
        if (link(MODULES_TOOL, m_tool.c_str()) != 0) std::filesystem::copy_file(MODULES_TOOL, m_tool, error);
        ASSERT_FALSE(error) << error.message();
        setenv(platform::fs::kDeviceRootVariable, m_device.Path().c_str(), 1);
    }
    void TearDown() override { unsetenv(platform::fs::kDeviceRootVariable); }

    struct Run {
        int status = -1;
        std::vector<std::string> lines;
    };
    Run Start(const std::vector<std::string>& arguments) {
        testsupport::ChildProcess child;
        Run run;
        if (!child.Start(m_tool, arguments)) return run;
        run.status = child.WaitForExit(kGenerousMs);
        std::istringstream output(child.Output());
        for (std::string line; std::getline(output, line);)
            run.lines.push_back(line);
        return run;
    }

    testsupport::TempDir m_program, m_device;
    std::string m_tool;
};

TEST_F(ModulesToolTest, ExitShutsDownExactlyTheModulesUsedOnceEachDependentsFirst) {
    const size_t rows = GlobalObjectTable().size();
    struct Case {
        std::string uses;
        std::vector<std::string> mustShutDown;
    };
    const Case cases[] = {{"", {}}, {"Config,Data,Trip", {"Trip", "Data", "Config", "DQorUtil"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uses);
        const Run run =
            Start(c.uses.empty() ? std::vector<std::string>{} : std::vector<std::string>{"--use", c.uses});
        ASSERT_EQ(run.status, 0);
        ASSERT_GT(run.lines.size(), rows);
        // The order built: every module once, numbers rising.
        std::set<std::string> built;
        unsigned last = 0;
        for (size_t i = 0; i < rows; ++i) {
            unsigned number = 0;
            char name[64] = {};
            ASSERT_EQ(std::sscanf(run.lines[i].c_str(), "%u %63s", &number, name), 2) << run.lines[i];
            EXPECT_GT(number, last) << run.lines[i];
            last = number;
            built.insert(name);
        }
        EXPECT_EQ(built.size(), rows);
        size_t constructed = 0, initialised = 0;
        ASSERT_EQ(std::sscanf(run.lines[rows].c_str(), "modules: %zu constructed, %zu initialised",
                              &constructed, &initialised),
                  2)
            << run.lines[rows];
        EXPECT_EQ(constructed, rows);

        std::map<std::string, size_t> at;
        for (size_t i = rows + 1; i < run.lines.size(); ++i) {
            ASSERT_EQ(run.lines[i].rfind("uninit ", 0), 0u) << run.lines[i];
            const std::string name = run.lines[i].substr(7);
            EXPECT_TRUE(built.count(name)) << name;
            EXPECT_TRUE(at.emplace(name, i).second) << name << " twice";
        }
        // Every module used, and only those, is shut down: as many as were initialised.
        EXPECT_EQ(at.size(), initialised);
        for (const std::string& name : c.mustShutDown)
            EXPECT_TRUE(at.count(name)) << name;
        if (c.uses.empty()) {
            EXPECT_EQ(initialised, 0u);
            EXPECT_TRUE(IsEmptyFolder(m_device.Path()));
            continue;
        }
        EXPECT_LT(at["Data"], at["Config"]);
        EXPECT_LT(at["Trip"], at["Config"]);
        EXPECT_LT(at["Config"], at["DQorUtil"]);
        for (const char* unused : {"Map", "GrfxEngine", "Traffic", "QorAppContainer", "QORTmc"})
            EXPECT_FALSE(at.count(unused)) << unused;
    }
    // The program's folder held only the tool until Config was used.
    EXPECT_TRUE(std::filesystem::exists(m_program.File("user.cfg")));
}

TEST_F(ModulesToolTest, NamesWithoutAModuleOrAnAccessorAreRefusedBeforeAnythingIsMade) {
    for (const char* uses : {"Config,Nowhere", "QorAppContainer"}) {
        const Run run = Start({"--use", uses});
        EXPECT_EQ(run.status, 2) << uses;
        ASSERT_EQ(run.lines.size(), 1u) << uses;
        EXPECT_EQ(run.lines[0].rfind("modules: ", 0), 0u) << run.lines[0];
    }
}

} // namespace
