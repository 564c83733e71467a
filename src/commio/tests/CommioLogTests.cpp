#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "CommioTestSupport.h"
#include "testsupport/FakeClock.h"

using commiotest::CommioFixture;

namespace {

constexpr int64_t kNineFiveSeven = int64_t(20000) * 86400 + 9 * 3600 + 5 * 60 + 7;

class CommioLogTest : public CommioFixture {};

} // namespace

TEST_F(CommioLogTest, AFailedReceiveWritesTheErrorLineWithTheTimeOfDayInUtc) {
    testsupport::FakeClock clock;
    clock.SetUtcSeconds(kNineFiveSeven);
    StartModule(true);
    errno = ECONNRESET;
    EXPECT_EQ(LogWinSockError("Read", 7, -1), 10054);
    EXPECT_EQ(LogText(), "Error  9:05:07 WinSock Error Read 10054 7 -1\n");
    clock.Advance(3600 * 1000 + 1000);
    CommioLog(kCommioError, "later", 0, kNoLogNumber, 2);
    EXPECT_EQ(LogText(), "Error  9:05:07 WinSock Error Read 10054 7 -1\nError 10:05:08 later 0 2\n");
}

TEST_F(CommioLogTest, TraceLinesStayOutAtTheThresholdInitSets) {
    testsupport::FakeClock clock;
    clock.SetUtcSeconds(kNineFiveSeven);
    StartModule(true);
    EXPECT_EQ(Commio::Instance().GetThreshold(), 1);
    CommioLog(kCommioTrace, "Select", 3, 1, 0);
    EXPECT_FALSE(LogExists()) << "nothing written, so no file opened";
    Commio::Instance().SetThreshold(0);
    CommioLog(kCommioTrace, "Select", 3, 1, 0);
    EXPECT_EQ(LogText(), "Warn   9:05:07 Select 3 1 0\n");
}

TEST_F(CommioLogTest, LoggingOffWritesNoFile) {
    StartModule(false);
    errno = EBADF;
    EXPECT_EQ(LogWinSockError("SocketClose", 5), 10038);
    EXPECT_FALSE(LogExists());
}

TEST_F(CommioLogTest, LongTextsAndExtremeNumbersAreCutInsideTheLineLimit) {
    StartModule(true);
    const std::string operation(300, 'o');
    errno = EINVAL;
    LogWinSockError(operation.c_str(), LONG_MIN, LONG_MAX, LONG_MIN);
    std::string line = LogText();
    // "Error hh:mm:ss " then the text cut to 127 characters, then the numbers.
    const std::string text = "WinSock Error " + std::string(127 - 14, 'o');
    ASSERT_GE(line.size(), 15 + text.size());
    EXPECT_EQ(line.substr(15, text.size() + 1), text + " ");
    EXPECT_EQ(line.substr(15 + text.size()), " 10022 " + std::to_string(LONG_MIN) + " " +
                                                 std::to_string(LONG_MAX) + " " + std::to_string(LONG_MIN) +
                                                 "\n");

    char buffer[kLogLineChars + 2];
    const std::string huge(2000, 'h');
    const long numbers[5] = {LONG_MIN, LONG_MIN, LONG_MIN, LONG_MIN, LONG_MIN};
    for (size_t textChars : {size_t(990), size_t(1022), size_t(2000)}) {
        int n = FormatCommioLine(buffer, kCommioError, 0, huge.substr(0, textChars).c_str(), numbers, 5);
        EXPECT_EQ(n, kLogLineChars + 1) << textChars;
        EXPECT_EQ(buffer[n - 1], '\n');
        EXPECT_EQ(std::strlen(buffer), size_t(n));
    }
}

TEST(CommioErrorCodes, EveryMappedErrnoHasItsCodeAndOthersNone) {
    struct Case {
        int error;
        int code;
    } cases[] = {{EFAULT, 10014},   {EINVAL, 10022},      {EMFILE, 10024},
                 {EAGAIN, 10035},   {EINPROGRESS, 10036}, {EBADF, 10038},
                 {ENOTSOCK, 10038}, {ENOPROTOOPT, 10042}, {EOPNOTSUPP, 10045},
                 {ENETDOWN, 10050}, {ENETRESET, 10052},   {ECONNRESET, 10054},
                 {ENOBUFS, 10055},  {EISCONN, 10056},     {ENOTCONN, 10057},
                 {ECONNREFUSED, 0}, {EPIPE, 0},           {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(WinSockCode(c.error), c.code) << c.error;
}
