// The live server of trovelaservice over the Monaco import, reached by liveclient --live (the Live
// module over the navigator's messenger) and by raw sockets that break the rules.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "testsupport/ChildProcess.h"
#include "testsupport/Gallery.h"
#include "tools/tests/ImportedMonaco.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Both limits are upper bounds in milliseconds. A start includes loading the imported data set,
// and the other bounds the child processes and the waits for log lines.
constexpr uint32_t kStartMs = 60000;
constexpr uint32_t kRunMs = 60000;
// The limit applies to each wait inside ReadExact and not to a whole message, so a peer that
// trickles bytes can hold a read longer than 20 s.
constexpr int kReadMs = 20000;
constexpr char kAlicePassword[] = "alice-Monaco-7";
// First word of a frame that carries a whole message; the message's length follows, then its
// bytes. Read takes no other kind of frame.
constexpr uint32_t kWhole = 0xF1FFFFF1u;
// Message ids. A message begins with its id, which is what ReadUntil collects and compares.
constexpr uint32_t kUserIds = 0xF1000101u, kLoginExt = 0xF1000129u, kPing = 0xF1000104u;
constexpr uint32_t kErrorResponse = 0xF10001FFu, kAskCity = 0xF100040Eu, kMatchStops = 0xF100040Fu;
// Has to equal the size of the server's table of links: BrokenStreamsEndOnlyTheirOwnLinks opens
// this many and expects the next one to be closed.
constexpr int kMostLinks = 64;

// Least significant byte first, whatever the host's order: kPing, 0xF1000104, goes out as 04 01 00
// F1.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// The length counts the closing zero byte, and an empty text is the bare length 0 with no zero
// byte behind it. "raw" becomes 04 00 'r' 'a' 'w' 00, six bytes; "" becomes 00 00. A text of more
// than 65534 characters wraps the 16-bit length.
void PutText(Bytes& b, const std::string& t) {
    Put16(b, uint16_t(t.empty() ? 0 : t.size() + 1));
    if (!t.empty()) b.insert(b.end(), t.c_str(), t.c_str() + t.size() + 1);
}
// Each byte is widened before its shift; as a plain int, a byte of 0x80 or more moved up by 24
// would not fit the sign bit. The caller sees to it that four bytes are there.
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Sixteen bytes: the id, two words of all ones and a zero word. The body therefore starts at
// offset 16, which is where the cases pick the first word of an answer, with the second at 20.
Bytes Header(uint32_t id) {
    Bytes m;
    Put32(m, id);
    Put32(m, 0xFFFFFFFFu);
    Put32(m, 0xFFFFFFFFu);
    Put32(m, 0);
    return m;
}
// The name and the password are the third and fourth texts. Both may be empty, which the server
// takes as an anonymous log-in. The fields behind them are the same for each log-in these cases
// send.
Bytes Login(const std::string& name, const std::string& password) {
    Bytes m = Header(kLoginExt);
    PutText(m, "raw");
    PutText(m, "device");
    PutText(m, name);
    PutText(m, password);
    for (int i = 0; i < 4; ++i)
        Put16(m, 0);
    Put32(m, 1);
    PutText(m, "");
    return m;
}
// A place request whose name fills more than two fragments.
Bytes LongPoiRequest(uint32_t number) {
    // The size is 16 bytes of header, 27 of numbers and 5003 of text, 5046 in all, so Fragment
    // cuts it at offsets 0, 2048 and 4096 with 950 bytes in the last part. The request still gets
    // an answer, although no place is likely to bear such a name.
    Bytes m = Header(0xF1000A01u);
    Put32(m, 0);
    Put32(m, number);
    // Longitude comes before latitude, both in millionths of a degree: 7.424000 and 43.731000.
    Put32(m, 7424000);
    Put32(m, 43731000);
    Put32(m, 1);
    m.push_back(0);
    Put16(m, 0);
    Put16(m, 20);
    Put16(m, 0);
    PutText(m, std::string(5000, 'q'));
    return m;
}
// Fragment frame of the message's part at offset (2048 bytes, or the rest).
Bytes Fragment(const Bytes& message, uint32_t offset) {
    // The caller keeps offset below the message's size. Past it the unsigned subtraction would
    // wrap, the minimum would pick a full 2048 bytes and the copy would run beyond the message.
    constexpr uint32_t kPart = 2048;
    const uint32_t n = std::min<uint32_t>(kPart, uint32_t(message.size()) - offset);
    Bytes f;
    Put32(f, 0xF9FFFFF1u);
    // The length of this part comes first, then that of the whole message, so that the receiver
    // can place a part that arrives before the ones ahead of it.
    Put32(f, n);
    Put32(f, uint32_t(message.size()));
    Put32(f, offset);
    // The same number goes into each fragment whatever the message, so two fragmented messages on
    // one link would carry the same one.
    Put16(f, 77);
    // Number of parts, rounded up: for 5046 bytes (5046 + 2047) / 2048 gives 3.
    Put16(f, uint16_t((message.size() + kPart - 1) / kPart));
    f.insert(f.end(), message.begin() + offset, message.begin() + offset + n);
    return f;
}
// A page of places of every category within 20 miles of Monaco: twenty entries an answer.
Bytes PoiPage() {
    // A request of 45 bytes that draws a much longer answer, which is what lets a flood of them
    // fill the server's way back to a peer that does not read.
    Bytes m = Header(0xF1000A01u);
    Put32(m, 0);
    Put32(m, 1);
    Put32(m, 7424000);
    Put32(m, 43731000);
    Put32(m, 20);
    m.push_back(0);
    Put16(m, 0);
    Put16(m, 20);
    Put16(m, 0);
    PutText(m, "");
    return m;
}
// The cases use it as a marker: the server answers it even before a log-in, and replies come in
// the order of the messages. Whatever is read ahead of its reply belongs to earlier messages, and
// if nothing is, they went unanswered.
Bytes Ping() {
    Bytes m = Header(kPing);
    Put32(m, 0);
    return m;
}
// The number sits behind a zero word here, at offset 20, but the answer returns it as its first
// word, at offset 16. It tells which request an answer belongs to.
Bytes AskCity(uint32_t number) {
    Bytes m = Header(kAskCity);
    Put32(m, 0);
    Put32(m, number);
    PutText(m, "54 Boulevard d'Italie");
    PutText(m, "Monaco");
    return m;
}

// A peer of the live server on a raw socket.
class RawLink {
public:
    // receiveBuffer: the socket's receive buffer in bytes (0: the system's).
    explicit RawLink(int port, int receiveBuffer = 0) {
        // A refused connection does not throw: it leaves m_open false, and SendRaw then reports
        // false to the case.
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Has to come before connect, since the window the peer may fill is settled as the
        // connection is made. With a small buffer the server's answers back up on its own side
        // much sooner.
        if (receiveBuffer) setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        m_open = connect(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    // The object owns its socket. A copy would close the same descriptor a second time, so the
    // case with many links holds them by unique_ptr.
    ~RawLink() { close(m_socket); }
    // Sends the frame of the message again and again without reading, until the peer takes no more for
    // a while (its buffers and ours are full) or the count is sent; the frames sent.
    int Flood(const Bytes& message, int count) {
        Bytes frame;
        Put32(frame, kWhole);
        Put32(frame, uint32_t(message.size()));
        frame.insert(frame.end(), message.begin(), message.end());
        // Three waits of 500 ms in a row without room, 1.5 s in all, count as a peer that takes no
        // more. A frame that goes through starts the count again, so a slow reader is not mistaken
        // for a deaf one.
        int sent = 0, stalls = 0;
        while (sent < count && stalls < 3) {
            // MSG_DONTWAIT keeps a full buffer from blocking the test here for good, as this side
            // reads nothing that would let the server go on.
            if (send(m_socket, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(frame.size())) {
                ++sent;
                stalls = 0;
                continue;
            }
            pollfd p{m_socket, POLLOUT, 0};
            if (poll(&p, 1, kStallMs) != 1) ++stalls;
        }
        return sent;
    }
    static constexpr int kStallMs = 500;
    // Blocks until the bytes are handed to the system. MSG_NOSIGNAL turns a link the server has
    // closed into a false result; without it SIGPIPE would end the whole test program.
    bool SendRaw(const Bytes& bytes) {
        return m_open && send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // Puts the eight-byte head, magic and length, before the message: a Ping of 20 bytes goes out
    // as 28.
    bool Send(const Bytes& message) {
        Bytes frame;
        Put32(frame, kWhole);
        Put32(frame, uint32_t(message.size()));
        frame.insert(frame.end(), message.begin(), message.end());
        return SendRaw(frame);
    }
    // The next whole message; false at the end of the stream or after the wait.
    bool Read(Bytes* message) {
        // A frame with another magic gives false without setting m_ended, so Closed does not take
        // it for the end of the stream. The head is used up by then, and the next read would start
        // in the middle of that frame.
        uint8_t head[8];
        if (!ReadExact(head, sizeof head) || Get32(head) != kWhole) return false;
        message->assign(Get32(head + 4), 0);
        // A message of length 0 reads as true and leaves the vector empty, so callers look at the
        // size before they take a word from it.
        return ReadExact(message->data(), message->size());
    }
    // The ids read up to and including the first of id.
    std::vector<uint32_t> ReadUntil(uint32_t id) {
        // Returning all the ids and not just success lets a case assert that nothing else came
        // first. If the id does not arrive, the list ends without it once the link closes or the
        // wait runs out, and the comparison fails.
        std::vector<uint32_t> ids;
        Bytes m;
        while (Read(&m) && m.size() >= 4) {
            ids.push_back(Get32(m.data()));
            // Stops right behind the wanted message, so the next Read gets the one that follows
            // it.
            if (ids.back() == id) break;
        }
        return ids;
    }
    // Whether the server closed the link (the stream ends without a further message).
    bool Closed() {
        // Messages the server sent before it closed are read and dropped. A link that stays open
        // but silent ends the loop through the 20 s wait with m_ended unset, so the result is
        // false.
        Bytes m;
        while (Read(&m)) {
        }
        return m_ended;
    }

private:
    bool ReadExact(uint8_t* out, size_t n) {
        // A stream may hand over the eight bytes of a head as three and then five, so the loop
        // goes on until n bytes are there. With n of 0 it returns true without touching the
        // socket.
        for (size_t got = 0; got < n;) {
            pollfd p{m_socket, POLLIN, 0};
            // A wait that runs out leaves m_ended alone. That difference is what tells a quiet
            // server from a closed link.
            if (poll(&p, 1, kReadMs) != 1) return false;
            const ssize_t r = recv(m_socket, out + got, n - got, 0);
            // 0 is an orderly end. A negative result counts as an end too: a server that closes
            // with bytes of ours still unread makes the system reset the connection, and recv then
            // fails.
            if (r <= 0) {
                m_ended = true;
                return false;
            }
            got += size_t(r);
        }
        return true;
    }
    int m_socket = -1;
    bool m_open = false;
    // Set by ReadExact and not cleared again, so it holds for the rest of the link's life.
    bool m_ended = false;
};

// Each case runs against a service process of its own on a free port. SetUp writes the accounts
// and password files and then starts the server, and the cases reach it through RawLink with
// m_port or through Client with m_live. The imported data set lies in the suite's folder and is
// shared.
class LiveServerTest : public tooltest::ImportedMonacoTest {
protected:
    void SetUp() override {
        ImportedMonacoTest::SetUp();
        // A skip or a fatal failure in the base's SetUp returns from that function alone, so
        // without this check the service would be started with no data to serve.
        if (IsSkipped() || HasFatalFailure()) return;
        m_accounts = s_dir->File("accounts");
        // The file is the suite's folder's: each case starts from its own accounts and friends.
        std::filesystem::remove(m_accounts);
        // The order matters: the first account added gets number 1 and the second number 2, and
        // the cases expect "live account 1" for Alice and "live account 2" for Bob.
        AddAccount("alice", kAlicePassword);
        AddAccount("bob", "bob-pw");
        // Alice and Bob are friends, Carol a web user of Alice's whose entry ends in three days, Bob in
        // Monaco while he is logged in.
        std::ofstream(m_accounts, std::ios::app) << "friends alice bob\nwebfriend alice carol " << InDays(3)
                                                 << " 23:59\nposition bob 43.7384,7.4246\n";
        // StartFriends finds these files as the account's name with ".pw" behind it.
        std::ofstream(s_dir->File("alice.pw")) << kAlicePassword << "\n";
        std::ofstream(s_dir->File("bob.pw")) << "bob-pw\n";
        std::ofstream(s_dir->File("wrong.pw")) << "not-" << kAlicePassword << "\n";
        // Comes last because the service reads the accounts file once, at its start. A line added
        // later takes effect with the next start, which is why some cases stop the service before
        // they edit the file.
        StartService();
    }
    // The server over the accounts file as it stands.
    void StartService() {
        // Port 0 lets the system choose a free port, so runs side by side do not collide. The
        // ASSERTs leave this function alone; the caller goes on after a failure.
        ASSERT_TRUE(m_service.Start(TROVELASERVICE_PATH, {"--live-port", "0", "--accounts", m_accounts, "--data",
                                                          s_dir->File("monaco")}));
        ASSERT_TRUE(m_service.WaitForOutput("live server on 127.0.0.1:", kStartMs)) << m_service.Output();
        // The port's digits follow the text waited for, and a pipe may deliver a line in pieces.
        // This gives a line end up to a second to arrive before the number is parsed.
        m_service.WaitForOutput("\n", 1000);
        const std::string& out = m_service.Output();
        m_port = std::stoi(out.substr(out.find("live server on 127.0.0.1:") + 25));
        m_live = "127.0.0.1:" + std::to_string(m_port);
    }
    void TearDown() override {
        // Without --port the service sleeps in its last loop until a signal ends it, so it has to
        // be stopped here. It may not be running, after a skipped SetUp or when a case failed
        // between a stop and the next start.
        if (m_service.Running()) m_service.Stop(SIGTERM, 10000);
        // This covers the refused log-in as well, since the text in wrong.pw is "not-" followed by
        // this same password.
        EXPECT_EQ(m_service.Output().find(kAlicePassword), std::string::npos) << "no log line holds a password";
    }
    void AddAccount(const std::string& name, const std::string& password) {
        // The password reaches the tool by standard input, as --add-account wants it. The values
        // are the shell's positional parameters ($1 the password, $2 the tool, $3 the file, $4 the
        // name), so quotes or spaces in them need no escaping. The exit status of a pipeline is
        // that of its last command, here the tool.
        testsupport::ChildProcess add;
        ASSERT_TRUE(add.Start("/bin/sh", {"-c", "printf '%s\\n' \"$1\" | \"$2\" --add-account \"$3\" \"$4\"", "sh",
                                          password, TROVELASERVICE_PATH, m_accounts, name}));
        ASSERT_EQ(add.WaitForExit(kRunMs), 0) << add.Output();
    }
    // The UTC date that many days from now, "yyyy-mm-dd".
    static std::string InDays(int days) {
        // Whole days can be added as 86400 s because UTC has no clock changes. Carol's entry ends
        // at 23:59 of that day: on a run at 10:00 it has 3 days and 13:59 hours left, at 23:30
        // still 3 days and 29 minutes, so the list reads "Expires in 3 Days" in both.
        const std::time_t then = std::time(nullptr) + std::time_t(days) * 86400;
        std::tm t{};
        gmtime_r(&then, &t);
        char text[16];
        std::strftime(text, sizeof text, "%Y-%m-%d", &t);
        return text;
    }
    // liveclient's output and exit status for one step.
    std::string Client(const std::string& passwordFile, std::vector<std::string> step, int* status,
                       const std::string& account = "alice") {
        // The link's options come first and the step behind them, so a step may itself begin with
        // more options, as Friends and the cases with --settings do.
        std::vector<std::string> args = {"--live", m_live, "--account", account, "--password-file",
                                         s_dir->File(passwordFile)};
        args.insert(args.end(), step.begin(), step.end());
        testsupport::ChildProcess client;
        // If the child does not start, *status keeps the value it had and this text stands in for
        // the output.
        if (!client.Start(LIVECLIENT_PATH, args)) return "not started";
        *status = client.WaitForExit(kRunMs);
        return client.Output();
    }

    // A case may stop the process, edit m_accounts and start it again. m_port and m_live name the
    // same port in two forms, and StartService sets both.
    testsupport::ChildProcess m_service;
    std::string m_accounts;
    std::string m_live;
    int m_port = 0;
};

TEST_F(LiveServerTest, TheAccountsFileIsTheOwnersAloneAndHoldsNoPassword) {
    struct stat st{};
    ASSERT_EQ(stat(m_accounts.c_str(), &st), 0);
    // The mask drops the bits for the file's type. SetUp has appended lines by now, and opening an
    // existing file to append leaves its mode as it was.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::stringstream text;
    text << std::ifstream(m_accounts).rdbuf();
    EXPECT_EQ(text.str().find(kAlicePassword), std::string::npos);
    // rfind with position 0 can match at the very start alone, so this tests a prefix without
    // searching the text.
    EXPECT_EQ(text.str().rfind("account alice ", 0), 0u) << text.str();
    EXPECT_NE(text.str().find("\naccount bob "), std::string::npos) << text.str();
}

TEST_F(LiveServerTest, AWrongPasswordIsRefusedAndAliceLogsInToAccountOne) {
    int status = 0;
    // The refusal comes first on purpose of the sequence: the good log-in after it shows that a
    // wrong password does not shut the account.
    std::string out = Client("wrong.pw", {"login"}, &status);
    EXPECT_EQ(out, "refused -9993\n");
    EXPECT_EQ(status, 1);
    out = Client("alice.pw", {"login"}, &status);
    EXPECT_EQ(out, "live account 1\n");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(m_service.WaitForOutput("log-in of alice refused -9993", kRunMs)) << m_service.Output();
}

TEST_F(LiveServerTest, ARefusedLinkStaysOpenAndIsHeardOnlyForLogInsAndPing) {
    RawLink link(m_port);
    // The server speaks first: two messages greet a new link before any log-in. The raw cases read
    // up to the second one, so that later reads begin with the answers to what they sent.
    EXPECT_EQ(link.ReadUntil(0xF1000115u), (std::vector<uint32_t>{kUserIds, 0xF1000115u}));
    // A log-in without a name is an anonymous one: refused with its own code.
    ASSERT_TRUE(link.Send(Login("", "")));
    Bytes refusal;
    ASSERT_TRUE(link.Read(&refusal));
    // 24 bytes are the header and two body words, the least that lets the code at offset 20 be
    // read inside the buffer.
    ASSERT_GE(refusal.size(), 24u);
    EXPECT_EQ(Get32(refusal.data()), kErrorResponse);
    // The code is a signed number sent as a plain word, so it is cast back before the comparison.
    // A missing name gives -9987, a wrong password -9993.
    EXPECT_EQ(int32_t(Get32(refusal.data() + 20)), -9987);
    ASSERT_TRUE(link.Send(Login("alice", "wrong")));
    EXPECT_EQ(link.ReadUntil(kErrorResponse), (std::vector<uint32_t>{kErrorResponse}));
    // A request is not answered: the Ping behind it is the next reply.
    ASSERT_TRUE(link.Send(AskCity(1)));
    // Sent directly behind the request: if the server answered the request, its reply would be
    // read before the Ping's and the list would hold two ids.
    ASSERT_TRUE(link.Send(Ping()));
    EXPECT_EQ(link.ReadUntil(kPing), (std::vector<uint32_t>{kPing}));
    // The right password on the same link then logs it in, and the request is answered.
    ASSERT_TRUE(link.Send(Login("alice", kAlicePassword)));
    EXPECT_EQ(link.ReadUntil(kUserIds), (std::vector<uint32_t>{kUserIds}));
    ASSERT_TRUE(link.Send(AskCity(2)));
    Bytes answer;
    ASSERT_TRUE(link.Read(&answer));
    ASSERT_GE(answer.size(), 24u);
    EXPECT_EQ(Get32(answer.data()), kMatchStops);
    // The first body word repeats the request's number, 2, so this is not a late answer to request
    // 1. The word behind it is the number of matches.
    EXPECT_EQ(Get32(answer.data() + 16), 2u);
    EXPECT_GE(int32_t(Get32(answer.data() + 20)), 1);
    EXPECT_TRUE(m_service.WaitForOutput("Ask Num City Addresses ignored before a log-in", kRunMs))
        << m_service.Output();
    // Positions off the earth, or cut short, are only logged as such; a good one is logged as it is.
    for (const auto& [lat, lon, bytes] : {std::tuple{95000000, 7427700, 40}, std::tuple{43739300, -180000001, 40},
                                          std::tuple{43739300, 7427700, 39}, std::tuple{43739300, 7427700, 40}}) {
        Bytes position = Header(0xF1000201u);
        Put32(position, uint32_t(lon));
        Put32(position, uint32_t(lat));
        // Header, longitude and latitude take 24 bytes, and zeros fill the message up to 40. At 39
        // both coordinates are still whole, so the length alone is what makes that one unreadable.
        // Of the others, 95000000 is a latitude of 95 degrees and -180000001 lies a millionth of a
        // degree beyond the date line.
        position.resize(size_t(bytes), 0);
        ASSERT_TRUE(link.Send(position));
    }
    // The good position is sent last and a link's messages are handled in order, so once its line
    // is in the log the three bad ones have been dealt with and can be counted.
    ASSERT_TRUE(m_service.WaitForOutput("position alice 43.739300,7.427700\n", kRunMs)) << m_service.Output();
    const std::string& log = m_service.Output();
    size_t offEarth = 0;
    for (size_t at = log.find("Position that does not read"); at != std::string::npos;
         at = log.find("Position that does not read", at + 1))
        ++offEarth;
    EXPECT_EQ(offEarth, 3u) << log;
    // The first and the last occurrence are the same one, so exactly one position was logged for
    // Alice.
    EXPECT_EQ(log.find("position alice"), log.rfind("position alice")) << log;
}

TEST_F(LiveServerTest, AnAddressInMonacoMatchesNearItsPlace) {
    int status = 0;
    const std::string out = Client("alice.pw", {"addresses", "54 Boulevard d'Italie", "Monaco"}, &status);
    ASSERT_EQ(status, 0) << out;
    double lat = 0, lon = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "match 0 %lf,%lf", &lat, &lon), 2) << out;
    // A degree of latitude is about 111195 m. A degree of longitude shrinks with the cosine of the
    // latitude, here to about 80300 m; without that factor the distance eastwards would come out
    // more than a third too long.
    const double north = (lat - 43.7489) * 111195.0, east = (lon - 7.4347) * 111195.0 * std::cos(43.7489 * M_PI / 180);
    EXPECT_LT(std::hypot(north, east), 150.0) << out;
    EXPECT_NE(out.find("Boulevard d'Italie | Monaco |"), std::string::npos) << out;
    // A street the place does not have.
    const std::string none = Client("alice.pw", {"addresses", "1 Nowhere Lane Street", "Monaco"}, &status);
    EXPECT_EQ(none, "matches 0\n");
}

TEST_F(LiveServerTest, PharmaciesComeNearestFirstAndThePageAfterStartsAtTwenty) {
    int status = 0;
    const std::string first = Client("alice.pw", {"pois", "351", "--near", "43.7310,7.4240"}, &status);
    ASSERT_EQ(status, 0) << first;
    std::istringstream lines(first);
    std::string line;
    double last = -1;
    int n = 0;
    int total = 0;
    while (std::getline(lines, line)) {
        int i = 0;
        double lat = 0, lon = 0;
        // The closing line "pois 20 of ..." does not pass for an entry: after "poi" the format
        // wants a number and meets the "s", so sscanf returns 0 and the other branch checks it.
        if (std::sscanf(line.c_str(), "poi %d %lf,%lf", &i, &lat, &lon) == 3) {
            EXPECT_EQ(i, n++);
            // The result is in degrees of latitude and not in metres, which is enough for
            // comparing one distance with the next.
            const double d = std::hypot(lat - 43.7310, (lon - 7.4240) * std::cos(43.731 * M_PI / 180));
            EXPECT_GE(d, last) << line;
            last = d;
        } else {
            ASSERT_EQ(std::sscanf(line.c_str(), "pois 20 of %d", &total), 1) << line;
        }
    }
    EXPECT_EQ(n, 20);
    ASSERT_GT(total, 20);
    // --held says how many entries the client has already, so the answer goes on with entry 20,
    // the twenty-first.
    const std::string next = Client("alice.pw", {"pois", "351", "--near", "43.7310,7.4240", "--held", "20"}, &status);
    EXPECT_EQ(next.rfind("poi 20 ", 0), 0u) << next;
    // The page holds what is left, at most twenty: of 33 in all it says "pois 13 of 33", of 50
    // "pois 20 of 50".
    EXPECT_NE(next.find("pois " + std::to_string(std::min(total - 20, 20)) + " of " + std::to_string(total)),
              std::string::npos)
        << next;
}

TEST_F(LiveServerTest, AScriptRunsItsStepsOverOneLogIn) {
    const std::string script = s_dir->File("steps");
    std::ofstream(script) << "login\nwait 0\naddresses \"54 Boulevard d'Italie\" \"Monaco\"\n"
                          << "pois 351 --near 43.7310,7.4240 --name Soleil\n";
    int status = 0;
    const std::string out = Client("alice.pw", {"--script", script}, &status);
    EXPECT_EQ(status, 0) << out;
    // The steps print in their order, and "wait 0" prints nothing, so the first match follows the
    // log-in's line directly.
    EXPECT_EQ(out.rfind("live account 1\nmatch 0 ", 0), 0u) << out;
    EXPECT_NE(out.find("Pharmacie du Soleil"), std::string::npos) << out;
    EXPECT_NE(out.find("\npois 1 of 1\n"), std::string::npos) << out;
    // One link served the three steps.
    EXPECT_TRUE(m_service.WaitForOutput("Create POI List", kRunMs));
    EXPECT_EQ(m_service.Output().find("0x80000066"), std::string::npos) << m_service.Output();
}

TEST_F(LiveServerTest, ThePoiSessionListsTheServersPharmaciesAsTheOnlineSetPageByPage) {
    // A settings folder a log-in prepared, as a navigator's would be.
    const std::string settings = s_dir->File("navigator");
    std::filesystem::create_directories(settings);
    int status = 0;
    // The log-in has to come before the poi run below, which is given no account or password of
    // its own, just this folder.
    ASSERT_EQ(Client("alice.pw", {"--settings", settings, "login"}, &status), "live account 1\n");
    testsupport::ChildProcess poi;
    ASSERT_TRUE(poi.Start(POI_PATH, {s_dir->File("monaco"), "--session", "--near", "43.7310,7.4240", "--category",
                                     "351", "--over-the-air", "--settings", settings, "--more"}));
    ASSERT_EQ(poi.WaitForExit(kRunMs), 0) << poi.Output();
    const std::string out = poi.Output();
    // " | ota" at the end of a line marks a place from the online set; the places of the installed
    // sets do not carry it.
    const size_t online = out.find(" | ota\n");
    ASSERT_NE(online, std::string::npos) << out;
    EXPECT_LT(out.find("stop "), online) << "the installed sets' places come first";
    // Starts at the last "stop " line, so the entries of the installed sets before it are not
    // counted among the online ones.
    std::istringstream lines(out.substr(out.rfind("stop ")));
    std::string line;
    int places = 0, afterMore = 0;
    bool more = false;
    double last = -1;
    while (std::getline(lines, line)) {
        if (line == "more") more = true;
        int i = 0;
        double miles = 0;
        if (std::sscanf(line.c_str(), "%d %lf mi", &i, &miles) != 2) continue;
        EXPECT_NE(line.find("| pharmacy |"), std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - 6), " | ota") << line;
        EXPECT_GE(miles, last) << line;
        last = miles;
        ++places;
        if (more) ++afterMore;
        // The entries are numbered from 1 and the second page goes on counting, so the first place
        // behind "more" is 21.
        if (more && afterMore == 1) EXPECT_EQ(i, 21) << line;
    }
    EXPECT_EQ(places - afterMore, 20) << out;
    EXPECT_GT(afterMore, 0) << out;
    // The log shows that the second page was asked from the server and not taken from what the
    // first answer held.
    EXPECT_TRUE(m_service.WaitForOutput("from 20:", kRunMs)) << m_service.Output();
}

TEST_F(LiveServerTest, APeerThatNeverReadsLosesItsLinkAndHoldsNoOtherUp) {
    constexpr int kSmallBuffer = 4096;
    constexpr int kMostPings = 1 << 16;
    // The buffer is kept small so that a modest number of answers is enough to block the server's
    // sending.
    RawLink deaf(m_port, kSmallBuffer);
    ASSERT_EQ(deaf.ReadUntil(0xF1000115u).size(), 2u);
    ASSERT_TRUE(deaf.Send(Login("alice", kAlicePassword)));
    ASSERT_EQ(deaf.ReadUntil(kUserIds), (std::vector<uint32_t>{kUserIds}));
    // Page requests until nothing more goes: the server's answers fill its buffers and ours. Its log
    // lines are taken as they come, so that its output pipe never holds it up.
    constexpr int kBatch = 20;
    int sent = 0;
    // Goes on while a whole batch gets through; a batch cut short means that the server has
    // stopped taking requests. sent counts page requests, and kMostPings bounds the loop at 65536
    // of them.
    for (int batch = kBatch; batch == kBatch && sent < kMostPings; sent += batch) {
        batch = deaf.Flood(PoiPage(), kBatch);
        m_service.WaitForOutput("\x01", 1);
    }
    EXPECT_GT(sent, 0);
    // Meanwhile another link logs in and is answered.
    int status = 0;
    // Alice logs in here a second time while her first link is still stuck, so this also shows
    // that two links may belong to one account.
    EXPECT_EQ(Client("alice.pw", {"login"}, &status), "live account 1\n");
    EXPECT_TRUE(m_service.WaitForOutput("closed: the peer takes nothing", kRunMs)) << m_service.Output().size();
}

TEST_F(LiveServerTest, BrokenStreamsEndOnlyTheirOwnLinks) {
    {
        // Bad magic.
        RawLink link(m_port);
        link.ReadUntil(0xF1000115u);
        // Eight bytes make a complete head, whose magic reads as 0x04030201. The server can thus
        // judge it at once and does not sit waiting for more.
        EXPECT_TRUE(link.SendRaw(Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_TRUE(link.Closed());
    }
    {
        // A log-in of a megabyte is refused before it is read.
        RawLink link(m_port);
        link.ReadUntil(0xF1000115u);
        // The message has 1048632 bytes, and the frame's head says so, which lets the server
        // refuse it from the first eight bytes.
        Bytes big = Login("alice", std::string(1 << 20, 'p'));
        // The result is left unread: the server may close the link while the megabyte is still on
        // its way, and then the send rightly fails.
        link.Send(big);
        EXPECT_TRUE(link.Closed());
    }
    {
        // Fragments out of order and one of them twice make one request, answered once.
        RawLink link(m_port);
        link.ReadUntil(0xF1000115u);
        ASSERT_TRUE(link.Send(Login("alice", kAlicePassword)));
        EXPECT_EQ(link.ReadUntil(kUserIds), (std::vector<uint32_t>{kUserIds}));
        const Bytes request = LongPoiRequest(5);
        // The last part, 950 bytes, goes first, and the part at 2048 completes the message. The
        // part at 0 comes twice, so a server that only added up lengths would think itself done
        // too early.
        ASSERT_TRUE(link.SendRaw(Fragment(request, 4096)));
        ASSERT_TRUE(link.SendRaw(Fragment(request, 0)));
        ASSERT_TRUE(link.SendRaw(Fragment(request, 0)));
        ASSERT_TRUE(link.SendRaw(Fragment(request, 2048)));
        ASSERT_TRUE(link.Send(Ping()));
        // The Ping follows the last fragment, so a second answer to the request would show up as
        // one more id before the Ping's.
        EXPECT_EQ(link.ReadUntil(kPing), (std::vector<uint32_t>{0xF1000A02u, kPing}));
    }
    {
        // A whole table of links: the one past it is closed at once, the others still served.
        std::vector<std::unique_ptr<RawLink>> links;
        for (int i = 0; i < kMostLinks; ++i) {
            links.push_back(std::make_unique<RawLink>(m_port));
            // Reading the greeting proves that the server has taken this link in before the next
            // one is opened. The vector keeps all of them open until the block ends.
            ASSERT_EQ(links.back()->ReadUntil(0xF1000115u).size(), 2u) << i;
        }
        RawLink extra(m_port);
        EXPECT_TRUE(extra.Closed());
        // The oldest link is asked, to show that the table refuses the newcomer and does not push
        // out a link it already serves.
        ASSERT_TRUE(links.front()->Send(Ping()));
        EXPECT_EQ(links.front()->ReadUntil(kPing), (std::vector<uint32_t>{kPing}));
    }
    // The links just closed free their places as their threads see the ends; the messenger's
    // reconnects meanwhile find one.
    int status = 0;
    EXPECT_EQ(Client("alice.pw", {"login"}, &status), "live account 1\n");
}

} // namespace

// The friend steps run the navigator's live side (controller, friends engine) against the server.
class LiveFriendsTest : public LiveServerTest {
protected:
    // Runs as Alice to the end of the step. The options for the ticks, the map data and the
    // interface go before the step, and Client puts those for the link before them.
    std::string Friends(std::vector<std::string> step, int* status) {
        std::vector<std::string> args = {"--tick-ms", "100", "--set", s_dir->File("monaco"), "--ui",
                                         std::string(TROVELA_SOURCE_DIR) + "/content/ui"};
        args.insert(args.end(), step.begin(), step.end());
        return Client("alice.pw", args, status);
    }
    // A friend-steps client left running.
    bool StartFriends(testsupport::ChildProcess& client, const std::string& account,
                      std::vector<std::string> step) {
        // The password comes from the file named after the account, which has to exist by now. No
        // map data is passed, unlike in Friends. The caller owns the child and stops it or waits
        // for its exit.
        std::vector<std::string> args = {"--live", m_live, "--account", account, "--password-file",
                                         s_dir->File(account + ".pw"), "--tick-ms", "100", "--ui",
                                         std::string(TROVELA_SOURCE_DIR) + "/content/ui"};
        args.insert(args.end(), step.begin(), step.end());
        return client.Start(LIVECLIENT_PATH, args);
    }
};

TEST_F(LiveFriendsTest, AliceSeesBobOfflineThenOnlineOnTheMapAndCarolExpiringInThreeDays) {
    int status = 0;
    const std::string list = Friends({"friends"}, &status);
    ASSERT_EQ(status, 0) << list;
    // The whole output is compared, so an extra line fails too. Bob's id is his account number, 2,
    // while Carol, who has no account here, is listed under 1000000. Bob has a position in the
    // accounts file but is offline, hence "map 0".
    EXPECT_EQ(list, "change 2\nown 1\n"
                    "friend 2 bob \"bob\" \"Offline\" friend_device_offline map 0\n"
                    "friend 1000000 carol \"carol\" \"Expires in 3 Days\" friend_web map 0\n");

    testsupport::ChildProcess bob;
    ASSERT_TRUE(bob.Start(LIVECLIENT_PATH, {"--live", m_live, "--account", "bob", "--password-file",
                                            s_dir->File("bob.pw"), "login", "--stay", "30"}));
    // Alice's client may not start before Bob's log-in is confirmed, or her list could still show
    // him offline. --stay keeps his link up meanwhile.
    ASSERT_TRUE(bob.WaitForOutput("live account 2\n", kRunMs)) << bob.Output();
    const std::string script = s_dir->File("friend-steps");
    std::ofstream(script) << "friends\nstates\n";
    const std::string states = Friends({"--script", script}, &status);
    ASSERT_EQ(status, 0) << states;
    EXPECT_NE(states.find("change 6\nown 1\nfriend 2 bob \"bob\" \"Online\" friend_device_online map 1\n"),
              std::string::npos)
        << states;
    bob.Stop(SIGTERM, 10000);
}

// Bob and Dave online 30 m apart in Monaco share one icon on Alice's map.
TEST_F(LiveFriendsTest, BobAndDaveOnlineThirtyMetresApartMakeOneGroupOnAlicesMap) {
    m_service.Stop(SIGTERM, 10000);
    // Dave is placed 0.0002 degrees north and 0.0003 east of Bob, about 22 m and 24 m, which makes
    // some 33 m between them.
    AddAccount("dave", "dave-pw");
    std::ofstream(m_accounts, std::ios::app) << "friends alice dave\nposition dave 43.7386,7.4249\n";
    std::ofstream(s_dir->File("dave.pw")) << "dave-pw\n";
    StartService();
    testsupport::ChildProcess bob, dave;
    for (auto [client, name] : {std::pair{&bob, "bob"}, std::pair{&dave, "dave"}}) {
        ASSERT_TRUE(client->Start(LIVECLIENT_PATH, {"--live", m_live, "--account", name, "--password-file",
                                                    s_dir->File(std::string(name) + ".pw"), "login", "--stay", "60"}));
        ASSERT_TRUE(client->WaitForOutput("live account ", kRunMs)) << client->Output();
    }
    int status = 0;
    const std::string picture = s_dir->File("friends.png");
    const std::string out = Friends({"friendsmap", picture, "--size", "320x240"}, &status);
    ASSERT_EQ(status, 0) << out;
    const size_t group = out.find("group 0 2 \"");
    ASSERT_NE(group, std::string::npos) << out;
    // 11 is the length of the text searched for, from "group" to the opening quote, so the label
    // runs from there to the next quote.
    const std::string label = out.substr(group + 11, out.find('"', group + 11) - group - 11);
    // The group is named after one of its two members, and which of them it is stays open.
    EXPECT_TRUE(label == "bob and others" || label == "dave and others") << label;
    EXPECT_EQ(out.find("group 1 "), std::string::npos) << out;
    EXPECT_GT(std::filesystem::file_size(picture), 1000u);
    std::error_code error;
    // The form with an error code does not throw, so a gallery folder that cannot be written
    // leaves the case's result alone.
    std::filesystem::copy_file(picture, testsupport::GalleryDir() + "/live_friends_map_2d.png",
                               std::filesystem::copy_options::overwrite_existing, error);
    // Tilted, the group is a sprite standing on its point (farther out: near the eye 30 m take more
    // than 40 pixels).
    const std::string tilted =
        Friends({"friendsmap", picture, "--size", "320x240", "--zoom", "9", "--tilt"}, &status);
    ASSERT_EQ(status, 0) << tilted;
    EXPECT_NE(tilted.find("group 0 2 \""), std::string::npos) << tilted;
    // The tilted run wrote its picture over the flat one, which is why the flat one was copied
    // before it.
    std::filesystem::copy_file(picture, testsupport::GalleryDir() + "/live_friends_map_3d.png",
                               std::filesystem::copy_options::overwrite_existing, error);
    bob.Stop(SIGTERM, 10000);
    dave.Stop(SIGTERM, 10000);
}

TEST_F(LiveFriendsTest, OptionsAliasAndVisibilityAreKeptByTheServerAndAnIdThatIsNoFriendSendsNothing) {
    const std::string script = s_dir->File("friend-changes");
    std::ofstream(script) << "friends\noptions 2 1 0\nalias 2 \"Bobby B\"\nvisibility 0\n";
    int status = 0;
    const std::string out = Friends({"--script", script}, &status);
    ASSERT_EQ(status, 0) << out;
    // A list is printed after each change, so the block is still shown beside the old name first
    // and beside the alias afterwards: the second change did not undo the first.
    EXPECT_NE(out.find("change 7\nown 1\nfriend 2 bob \"bob\" \"Blocked\""), std::string::npos) << out;
    EXPECT_NE(out.find("change 8\nown 1\nfriend 2 bob \"Bobby B\" \"Blocked\""), std::string::npos) << out;
    EXPECT_NE(out.find("change 5\nvisibility 0\n"), std::string::npos) << out;
    // A new link's list shows what the server kept.
    const std::string again = Friends({"friends"}, &status);
    EXPECT_NE(again.find("friend 2 bob \"Bobby B\" \"Blocked\""), std::string::npos) << again;
    // An id that is no friend of Alice's: nothing is sent.
    const std::string none = Friends({"options", "7", "1", "1"}, &status);
    // The id is turned down on the client's side, with an exit status other than 0.
    EXPECT_NE(status, 0);
    EXPECT_NE(none.find("not sent"), std::string::npos) << none;
}

// Alice asks to be told about Bob; he logs in after her list showed him offline; her friend-state poll
// (every 60 ticks of 100 ms) finds him online and the notice ends 5 ticks later.
TEST_F(LiveFriendsTest, AliceIsToldWhenBobComesOnlineAndTheNoticeEndsFiveTicksLater) {
    const std::string script = s_dir->File("alert-watch");
    std::ofstream(script) << "alert 2 1\nwatch 50\n";
    testsupport::ChildProcess alice;
    ASSERT_TRUE(StartFriends(alice, "alice", {"--script", script}));
    ASSERT_TRUE(alice.WaitForOutput("change 7\nown 1\nfriend 2 bob \"bob\" \"Offline\"", kRunMs)) << alice.Output();
    // Shown at once, while the server has not answered yet.
    EXPECT_NE(alice.Output().find("friend 2 bob \"bob\" \"Updating...\""), std::string::npos) << alice.Output();
    testsupport::ChildProcess bob;
    ASSERT_TRUE(bob.Start(LIVECLIENT_PATH, {"--live", m_live, "--account", "bob", "--password-file",
                                            s_dir->File("bob.pw"), "login", "--stay", "60"}));
    ASSERT_TRUE(bob.WaitForOutput("live account 2\n", kRunMs)) << bob.Output();
    // Her poll comes every 60 x 100 ms = 6 s, so the minute allowed here leaves room for several
    // of them.
    ASSERT_TRUE(alice.WaitForOutput("notice ended\n", kRunMs)) << alice.Output();
    const std::string& out = alice.Output();
    EXPECT_NE(out.find("change 9\nnotice \"bob is now online\"\nchange 6\n"), std::string::npos) << out;
    // The first and last notice are the same one: polls that find Bob still online do not announce
    // him again.
    EXPECT_EQ(out.find("notice \""), out.rfind("notice \"")) << "one notice: " << out;
    alice.Stop(SIGTERM, 10000);
    bob.Stop(SIGTERM, 10000);
}

// Alice deletes her web user Carol and her friend Bob, who watches: both lists follow, and the
// server forgets both.
TEST_F(LiveFriendsTest, ADeletedFriendLeavesBothListsAndTheServerForgetsIt) {
    int status = 0;
    const std::string carol = Friends({"delete", "1000000"}, &status);
    ASSERT_EQ(status, 0) << carol;
    EXPECT_NE(carol.find("friend 1000000 carol \"carol\" \"Updating...\""), std::string::npos) << carol;
    EXPECT_NE(carol.find("change 4\nown 1\nfriend 2 bob \"bob\" \"Offline\" friend_device_offline map 0\n"),
              std::string::npos)
        << carol;
    // The search starts at the last list, because the one printed while the server had not
    // answered still holds Carol as "Updating...".
    EXPECT_EQ(carol.substr(carol.rfind("change 4")).find("carol"), std::string::npos) << carol;

    testsupport::ChildProcess bob;
    ASSERT_TRUE(StartFriends(bob, "bob", {"watch", "50"}));
    // Bob has to have his first list before Alice deletes him. Otherwise he would just log in to a
    // shorter list, and no change would reach a link that is already open.
    ASSERT_TRUE(bob.WaitForOutput("change 2\n", kRunMs)) << bob.Output();
    const std::string bobGone = Friends({"delete", "2"}, &status);
    ASSERT_EQ(status, 0) << bobGone;
    ASSERT_TRUE(bob.WaitForOutput("change 4\nown 2\n", kRunMs)) << bob.Output();
    EXPECT_EQ(bob.Output().find("friend 1 alice"), std::string::npos) << bob.Output();
    bob.Stop(SIGTERM, 10000);

    const std::string again = Friends({"friends"}, &status);
    // Equality shows that neither friend came back: nothing follows the line with Alice's own
    // number.
    EXPECT_EQ(again, "change 2\nown 1\n");
    // Nobody left to delete: nothing is sent.
    const std::string none = Friends({"delete", "2"}, &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(none.find("not sent"), std::string::npos) << none;
}

TEST_F(LiveFriendsTest, CannedMessagesAreReplacedAndKeptInTheSettings) {
    const std::string folder = s_dir->File("canned-settings");
    std::filesystem::create_directories(folder);
    int status = 0;
    const std::string set =
        Client("alice.pw", {"--settings", folder, "--ui", std::string(TROVELA_SOURCE_DIR) + "/content/ui",
                            "setcanned", "1", "Dinner at 8", "Yes", "", "Later"}, &status);
    ASSERT_EQ(status, 0) << set;
    // The empty text among the answers is dropped and does not leave a gap: "Yes", "" and "Later"
    // become two answers.
    EXPECT_EQ(set, "canned 1 \"Dinner at 8\" | Yes, Later\n");
    // A second process with the same folder, so the text must have been read back from the
    // settings. The other three messages keep their own texts.
    const std::string shown = Client(
        "alice.pw", {"--settings", folder, "--ui", std::string(TROVELA_SOURCE_DIR) + "/content/ui", "canned"}, &status);
    ASSERT_EQ(status, 0) << shown;
    EXPECT_EQ(shown, "canned 0 \"I am on my way\" | Yes, No, Maybe, Later\n"
                     "canned 1 \"Dinner at 8\" | Yes, Later\n"
                     "canned 2 \"Call me when you can\" | Yes, No, Maybe, Later\n"
                     "canned 3 \"Meet me at the usual place\" | Yes, No, Maybe, Later\n");
    // The messages are numbered from 0 to 3, so 4 is the first number past the end and is turned
    // down.
    const std::string past = Client("alice.pw", {"--settings", folder, "setcanned", "4", "Five"}, &status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(past, "not set\n");
}

// The live state as the controller keeps it from the messenger's events and the server's refusal.
TEST_F(LiveFriendsTest, AWrongPasswordReadsRefusedWithItsTextOnceTheGraceEnds) {
    testsupport::ChildProcess client;
    ASSERT_TRUE(client.Start(LIVECLIENT_PATH, {"--live", m_live, "--account", "alice", "--password-file",
                                               s_dir->File("wrong.pw"), "--tick-ms", "100", "--ui",
                                               std::string(TROVELA_SOURCE_DIR) + "/content/ui", "status", "--for",
                                               "60"}));
    // Waits for the final state first, so that the two checks below look at everything printed on
    // the way to it.
    ASSERT_TRUE(client.WaitForOutput("live refused \"The password is wrong.\" \"No connection\"\n", kRunMs))
        << client.Output() << m_service.Output();
    // Through the grace the refusal still reads as connecting, with its text already.
    EXPECT_NE(client.Output().find("live connecting \"The password is wrong.\""), std::string::npos) << client.Output();
    EXPECT_EQ(client.Output().find("live live"), std::string::npos) << client.Output();
    client.Stop(SIGTERM, 10000);
}

// Alice's navigator reports her fix every 60 ticks of 100 ms; the server keeps it for her friends.
TEST_F(LiveFriendsTest, AlicesPositionIsLoggedAndShowsOnBobsListOnTheMap) {
    testsupport::ChildProcess alice;
    ASSERT_TRUE(StartFriends(alice, "alice", {"--fix", "43.7393,7.4277", "status", "--for", "120"}));
    ASSERT_TRUE(alice.WaitForOutput("live live ", kRunMs)) << alice.Output();
    // Bob's client may start only after this line: his list is drawn from what the server holds,
    // and before Alice's position is in, she would not be on the map.
    ASSERT_TRUE(m_service.WaitForOutput("position alice 43.739300,7.427700\n", kRunMs)) << m_service.Output();
    // Going live asked her list once, without a step asking it.
    EXPECT_NE(m_service.Output().find("Friend List Request: 2 friends"), std::string::npos) << m_service.Output();
    int status = 0;
    const std::string bob = Client("bob.pw",
                                   {"--tick-ms", "100", "--set", s_dir->File("monaco"), "--ui",
                                    std::string(TROVELA_SOURCE_DIR) + "/content/ui", "friends"},
                                   &status, "bob");
    ASSERT_EQ(status, 0) << bob;
    EXPECT_NE(bob.find("friend 1 alice \"alice\" \"Online\" friend_device_online map 1\n"), std::string::npos) << bob;
    alice.Stop(SIGTERM, 10000);
}

// A route across Monaco: the server plans it on the import as tools/route does and sends its
// maneuvers and its picture; traffic along it comes back as events the traffic alerts take.
class LiveRouteServerTest : public LiveServerTest {
protected:
    // PNG stores its numbers with the most significant byte first, the reverse of the live
    // messages that Get32 reads.
    static uint32_t BigEndian32(const uint8_t* p) {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
};

TEST_F(LiveRouteServerTest, ARouteComesWithItsManeuversAndPictureAndTrafficAlongItBecomesEvents) {
    int status = 0;
    const std::string png = s_dir->File("route.png");
    const std::string out = Client("alice.pw",
                                   {"route", "43.7276,7.4155", "43.7393,7.4277", "--image", "320x240", "--out", png},
                                   &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("summary 3\n"), std::string::npos) << out;
    double miles = 0;
    int maneuvers = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("maneuver ", 0) == 0) {
            // The last field of a maneuver's line is its length in miles, and their sum is the
            // length of the whole route.
            miles += std::atof(line.substr(line.rfind(' ') + 1).c_str());
            ++maneuvers;
        }
    EXPECT_GT(maneuvers, 1) << out;
    testsupport::ChildProcess route;
    ASSERT_TRUE(route.Start(ROUTE_PATH, {s_dir->File("monaco"), "43.7276,7.4155", "43.7393,7.4277"}));
    ASSERT_EQ(route.WaitForExit(kRunMs), 0) << route.Output();
    const std::string& planned = route.Output();
    const size_t trip = planned.find("Trip: ");
    ASSERT_NE(trip, std::string::npos) << planned;
    // Takes the number behind the first opening parenthesis after "Trip: " in the route tool's
    // output.
    const double expected = std::atof(planned.substr(planned.find('(', trip) + 1).c_str());
    // A tenth of the planned length is allowed either way: for a trip of 2 miles the sum may lie
    // between 1.8 and 2.2.
    EXPECT_NEAR(miles, expected, expected * 0.1) << out << planned;
    // The picture is a PNG of the asked size.
    std::ifstream in(png, std::ios::binary);
    // The extra parentheses around the first iterator are needed; without them the line would
    // declare a function.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Guards the reads below. A PNG begins with an 8-byte signature whose bytes 1 to 3 are "PNG".
    // The length and type of the first chunk take the next 8, so the width stands at offset 16 and
    // the height at 20.
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
    EXPECT_EQ(BigEndian32(bytes.data() + 16), 320u);
    EXPECT_EQ(BigEndian32(bytes.data() + 20), 240u);
    EXPECT_NE(out.find("image " + std::to_string(bytes.size()) + " bytes"), std::string::npos) << out;

    const std::string traffic = Client("alice.pw",
                                       {"--set", s_dir->File("monaco"), "traffic", "43.7276,7.4155", "43.7393,7.4277"},
                                       &status);
    ASSERT_EQ(status, 0) << traffic;
    int events = 0;
    const size_t at = traffic.find("traffic ");
    ASSERT_NE(at, std::string::npos) << traffic;
    // 8 is the length of "traffic "; the number of events stands right behind it.
    events = std::atoi(traffic.c_str() + at + 8);
    EXPECT_GE(events, 1) << traffic;
    EXPECT_NE(traffic.find("event 0 "), std::string::npos) << traffic;
    EXPECT_TRUE(m_service.WaitForOutput("TrafficReq of ", kRunMs)) << m_service.Output();
}

// Alice's text with two buttons reaches Bob from "alice" (held until he logs in); his Yes comes back
// to her the same way; a text to one who is no friend goes nowhere.
TEST_F(LiveFriendsTest, AFriendTextWithButtonsIsAnsweredAndTheAnswerReachesTheSender) {
    int status = 0;
    std::string out = Friends({"send", "2", "Lunch?", "--button", "1:Yes", "--button", "2:No"}, &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out, "sent 1\n");
    // Bob is not logged in, so the server reaches none of his links and keeps the text. The case
    // waits for that line before it starts his client, which makes sure that the delivery at
    // log-in is what gets tested.
    ASSERT_TRUE(m_service.WaitForOutput("Friend2Friend Text Message from 1 to 2: 0 links, held", kRunMs))
        << m_service.Output();

    const std::string script = s_dir->File("bob-messages");
    std::ofstream(script) << "friends\ninbox\nrespond 0 1\n";
    testsupport::ChildProcess bob;
    ASSERT_TRUE(StartFriends(bob, "bob", {"--script", script}));
    // The script comes to its own end, so the case waits for the exit and does not stop the client
    // as it would one with --stay.
    ASSERT_EQ(bob.WaitForExit(kRunMs), 0) << bob.Output();
    EXPECT_NE(bob.Output().find("message 0 Friend2Friend Text Message \"\" \"Lunch?\" from \"alice\" 1:Yes 2:No\n"),
              std::string::npos)
        << bob.Output();
    EXPECT_NE(bob.Output().find("responded 1\n"), std::string::npos) << bob.Output();

    out = Friends({"inbox"}, &status);
    ASSERT_EQ(status, 0) << out;
    // Bob answered with the button's number, 1, but Alice gets its label, "Yes", as an ordinary
    // text.
    EXPECT_NE(out.find("message 0 Friend2Friend Text Message \"\" \"Yes\" from \"bob\"\n"), std::string::npos) << out;
    EXPECT_TRUE(m_service.WaitForOutput("Amicor Msg Ack", kRunMs)) << m_service.Output();

    // There are just two accounts here, so 3 is nobody's friend, and the server's log tells what
    // became of the text.
    out = Friends({"send", "3", "Hello"}, &status);
    EXPECT_TRUE(m_service.WaitForOutput("Friend2Friend Text Message to 3 dropped: no friend", kRunMs))
        << m_service.Output();
}

// Carol, an account of her own, accepts Alice's invitation: each list then holds the other.
TEST_F(LiveFriendsTest, AnAcceptedInvitationMakesFriendsOnBothSides) {
    m_service.Stop(SIGTERM, 10000);
    AddAccount("carol", "carol-pw");
    std::ofstream(s_dir->File("carol.pw")) << "carol-pw\n";
    // Started on the port it had before, so m_port and m_live stay right without reading the
    // output again. That works because the first process has been stopped and has let go of the
    // port.
    ASSERT_TRUE(m_service.Start(TROVELASERVICE_PATH, {"--live-port", std::to_string(m_port), "--accounts", m_accounts,
                                                      "--data", s_dir->File("monaco")}));
    ASSERT_TRUE(m_service.WaitForOutput("live server on 127.0.0.1:", kStartMs)) << m_service.Output();
    int status = 0;
    std::string out = Friends({"invite", "carol", ""}, &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_TRUE(m_service.WaitForOutput("Friend Invitation Origination 1 to carol", kRunMs)) << m_service.Output();

    const std::string script = s_dir->File("carol-steps");
    // 7 is the number of the Accept button, as the expected message below shows; 8 would decline.
    std::ofstream(script) << "friends\ninbox\nrespond 0 7\n";
    testsupport::ChildProcess carol;
    ASSERT_TRUE(StartFriends(carol, "carol", {"--script", script}));
    ASSERT_EQ(carol.WaitForExit(kRunMs), 0) << carol.Output();
    EXPECT_NE(carol.Output().find("\"Friend Request\" \"<<alice>> has added you as a Trovela Live Friend.\" from "
                                  "\"alice\" 7:Accept 8:Decline\n"),
              std::string::npos)
        << carol.Output();
    ASSERT_TRUE(m_service.WaitForOutput("Friend Invitation Response 1: 7", kRunMs)) << m_service.Output();

    out = Friends({"friends"}, &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find(" carol \"carol\" "), std::string::npos) << out;
    testsupport::ChildProcess again;
    // The script is rewritten under the same name, which is possible because Carol's first client
    // has already exited.
    std::ofstream(script) << "friends\n";
    ASSERT_TRUE(StartFriends(again, "carol", {"--script", script}));
    ASSERT_EQ(again.WaitForExit(kRunMs), 0) << again.Output();
    EXPECT_NE(again.Output().find("friend 1 alice \"alice\""), std::string::npos) << again.Output();
}

// A text of the service comes at the log-in from the service (source 0); answered with 11 it stays
// open and the answer is logged.
TEST_F(LiveFriendsTest, AServiceTextAnsweredWithElevenIsLogged) {
    m_service.Stop(SIGTERM, 10000);
    // The line gives the account, a title, the text and the buttons, and it is written while the
    // service is down because the file is read at the start.
    std::ofstream(m_accounts, std::ios::app) << "text alice \"Trovela\" \"Rate the route?\" 11:Later 1:Good\n";
    ASSERT_TRUE(m_service.Start(TROVELASERVICE_PATH, {"--live-port", std::to_string(m_port), "--accounts", m_accounts,
                                                      "--data", s_dir->File("monaco")}));
    ASSERT_TRUE(m_service.WaitForOutput("live server on 127.0.0.1:", kStartMs)) << m_service.Output();
    const std::string script = s_dir->File("alice-service");
    // Message 0 is the first in the inbox, and 11 is its button "Later".
    std::ofstream(script) << "friends\ninbox\nrespond 0 11\n";
    int status = 0;
    const std::string out = Friends({"--script", script}, &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("message 0 Text \"Trovela\" \"Rate the route?\" from \"0\" 11:Later 1:Good\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(m_service.WaitForOutput("response alice 1 11", kRunMs)) << m_service.Output();
}

TEST_F(LiveFriendsTest, AFriendTripReachesTheFriendFromItsSender) {
    int status = 0;
    const std::string out = Friends({"sendtrip", "2", "43.7393,7.4277"}, &status);
    ASSERT_EQ(status, 0) << out;
    // Bob logs in only after the server has taken the trip, so this too tests something kept for a
    // friend who was offline.
    ASSERT_TRUE(m_service.WaitForOutput("Friend Trip from 1 to 2", kRunMs)) << m_service.Output();
    const std::string script = s_dir->File("bob-trip");
    std::ofstream(script) << "friends\ninbox\n";
    testsupport::ChildProcess bob;
    ASSERT_TRUE(StartFriends(bob, "bob", {"--script", script}));
    ASSERT_EQ(bob.WaitForExit(kRunMs), 0) << bob.Output();
    EXPECT_NE(bob.Output().find("message 0 Friend Trip \"\" \"\" from \"alice\""), std::string::npos) << bob.Output();
}
