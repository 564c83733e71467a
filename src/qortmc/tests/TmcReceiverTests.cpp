// The RDS-TMC receiver over a scripted driver: tuning, the driver's open arguments, the raw sentences,
// the re-initialisation and the message queue; the GPS input's traffic port opened through the
// module's driver.
#include "qortmc/receiver/QORTmc.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventListener.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsTmcPortReceiver.h"
#include "gpsdata/tests/GpsTestSupport.h"
#include "platform/window/MessageQueue.h"

namespace {

namespace td = platform::tmcdriver;
namespace pw = platform::window;

// The driver as the test states it, and what it was asked.
class ScriptedDriver final : public td::TmcDriver {
public:
    // The port is recorded before the answer is chosen, so a refused open shows up in ports too.
    // Zero is the driver's success: with opens set to false, the 1 returned here makes
    // QORTmc_InitReceiver answer 0.
    int InitV4(pw::HWND, int32_t port, int32_t, uint32_t flags) override {
        std::lock_guard<std::mutex> hold(lock);
        ports.push_back(port);
        lastFlags = flags;
        return opens ? 0 : 1;
    }
    int ReInit() override { return reInitAnswer; }
    void Uninit() override { ++uninits; }
    void ControlTuner(int32_t command, int32_t value) override {
        std::lock_guard<std::mutex> hold(lock);
        tuner.emplace_back(command, value);
    }
    void DefineValidLtns(const uint16_t* t, int32_t count) override { tables.assign(t, t + count); }
    void SetStationFilter(int32_t, int32_t) override {}
    int GetSvcProvider(uint8_t*, uint8_t* ltn, char*) override {
        if (ltn) *ltn = 50;
        return provider;
    }
    // Whatever index is asked for, the same scripted record is copied out, all kRecordBytes of it,
    // so the caller's buffer must be that large.
    int ReadTmcData(int32_t, uint8_t* record) override {
        std::memcpy(record, message, td::kRecordBytes);
        return 1;
    }
    int GetRdsStation(uint32_t*, char16_t* name, int32_t) override {
        const char16_t* s = u"RADIO MC";
        // Nine characters: the eight of the name and its terminating zero.
        for (int i = 0; i < 9; ++i)
            name[i] = s[i];
        return 1;
    }
    int32_t ReadRawGGA(char* b, int32_t max) override { return Raw(b, max); }
    int32_t ReadRawRMC(char* b, int32_t max) override { return Raw(b, max); }
    int32_t ReadRawGSV(char* b, int32_t max) override { return Raw(b, max); }

    // The three raw reads share this answer, so a test sets sentence before it sends the message
    // that makes the module read. A text shorter than max is ended right behind its last byte; one
    // that fills the buffer gives up its last byte to the zero, which needs a max of at least 1.
    int32_t Raw(char* b, int32_t max) {
        ++rawReads;
        const size_t n = std::min(sentence.size(), size_t(max));
        std::memcpy(b, sentence.data(), n);
        b[n < size_t(max) ? n : size_t(max) - 1] = 0;
        return int32_t(n);
    }

    std::mutex lock;
    std::vector<int32_t> ports;
    uint32_t lastFlags = 0;
    std::vector<std::pair<int32_t, int32_t>> tuner;
    std::vector<uint16_t> tables;
    bool opens = true;
    int reInitAnswer = 1;
    int provider = 1;
    int rawReads = 0;
    // The enabled-setting test compares this count before and after a step, so closes made earlier
    // do not matter.
    int uninits = 0;
    std::string sentence;
    uint8_t message[td::kRecordBytes] = {};
};

class BusLog final : public CEventListener {
public:
    static constexpr uint32_t kIds[] = {30, 31, 32, 33, 34, 47, 48};
    // Subscribes in the constructor's body, when lock and ids already exist; the destructor
    // unsubscribes in its body, while they still do. The 7 is the length of kIds and must change
    // with it.
    BusLog() : CEventListener(kIds, 7) { Subscribe(); }
    ~BusLog() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t id, CEventPayload*) override {
        std::lock_guard<std::mutex> hold(lock);
        ids.push_back(id);
        return 0;
    }
    // Returns a copy taken under the lock, so the caller can compare it without holding the lock
    // itself.
    std::vector<uint32_t> Ids() {
        std::lock_guard<std::mutex> hold(lock);
        return ids;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(lock);
        ids.clear();
    }

private:
    std::mutex lock;
    std::vector<uint32_t> ids;
};

class TmcReceiverTest : public gpstest::GpsFixture {
protected:
    // The scripted driver is installed before the module gets its reference, so that what the
    // module asks for goes to the script. The module is one shared instance that outlives a test,
    // hence the clearing of its receiver state once the window exists.
    void SetUp() override {
        GpsFixture::SetUp();
        td::InstallDriver(&m_driver);
        QORTmcModule::Instance().AddRef();
        m_window = QORTmcModule::Instance().WaitForWindow();
        ASSERT_NE(m_window, pw::kNoWindow);
        QORTmc_ClearReceiverState();
    }
    // The module lets go first and the driver pointer is withdrawn after it: m_driver dies with
    // the fixture, and a pointer left installed would dangle into the next test.
    void TearDown() override {
        QORTmcModule::Instance().Release();
        td::InstallDriver(nullptr);
        GpsFixture::TearDown();
    }
    // The value travels in the last message argument; the one before it is 0. The handler has run
    // when this returns, so tests check its effects on the next line.
    intptr_t Send(uint32_t message, intptr_t value = 0) {
        return pw::SendWindowMessage(m_window, message, 0, value);
    }

    ScriptedDriver m_driver;
    pw::HWND m_window = pw::kNoWindow;
};

TEST_F(TmcReceiverTest, TheTunerSetUpTunesTheSettingsFrequencyClamped) {
    struct Case {
        int32_t setting;
        int32_t tuned;
    };
    // The tuner gets a tenth of the setting: 9450 becomes 945. Both ends outside 8750 to 10800
    // fall back to the lower limit, so 10900 tunes 875 and not 1080.
    for (const Case c : {Case{8700, 875}, Case{10900, 875}, Case{10800, 1080}, Case{9450, 945}}) {
        SetInt("TMC", "RDSAutoTune", 0);
        SetInt("TMC", "RDSFrequency", c.setting);
        m_driver.tuner.clear();
        EXPECT_EQ(Send(td::kMsgTunerReady), 1);
        ASSERT_EQ(m_driver.tuner.size(), 1u);
        EXPECT_EQ(m_driver.tuner[0], std::make_pair(td::kTuneFrequency, c.tuned)) << c.setting;
        // Emptied again so that entry 0 below can only come from QORTmc_TuneStation, the second
        // path to the same tuning command.
        m_driver.tuner.clear();
        EXPECT_EQ(QORTmc_TuneStation(), 1);
        EXPECT_EQ(m_driver.tuner[0], std::make_pair(td::kTuneFrequency, c.tuned)) << c.setting;
    }
    EXPECT_EQ(m_driver.tables.size(), 15u) << "the tables go once per connection";
    EXPECT_EQ(m_driver.tables.back(), 0x0F20);
    const TmcConnectionState& state = QORTmcModule::Instance().State();
    EXPECT_EQ(state.connectAttempted.load(), 1);
    EXPECT_EQ(state.tunerRunning.load(), 1);

    // With auto-tune on, the first command is kAutoTune with value 0; the stored frequency plays
    // no part in it.
    SetInt("TMC", "RDSAutoTune", 1);
    m_driver.tuner.clear();
    Send(td::kMsgTunerReady);
    EXPECT_EQ(m_driver.tuner.at(0), std::make_pair(td::kAutoTune, 0));
}

TEST_F(TmcReceiverTest, FrequencyReportsChangeTheSettingOnlyWhenNewAndTunedByHand) {
    BusLog bus;
    SetInt("TMC", "RDSAutoTune", 0);
    SetInt("TMC", "RDSFrequency", 9450);
    Send(td::kMsgTunerReady);
    // The tuner set-up sends an event of its own (33), so the log is emptied before the reports
    // are counted.
    bus.Clear();
    Send(td::kMsgFrequency, 945);
    EXPECT_TRUE(bus.Ids().empty()) << "an equal frequency sends nothing";
    // Reports use the tuner's scale: 1021 is stored as 10210. The 945 before it equals the tuned
    // 9450 and so is no change.
    Send(td::kMsgFrequency, 1021);
    EXPECT_EQ(bus.Ids(), std::vector<uint32_t>{30});
    EXPECT_EQ(m_config->GetInt("TMC", "RDSFrequency"), 10210);

    SetInt("TMC", "RDSAutoTune", 1);
    Send(td::kMsgTunerReady);
    bus.Clear();
    // Under auto-tune the report still updates the current frequency to 9900 and sends event 30,
    // but the setting keeps the 10210 of the hand-tuned part.
    Send(td::kMsgFrequency, 990);
    EXPECT_EQ(bus.Ids(), std::vector<uint32_t>{30});
    EXPECT_EQ(QORTmcModule::Instance().CurrentFrequency(), 9900);
    EXPECT_EQ(m_config->GetInt("TMC", "RDSFrequency"), 10210) << "auto-tune writes no setting";
}

TEST_F(TmcReceiverTest, TheDriverOpensWithThePortOfTheLogSettings) {
    struct Case {
        int32_t logRaw;
        int32_t openLog;
        int32_t port;
    };
    // Raw logging alone adds 256 to the port, 8 + 256 = 264. Opening a log replaces the port with
    // 0, whether raw logging is on or not.
    for (const Case c : {Case{0, 0, 8}, Case{1, 0, 264}, Case{1, 1, 0}, Case{0, 1, 0}}) {
        SetInt("TMC", "LogTMCRawData", c.logRaw);
        SetInt("TMC", "OpenTMCLog", c.openLog);
        EXPECT_EQ(QORTmc_InitReceiver(8, 4800), 1);
        EXPECT_EQ(m_driver.ports.back(), c.port);
    }
    EXPECT_EQ(m_driver.lastFlags, 0x6FF00u);
    m_driver.opens = false;
    EXPECT_EQ(QORTmc_InitReceiver(8, 4800), 0);
    QORTmc_Disconnect();
}

// The radio follows its setting wherever it was changed: opened at the first apply with it on, closed
// when it is cleared, never opened for another device type, and a receiver the GPS input holds is
// neither opened again nor closed by it.
TEST_F(TmcReceiverTest, TheEnabledSettingOpensTheRadioAndClearingItClosesIt) {
    SetInt("TMC", "TMCPortNum", 5);
    SetInt("TMC", "TMCBaudRate", 9600);
    SetInt("TMC", "Enabled", 1);
    EXPECT_EQ(QORTmc_ApplyEnabledSetting(), 1);
    ASSERT_EQ(m_driver.ports, (std::vector<int32_t>{5}));
    EXPECT_FALSE(m_driver.tuner.empty()) << "tuned once opened";
    EXPECT_EQ(QORTmc_ApplyEnabledSetting(), 1);
    EXPECT_EQ(m_driver.ports.size(), 1u) << "an unchanged setting opens nothing again";
    // Taken just before the setting is cleared, so the check below sees exactly one close caused
    // by it.
    const int closedBefore = m_driver.uninits;
    SetInt("TMC", "Enabled", 0);
    EXPECT_EQ(QORTmc_ApplyEnabledSetting(), 0);
    EXPECT_EQ(m_driver.uninits, closedBefore + 1);

    SetInt("TMC", "TMCDeviceType", 1);
    SetInt("TMC", "Enabled", 1);
    EXPECT_EQ(QORTmc_ApplyEnabledSetting(), 0) << "another device type";
    SetInt("TMC", "TMCDeviceType", 0);
    m_driver.opens = false;
    EXPECT_EQ(QORTmc_ApplyEnabledSetting(), 0) << "a receiver that does not start";
    m_driver.opens = true;
    // The baud rate now differs from that of the failed attempt, so this apply follows a changed
    // setting; that is the case in which a retry is expected.
    SetInt("TMC", "TMCBaudRate", 4800);
    EXPECT_EQ(QORTmc_ApplyEnabledSetting(), 1) << "the next change tries again";
    QORTmc_CloseEnabledReceiver();

    // Opened directly and not through the setting, so the applies below do not own this receiver.
    // They answer 0 although it is open and the setting is still on.
    ASSERT_EQ(QORTmc_InitReceiver(8, 4800), 1) << "the GPS input's traffic port holds it";
    const size_t opens = m_driver.ports.size();
    SetInt("TMC", "RDSFrequency", 9000);
    EXPECT_EQ(QORTmc_ApplyEnabledSetting(), 0);
    EXPECT_EQ(m_driver.ports.size(), opens);
    const int closed = m_driver.uninits;
    SetInt("TMC", "Enabled", 0);
    QORTmc_ApplyEnabledSetting();
    EXPECT_EQ(m_driver.uninits, closed) << "not the setting's to close";
    QORTmc_Disconnect();
}

TEST_F(TmcReceiverTest, RawSentencesReachTheGpsInputUnlessTheModuleOpenedTheReceiver) {
    m_driver.sentence = gpstest::Line("GPRMC,083010.00,A,4344.6160,N,00725.6800,E,26.1,52.0,140910,,,A");
    ASSERT_EQ(QORTmc_InitReceiver(8, 4800), 1);
    // The message is answered with 1 even though the driver is not read; only rawReads tells an
    // ignored sentence from a consumed one.
    EXPECT_EQ(Send(td::kMsgRawRmc), 1);
    EXPECT_EQ(m_driver.rawReads, 0) << "ignored after the module's own open";

    // Opened as the GPS (receiver type 8), the receiver's RMC becomes the fix.
    GPSData& gps = GPSData::Instance(); // where the module hands its sentences
    GpsTmcPortReceiver port(&gps);
    ASSERT_EQ(port.Open(), 0);
    const std::string rmc = m_driver.sentence;
    // The script hands out this GSA sentence on the GSV read, since Raw ignores which read was
    // called. The RMC goes last, and the position is checked after it.
    m_driver.sentence = gpstest::Line("GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1");
    EXPECT_EQ(Send(td::kMsgRawGsv), 1);
    m_driver.sentence = rmc;
    EXPECT_EQ(Send(td::kMsgRawRmc), 1);
    // One read for each message since the port was opened; the ignored message at the start added
    // none.
    EXPECT_EQ(m_driver.rawReads, 2);
    int32_t lat = 0, lon = 0;
    EXPECT_EQ(gps.GetPosition(&lat, &lon, nullptr), 1);
    // 43 degrees and 44.6160 minutes: 44.6160 / 60 = 0.7436, hence 43.743600 degrees. The
    // longitude is 7 + 25.6800 / 60 = 7.428, allowed to be one unit off.
    EXPECT_EQ(lat, 43743600);
    EXPECT_NEAR(lon, 7428000, 1) << "degrees truncated to micro-degrees";
    port.Close();
    QORTmc_Disconnect();
}

TEST_F(TmcReceiverTest, ReInitialisationStopsTheTimerAndTheNextSetUpStartsItAgain) {
    BusLog bus;
    Send(td::kMsgTunerReady);
    EXPECT_TRUE(pw::IsTimerRunning(m_window, QORTmcModule::kTimerId));
    Send(td::kMsgReInit);
    EXPECT_FALSE(pw::IsTimerRunning(m_window, QORTmcModule::kTimerId));
    EXPECT_EQ(QORTmcModule::Instance().State().tunerRunning.load(), 0);
    Send(td::kMsgTunerReady);
    EXPECT_TRUE(pw::IsTimerRunning(m_window, QORTmcModule::kTimerId)) << "messages are processed again";
    // 33 comes from a tuner set-up and 34 from the re-initialisation, so the sequence shows that
    // the second set-up took full effect.
    EXPECT_EQ(bus.Ids(), (std::vector<uint32_t>{33, 34, 33}));
}

TEST_F(TmcReceiverTest, DuplicateNotificationsAreMergedAndUnresolvedMessagesSendNothing) {
    Send(td::kMsgTunerReady);
    // A notification is a duplicate only when both its kind and its message number match: the
    // second "added 7" is dropped, while "updated 7" and "added 8" get entries of their own, which
    // makes three.
    Send(td::kMsgAdded, 7);
    Send(td::kMsgAdded, 7);
    Send(td::kMsgUpdated, 7);
    Send(td::kMsgAdded, 8);
    EXPECT_EQ(QORTmcModule::Instance().QueuedCount(), 3u);

    // No event table is installed: no code resolves, no event and no bus event.
    BusLog bus;
    // Codes are stored low byte first and the rest of the record is zero, so this one byte makes
    // the first code 101 and ends the list after it.
    m_driver.message[td::kEventCodesAt] = 101;
    Send(pw::kWmTimer);
    // Send passes 0 where a timer message carries its id, so this one is sent directly with
    // kTimerId. The pass empties the queue even though nothing in it resolves.
    pw::SendWindowMessage(m_window, pw::kWmTimer, QORTmcModule::kTimerId, 0);
    EXPECT_EQ(QORTmcModule::Instance().QueuedCount(), 0u);
    EXPECT_TRUE(bus.Ids().empty());
}

TEST(TmcLength, LengthCodesAsISO14819) {
    // Up to code 10 a step is 1 km, up to 15 it is 2 km (11 gives 12, 15 gives 20), up to 31 it is
    // 5 km (16 gives 25, 31 gives 100). Codes above 31 give 0.
    const std::pair<int32_t, int32_t> cases[] = {{0, 0},   {1, 1},   {10, 10},  {11, 12}, {12, 14},
                                                 {15, 20}, {16, 25}, {31, 100}, {32, 0},  {40, 0}};
    for (auto [code, km] : cases)
        EXPECT_EQ(TmcLengthKm(code), km) << code;
}

TEST(TmcRecord, FieldsAtTheirOffsets) {
    uint8_t bytes[td::kRecordBytes] = {};
    bytes[td::kAllDirectionsAt] = 1;
    bytes[td::kLocationCodeAt] = 0x34;
    bytes[td::kLocationCodeAt + 1] = 0x12;
    // Codes lie two bytes apart, low byte first, as with 0x34, 0x12 read back as 0x1234. Only low
    // bytes are set here, so code i reads as 100 + i.
    for (int i = 0; i < td::kRecordEvents; ++i) {
        bytes[td::kEventCodesAt + 2 * i] = uint8_t(100 + i);
        bytes[td::kLengthCodesAt + 2 * i] = uint8_t(i);
    }
    bytes[td::kDirectionAt] = 7;
    bytes[td::kCountryCodeAt] = 9;
    bytes[td::kExtentAt] = 3;
    const TmcMessageRecord r = TmcMessageRecord::Read(bytes);
    EXPECT_EQ(r.allDirections, 1);
    EXPECT_EQ(r.locationCode, 0x1234);
    EXPECT_EQ(r.eventCodes[4], 104);
    // The array has one element more than the record has codes; it stays 0 so that a loop running
    // to the first zero ends even when all five are in use.
    EXPECT_EQ(r.eventCodes[5], 0) << "five codes read, always ended";
    EXPECT_EQ(r.lengthCodes[3], 3);
    // The byte holds 7 but reads back as 1: direction is not the raw byte.
    EXPECT_EQ(r.direction, 1);
    EXPECT_EQ(r.countryCode, 9);
    EXPECT_EQ(r.extent, 3);
}

} // namespace
