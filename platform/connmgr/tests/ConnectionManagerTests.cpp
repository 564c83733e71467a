/*
 * Exercises the connection calls against the default service, as no other service is installed
 * here. The tests steer it through the TROVELA_NETWORK variable, which a scope object sets and
 * restores, and follow connections from establishing to release. Error reports are caught by a
 * sink that appends to a global list, so that list is cleared before use and the sink removed
 * afterwards.
 */
#include "platform/connmgr/ConnectionManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace platform::connmgr;

namespace {

// Sets TROVELA_NETWORK for one test and puts back what was there.
class NetworkSetting {
public:
    explicit NetworkSetting(const char* value) {
        const char* old = std::getenv(kNetworkVariable);
        m_had = old != nullptr;
        // Copied into a string because the setenv or unsetenv below may invalidate the pointer
        // from getenv.
        if (m_had) m_old = old;
        if (value)
            setenv(kNetworkVariable, value, 1);
        else
            unsetenv(kNetworkVariable);
    }
    // Runs on an early return from a failed ASSERT as well, so one row's setting does not leak
    // into later tests. m_had keeps a variable that was set but empty apart from one that was
    // unset.
    ~NetworkSetting() {
        if (m_had)
            setenv(kNetworkVariable, m_old.c_str(), 1);
        else
            unsetenv(kNetworkVariable);
    }

private:
    bool m_had;
    std::string m_old;
};

std::vector<std::string> g_lines;
// A sink is a plain function pointer and can carry no state, hence the global list. emplace_back
// copies the text, which lives in the reporter's local buffer.
void Capture(const char* line) {
    g_lines.emplace_back(line);
}

// Both the flag and the destination are needed; the service refuses a request lacking either.
ConnectionInfo ToTheInternet() {
    ConnectionInfo info;
    info.params = ConnectionInfo::kDestinationGiven;
    info.destination = kInternetDestination;
    return info;
}

} // namespace

TEST(ConnectionManager, EveryWebAddressMapsToTheInternetAndNothingElseMaps) {
    struct Case {
        const char16_t* url;
        bool maps;
    } cases[] = {{u"http://www.example.com/", true}, {u"HTTPS://host/x", true}, {u"ftp://host/", false},
                 {u"www.example.com", false},       {u"http:/x", false},      {u"", false}};
    for (const Case& c : cases) {
        Guid destination;
        // Starts at 7 so that the 0 expected below proves the call wrote it.
        uint32_t index = 7;
        const int32_t r = ConnMgrMapURL(c.url, &destination, &index);
        EXPECT_EQ(r >= 0, c.maps) << std::u16string(c.url).size();
        if (c.maps) {
            EXPECT_TRUE(destination == kInternetDestination);
            EXPECT_EQ(index, 0u);
        }
    }
    Guid destination;
    EXPECT_EQ(ConnMgrMapURL(nullptr, &destination, nullptr), kInvalidArgument);
}

// The always-on link answers the state of the platform setting, synchronously and watched alike; a
// release records its keep-cached flag.
TEST(ConnectionManager, TheLinkIsInTheStateOfTheSetting) {
    struct Case {
        const char* setting;
        uint32_t status;
    } cases[] = {{nullptr, kStatusConnected}, {"none", kStatusDisconnected}, {"failing", kStatusConnectionFailed},
                 {"anything", kStatusConnected}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "unset");
        // Must come before the establish calls, which read the variable.
        NetworkSetting setting(c.setting);
        const ConnectionInfo info = ToTheInternet();
        Connection* sync = nullptr;
        uint32_t status = 0;
        // The 60000 ms are not spent, even for the disconnected rows: the service answers at once.
        ASSERT_EQ(ConnMgrEstablishConnectionSync(&info, &sync, 60000, &status), kOk);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(ConnMgrReleaseConnection(sync, 1), kOk);
        EXPECT_EQ(DefaultConnectionService().LastKeepCached(), 1);

        Connection* watched = nullptr;
        ASSERT_EQ(ConnMgrEstablishConnection(&info, &watched), kOk);
        // With a time-out of 0 the wait succeeds only if the handle was signalled already.
        EXPECT_EQ(platform::WaitForSingleObject(watched->StatusChanged(), 0), platform::kWaitObject0)
            << "the first status is there at once";
        // Cleared so that the value left by the synchronous call cannot pass for this one's
        // answer.
        status = 0;
        EXPECT_EQ(ConnMgrConnectionStatus(watched, &status), kOk);
        EXPECT_EQ(status, c.status);
        // Released with 0 after the 1 above, so the flag must really change between the two
        // checks.
        EXPECT_EQ(ConnMgrReleaseConnection(watched, 0), kOk);
        EXPECT_EQ(DefaultConnectionService().LastKeepCached(), 0);
    }
    // Left at its defaults: params is 0, so no destination counts as given.
    ConnectionInfo elsewhere;
    Connection* none = nullptr;
    EXPECT_EQ(ConnMgrEstablishConnection(&elsewhere, &none), kInvalidArgument) << "no destination given";
    EXPECT_EQ(none, nullptr);
}

TEST(ConnectionManager, TheProviderMessageSucceedsAndTheErrorReporterWritesALine) {
    const ConnectionInfo info = ToTheInternet();
    Connection* connection = nullptr;
    ASSERT_EQ(ConnMgrEstablishConnection(&info, &connection), kOk);
    uint8_t buffer[1288] = {1};
    const Guid provider = {0xAF96B0BD, 0xA481, 0x482C, {0xA0, 0x94, 0xA8, 0x44, 0x87, 0x67, 0xA0, 0xC0}};
    EXPECT_EQ(ConnMgrProviderMessage(connection, &provider, buffer, sizeof buffer), kOk);
    EXPECT_EQ(buffer[0], 1) << "the first word as it was";
    ConnMgrReleaseConnection(connection, 0);

    g_lines.clear();
    SetReportSink(Capture);
    ReportNetworkError(0x21);
    // Null sends later reports back to standard error instead of into g_lines.
    SetReportSink(nullptr);
    EXPECT_EQ(g_lines, std::vector<std::string>{"Network error 0x21"});
}
