/*
 * Checks the counters that MessengerStats writes into the settings store and the files and lines
 * that MessageLog produces. Switches and directories are set through the fixture before the object
 * under test is used. Calendar texts come from FixedTime, while the fixture's tick clock drives
 * the change of log file. Statistics are read back after WriteActivity, log files after Close.
 */
#include "LiveMsg/MessageLog.h"
#include "LiveMsg/MessengerStats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "LiveMsg/MsgHeader.h"
#include "LiveMsg/TransportMsgs.h"
#include "SettingsFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appears in the expected texts as 12/19/2026 and 14:05:09; the 6 between month and day does not
// show up there.
void FixedTime(CalendarTime* out) {
    *out = CalendarTime{2026, 12, 6, 19, 14, 5, 9, 0};
}

// snprintf keeps the name within the caller's buffer, ending it with a NUL even when it has to
// cut.
bool FakeNames(uint32_t id, char* buffer, uint32_t length) {
    std::snprintf(buffer, length, "%s", id == MSG_ID_GenericData ? "Generic Data" : "0x-name");
    return true;
}

using StatsTest = SettingsTest;

TEST_F(StatsTest, NothingWrittenWhenSwitchedOff) {
    SetUserInt("Messenger", "WriteActivity", 0);
    MessengerStats stats;
    stats.SetTimeSource(FixedTime);
    stats.WriteActivity();
    EXPECT_EQ(Text("Since Inception", "Date"), "");
}

TEST_F(StatsTest, WithoutTrafficOnlyTheInceptionDate) {
    SetUserInt("Messenger", "WriteActivity", 1);
    MessengerStats stats;
    stats.SetTimeSource(FixedTime);
    // A connection without bytes read or sent is not traffic: the session gets no date and the
    // stored connection count stays 0.
    stats.CountConnection(1);
    stats.WriteActivity();
    EXPECT_EQ(Text("Since Inception", "Date"), "12/19/2026 @ 14:05:09");
    EXPECT_EQ(Text("This Session", "Date"), "");
    EXPECT_EQ(m_store->GetInt("Since Inception", "Connections: Connection Requests"), 0);
}

TEST_F(StatsTest, CountsAndAveragesOfBothSets) {
    SetUserInt("Messenger", "WriteActivity", 1);
    // Totals left by earlier sessions. The new counts are added to them: 1000 + 100 + 31 = 1131
    // bytes, 10 + 1 messages, 4 + 2 connection requests.
    SetUserInt("Since Inception", "Received: Bytes", 1000);
    SetUserInt("Since Inception", "Received: Messages", 10);
    SetUserInt("Since Inception", "Connections: Connection Requests", 4);
    MessengerStats stats;
    stats.SetTimeSource(FixedTime);
    stats.CountConnection(1);
    stats.CountConnection(2);
    stats.CountRead(100, 1);
    stats.CountRead(31, 0); // a fragment header: bytes, no message
    stats.CountSend(50);
    // A send of 0 bytes is no message, so "Sent: Messages" ends at 1.
    stats.CountSend(0);
    stats.SetLiveConnections(1);
    stats.WriteActivity();
    EXPECT_EQ(Text("This Session", "Date"), "12/19/2026 @ 14:05:09");
    EXPECT_EQ(m_store->GetInt("Since Inception", "Received: Bytes"), 1131);
    EXPECT_EQ(m_store->GetInt("Since Inception", "Received: Messages"), 11);
    EXPECT_EQ(m_store->GetInt("Since Inception", "Received: Avg Message Size"), 103); // 1131 / 11 + 0.5
    EXPECT_EQ(m_store->GetInt("Since Inception", "Connections: Connection Requests"), 6);
    // The maximum comes from the largest count passed to CountConnection, 2, and stays when
    // SetLiveConnections lowers the current count to 1.
    EXPECT_EQ(m_store->GetInt("This Session", "Connections: Max Concurrent Connects"), 2);
    // The session has a single message, but the fragment header's 31 bytes still enter the
    // average: 131 / 1.
    EXPECT_EQ(m_store->GetInt("This Session", "Received: Avg Message Size"), 131);
    EXPECT_EQ(m_store->GetInt("This Session", "Sent: Messages"), 1);
    EXPECT_EQ(m_store->GetInt("This Session", "Connections: Current Count"), 1);
}

using LogTest = SettingsTest;

// Source 5 and destination -1 turn up again in the Source and Dest columns of the expected line.
Bytes GenericData(int32_t dataId) {
    GenericDataMsg m;
    m.header.source = 5;
    m.header.destination = -1;
    m.dataId = dataId;
    Bytes b(28);
    m.Write(b.data(), 28);
    return b;
}

TEST_F(LogTest, HeadingAndLines) {
    SetUserInt("ClientInfo", "Logging", 1);
    // The lone backslash puts the log at the device root, the temporary folder that HostFile reads
    // from.
    SetUserText("Directories", "LRSaveDir", "\\");
    MessageLog log(FakeNames);
    log.SetTimeSource(FixedTime);
    const Bytes compress = GenericData(19);
    const int32_t group = 7;
    // For "Generic Data" the short name of the data id follows the operation, and the column holds
    // 12 characters: "Send Compress" becomes "Send Compres". The id 0x80000001 prints as a signed
    // number, -2147483647.
    log.LogActivity("Send", int32_t(0x80000001), &group, "driver", 1, compress.data(), 28, 28, 1, -1);
    // Without a message there is no id, description or address to print, so the line ends after
    // the Pkts column.
    log.LogActivity("ForceDisconnect", int32_t(0x80000001), nullptr, "driver", 1, nullptr, 0, 0, 0, -1, true);
    log.LogActivity("Read", 3, nullptr, "x", 0, nullptr, 0, 0, 0, -1); // nothing to say: no line
    log.Close();
    const std::string expected =
        std::string(
            "  Date     Time                   UniqueID Name              Ret Bytes Pkts    MsgID   Descr  "
            "           Source        Dest Group1  Counter\n") +
        "12/19/26 14:05:09 Send Compres -2147483647 driver              1    28    1 0xF1000115 Generic Data "
        "          5          -1      7   -1\n"
        "12/19/26 14:05:09 ForceDisconn -2147483647 driver              1     0    0\n";
    EXPECT_EQ(HostFile("livemsg1.log"), expected);
}

TEST_F(LogTest, OffWritesNothing) {
    SetUserText("Directories", "LRSaveDir", "\\");
    MessageLog log(FakeNames);
    // Logging was not set here, so the default applies, and the final true does not override it.
    log.LogActivity("Send", 1, nullptr, "driver", 1, nullptr, 0, 1, 1, -1, true);
    log.Close();
    EXPECT_EQ(HostFile("livemsg1.log"), "");
}

TEST_F(LogTest, AWeekLaterTheNextFileAndAfterThreeTheFirst) {
    SetUserInt("ClientInfo", "Logging", 1);
    SetUserText("Directories", "LRSaveDir", "\\");
    MessageLog log(FakeNames);
    log.SetTimeSource(FixedTime);
    std::vector<int32_t> indexes;
    // Each round writes at the start of a week and again 1 ms before its end; the last Advance(1)
    // completes the week, so the next round's first write changes the file. The fourth round goes
    // from 3 back to 1.
    for (int week = 0; week < 4; ++week) {
        log.LogActivity("Send", 1, nullptr, "driver", 1, nullptr, 0, 0, 0, -1);
        indexes.push_back(log.FileIndex());
        m_clock.Advance(kMessageLogRotateMs - 1);
        log.LogActivity("Send", 1, nullptr, "driver", 1, nullptr, 0, 0, 0, -1);
        EXPECT_EQ(log.FileIndex(), indexes.back()); // still within the week
        m_clock.Advance(1);
    }
    EXPECT_EQ(indexes, (std::vector<int32_t>{1, 2, 3, 1}));
    log.Close();
    EXPECT_NE(HostFile("livemsg2.log").find("Send"), std::string::npos);
}

// An id without a name gives an empty string rather than null, for a gap such as 9 as well as for
// 81 and -1.
TEST(GenericDataNames, ShortNames) {
    EXPECT_STREQ(GenericDataShortName(19), "Compress");
    EXPECT_STREQ(GenericDataShortName(80), "ReOpenGPSPort");
    EXPECT_STREQ(GenericDataShortName(9), "");
    EXPECT_STREQ(GenericDataShortName(81), "");
    EXPECT_STREQ(GenericDataShortName(-1), "");
}

} // namespace
