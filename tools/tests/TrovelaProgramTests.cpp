// The navigator run as a user runs it, headless, on a temporary device holding the installed content
// and the Monaco data set: its first frame, a second copy refused with a word while one on another device
// folder runs, a missing device folder said so, and an orderly end on SIGTERM.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "ImportedMonaco.h"

namespace {

class TrovelaProgramTest : public tooltest::ImportedMonacoTest {
protected:
    void SetUp() override {
        tooltest::ImportedMonacoTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testsupport::ChildProcess install;
        ASSERT_TRUE(install.Start(CONTENT_PATH, {"install", std::string(TROVELA_SOURCE_DIR) + "/content", m_device.Path()}));
        ASSERT_EQ(install.WaitForExit(kGenerousMs), 0) << install.Output();
        std::filesystem::create_directory_symlink(s_dir->File("monaco") + "/EU", m_device.File("trovela/EU"));
        chmod(m_runtime.Path().c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        setenv("TROVELA_HEADLESS", "1", 1);
        setenv("TROVELA_FRAME_DIR", m_frames.Path().c_str(), 1);
        setenv("TROVELA_DEVICE_ROOT", m_device.Path().c_str(), 1);
    }
    void TearDown() override {
        for (const char* name : {"XDG_RUNTIME_DIR", "TROVELA_HEADLESS", "TROVELA_FRAME_DIR", "TROVELA_DEVICE_ROOT"})
            unsetenv(name);
    }
    // Waits (real time, bounded) until the program has written its first frame.
    bool WaitForFirstFrame(testsupport::ChildProcess& program) {
        const std::string first = m_frames.File("frame_000000.png");
        for (int i = 0; i < 1200; ++i) {
            if (std::filesystem::exists(first) && std::filesystem::file_size(first) > 8) return true;
            if (program.WaitForExit(100) != testsupport::ChildProcess::kNotEnded) return false;
        }
        return false;
    }

    testsupport::TempDir m_device, m_runtime, m_frames;
};

TEST_F(TrovelaProgramTest, DrawsItsFirstFrameRefusesASecondCopyAndEndsInOrderOnSigterm) {
    testsupport::ChildProcess first, second;
    ASSERT_TRUE(first.Start(TROVELA_PATH, {}));
    ASSERT_TRUE(WaitForFirstFrame(first)) << first.Output();
    std::ifstream frame(m_frames.File("frame_000000.png"), std::ios::binary);
    char signature[8] = {};
    frame.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");

    ASSERT_TRUE(second.Start(TROVELA_PATH, {}));
    EXPECT_EQ(second.WaitForExit(kGenerousMs), 1) << second.Output();
    EXPECT_NE(second.Output().find("another copy runs on the device folder " + m_device.Path()), std::string::npos)
        << second.Output();

    // A device folder without the content says so (and the start, which has no page to show, ends).
    testsupport::TempDir otherDevice;
    setenv("TROVELA_DEVICE_ROOT", otherDevice.Path().c_str(), 1);
    testsupport::ChildProcess bare;
    ASSERT_TRUE(bare.Start(TROVELA_PATH, {}));
    EXPECT_NE(bare.WaitForExit(kGenerousMs), testsupport::ChildProcess::kNotEnded) << bare.Output();
    EXPECT_NE(bare.Output().find("no screens are installed"), std::string::npos) << bare.Output();
    // With the content, a copy on another device folder is another device: it runs beside the first.
    testsupport::ChildProcess install;
    ASSERT_TRUE(install.Start(CONTENT_PATH, {"install", std::string(TROVELA_SOURCE_DIR) + "/content", otherDevice.Path()}));
    ASSERT_EQ(install.WaitForExit(kGenerousMs), 0) << install.Output();
    testsupport::ChildProcess beside;
    ASSERT_TRUE(beside.Start(TROVELA_PATH, {}));
    EXPECT_EQ(beside.WaitForExit(2000), testsupport::ChildProcess::kNotEnded) << beside.Output();
    EXPECT_EQ(beside.Stop(SIGTERM, kGenerousMs), 0) << beside.Output();
    // A device folder that is not there is said so, and nothing runs.
    setenv("TROVELA_DEVICE_ROOT", otherDevice.File("missing").c_str(), 1);
    testsupport::ChildProcess missing;
    ASSERT_TRUE(missing.Start(TROVELA_PATH, {}));
    EXPECT_EQ(missing.WaitForExit(kGenerousMs), 2) << missing.Output();
    EXPECT_NE(missing.Output().find("does not exist"), std::string::npos) << missing.Output();
    setenv("TROVELA_DEVICE_ROOT", m_device.Path().c_str(), 1);

    // Exit 0 under the sanitizers: every module let go, nothing leaked.
    EXPECT_EQ(first.Stop(SIGTERM, kGenerousMs), 0) << first.Output();
    EXPECT_EQ(first.Output().find("Sanitizer"), std::string::npos) << first.Output();

    // Ended on its first start's language page, the program asks for the language again next time.
    const std::filesystem::path settings = std::filesystem::path(TROVELA_PATH).parent_path() / "user.cfg";
    std::ifstream in(settings);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("\"LanguageWizardFirstRun\"=0"), std::string::npos) << text;
}

} // namespace
