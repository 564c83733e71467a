// The store client against the project's service with its store (--store) on 127.0.0.1: the GPS track
// upload as the service unpacks it, the report with the Monaco import's data version, the track folder's
// odd cases, the pack's name and its end after every failure, and the port fallback.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "WebClientFixture.h"
#include "config/ConfigModule.h"
#include "platform/kernel/Clock.h"
#include "qorapp/WebStoreClient.h"
#include "testsupport/FakeClock.h"
#include "tools/tests/ImportedMonaco.h"

using namespace webclienttest;
namespace fs = std::filesystem;

namespace {

constexpr char kUser[] = "driver";
// Kept distinctive because a test searches the report text for it and expects no match.
constexpr char kPassword[] = "store-pw-7";
// 14 December 2010 10:15:30 UTC.
constexpr int64_t kDecember14th2010 = 1292321730;

// A missing file reads as an empty string, so a comparison with expected bytes fails instead of
// throwing.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test has its own temporary folder with tracks, store and data in it, and its own service
// process, so uploads are numbered from 1 in every test. Only the Monaco import is taken from the
// suite's s_dir. The tests put files into tracks, run a WebStoreClient, then compare three things:
// the client's status, what the service wrote under store/uploads, and what is left in tracks.
class StoreClientTest : public WebClientTestOn<tooltest::ImportedMonacoTest> {
protected:
    void SetUp() override {
        WebClientTestOn::SetUp();
        // A skip or fatal failure in the base's SetUp only returns from that function, so it has
        // to be asked for here before the rest is built on it.
        if (IsSkipped() || HasFatalFailure()) return;
        // The Config module, which the report's data version brings up, sets the data folders up as it
        // starts: up first, so that the folders set below stay.
        ASSERT_NE(ConfigModule::Instance().GetDataSetInfo(), nullptr);
        fs::create_directories(m_dir.File("tracks"));
        fs::create_directories(m_dir.File("store"));
        fs::create_directories(m_dir.File("data"));
        // The grid folder of the import: its version file, read where the program reads it.
        fs::copy_file(s_dir->File("monaco") + "/EU/data/version.dat", m_dir.File("data") + "/version.dat");
        // These are paths as the program writes them, with backslashes and without the host
        // folder; the settings store places them under m_dir, where the tests reach the same files
        // through m_dir.File.
        SetFolder(kGridFolderKey, "\\data\\");
        SetFolder(kGpsTrackFolderKey, "\\tracks\\");
        ASSERT_EQ(Config_SetUserString(kStoreSettingsSection, kSoapUserNameKey, kUser), 1);
        ASSERT_EQ(QorService_StorePasswordAs(kStoreSettingsSection, kSoapPasswordKey, kPassword), 1);
        const std::string passwordFile = m_dir.File("password");
        // The temporary stream closes at the end of this statement, so the password is on disk
        // before the service is started with the file's name.
        std::ofstream(passwordFile) << kPassword << "\n";
        ASSERT_TRUE(m_service.Start(
            {"--store", m_dir.File("store"), "--user", kUser, "--password-file", passwordFile}))
            << m_service.Output();
        // The service picks a free port as it starts, so the endpoint can only be written after
        // Start has returned and filled in port.
        SetEndpoint("http://127.0.0.1:" + std::to_string(m_service.port) + "/service.asmx");
    }
    void SetFolder(const char* key, const char* devicePath) {
        CWideString path;
        path.AssignNarrow(devicePath);
        ASSERT_EQ(m_store->SetUserDirectory(key, path), 1);
    }
    void SetEndpoint(const std::string& url) {
        ASSERT_EQ(Config_SetUserString(kStoreSettingsSection, kSoapEndpointUrlKey, url.c_str()), 1);
    }
    // Binary mode keeps line ends and zero bytes as given. A track of the same name is replaced.
    void Track(const std::string& name, const std::string& bytes) {
        std::ofstream(m_dir.File("tracks") + "/" + name, std::ios::binary) << bytes;
    }
    std::vector<std::string> Names(const std::string& folder) {
        std::vector<std::string> names;
        // A directory is listed in no particular order, hence the sort before the names are
        // compared with a literal list.
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // One upload on the worker: the result of its event 70.
    int Upload(WebStoreClient& client) {
        // Waiting for one more end than there was before Start ties the result to this upload. A
        // wait that runs out gives 999.
        const size_t before = m_events->Ends().size();
        client.Start();
        if (!m_events->WaitForEnds(before + 1)) return 999;
        return m_events->Ends().back();
    }
    std::vector<std::string> ReportLines() {
        std::vector<std::string> lines;
        const std::string out = m_service.Output();
        // Takes what follows each marker up to the line's end: "trovelaservice: report Name:
        // Trovela Client" gives "Name: Trovela Client". If the last line has no line end yet, find
        // gives npos and substr stops at the end of the output, so the line comes back as far as
        // it has arrived.
        for (size_t at = out.find("trovelaservice: report "); at != std::string::npos;
             at = out.find("trovelaservice: report ", at + 1)) {
            const size_t start = at + std::strlen("trovelaservice: report ");
            lines.push_back(out.substr(start, out.find('\n', start) - start));
        }
        return lines;
    }

    // Being a member of the derived class, the service is stopped before the base's destructors
    // remove the folder it writes to.
    Service m_service;
};

TEST_F(StoreClientTest, TwoTracksReachTheStoreByteForByteWithTheEightReportLines) {
    const std::string first = "$GPRMC,101530,A,4344.00,N,00725.00,E\r\n";
    // The length is given because a plain literal would end at the zero byte: 6 for "binary", 1
    // for the zero, 5 for "track" and 1 for 0xff make 13.
    const std::string second(std::string("binary\0track\xff", 13));
    Track("a.gps", first);
    Track("b.gps", second);
    Track("notes.txt", "not a track");
    WebStoreClient client;
    ASSERT_EQ(Upload(client), kWebCallOk) << m_service.Output();
    EXPECT_EQ(client.status, WebStoreClient::kStatusUploaded);
    // The service's output arrives on its own time, not with the client's event 70. Data Version
    // is the last of the eight report lines, so the others are there once it is.
    ASSERT_TRUE(m_service.WaitForOutput("report Data Version"));
    EXPECT_EQ(Names(m_dir.File("store") + "/uploads/1"), (std::vector<std::string>{"a.gps", "b.gps"}));
    EXPECT_EQ(ReadFile(m_dir.File("store") + "/uploads/1/a.gps"), first);
    EXPECT_EQ(ReadFile(m_dir.File("store") + "/uploads/1/b.gps"), second);
    EXPECT_TRUE(m_service.WaitForOutput("SubmitGPSTracks user=driver answered"));
    EXPECT_NE(m_service.Output().find("upload 1 gpstracks.pds"), std::string::npos);

    const std::vector<std::string> lines = ReportLines();
    // An assertion rather than an expectation, since the lines are indexed up to 7 below.
    ASSERT_EQ(lines.size(), 8u) << m_service.Output();
    EXPECT_EQ(lines[0].rfind("Date submitted: ", 0), 0u);
    // The real clock runs here, so only the shape is compared: 16 characters of label, 19 of date
    // and time and 4 for the zone, 39 in all.
    EXPECT_EQ(lines[0].size(), std::strlen("Date submitted: 12/19/2026 17:37:54 GMT"));
    EXPECT_EQ(lines[1], "Name: Trovela Client");
    EXPECT_EQ(lines[3], "Account ID: Trovela Client");
    EXPECT_EQ(lines[4].rfind("Device Info: ", 0), 0u);
    EXPECT_EQ(lines[5].rfind("Trovela Version: ", 0), 0u);
    EXPECT_EQ(lines[7], "Data Version: 1.0.0");
    EXPECT_EQ(client.ReportText().find(kPassword), std::string::npos);

    // The pack and the tracks stay until the screen has them deleted.
    EXPECT_EQ(Names(m_dir.File("tracks")).size(), 4u);
    // Of the four files, the two tracks and the pack go; notes.txt was never part of the upload
    // and stays.
    client.DeleteUploadedTracks();
    EXPECT_EQ(Names(m_dir.File("tracks")), (std::vector<std::string>{"notes.txt"}));
    client.DeleteUploadedTracks(); // files already gone are passed over
}

TEST_F(StoreClientTest, AFolderWithoutTracksSendsNothing) {
    Track("notes.txt", "x");
    WebStoreClient client;
    EXPECT_EQ(Upload(client), kWebCallFailed);
    // The call's result is the same as for a refused upload; only the status tells that there was
    // nothing to send.
    EXPECT_EQ(client.status, WebStoreClient::kStatusNothingSent);
    EXPECT_EQ(m_service.Output().find("SubmitGPSTracks"), std::string::npos)
        << "no request reached the service";
    EXPECT_EQ(m_events->Opened(), 0);
    EXPECT_EQ(Names(m_dir.File("tracks")), (std::vector<std::string>{"notes.txt"}));
}

// A failed upload leaves no pack behind and keeps the tracks.
TEST_F(StoreClientTest, AFailedUploadDeletesThePackAndKeepsTheTracks) {
    struct Case {
        const char* name;
        std::string endpoint;
        const char* password;
        int32_t status;
    };
    // Each case breaks one thing: the first has the right password and a dead port, the second a
    // live port and a wrong password. Both endpoints name their port, so no other port of the list
    // is tried.
    const Case cases[] = {
        {"every port refused", "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/service.asmx",
         kPassword, WebStoreClient::kStatusUploadFailed},
        {"a wrong password", "http://127.0.0.1:" + std::to_string(m_service.port) + "/service.asmx", "guess",
         WebStoreClient::kStatusUploadFailed},
    };
    Track("a.gps", "track");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetEndpoint(c.endpoint);
        ASSERT_EQ(QorService_StorePasswordAs(kStoreSettingsSection, kSoapPasswordKey, c.password), 1);
        WebStoreClient client;
        EXPECT_EQ(Upload(client), kWebCallFailed);
        EXPECT_EQ(client.status, c.status);
        // The track alone in the folder shows both halves: the pack is gone and the track is
        // untouched, ready for the next case.
        EXPECT_EQ(Names(m_dir.File("tracks")), (std::vector<std::string>{"a.gps"}));
    }
    // Only the second case gets as far as the service, so this line is its refusal. Waiting for it
    // first also means the request has been dealt with before the store is checked for an upload.
    EXPECT_TRUE(m_service.WaitForOutput("SubmitGPSTracks user=driver refused")) << m_service.Output();
    EXPECT_FALSE(fs::exists(m_dir.File("store") + "/uploads/1"));
}

TEST_F(StoreClientTest, OddTrackFoldersUploadWhatReadsAndLeaveNoPackOtherwise) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> tracks;
    };
    // Track n holds n bytes, from t1.gps with 1 to t200.gps with 200, so contents swapped between
    // two files or cut short would show in the comparison.
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 1; i <= 200; ++i)
        many.push_back({"t" + std::to_string(i) + ".gps", std::string(size_t(i), 'g')});
    const Case cases[] = {
        // The folder's listing passes over empty files: such a track is neither sent nor deleted.
        {"a track of 0 bytes beside another", {{"empty.gps", ""}, {"a.gps", "x"}}},
        {"200 tracks", many},
        {"a name outside ASCII", {{"trajet-\xc3\xa9t\xc3\xa9.gps", "\xc3\xa9"}}},
    };
    int uploads = 0;
    // Carried over from case to case: empty.gps is not deleted after the first upload, so it still
    // lies in the folder during the later ones.
    std::vector<std::string> kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> sent;
        for (const auto& [name, bytes] : c.tracks) {
            Track(name, bytes);
            (bytes.empty() ? kept : sent).push_back(name);
        }
        // Names sorts by bytes, which puts t10.gps before t2.gps, so the expected list needs the
        // same order instead of the order of creation.
        std::sort(sent.begin(), sent.end());
        WebStoreClient client;
        ASSERT_EQ(Upload(client), kWebCallOk) << m_service.Output();
        const std::string folder = m_dir.File("store") + "/uploads/" + std::to_string(++uploads);
        // The trailing space closes the number, so that upload 1 could not be mistaken for one
        // numbered 10.
        ASSERT_TRUE(m_service.WaitForOutput("upload " + std::to_string(uploads) + " "));
        EXPECT_EQ(Names(folder), sent);
        for (const auto& [name, bytes] : c.tracks)
            if (!bytes.empty()) EXPECT_EQ(ReadFile(folder + "/" + name), bytes) << name;
        // Clears the sent tracks so that the next case uploads its own files alone.
        client.DeleteUploadedTracks();
        EXPECT_EQ(Names(m_dir.File("tracks")), kept);
    }
    // Only the empty track left: nothing to send.
    WebStoreClient client;
    EXPECT_EQ(Upload(client), kWebCallFailed);
    EXPECT_EQ(client.status, WebStoreClient::kStatusNothingSent);
    EXPECT_EQ(Names(m_dir.File("tracks")), (std::vector<std::string>{"empty.gps"}));
}

// The pack's name: the stamp of the program's clock and one separator, whatever the setting ends in;
// each upload its own, the earlier buffer released.
TEST_F(StoreClientTest, ThePackIsNamedByTheClocksStampInTheTrackFolder) {
    Track("a.gps", "track");
    testsupport::FakeClock clock;
    clock.SetUtcSeconds(kDecember14th2010);
    platform::SetClock(&clock);
    // The folder setting with and without its closing separator must lead to the same path.
    for (const char* folder : {"\\tracks\\", "\\tracks"}) {
        SCOPED_TRACE(folder);
        SetFolder(kGpsTrackFolderKey, folder);
        WebStoreClient client;
        // Called directly, without the worker: the pack is written but nothing is sent, which
        // keeps the clock's stamp under the test's control.
        ASSERT_EQ(client.PrepareRequest(), 1);
        EXPECT_STREQ(client.PackPath().GetNarrowText(), "\\tracks\\GPSTrackFiles12142010101530GMT.pds");
        EXPECT_TRUE(fs::exists(m_dir.File("tracks") + "/GPSTrackFiles12142010101530GMT.pds"));
        EXPECT_EQ(client.ReportText().rfind("Date submitted: 12/14/2010 10:15:30 GMT<br>", 0), 0u);
        // Moves the clock by one second, which changes the end of the stamp from 530 to 531 and so
        // gives the second pack a name of its own.
        clock.Advance(1000);
        ASSERT_EQ(client.PrepareRequest(), 1);
        EXPECT_STREQ(client.PackPath().GetNarrowText(), "\\tracks\\GPSTrackFiles12142010101531GMT.pds");
        // Deletes the track and the pack of the latest PrepareRequest; the earlier pack, ending in
        // 530, is left behind. The track is then written again and the clock set back, so the
        // second round starts from the same stamp and produces the same two names.
        client.DeleteUploadedTracks();
        Track("a.gps", "track");
        clock.SetUtcSeconds(kDecember14th2010);
    }
    EXPECT_EQ(Names(m_dir.File("tracks")),
              (std::vector<std::string>{"GPSTrackFiles12142010101530GMT.pds", "a.gps"}))
        << "a prepared pack that was never sent stays until deleted";

    // A pack that cannot be written (a folder stands under its name): nothing sent.
    fs::remove(m_dir.File("tracks") + "/GPSTrackFiles12142010101530GMT.pds");
    // A folder cannot be opened as a file, whatever rights the test runs with. The name is the one
    // PrepareRequest will choose, because the loop left the clock at the first stamp.
    fs::create_directory(m_dir.File("tracks") + "/GPSTrackFiles12142010101530GMT.pds");
    {
        WebStoreClient client;
        EXPECT_EQ(client.PrepareRequest(), 0);
        EXPECT_EQ(client.status, WebStoreClient::kStatusNothingSent);
    }
    // The fake clock is a local of this test, so it is taken out before it goes out of scope.
    platform::SetClock(nullptr);
    EXPECT_EQ(Names(m_dir.File("tracks")),
              (std::vector<std::string>{"GPSTrackFiles12142010101530GMT.pds", "a.gps"}));
}

TEST_F(StoreClientTest, TheStoreOnTheListsSecondPortIsSavedWithThatPort) {
    // The fallback needs port 80 to refuse; a listener there would answer in place of the service.
    if (Listening(80)) GTEST_SKIP() << "something listens on port 80 of this machine";
    // Replaces the fixture's list. The endpoint below names no port, so the upload goes to 80
    // first and then to the service's port, the one expected in the saved address.
    SetPorts("80;" + std::to_string(m_service.port));
    SetEndpoint("http://127.0.0.1/service.asmx");
    Track("a.gps", "track");
    WebStoreClient client;
    EXPECT_EQ(Upload(client), kWebCallOk) << m_service.Output();
    EXPECT_EQ(Setting(kStoreSettingsSection, kSoapEndpointUrlKey),
              "http://127.0.0.1:" + std::to_string(m_service.port) + "/service.asmx");
}

// The hub makes the one store client once the module registered its maker.
TEST_F(StoreClientTest, TheHubMakesTheStoreClient) {
    RegisterStoreClient();
    WebStoreClient* client = GetWebStoreClient();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(GetWebStoreClient(), client);
    // Done in the test's body, while the settings store and the connection manager are still up;
    // the fixture's destructor takes both down.
    DeleteAppHub();
}

} // namespace
