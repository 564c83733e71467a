#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dqorutil/CDevicePlatform.h"
#include "dqorutil/CHeadingSensor.h"
#include "dqorutil/CTimeZoneService.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/LibraryRegistry.h"
#include "dqorutil/MemoryBudget.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/kernel/SharedObjects.h"
#include "platform/loader/LibraryLoader.h"
#include "platform/locale/NumberFormat.h"
#include "testsupport/TempDir.h"

namespace {

const char* StubFolder() {
    return TROVELA_STUB_LIBRARY_DIR;
}

// The stub device library answers what the test sets.
void SetUniqueId(const uint8_t* id, int32_t result) {
    auto set = reinterpret_cast<void (*)(const uint8_t*, int32_t)>(
        LoadModuleOrReport("coredll", "coredll_set_unique_id", 0));
    ASSERT_NE(set, nullptr);
    set(id, result);
}

class CountingPlatform final : public CDevicePlatform {
public:
    bool QueryDeviceId(char* buffer, int32_t size) override {
        ++queries;
        return CDevicePlatform::QueryDeviceId(buffer, size);
    }
    int queries = 0;
};

class DeviceIdTest : public testing::Test {
protected:
    void SetUp() override {
        platform::SetLibraryFolderSource(&StubFolder);
        machineIdPath = tmp.Write("machine-id", "00112233445566778899aabbccddeeff\n");
        platform::SetMachineIdPath(machineIdPath.c_str());
    }
    void TearDown() override {
        platform::SetMachineIdPath(nullptr);
        platform::SetLibraryFolderSource(nullptr);
    }

    testsupport::TempDir tmp;
    std::string machineIdPath;
};

constexpr char kHardwareLayerId[] = "4C696E7578-00112233445566778899AABBCCDDEEFF";

} // namespace

TEST_F(DeviceIdTest, TheDeviceCallGivesFortyDigits) {
    uint8_t id[CDevicePlatform::kUniqueIdBytes];
    for (uint32_t i = 0; i < sizeof id; ++i)
        id[i] = uint8_t(0xA0 + i);
    SetUniqueId(id, 0);
    CDevicePlatform device;
    char text[64];
    ASSERT_TRUE(device.ComputeDeviceId(text, sizeof text));
    EXPECT_STREQ(text, "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3");

    auto lastRequest = reinterpret_cast<void (*)(uint8_t*, uint32_t*, uint32_t*, uint32_t*)>(
        LoadModuleOrReport("coredll", "coredll_last_request", 0));
    ASSERT_NE(lastRequest, nullptr);
    uint8_t app[64];
    uint32_t appBytes = 0, version = 0, outBytes = 0;
    lastRequest(app, &appBytes, &version, &outBytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(app), appBytes), CDevicePlatform::kApplicationId);
    EXPECT_EQ(appBytes, 15u) << "passed without its terminator";
    EXPECT_EQ(version, 1u);
    EXPECT_EQ(outBytes, 20u);

    char cut[9];
    ASSERT_TRUE(device.ComputeDeviceId(cut, sizeof cut));
    EXPECT_STREQ(cut, "A0A1A2A3") << "kept within the buffer with its terminator";
}

TEST_F(DeviceIdTest, AnIdStartingWithZeroOrAFailedCallFallsBackToTheMachineId) {
    uint8_t id[CDevicePlatform::kUniqueIdBytes] = {0, 1, 2, 3};
    CDevicePlatform device;
    char text[64];
    SetUniqueId(id, 0);
    ASSERT_TRUE(device.ComputeDeviceId(text, sizeof text));
    EXPECT_STREQ(text, kHardwareLayerId);

    id[0] = 0x55;
    SetUniqueId(id, -2147467259); // the call fails
    ASSERT_TRUE(device.ComputeDeviceId(text, sizeof text));
    EXPECT_STREQ(text, kHardwareLayerId);

    platform::SetMachineIdPath(tmp.File("absent").c_str());
    EXPECT_FALSE(device.ComputeDeviceId(text, sizeof text));
    EXPECT_STREQ(text, "");
}

TEST_F(DeviceIdTest, GetDeviceIdKeepsTheFirstSuccessAndRetriesAFailure) {
    uint8_t id[CDevicePlatform::kUniqueIdBytes] = {};
    SetUniqueId(id, 0);
    platform::SetMachineIdPath(tmp.File("absent").c_str());
    CountingPlatform device;
    char text[64] = "stale";
    EXPECT_FALSE(device.GetDeviceId(nullptr, 64));
    EXPECT_EQ(device.queries, 0) << "no buffer computes nothing";
    EXPECT_FALSE(device.GetDeviceId(text, sizeof text));
    EXPECT_STREQ(text, "");

    platform::SetMachineIdPath(machineIdPath.c_str());
    EXPECT_TRUE(device.GetDeviceId(text, sizeof text));
    EXPECT_EQ(device.queries, 2) << "the failed attempt was not kept";
    platform::SetMachineIdPath(tmp.File("absent").c_str());
    char again[64];
    EXPECT_TRUE(device.GetDeviceId(again, sizeof again));
    EXPECT_STREQ(again, kHardwareLayerId);
    EXPECT_EQ(device.queries, 2);
}

TEST(CDevicePlatform, FormatNumberUsesTheLocaleAndTheCallersDigits) {
    platform::NumberLocale german;
    german.decimal[0] = u',';
    german.thousand[0] = u'.';
    german.digits = 3;
    platform::SetNumberLocale(&german);
    struct Case {
        const char16_t* value;
        int32_t digits;
        const char16_t* separator;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"1234", -1, nullptr, u"1.234"},       // no fraction: no decimals
        {u"1234.0", -1, nullptr, u"1.234"},     // equals its integer reading
        {u"1234.5", -1, nullptr, u"1.234,500"}, // the locale's three decimals
        {u"1234.5678", 1, nullptr, u"1.234,6"},
        {u"0.25", 2, u"\u00B7", u"0\u00B725"}, // the caller's separator
        {u"-12", 0, nullptr, u"-12"},
        {u"twelve", 2, nullptr, u""},
    };
    CDevicePlatform device;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::u16string(c.value).size());
        char16_t out[32] = u"old";
        device.FormatNumber(c.value, out, 32, c.digits, c.separator);
        EXPECT_EQ(std::u16string(out), c.expected);
    }
    char16_t small[6] = u"old";
    device.FormatNumber(u"1234567", small, 6, 0, nullptr);
    EXPECT_EQ(std::u16string(small), u"") << "a number that does not fit is not cut";
    char narrow[32];
    device.FormatNumberA("98765.4321", narrow, sizeof narrow, 2, ",");
    EXPECT_STREQ(narrow, "98.765,43");
    platform::SetNumberLocale(nullptr);
}

TEST(CDevicePlatform, OsNamesFollowTheVersionRecord) {
    struct Case {
        uint32_t platformId, major, minor, build;
        bool tablet;
        int32_t result, id;
        const char* name;
    };
    const Case cases[] = {
        {platform::kPlatformWindowsCe, 5, 2, 1236, false, 0, 1, "Windows CE 5.2.1236"},
        {platform::kPlatformWindowsNt, 5, 1, 2600, true, 0, 20, "Windows XP TabletPC SP3"},
        {platform::kPlatformWindowsNt, 5, 1, 2600, false, 0, 16, "Windows XP SP3"},
        {platform::kPlatformWindowsNt, 6, 1, 7601, false, 0, 18, "Windows 7 6.1 with SP3"},
        {platform::kPlatformWindowsNt, 4, 0, 1381, false, 0, 14, "Windows NT 4.0 with SP3"},
        {platform::kPlatformWindowsNt, 10, 0, 19045, false, 0, 10, "Windows 10.0"},
        {platform::kPlatformWindows, 4, 90, 3000, false, 0, 13, "Windows Me"},
        {platform::kPlatformWindows, 4, 3, 0, false, 0, 0, ""},
        {platform::kPlatformLinux, 6, 1, 0, false, 0, CDevicePlatform::kOsIdLinux, "Linux 6.1.0"},
        {9, 1, 0, 0, false, -1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::OsVersion version;
        version.platformId = c.platformId;
        version.major = c.major;
        version.minor = c.minor;
        version.build = c.build;
        std::strcpy(version.servicePack, "SP3");
        int32_t id = -5;
        char name[64] = "old";
        EXPECT_EQ(CDevicePlatform::OsNameFromVersion(version, c.tablet, &id, name, sizeof name), c.result);
        EXPECT_EQ(id, c.id);
        EXPECT_STREQ(name, c.name);
    }
    CDevicePlatform device;
    int32_t id = 0;
    char name[64];
    EXPECT_EQ(device.GetOsName(&id, name, sizeof name), 0);
    EXPECT_EQ(id, CDevicePlatform::kOsIdLinux);
    EXPECT_EQ(std::string(name).rfind("Linux ", 0), 0u);
}

TEST(CDevicePlatform, FileViewsAndSharedMemory) {
    testsupport::TempDir tmp;
    platform::fs::SetDeviceRoot(tmp.Path());
    tmp.Write("tile.dat", "tile bytes");
    tmp.Write("empty", "");
    CDevicePlatform device;
    EXPECT_EQ(device.MapFileReadOnly("\\tile.dat", 1, 1), nullptr);
    const void* view = device.MapFileReadOnly("\\TILE.DAT", 0, 1);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::memcmp(view, "tile bytes", 10), 0);
    EXPECT_EQ(device.UnmapView(view), 1);
    EXPECT_EQ(device.UnmapView(view), 0) << "no longer a view";
    EXPECT_EQ(device.UnmapView(nullptr), 0);
    EXPECT_EQ(device.MapFileReadOnly("\\absent", 0, 0), nullptr);
    EXPECT_EQ(device.MapFileReadOnly("\\empty", 0, 0), nullptr);
    EXPECT_EQ(device.MapFileReadOnly("\\..\\outside", 0, 0), nullptr);
    platform::fs::SetDeviceRoot("");

    std::string name = "device-platform-test-" + std::to_string(device.GetProcessId());
    auto* first = static_cast<platform::SharedMemory*>(device.CreateSharedMemory(name.c_str(), 64));
    auto* second = static_cast<platform::SharedMemory*>(device.CreateSharedMemory(name.c_str(), 64));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::memcpy(device.MapSharedMemory(first, 64), "hand-over", 10);
    EXPECT_STREQ(static_cast<const char*>(device.MapSharedMemory(second, 64)), "hand-over");
    EXPECT_EQ(device.MapSharedMemory(first, 65), nullptr) << "larger than the region";
    delete second;
    delete first;
}

TEST(CDevicePlatform, TheModuleAnswersThroughThePlatformObject) {
    ASSERT_NE(GetPlatform(), nullptr);
    CWideString version;
    DQorUtil::Instance().GetAppVersionText(version);
    EXPECT_TRUE(version.EqualsText(u"" TROVELA_VERSION_TEXT)) << version.GetNarrowText();
    CWideString again;
    DQorUtil::Instance().GetAppVersionText(again);
    EXPECT_TRUE(again.Equals(version));

    char16_t text[100];
    EXPECT_FALSE(GetPlatform()->GetFileVersionText(u"/bin/sh", text, 100)) << "only the program carries one";
    EXPECT_EQ(text[0], 0);

    testsupport::TempDir root;
    platform::fs::SetDeviceRoot(root.Path());
    double physical = 0, virtualKB = 0, storage = 0;
    DQorUtil::Instance().QueryMemoryStatus(&physical, &virtualKB, &storage, u"\\");
    EXPECT_GT(physical, 0.0);
    EXPECT_GE(virtualKB, physical);
    EXPECT_GT(storage, 0.0);
    EXPECT_EQ(DQorUtil::Instance().HasFreeStorage(0, u""), 1) << "an empty path is the root";
    EXPECT_EQ(DQorUtil::Instance().HasFreeStorage(1e15, u"/"), 0);

    uint64_t storageBytes = 0, ramBytes = 0;
    EXPECT_TRUE(GetPlatform()->GetMemorySizes(&storageBytes, &ramBytes));
    EXPECT_GT(storageBytes, 0u);
    EXPECT_GT(ramBytes, 0u);
    platform::fs::SetDeviceRoot("");

    MemoryBudget* budget = Module::GetObjectC(DQorUtil::Instance());
    ASSERT_NE(budget, nullptr);
    int32_t budgetKB = 0;
    budget->GetMemoryTier(&budgetKB);
    EXPECT_GT(budgetKB, 0);
    EXPECT_LT(double(budgetKB), double(ramBytes) / 1024) << "the available memory, not all of it";
}

TEST(CDevicePlatform, TimeZonesAndHeadingAreUnavailableHere) {
    CTimeZoneService* zones = GetTimeZoneService();
    ASSERT_NE(zones, nullptr);
    EXPECT_FALSE(zones->IsSupported());
    EXPECT_EQ(zones->GetZoneCount(), 0);
    EXPECT_EQ(zones->GetSelectedZone(), 0);
    EXPECT_EQ(zones->FindZone(60, CWideString(), CWideString()), nullptr);
    zones->SetRegionCode(7);
    EXPECT_EQ(zones->RegionCode(), 7);
    CHeadingSensor* heading = GetHeadingSensor();
    ASSERT_NE(heading, nullptr);
    EXPECT_FALSE(heading->IsAvailable());
    EXPECT_EQ(heading->GetHeading(), CHeadingSensor::kNoHeading);
}
