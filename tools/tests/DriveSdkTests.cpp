// A client of the SDK follows a Monaco drive: drive --sdk listens on a loopback port as the navigator
// does, and sdkclient turns, a process of its own, subscribes to the turn data and prints what comes;
// sdkclient mapimage subscribes to the guidance map through the shared memory and reads the image.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ImportedMonaco.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"

namespace {

// A loopback port nobody listens on now.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

class DriveSdkTest : public tooltest::ImportedMonacoTest {};

TEST_F(DriveSdkTest, AClientFollowsTheTurnDataOfTheDrive) {
    const std::string port = std::to_string(FreePort());
    testsupport::ChildProcess drive;
    ASSERT_TRUE(
        drive.Start(DRIVE_PATH, {s_dir->File("monaco"), "43.7276,7.4155", "43.7393,7.4277", "--sdk", port}));
    ASSERT_TRUE(drive.WaitForOutput("SDK listening on " + port, kGenerousMs)) << drive.Output();
    testsupport::ChildProcess client;
    ASSERT_TRUE(client.Start(SDKCLIENT_PATH, {"--port", port, "--timeout", "240", "turns", "--count", "80"}));
    EXPECT_EQ(client.WaitForExit(kGenerousMs), 0) << client.Output();
    EXPECT_EQ(drive.WaitForExit(kGenerousMs), 0) << drive.Output();

    std::vector<double> toStop;
    std::vector<std::string> instructions;
    std::istringstream lines(client.Output());
    for (std::string line; std::getline(lines, line);) {
        double d[5];
        if (std::sscanf(line.c_str(), "distances %lf %lf %lf %lf %lf", &d[0], &d[1], &d[2], &d[3], &d[4]) ==
            5)
            toStop.push_back(d[2]);
        if (line.rfind("instructions \"", 0) == 0) instructions.push_back(line);
    }
    // The distance to the stop falls with every position along the route.
    ASSERT_GE(toStop.size(), 40u) << client.Output();
    EXPECT_GT(toStop.front(), toStop.back() + 0.2);
    for (size_t i = 1; i < toStop.size(); ++i)
        EXPECT_LE(toStop[i], toStop[i - 1] + 0.011) << i;
    // The instructions come when they change: no two in a row alike.
    ASSERT_GE(instructions.size(), 2u) << client.Output();
    for (size_t i = 1; i < instructions.size(); ++i)
        EXPECT_NE(instructions[i], instructions[i - 1]);
    EXPECT_NE(client.Output().find("instructions \"Turn right on Rue de l'Industrie"), std::string::npos)
        << client.Output();
}

uint32_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}

// The drive renders the guidance map only once a client asked for it through the shared memory: the
// client's subscription starts the drive, and the image it reads is a GIF of the SDK map size.
TEST_F(DriveSdkTest, TheGuidanceMapReachesAClientAsAGifOfItsSize) {
    testsupport::TempDir dir;
    const std::string port = std::to_string(FreePort());
    const std::string memory = "QorSharedMem-drive-" + std::to_string(getpid());
    const std::string notifier = "SharedMemNotifier-drive-" + std::to_string(getpid());
    testsupport::ChildProcess drive;
    ASSERT_TRUE(drive.Start(DRIVE_PATH, {s_dir->File("monaco"), "43.7276,7.4155", "43.7393,7.4277", "--sdk", port,
                                         "--frames", dir.File("frames"), "--image-format", "gif", "--memory",
                                         memory, "--notifier", notifier}));
    ASSERT_TRUE(drive.WaitForOutput("SDK listening on " + port, kGenerousMs)) << drive.Output();
    testsupport::ChildProcess client;
    const std::string out = dir.File("guidance.gif");
    ASSERT_TRUE(client.Start(SDKCLIENT_PATH, {"--port", port, "--timeout", "240", "mapimage", "--out", out,
                                              "--memory", memory, "--notifier", notifier}));
    EXPECT_EQ(client.WaitForExit(kGenerousMs), 0) << client.Output();
    EXPECT_NE(client.Output().find("subscribed"), std::string::npos) << client.Output();
    EXPECT_EQ(drive.WaitForExit(kGenerousMs), 0) << drive.Output();

    std::ifstream in(out, std::ios::binary);
    const std::vector<uint8_t> gif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(gif.size(), 13u) << client.Output();
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
    // The GPS manager's image size: the SDK's 320 x 240 unless a client resized it.
    EXPECT_EQ(Le16(gif, 6), 320u);
    EXPECT_EQ(Le16(gif, 8), 240u);
    EXPECT_EQ(gif.back(), 0x3B);
}

} // namespace
