// A client of the SDK follows a Monaco drive: drive --sdk listens on a loopback port as the navigator
// does, and sdkclient turns, a process of its own, subscribes to the turn data and prints what comes;
// sdkclient mapimage subscribes to the guidance map through the shared memory and reads the image;
// the drive's position log goes to sdkpeer playing the live server.
#include <arpa/inet.h>
#include <sys/mman.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ImportedMonaco.h"
#include "platform/kernel/SharedObjects.h"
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

// The block, its mutex and the notifier outlive the processes that made them: the test's own go with it.
struct SharedObjectsOfTest {
    std::string memory, notifier;
    ~SharedObjectsOfTest() {
        const std::pair<const char*, std::string> objects[] = {
            {"mem", memory}, {"mutex", memory + " mutex"}, {platform::SharedEvent::kKind, notifier}};
        for (const auto& [kind, name] : objects) {
            char object[256];
            if (platform::SharedObjectName(kind, name.c_str(), object, sizeof object)) shm_unlink(object);
        }
    }
};

uint32_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}

// The drive renders the guidance map only once a client asked for it through the shared memory: the
// client's subscription starts the drive, and the image it reads is a GIF of the SDK map size. (The
// drive is not waited for: drawing a frame and an image at every fix takes minutes under the sanitizers.)
TEST_F(DriveSdkTest, TheGuidanceMapReachesAClientAsAGifOfItsSize) {
    testsupport::TempDir dir;
    const std::string port = std::to_string(FreePort());
    const SharedObjectsOfTest names{"QorSharedMem-drive-" + std::to_string(getpid()),
                                    "SharedMemNotifier-drive-" + std::to_string(getpid())};
    const std::string& memory = names.memory;
    const std::string& notifier = names.notifier;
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
    drive.Stop(SIGTERM, kGenerousMs);

    std::ifstream in(out, std::ios::binary);
    const std::vector<uint8_t> gif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(gif.size(), 13u) << client.Output();
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
    // The GPS manager's image size: the SDK's 320 x 240 unless a client resized it.
    EXPECT_EQ(Le16(gif, 6), 320u);
    EXPECT_EQ(Le16(gif, 8), 240u);
    EXPECT_EQ(gif.back(), 0x3B);
}

// Every file the drive's log closes goes to the server, which acknowledges it: the drive sees each
// acknowledged and deletes it, so only the open file is left in the save folder.
TEST_F(DriveSdkTest, EveryClosedPositionLogFileIsSentAndAcknowledged) {
    testsupport::TempDir dir;
    const std::string port = std::to_string(FreePort());
    testsupport::ChildProcess server;
    ASSERT_TRUE(server.Start(SDKPEER_PATH, {"--settings", dir.File("server"), "--listen", "--port", port,
                                            "--ack-poslog"}));
    ASSERT_TRUE(server.WaitForOutput("state 0 connection", kGenerousMs)) << server.Output();
    testsupport::ChildProcess drive;
    const std::string save = dir.File("save");
    ASSERT_TRUE(drive.Start(DRIVE_PATH, {s_dir->File("monaco"), "43.7276,7.4155", "43.7393,7.4277",
                                         "--position-log", port, "--logs", save}));
    EXPECT_EQ(drive.WaitForExit(kGenerousMs), 0) << drive.Output();
    server.Stop(SIGTERM, kGenerousMs);

    unsigned sent = 0, acknowledged = 0, records = 0;
    const size_t at = drive.Output().find("POSLOG ", drive.Output().find("POSLOG server logged in") + 1);
    ASSERT_NE(at, std::string::npos) << drive.Output();
    ASSERT_EQ(std::sscanf(drive.Output().c_str() + at, "POSLOG %u files sent, %u acknowledged, %u records", &sent,
                          &acknowledged, &records),
              3)
        << drive.Output();
    // About three minutes of driving: 10 s records, 3 to a file.
    EXPECT_GE(sent, 4u) << drive.Output();
    EXPECT_EQ(acknowledged, sent);
    EXPECT_GE(records, sent * 3);
    EXPECT_LT(records, (sent + 1) * 3);

    std::set<int> numbers;
    std::istringstream lines(server.Output());
    for (std::string line; std::getline(lines, line);) {
        int n = 0, bytes = 0, count = 0;
        if (line.rfind("poslog ", 0) != 0) continue;
        ASSERT_EQ(std::sscanf(line.c_str(), "poslog %d %d bytes %d records", &n, &bytes, &count), 3) << line;
        EXPECT_EQ(bytes, 96) << line;
        EXPECT_EQ(count, 3) << line;
        numbers.insert(n);
    }
    ASSERT_EQ(numbers.size(), size_t(sent)) << server.Output();
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), int(sent));
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(save))
        if (e.path().filename().string().rfind("position.", 0) == 0) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"position." + std::to_string(sent + 1) + ".pos"});
}

} // namespace
