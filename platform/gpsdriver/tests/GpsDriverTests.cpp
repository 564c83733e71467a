/*
 * Checks the line reader alone, then the state query and the port against a small TCP server
 * running inside the test process. The reader tests push chosen bytes and compare what can be
 * taken out. The driver tests write the server's address into a registry file of their own, or
 * open the port with it directly. The server accepts on its own thread and keeps the first client
 * that speaks, so a test has to wait for that client's words before it sends or drops anything.
 */
#include "platform/gpsdriver/GpsDriver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/WaitObjects.h"
#include "platform/registry/Registry.h"
#include "testsupport/TempDir.h"

namespace {

using platform::gpsdriver::GpsdLineReader;
using platform::gpsdriver::MultiplexPort;

// Only an upper limit for waits that end as soon as the awaited thing happens.
constexpr uint32_t kGenerousMs = 20000;

// The 7-byte buffer is shorter than the sentences used here, so each takes several Pop calls and
// the order across partial reads is tested as well.
std::string Drain(GpsdLineReader& reader) {
    std::string out;
    uint8_t buffer[7];
    for (size_t n; (n = reader.Pop(buffer, sizeof buffer)) > 0;)
        out.append(reinterpret_cast<char*>(buffer), n);
    return out;
}

TEST(GpsdLineReaderTest, OnlyWholeNmeaLinesComeThrough) {
    struct Case {
        const char* name;
        std::vector<std::string> pushes;
        std::string out;
    };
    const std::string rmc = "$GPRMC,083010.00,A,4344.6160,N,00725.6800,E,26.1,52.0,140910,,,A*53\r\n";
    // The limit is tested from both sides: "$", 253 letters and the line feed make 255 bytes and
    // pass, one letter more makes 256 and is dropped. The noise is given its length of 7
    // explicitly because it begins with a zero byte; its "$" is the fourth byte, so the line does
    // not count as NMEA.
    const std::vector<Case> cases = {
        {"JSON and NMEA mixed",
         {"{\"class\":\"VERSION\",\"release\":\"3.22\"}\r\n" + rmc + "{\"class\":\"TPV\"}\r\n" + rmc},
         rmc + rmc},
        {"a line in pieces", {rmc.substr(0, 10), rmc.substr(10, 30), rmc.substr(40)}, rmc},
        {"AIS sentences are NMEA too", {"!AIVDM,1,1,,A,13aG?P,0*1C\n"}, "!AIVDM,1,1,,A,13aG?P,0*1C\n"},
        {"a line of 255 bytes is whole",
         {"$" + std::string(253, 'x') + "\n"},
         "$" + std::string(253, 'x') + "\n"},
        {"a longer one is dropped whole", {"$" + std::string(254, 'x') + "\n" + rmc}, rmc},
        {"binary noise", {std::string("\x00\xB5\x62$\xFF\x81\n", 7) + rmc}, rmc},
        // The connection went before the line ended: nothing of it.
        {"a cut line", {rmc + rmc.substr(0, 20)}, rmc},
    };
    for (const Case& c : cases) {
        GpsdLineReader reader;
        for (const std::string& p : c.pushes)
            reader.Push(reinterpret_cast<const uint8_t*>(p.data()), p.size());
        EXPECT_EQ(Drain(reader), c.out) << c.name;
    }
}

TEST(GpsdLineReaderTest, AFullQueueDropsTheNewestLinesAndTakesMoreOnceRead) {
    GpsdLineReader reader;
    const std::string line = "$GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1*39\r\n";
    // Pushes nearly twice what the queue can hold, so the later lines find no room.
    for (size_t i = 0; i < 2 * GpsdLineReader::kReadyBytes / line.size(); ++i)
        reader.Push(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    EXPECT_LE(reader.Ready(), GpsdLineReader::kReadyBytes);
    // No remainder means that lines were dropped whole, never cut to fit.
    EXPECT_EQ(reader.Ready() % line.size(), 0u);
    uint8_t some[100];
    // Taking 100 bytes ends inside a line and leaves less than one line free at the tail, so the
    // next push fits only if the reader first moves the waiting bytes to the front.
    reader.Pop(some, sizeof some);
    reader.Push(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    const std::string rest = Drain(reader);
    EXPECT_EQ(rest.substr(rest.size() - line.size()), line);
}

// A stand-in for gpsd on a loopback port: greets each connection (or not), records what the client
// says and sends what the test gives it.
class FakeGpsd {
public:
    // The port is left at zero, so the system picks a free one and getsockname reads it back. The
    // socket already listens before the thread starts, so clients can connect as soon as the
    // constructor returns.
    explicit FakeGpsd(bool speaks) : m_speaks(speaks) {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listener, 4);
        socklen_t size = sizeof a;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &size);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // The order matters: shutdown makes a blocked accept return so that join can finish, and the
    // listener is closed only after the join, when the thread no longer uses the descriptor.
    ~FakeGpsd() {
        m_stop = true;
        shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        close(m_listener);
        if (m_client >= 0) close(m_client);
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
    // Waits for a client and its first words.
    std::string Heard() {
        // The server thread stores the text and the client socket before it sets the event, so
        // both are ready once this wait succeeds.
        EXPECT_EQ(platform::WaitForSingleObject(&m_heard, kGenerousMs), platform::kWaitObject0);
        return m_said;
    }
    // Call Heard first; until then m_client may still be -1.
    void Send(const std::string& bytes) {
        ASSERT_EQ(send(m_client, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // The exchange leaves -1 behind, so the destructor does not close the same descriptor again.
    void Drop() { close(m_client.exchange(-1)); }

private:
    void Serve() {
        while (!m_stop) {
            int c = accept(m_listener, nullptr, nullptr);
            if (c < 0) return;
            if (m_speaks) {
                const std::string banner =
                    "{\"class\":\"VERSION\",\"release\":\"3.22\",\"proto_major\":3}\r\n";
                send(c, banner.data(), banner.size(), MSG_NOSIGNAL);
            }
            pollfd p{c, POLLIN, 0};
            char buffer[256];
            // The 3000 ms outlast the query's banner wait of 2000 ms, so a silent server still
            // holds the connection when the query gives up. The query's close then shows up here
            // as 0 bytes or an error.
            ssize_t n = poll(&p, 1, 3000) == 1 ? recv(c, buffer, sizeof buffer, 0) : 0;
            if (m_client >= 0 || n <= 0) {
                // Only the first client that talks is kept; the state queries just look and go.
                close(c);
                continue;
            }
            m_said.assign(buffer, size_t(n));
            m_client = c;
            m_heard.Set();
        }
    }

    bool m_speaks;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::atomic<int> m_client{-1};
    std::string m_said;
    platform::KernelEvent m_heard{true, false};
};

class GpsDriverTest : public ::testing::Test {
protected:
    // The registry file lies in the test's own temporary directory, so no address is set at first
    // and the default can be checked.
    void SetUp() override { ASSERT_TRUE(platform::registry::UseFile(m_dir.File("registry"))); }
    void PointAt(const std::string& address) {
        ASSERT_TRUE(platform::registry::SetString(platform::registry::kLocalMachine,
                                                  platform::gpsdriver::kSettingsKey,
                                                  platform::gpsdriver::kAddressValue, address));
    }
    testsupport::TempDir m_dir;
};

TEST_F(GpsDriverTest, TheServiceIsOnOnlyWhenGpsdGreets) {
    char address[64];
    platform::gpsdriver::ConfiguredAddress(address, sizeof address);
    EXPECT_STREQ(address, "127.0.0.1:2947");
    platform::gpsdriver::DeviceState state;
    {
        FakeGpsd gpsd(true);
        PointAt(gpsd.Address());
        ASSERT_EQ(platform::gpsdriver::GetDeviceState(&state), platform::gpsdriver::kStateOk);
        EXPECT_EQ(state.serviceState, platform::gpsdriver::kServiceOn);
        EXPECT_EQ(std::string(state.multiplexPort), gpsd.Address());
    }
    {
        // Accepts, never speaks: off once the wait for the banner is over.
        FakeGpsd silent(false);
        PointAt(silent.Address());
        ASSERT_EQ(platform::gpsdriver::GetDeviceState(&state), platform::gpsdriver::kStateOk);
        // The same state object was on after the query before, so this also shows that each query
        // clears the old values.
        EXPECT_EQ(state.serviceState, 0u);
        EXPECT_EQ(state.multiplexPort[0], 0);
    }
    // Nothing listens there any more.
    ASSERT_EQ(platform::gpsdriver::GetDeviceState(&state), platform::gpsdriver::kStateOk);
    // The silent server's listener is closed by now and the connection fails, which still counts
    // as a query that could be made.
    EXPECT_EQ(state.serviceState, 0u);
    // Without a colon the text cannot be split, so the query fails before any connection is tried.
    PointAt("no port");
    EXPECT_EQ(platform::gpsdriver::GetDeviceState(&state), platform::gpsdriver::kStateFailed);
}

TEST_F(GpsDriverTest, ConcurrentThePortWatchesNmeaHandsOverSentencesAndKnowsWhenItIsGone) {
    FakeGpsd gpsd(true);
    MultiplexPort port;
    ASSERT_EQ(port.Open(gpsd.Address().c_str()), MultiplexPort::kOpened);
    // Also makes sure the server has kept this client, which Send below depends on.
    EXPECT_NE(gpsd.Heard().find("?WATCH={\"enable\":true,\"nmea\":true}"), std::string::npos);
    const std::string rmc = "$GPRMC,083010.00,A,4344.6160,N,00725.6800,E,26.1,52.0,140910,,,A*53\r\n";
    gpsd.Send("{\"class\":\"DEVICES\"}\r\n" + rmc);
    std::string got;
    uint8_t buffer[512];
    // The banner, the JSON line and the sentence have all been sent before the first Read. That
    // matters for the check inside the loop, because a Read that took in JSON alone would return
    // 0.
    while (got.size() < rmc.size()) {
        int32_t n = port.Read(buffer, sizeof buffer, kGenerousMs);
        ASSERT_GT(n, 0);
        got.append(reinterpret_cast<char*>(buffer), size_t(n));
    }
    // The banner came first and was dropped with the JSON.
    EXPECT_EQ(got, rmc);
    // A read that waits is woken by another thread.
    int32_t woken = -5;
    std::thread reader([&] { woken = port.Read(buffer, sizeof buffer, 600000); });
    // May run before the reader has begun to wait; the wake stays pending, so the read ends either
    // way, long before its 600 seconds.
    port.Wake();
    reader.join();
    // Read has no result of -5, so a 0 here can only have come from the call.
    EXPECT_EQ(woken, 0);
    gpsd.Drop();
    // The earlier wake is still pending, so both descriptors can be ready; the lost connection has
    // to win over the wake's 0.
    EXPECT_EQ(port.Read(buffer, sizeof buffer, kGenerousMs), MultiplexPort::kLost);
    // Relies on nothing listening on port 1 of the loopback address.
    EXPECT_EQ(MultiplexPort().Open("127.0.0.1:1"), MultiplexPort::kOpenFailed);
}

} // namespace
