// The navigator itself speaks: its own start puts the sound players in place, so the welcome it says
// after the first event (Application\PlayWelcome, User Settings\SayWelcome, both on as installed)
// reaches the wave output, here a WAV file per sound in TROVELA_AUDIO_DIR. The program runs headless
// from a folder of its own (its executable linked there, the rest of the built program folder beside
// it) on a device the content tool installs.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"

namespace {

constexpr uint32_t kGenerousMs = 120000;
constexpr auto kLookEvery = std::chrono::milliseconds(100);
// A WAV file's header before its samples (the wave output writes the plain 44-byte form).
constexpr uintmax_t kWavHeaderBytes = 44;
// The welcome lasts about two seconds; a button's click a quarter of one.
constexpr double kSpokenSeconds = 1.0;

// Seconds of sound in the WAV file (16-bit samples at the rate and channels of its header).
double WavSeconds(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    char header[kWavHeaderBytes] = {};
    if (!in.read(header, sizeof header)) return 0;
    const auto word = [&](int at) {
        return uint32_t(uint8_t(header[at])) | uint32_t(uint8_t(header[at + 1])) << 8 |
               uint32_t(uint8_t(header[at + 2])) << 16 | uint32_t(uint8_t(header[at + 3])) << 24;
    };
    const uint32_t bytesPerSecond = word(28);
    const uintmax_t size = std::filesystem::file_size(file);
    return bytesPerSecond == 0 || size <= kWavHeaderBytes ? 0 : double(size - kWavHeaderBytes) / bytesPerSecond;
}

double LongestSound(const std::string& folder) {
    double longest = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".wav") longest = std::max(longest, WavSeconds(entry.path()));
    return longest;
}

TEST(ProgramSpeech, TheNavigatorsOwnStartInstallsThePlayersSoItsWelcomeIsHeard) {
    namespace fs = std::filesystem;
    testsupport::TempDir device, program, runtime, frames, audio;
    testsupport::ChildProcess install;
    ASSERT_TRUE(install.Start(CONTENT_PATH, {"install", std::string(TROVELA_SOURCE_DIR) + "/content", device.Path()}));
    ASSERT_EQ(install.WaitForExit(kGenerousMs), 0) << install.Output();
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(TROVELA_PATH).parent_path())) {
        const fs::path name = entry.path().filename();
        if (name == "user.cfg" || name == "trovela") continue;
        fs::create_symlink(entry.path(), fs::path(program.Path()) / name);
    }
    fs::create_hard_link(TROVELA_PATH, program.File("trovela"));
    std::ofstream(program.File("user.cfg")) << "[Application]\n\"LanguageWizardFirstRun\"=0\n\"HomeScreenUseFirstRun\"=0\n";
    chmod(runtime.Path().c_str(), 0700);
    testsupport::ChildProcess navigator;
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    setenv("TROVELA_HEADLESS", "1", 1);
    setenv("TROVELA_FRAME_DIR", frames.Path().c_str(), 1);
    setenv("TROVELA_DEVICE_ROOT", device.Path().c_str(), 1);
    setenv("TROVELA_AUDIO_DIR", audio.Path().c_str(), 1);
    ASSERT_TRUE(navigator.Start(program.File("trovela"), {}));
    for (const char* name : {"XDG_RUNTIME_DIR", "TROVELA_HEADLESS", "TROVELA_FRAME_DIR", "TROVELA_DEVICE_ROOT",
                             "TROVELA_AUDIO_DIR"})
        unsetenv(name);

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMs);
    double longest = 0;
    while ((longest = LongestSound(audio.Path())) < kSpokenSeconds && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(kLookEvery);
    EXPECT_GE(longest, kSpokenSeconds) << "no sound of the welcome's length in " << audio.Path() << "\n"
                                       << navigator.Output();
    EXPECT_EQ(navigator.Stop(SIGTERM, kGenerousMs), 0) << navigator.Output();
    EXPECT_EQ(navigator.Output().find("Sanitizer"), std::string::npos) << navigator.Output();
}

} // namespace
