// The map image's shared memory across processes: this process writes the region in its layout, as the
// navigator's map export does, and sets the notifier; sdkclient mapimage, a process of its own, waits for
// the notice, reads the size and copies the image.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LiveMsg/MsgBytes.h"
#include "dqorutil/NamedEvent.h"
#include "dqorutil/NamedSharedMemory.h"
#include "msg/SdkCore.h"
#include "msg/tests/OwnNotifierName.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"

namespace {

[[maybe_unused]] const bool g_ownNotifier = testsupport::UseOwnNotifierName();
constexpr uint32_t kGenerousMs = 60000;
constexpr uint32_t kImageBytes = 3000;

// A loopback port bound here and never listened on. The client links and subscribes to the guidance
// map: on the default port that reached whatever navigator another test ran on this machine, and a
// navigator whose guidance map a client takes shows no dialogs.
class ClosedPort {
public:
    ClosedPort() {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_socket >= 0 && bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~ClosedPort() {
        if (m_socket >= 0) close(m_socket);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int Port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

TEST(SdkMapImage, AnImageWrittenHereReadsBackWholeInTheClient) {
    testsupport::TempDir dir;
    const std::string memory = "QorSharedMem-test-" + std::to_string(getpid());
    const std::string out = dir.File("image.raw");
    const ClosedPort nobody;
    ASSERT_GT(nobody.Port(), 0);
    testsupport::ChildProcess client;
    ASSERT_TRUE(client.Start(SDKCLIENT_PROGRAM,
                             {"--port", std::to_string(nobody.Port()), "--timeout", "30", "mapimage", "--out", out,
                              "--memory", memory, "--notifier", std::getenv(testsupport::kNotifierNameVariable)}));
    // The client's library resets the notifier when it starts: the image comes after that.
    ASSERT_TRUE(client.WaitForOutput("waiting", kGenerousMs)) << client.Output();

    std::vector<uint8_t> image(kImageBytes);
    for (uint32_t i = 0; i < kImageBytes; ++i)
        image[i] = uint8_t(i * 7 + 1);
    NamedSharedMemory region(memory.c_str(), (memory + " mutex").c_str(), kImageBytes + 4, 0);
    ASSERT_NE(region.View(), nullptr);
    ASSERT_TRUE(region.Lock());
    uint8_t* view = static_cast<uint8_t*>(region.View());
    msgwire::PutU32(view, kImageBytes);
    std::memcpy(view + 4, image.data(), kImageBytes);
    region.Unlock();
    NamedEvent* notifier = SdkCore::GetNotifierEvent();
    ASSERT_NE(notifier, nullptr);
    notifier->Set();

    EXPECT_EQ(client.WaitForExit(kGenerousMs), 0) << client.Output();
    EXPECT_NE(client.Output().find("image 3000 bytes"), std::string::npos) << client.Output();
    std::ifstream in(out, std::ios::binary);
    const std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, image);
    notifier->Reset();
}

} // namespace
