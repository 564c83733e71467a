// The navigator run in a test's own process (testsupport/ProgramRun.h) with the test's assertions: a
// temporary device holding the installed content, the program folder of the run's own, a headless
// window, questions asked on the program's UI thread.
// A test target that includes it defines CONTENT_PATH, TROVELA_SOURCE_DIR and TROVELA_PROGRAM_FOLDER.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "testsupport/ProgramRun.h"

namespace apptest {

class ProgramHarness : public testsupport::ProgramRun {
public:
    static std::string SourceContent() { return std::string(TROVELA_SOURCE_DIR) + "/content"; }

    ProgramHarness() : ProgramRun(TROVELA_PROGRAM_FOLDER), device{*this} {}

    // The content tool installs a content folder into the device.
    ::testing::AssertionResult Install(const std::string& content = SourceContent()) {
        const std::string error = ProgramRun::Install(CONTENT_PATH, content);
        if (!error.empty()) return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }

    // The device folder, as the tests name its files.
    struct Device {
        const ProgramRun& run;
        const std::string& Path() const { return run.DevicePath(); }
        std::string File(const std::string& name) const { return run.DeviceFile(name); }
    } device;
};

} // namespace apptest
