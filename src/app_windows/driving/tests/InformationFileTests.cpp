// The information file of a fake device, byte for byte, and what the writer leaves on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app_windows/driving/InformationFile.h"
#include "dqorutil/CDevicePlatform.h"
#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/TempDir.h"

namespace {

// Checks the information file at three levels: the text built from a platform and a set of inputs,
// the dataset folder derived from the grid folder, and the file written to disk. The fake platform
// answers with fixed values, so the text can be compared as one string. The disk case works under
// a temporary device root and puts the global root back at its end.
class FakePlatform final : public CDevicePlatform {
public:
    // The name carries angle brackets on purpose: the expected document has them as &lt; and &gt;.
    // The 0 returned goes with a filled id and name, and both appear in the document.
    int32_t GetOsName(int32_t* osId, char* buffer, int32_t size) override {
        *osId = kOsIdLinux;
        std::snprintf(buffer, size_t(size), "Debian GNU/Linux 12 <bookworm>");
        return 0;
    }
    bool GetDeviceName(char16_t* buffer, int32_t size) override { return Copy(u"test-box", buffer, size); }
    bool GetPlatformType(char16_t* buffer, int32_t size) override { return Copy(u"x86_64", buffer, size); }
    int32_t GetCpuInfo(uint32_t* type, uint32_t* revision, uint32_t* count, uint32_t* oem) override {
        *type = 8664;
        *revision = 3;
        *count = 4;
        *oem = 0;
        return 1;
    }
    int32_t IsTouchscreen() override { return 0; }
    // Wider than tall, which the expected document reports as ScreenOrientation 1.
    int32_t GetDisplayMetrics(int32_t* width, int32_t* height, int32_t* bits) override {
        *width = 800;
        *height = 480;
        *bits = 16;
        return 1;
    }
    // 8000000000 does not fit in 32 bits, and 2147483648 is one more than a signed 32-bit number
    // can hold, so a narrowing anywhere on the way to the text would show.
    bool GetMemorySizes(uint64_t* storage, uint64_t* ram) override {
        *storage = 8000000000ull;
        *ram = 2147483648ull;
        return true;
    }
    int32_t GetImei(char* buffer, int32_t size) override {
        std::snprintf(buffer, size_t(size), "350000000000006");
        return 1;
    }
    bool QueryDeviceId(char* buffer, int32_t size) override {
        std::snprintf(buffer, size_t(size), "ABCDEF0123456789");
        return true;
    }
    void GetAppVersion(CWideString& version) override { version.Assign(u"1.2.3"); }

private:
    // Cuts the text to size - 1 units and adds the zero, so the size must be at least 1. It
    // answers true for a cut text too.
    static bool Copy(const char16_t* text, char16_t* buffer, int32_t size) {
        int32_t i = 0;
        for (; text[i] != 0 && i + 1 < size; ++i)
            buffer[i] = text[i];
        buffer[i] = 0;
        return true;
    }
};

// Only the grid folder varies. The theme, language, speech and voice versions are not set here,
// and the document shows them as empty elements.
InformationInputs Inputs(const std::string& gridDir) {
    InformationInputs in;
    in.installPath = "\\Program Files\\Trovela\\";
    in.dataPath = "\\trovela\\";
    in.gridDir = gridDir;
    in.saveDir = "\\trovela\\EU\\save\\";
    in.globalSaveDir = "\\trovela\\save\\";
    in.gpsDir = "\\trovela\\gps\\";
    in.speechDir = "\\trovela\\speech\\";
    // The ampersand must come out as &amp; in the document.
    in.loginName = "driver & co";
    in.dataVersion = "2026.12";
    in.isoLanguage = "en-GB";
    return in;
}

TEST(InformationFile, TheDocumentOfAFakeDevice) {
    FakePlatform platform;
    const std::string text = InformationFileText(platform, Inputs("/a/b/grid/"));
    const std::string declaration = "<?xml version=\"1.0\"?>\r\n";
    // The declaration is 21 characters plus the carriage return and line feed. The body is cut off
    // at this length below.
    ASSERT_EQ(declaration.size(), 23u);
    ASSERT_EQ(text.compare(0, declaration.size(), declaration), 0) << text;
    std::string body = text.substr(declaration.size());
    // The printer's own formatting between the elements is left out of the comparison.
    std::string compact;
    for (size_t i = 0; i < body.size(); ++i) {
        // Line breaks are dropped, and so is a space that directly follows a '>'. Spaces inside
        // values stay, as in "Debian GNU/Linux 12", because another character comes before them.
        if ((body[i] == '\n' || body[i] == '\r') || (body[i] == ' ' && i > 0 && body[i - 1] == '>')) continue;
        compact += body[i];
    }
    // One comparison of the whole string fixes the order of the elements, the escaping and the
    // presence of the empty ones, so a new or moved element has to be entered here as well.
    EXPECT_EQ(compact,
              "<TrovelaInformationFile><FileVersion>1.0.0</FileVersion><AppInfo>"
              "<InstallPath>\\Program Files\\Trovela\\</InstallPath><AppVersion>1.2.3</AppVersion>"
              "<DataPath>\\trovela\\</DataPath><ContentInfo></ContentInfo>"
              "<ActiveDataVersion>2026.12</ActiveDataVersion><ActiveDataset>/a/b</ActiveDataset>"
              "<ActiveSaveDir>\\trovela\\EU\\save\\</ActiveSaveDir><GlobalSaveDir>\\trovela\\save\\</GlobalSaveDir>"
              "<GPSTracks>\\trovela\\gps\\</GPSTracks><SpeechDir>\\trovela\\speech\\</SpeechDir>"
              "<SSOUsername>driver &amp; co</SSOUsername><IsPhone>0</IsPhone><UseOpenGL>0</UseOpenGL>"
              "<IsTouchscreen>0</IsTouchscreen><ThemeVersion></ThemeVersion><LanguageVersion></LanguageVersion>"
              "<SpeechVersion></SpeechVersion><VoiceVersion></VoiceVersion></AppInfo><DeviceInfo>"
              "<DeviceName>test-box</DeviceName><OSName>Debian GNU/Linux 12 &lt;bookworm&gt;</OSName>"
              "<OSVersionID>21</OSVersionID><CPUType>8664</CPUType><CPURevision>3</CPURevision>"
              "<NumberOfCPUs>4</NumberOfCPUs><CPU_OEM_ID>0</CPU_OEM_ID><Platform>x86_64</Platform>"
              "<IMEI>350000000000006</IMEI><DeviceID>ABCDEF0123456789</DeviceID><ISOLanguage>en-GB</ISOLanguage>"
              "<ScreenPixelFormat>16</ScreenPixelFormat><ScreenOrientation>1</ScreenOrientation>"
              "<ScreenWidth>800</ScreenWidth><ScreenHeight>480</ScreenHeight>"
              "<FlashStorageSize>8000000000</FlashStorageSize><RAMSize>2147483648</RAMSize></DeviceInfo>"
              "</TrovelaInformationFile>");
}

TEST(InformationFile, TheDatasetIsTheFolderHoldingTheGridFolder) {
    // Both kinds of slash count, and a closing one is ignored: "/a/b/grid/" and "/a/b/grid" both
    // give "/a/b". A name without a separator has no parent to give and stays as it is, and an
    // empty one stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/grid/", "/a/b"}, {"/a/b/grid", "/a/b"}, {"\\trovela\\EU\\data\\", "\\trovela\\EU"}, {"grid", "grid"},
        {"", ""}};
    for (const auto& [grid, dataset] : cases)
        EXPECT_EQ(ActiveDatasetOf(grid), dataset) << grid;
}

// The file names the login and the device in clear: only its owner may read it, also when an older
// one of wider access was there; a folder that cannot be written to leaves nothing.
TEST(InformationFile, TheWrittenFileIsTheOwnersAlone) {
    // Paired with the Release at the end, so the utility module is held for the whole time the
    // file is written.
    DQorUtil::Instance().AddRef();
    testsupport::TempDir device;
    // Device paths resolve under this folder from here on: "\save\DeviceInfo.xml" becomes
    // save/DeviceInfo.xml inside it.
    platform::fs::SetDeviceRoot(device.Path());
    const std::filesystem::path file = std::filesystem::path(device.Path()) / "save" / "DeviceInfo.xml";
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the old file is on disk before
    // its mode is widened.
    std::ofstream(file) << "old";
    ::chmod(file.c_str(), 0644);
    CWideString path;
    path.Assign(u"\\save\\DeviceInfo.xml");
    ASSERT_TRUE(WriteInformationFile(path));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits. What is left must be read and write for the owner alone,
    // although the file started at 0644.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    // A search backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(text.str().rfind("<?xml version=\"1.0\"?>\r\n<TrovelaInformationFile>", 0), 0u) << text.str();
    std::filesystem::create_directories(std::filesystem::path(device.Path()) / "blocked");
    ::chmod((std::filesystem::path(device.Path()) / "blocked").c_str(), 0500);
    path.Assign(u"\\blocked\\DeviceInfo.xml");
    // Mode 0500 takes away the right to create files in the folder, but root is not held by
    // permission bits, so the refusal is expected only of other users.
    if (::geteuid() != 0) EXPECT_FALSE(WriteInformationFile(path));
    ::chmod((std::filesystem::path(device.Path()) / "blocked").c_str(), 0700);
    // The root is global state; clearing it keeps later cases from resolving their paths in this
    // case's folder.
    platform::fs::SetDeviceRoot("");
    DQorUtil::Instance().Release();
}

} // namespace
