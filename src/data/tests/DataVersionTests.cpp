#include "data/DataVersion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "config/ConfigModule.h"
#include "config/DataSetInfo.h"
#include "data/ContentName.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/kernel/Clock.h"
#include "platform/shell/SpecialFolders.h"
#include "testsupport/TempDir.h"

namespace {

CWideString W(const char* text) {
    CWideString s;
    s.AssignNarrow(text);
    return s;
}

std::string Part(const DataVersionInfo& record, int i) {
    return record.parts[i].GetNarrowText();
}

// Product GRD_TA.2.3.4.5, format 12, version 9.3.1.7.
DataVersionInfo Installed() {
    DataVersionInfo record;
    DataVersion::Build(record, "GRD_TA.2.3.4.5", "12", "9.3.1.7");
    return record;
}

TEST(DataVersionTest, BuildSplitsTheThreeTexts) {
    DataVersionInfo record = Installed();
    const char* expected[DataVersionInfo::kPartCount] = {"GRD_TA", "2", "3", "4", "12",
                                                         "9",      "3", "",  "1", "7"};
    for (int i = 0; i < DataVersionInfo::kPartCount; ++i)
        EXPECT_EQ(Part(record, i), expected[i]) << i;
    CWideString grid;
    DataVersion::GridDataText(record, grid);
    EXPECT_STREQ(grid.GetNarrowText(), "GRD_TA.2.3.4.9");

    // Empty parts between dots are skipped, missing ones stay empty, a rebuild starts afresh.
    DataVersion::Build(record, "..GRD_NT..7.", nullptr, "2008");
    const char* sparse[DataVersionInfo::kPartCount] = {"GRD_NT", "7", "", "", "", "2008", "", "", "", ""};
    for (int i = 0; i < DataVersionInfo::kPartCount; ++i)
        EXPECT_EQ(Part(record, i), sparse[i]) << i;

    // Texts are cut to 255 bytes before they are split.
    std::string longName(253, 'x');
    DataVersion::Build(record, (longName + ".ab.cd").c_str(), "", "");
    EXPECT_EQ(Part(record, 1), "a");
    EXPECT_EQ(Part(record, 2), "");
}

TEST(DataVersionTest, APlaceSetMadeForTheDataMatchesIt) {
    DataVersionInfo set;
    DataVersion::BuildFromGridData(set, "GRD_TA.2.3.4.9", "12");
    EXPECT_TRUE(DataVersion::Matches(Installed(), set));
    EXPECT_EQ(Part(set, 5), "9");
    EXPECT_EQ(Part(set, 6), "");

    DataVersionInfo other;
    DataVersion::BuildFromGridData(other, "GRD_TA.2.3.4.8", "12");
    EXPECT_FALSE(DataVersion::Matches(Installed(), other));
    DataVersion::BuildFromGridData(other, "GRD_TA.2.3.4.9", "11");
    EXPECT_FALSE(DataVersion::Matches(Installed(), other));
    DataVersionInfo empty;
    EXPECT_FALSE(DataVersion::Matches(empty, set)) << "data of another format matches no set";
}

TEST(DataVersionTest, EqualsIgnoresTheSecondProductPartAndTheMinorVersions) {
    DataVersionInfo a = Installed();
    DataVersionInfo b;
    DataVersion::Build(b, "GRD_TA.99.3.4.5", "12", "9.3.6.6");
    EXPECT_TRUE(DataVersion::Equals(a, b));
    DataVersion::Build(b, "GRD_TA.2.3.4.5", "12", "9.4.1.7");
    EXPECT_FALSE(DataVersion::Equals(a, b)) << "part 6 counts";
    DataVersion::Build(b, "grd_ta.2.3.4.5", "12", "9.3.1.7");
    EXPECT_FALSE(DataVersion::Equals(a, b)) << "compared exactly";
}

TEST(DataVersionTest, CompareWeighsVersionsNumberByNumber) {
    struct Case {
        const char* a;
        const char* b;
        int32_t result;
    };
    const Case cases[] = {
        {"6.1.12", "6.1.9", 3}, {"6.1.9", "6.1.12", -3},
        {"6.2", "6.2.7", 0},    {"6.2.7", "6.2", 0},
        {"5.9", "6.0", 0},      {"6.2", "6.2", 0},
        {"", "6.2", 1},         {"6.2", "", 1},
        {"6.x", "6.0", 0},      {"6.1x", "6.3", -2},
        {"6.", "6.", 0},        {"6..", "6..", 0},
        {"6..1", "6.0.1", -1},  {"6.99999999999", "6.0", INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataVersion::Compare(W(c.a), W(c.b)), c.result) << c.a << " : " << c.b;
}

TEST(DataVersionTest, VendorCodesIgnoreLetterCase) {
    struct Case {
        const char* code;
        int32_t vendor;
    };
    const Case cases[] = {{"GRD_QOR", 1},       {"grd_nt", 2},  {"GRD_NAVTEQ", 2}, {"GRD_TA", 3},
                          {"Grd_TeleAtlas", 3}, {"GRD_AND", 5}, {"GRD_MMI", 8},    {"GRD_T", 0},
                          {"GRD_TAX", 0},       {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(VendorCodeToEnum(W(c.code)), c.vendor) << c.code;
    EXPECT_EQ(VendorCodeToEnum(Installed().parts[DataVersionInfo::kVendor]), DataVendor::kTeleAtlas);
}

TEST(ContentNameTest, ContentFileNamesHaveThreeParts) {
    CWideString type, name, version;
    uint32_t bits = 0;
    EXPECT_TRUE(ContentName::Parse(W("\\Storage Card\\trovela\\poi_Fuel_3.pds"), type, name, version, bits));
    EXPECT_STREQ(type.GetNarrowText(), "poi");
    EXPECT_STREQ(name.GetNarrowText(), "Fuel");
    EXPECT_STREQ(version.GetNarrowText(), "3");
    EXPECT_EQ(bits, ContentType::kPlaces);

    EXPECT_TRUE(ContentName::Parse(W("VCS_Anna_2.1.zip"), type, name, version, bits));
    EXPECT_STREQ(version.GetNarrowText(), "2.1") << "only the last dot starts the extension";
    EXPECT_EQ(bits, ContentType::kPlaces | ContentType::kVoice) << "bits gather";

    CWideString kept = W("kept");
    type = kept;
    uint32_t none = 0;
    EXPECT_FALSE(ContentName::Parse(W("poi_Fuel.pds"), type, name, version, none));
    EXPECT_FALSE(ContentName::Parse(W("a_b_c_d.pds"), type, name, version, none));
    EXPECT_STREQ(type.GetNarrowText(), "kept");
    EXPECT_EQ(none, 0u);
    EXPECT_TRUE(ContentName::Parse(W("xyz_a_1"), type, name, version, none));
    EXPECT_EQ(none, 0u) << "an unknown type sets no bit";
}

TEST(ContentNameTest, TheMapVersionIsInsideTheSecondPart) {
    struct Case {
        const char* text;
        const char* version;
    };
    const Case cases[] = {{"map.NA-2024-x.pds", "2024"}, {"map.NA.pds", ""}, {"map", ""}, {"a.b-c", "c"}};
    for (const Case& c : cases) {
        CWideString out = W("stale");
        ContentName::MapVersion(out, W(c.text));
        EXPECT_STREQ(out.GetNarrowText(), c.version) << c.text;
    }
}

TEST(ContentNameTest, ContinentsAndCountrySets) {
    EXPECT_EQ(Continent_FromCode(W("oc")), 5);
    EXPECT_EQ(Continent_FromCode(W("SE")), 8);
    EXPECT_EQ(Continent_FromCode(W("XX")), 0);
    EXPECT_EQ(Continent_FromCode(W("E")), 0);
    EXPECT_EQ(std::u16string(Continent_Code(3)), u"EU");
    EXPECT_EQ(std::u16string(Continent_Name(5)), u"Australia");
    EXPECT_EQ(std::u16string(Continent_Code(9)), u"");
    EXPECT_EQ(std::u16string(Continent_Name(0)), u"");

    uint8_t a[kCountrySetBytes] = {}, b[kCountrySetBytes] = {}, out[kCountrySetBytes];
    a[0] = 0x05;
    a[31] = 0x80; // country 255
    b[0] = 0x06;
    CountrySet_Or(a, out, b);
    EXPECT_EQ(out[0], 0x07);
    EXPECT_EQ(out[31], 0x80);
    CountrySet_And(a, a, b);
    EXPECT_EQ(a[0], 0x04);
    EXPECT_EQ(a[31], 0x00);
}

// ---- the installed data ----

// The data-set search of the Config module waits between passes; here the waits pass at once.
class NoWaitClock final : public platform::Clock {
public:
    NoWaitClock() { platform::SetClock(this); }
    ~NoWaitClock() override { platform::SetClock(nullptr); }
    uint32_t NowMs() override { return m_now.load(); }
    void SleepMs(uint32_t ms) override { m_now += ms; }

private:
    std::atomic<uint32_t> m_now{1000};
};

class CurrentVersionTest : public ::testing::Test {
protected:
    void SetUp() override {
        DQorUtil::Instance().AddRef(); // stays up for the tests after this one
        platform::fs::SetDeviceRoot(m_device.Path());
        platform::fs::SetStorageCards({});
        platform::SetProgramFilesFolder("\\Program Files");
        std::filesystem::create_directories(m_program.File("navigator"));
        SetProgramFileName(m_program.File("navigator/trovela").c_str());
        DataSetInfo::ResetSearchCounters();
        m_device.Write("trovela/info/routecod.syn", "r");
        m_device.Write("trovela/info/synonym.afx", "s");
        m_device.Write("trovela/NA/data/00000000.hsh", "h");
        m_device.Write("trovela/NA/data/00000000.qd", "q");
        ConfigModule::Instance().AddRef();
    }
    void TearDown() override {
        ConfigModule::Instance().Release();
        SetProgramFileName(nullptr);
        platform::SetProgramFilesFolder("");
        platform::fs::SetDeviceRoot("");
    }

    NoWaitClock m_clock;
    testsupport::TempDir m_device;
    testsupport::TempDir m_program;
};

TEST_F(CurrentVersionTest, TheInstalledDataCountsOnlyInTheProgramsFormat) {
    m_device.Write("trovela/NA/data/version.dat",
                   "Product Name: GRD_TA.2.3.4\nData Version: 9.3.1.7\nData Format: 8.0\n");
    DataVersionInfo current;
    DataVersion::GetCurrent(current);
    EXPECT_EQ(Part(current, 0), "GRD_TA");
    EXPECT_EQ(Part(current, 3), "4");
    EXPECT_EQ(Part(current, 4), "8");
    EXPECT_EQ(Part(current, 5), "9");
    EXPECT_EQ(Part(current, 9), "7");

    m_device.Write("trovela/NA/data/version.dat",
                   "Product Name: GRD_TA.2.3.4\nData Version: 9.3.1.7\nData Format: 7.1\n");
    ConfigModule::Instance().RecreateDataSetInfo();
    DataVersion::GetCurrent(current);
    for (int i = 0; i < DataVersionInfo::kPartCount; ++i)
        EXPECT_TRUE(current.parts[i].IsEmpty()) << i;
}

} // namespace
