#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/sysinfo/SystemInfo.h"

namespace {

bool Parse(const std::string& text, platform::MemoryFigures* figures) {
    return platform::ParseMemInfo(text.data(), text.size(), figures);
}

} // namespace

// The layout of /proc/meminfo as proc(5) of the Linux man-pages describes it.
TEST(SystemInfo, MemoryFiguresParseFromMemInfoText) {
    const std::string current = "MemTotal:        8041204 kB\n"
                                "MemFree:          512000 kB\n"
                                "MemAvailable:    3124512 kB\n"
                                "Buffers:          100000 kB\n"
                                "Cached:          2000000 kB\n"
                                "SwapCached:            0 kB\n"
                                "SwapTotal:       2097148 kB\n"
                                "SwapFree:        2097000 kB\n";
    platform::MemoryFigures figures;
    ASSERT_TRUE(Parse(current, &figures));
    EXPECT_EQ(figures.totalPhysicalKB, 8041204u);
    EXPECT_EQ(figures.availablePhysicalKB, 3124512u);
    EXPECT_EQ(figures.freeSwapKB, 2097000u) << "SwapCached and SwapTotal are other lines";

    // Kernels before 3.14 have no MemAvailable line.
    const std::string old =
        "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 20 kB\nCached: 300 kB\nSwapFree: 0 kB";
    ASSERT_TRUE(Parse(old, &figures));
    EXPECT_EQ(figures.availablePhysicalKB, 420u);
    EXPECT_EQ(figures.freeSwapKB, 0u);

    EXPECT_FALSE(Parse("MemFree: 100 kB\n", &figures)) << "no total";
    EXPECT_FALSE(Parse("MemTotal: kB\n", &figures)) << "no number";
    EXPECT_FALSE(Parse("", &figures));
    EXPECT_FALSE(Parse("MemTotalX: 5 kB\n", &figures));
}

TEST(SystemInfo, MachineIdsAreThirtyTwoHexDigits) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"0123456789abcdef0123456789ABCDEF\n", true},
        {"0123456789abcdef0123456789abcdef", true},
        {"0123456789abcdef0123456789abcde\n", false},
        {"0123456789abcdef0123456789abcdef0\n", false},
        {"0123456789abcdef0123456789abcdeg\n", false},
        {"00000000000000000000000000000000\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t id[platform::kMachineIdBytes] = {};
        EXPECT_EQ(platform::ParseMachineId(c.text, std::strlen(c.text), id), c.valid);
        if (c.valid) {
            EXPECT_EQ(id[0], 0x01);
            EXPECT_EQ(id[15], 0xEF);
        }
    }
}

TEST(SystemInfo, TheRunningSystemAnswers) {
    platform::OsVersion version;
    ASSERT_TRUE(platform::GetOsVersion(&version));
    EXPECT_EQ(version.platformId, platform::kPlatformLinux);
    EXPECT_GE(version.major, 2u);
    platform::MemoryFigures memory;
    ASSERT_TRUE(platform::ReadMemoryFigures(&memory));
    EXPECT_GT(memory.totalPhysicalKB, 0u);
    EXPECT_LE(memory.availablePhysicalKB, memory.totalPhysicalKB);
    platform::VolumeSpace space;
    ASSERT_TRUE(platform::QueryVolumeSpace("/", &space));
    EXPECT_LE(space.freeBytes, space.totalBytes);
    EXPECT_FALSE(platform::QueryVolumeSpace("/no/such/folder", &space));
}
