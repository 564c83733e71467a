#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ConfigServices.h"
#include "testsupport/ModuleLog.h"
#include "testsupport/TempDir.h"

// The store's error records reach the utility module's log manager while the module is up. Category 0
// has no name, so only the file of "all" takes them.
TEST(ConfigServicesLog, ErrorsGoToTheLogOfAllWhileTheUtilityModuleIsUp) {
    testsupport::TempDir dir;
    testsupport::ModuleLog log(dir);
    ConfigServices::LogError("ConfigDefaults.cpp", 138, "Config int value is really a string %s",
                             "Directories\\SkinDir");
    std::vector<testsupport::LogLine> lines = log.Lines("all");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].category, "UNKNOWN");
    EXPECT_EQ(lines[0].level, "ERROR");
    EXPECT_EQ(lines[0].message, "Config int value is really a string Directories\\SkinDir");

    // The module has shut down: the record is dropped.
    ConfigServices::LogError("ConfigDefaults.cpp", 148, "Config string value is really an int %s",
                             "GPS\\Trail");
    EXPECT_EQ(log.Lines("all").size(), 1u);
}
