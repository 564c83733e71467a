#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dqorutil/CDeviceReport.h"
#include "dqorutil/DQorUtil.h"

namespace {

class FixedFacts : public DeviceFacts {
public:
    void GetAppVersion(CWideString& version) override { version.Assign(u"2.1.0.7"); }
    bool GetPlatformType(char16_t* buffer, int32_t size) override { return Copy(u"Linux", buffer, size); }
    bool GetDeviceName(char16_t* buffer, int32_t size) override { return Copy(u"bench-01", buffer, size); }
    bool GetDeviceId(char* buffer, int32_t size) override {
        if (!idWorks) return false;
        std::snprintf(buffer, size_t(size), "%s", "0A1B2C");
        return true;
    }
    int32_t GetCpuInfo(uint32_t* type, uint32_t* revision, uint32_t* count, uint32_t* oem) override {
        *type = 8664, *revision = 3, *count = 4, *oem = 0;
        return 0;
    }
    int32_t GetOsName(int32_t* osId, char* buffer, int32_t size) override {
        *osId = 21;
        std::snprintf(buffer, size_t(size), "%s", "Linux 6.1");
        return 0;
    }
    bool GetMemorySizes(uint64_t* storage, uint64_t* ram) override {
        *storage = 64ull << 30;
        *ram = 3ull << 30;
        return true;
    }
    int32_t GetDisplayMetrics(int32_t* width, int32_t* height, int32_t* bits) override {
        *width = 800, *height = 480, *bits = 16;
        return 1;
    }
    bool idWorks = true;

private:
    static bool Copy(const char16_t* text, char16_t* buffer, int32_t size) {
        std::u16string s(text);
        if (int32_t(s.size()) >= size) return false;
        std::memcpy(buffer, s.c_str(), (s.size() + 1) * sizeof(char16_t));
        return true;
    }
};

// A device that answers nothing.
class NoFacts : public DeviceFacts {
public:
    void GetAppVersion(CWideString&) override {}
    bool GetPlatformType(char16_t*, int32_t) override { return false; }
    bool GetDeviceName(char16_t*, int32_t) override { return false; }
    bool GetDeviceId(char*, int32_t) override { return false; }
    int32_t GetCpuInfo(uint32_t*, uint32_t*, uint32_t*, uint32_t*) override { return -1; }
    int32_t GetOsName(int32_t*, char*, int32_t) override { return -1; }
    bool GetMemorySizes(uint64_t*, uint64_t*) override { return false; }
    int32_t GetDisplayMetrics(int32_t*, int32_t*, int32_t*) override { return 0; }
};

std::string Narrow(const CWideString& s) {
    return s.GetNarrowText();
}

const std::string kTop = "," + std::string(79, '-') + "\r\n";
const std::string kBottom = "`" + std::string(79, '-') + "\r\n";

} // namespace

TEST(CDeviceReport, NineFramedLines) {
    FixedFacts facts;
    CDeviceReport report(&facts);
    CWideString text;
    text.Assign(u"old");
    EXPECT_EQ(report.BuildDeviceReport(text), 0);
    EXPECT_EQ(Narrow(text), kTop +
                                "| AppVersion = 2.1.0.7\r\n"
                                "| Platform = Linux, DeviceName = bench-01\r\n"
                                "| DeviceID = 0A1B2C\r\n"
                                "| CPUType = 8664, CPURevision = 3, NumberOfCPUs = 4, CPU_OEM_ID = 0\r\n"
                                "| OSName = Linux 6.1, OSVersionID = 21\r\n"
                                "| RAMSize = 3221225472, FlashStorageSize = 68719476736\r\n"
                                "| Display = 800 x 480 x 16 bpp\r\n" +
                                kBottom);
}

TEST(CDeviceReport, FailedQueriesLeaveTheirValuesEmptyButKeepTheLine) {
    FixedFacts facts;
    facts.idWorks = false;
    CWideString line;
    CDeviceReport(&facts).ReportDeviceId(line);
    EXPECT_EQ(Narrow(line), "DeviceID = ");

    NoFacts none;
    CDeviceReport bare(&none);
    CWideString text;
    bare.BuildDeviceReport(text);
    EXPECT_EQ(Narrow(text), kTop +
                                "| AppVersion = \r\n"
                                "| Platform = , DeviceName = \r\n"
                                "| DeviceID = \r\n"
                                "| CPUType = 0, CPURevision = 0, NumberOfCPUs = 0, CPU_OEM_ID = 0\r\n"
                                "| OSName = , OSVersionID = 0\r\n"
                                "| RAMSize = 0, FlashStorageSize = 0\r\n"
                                "| Display = 0 x 0 x 0 bpp\r\n" +
                                kBottom);
}

TEST(CDeviceReport, TheModulesReportDescribesThisHostThroughThePlatformObject) {
    ASSERT_NE(GetDeviceReport(), nullptr);
    CWideString text;
    GetDeviceReport()->BuildDeviceReport(text);
    std::string report = Narrow(text);
    EXPECT_EQ(report.rfind(kTop, 0), 0u);
    EXPECT_NE(report.find("| OSName = Linux"), std::string::npos) << report;
    EXPECT_EQ(report.find("NumberOfCPUs = 0,"), std::string::npos) << "the processors were counted";
}
