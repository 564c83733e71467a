// The controller's connection state against recorded services: the countdowns and their grace, the
// server's refusals and their texts, the live link's start and loss; and the position, arrival and
// panic reports the one-second tick makes from the fixes and estimates a case sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "../../../LiveMsg/Messenger/tests/MessengerTestSupport.h"
#include "LiveRecordingServices.h"
#include "qorapp/qorlivemain/LiveMessagingController.h"

using namespace livetest;

namespace {

constexpr uint32_t kErrorResponse = 0xF10001FF;

std::string Narrow(const CWideString& text) {
    // The narrow text can be null, which a std::string must not be built from.
    const char* n = text.GetNarrowText();
    return n ? n : "";
}

// Time in these cases is the number of OnSecondTick calls, so a minute passes without waiting. A
// case sets the link, fix or arrival in m_services, makes the controller, reports connection
// events or errors to it directly, and then reads its countdowns, texts and the recorded sends.
class LiveStateTest : public messengertest::MessengerFixture {
protected:
    void TearDown() override {
        m_controller.reset();
        MessengerFixture::TearDown();
    }
    LiveMessagingController& Make(uint32_t services, int32_t frequency = 300, int32_t sendPosition = 1,
                                  int32_t sendEta = 0) {
        // The settings are written first because the constructor reads them. Nothing recorded is
        // cleared here, and the link and fix stay as they were, so a case that makes a second
        // controller clears the lists it wants to count.
        Config_SetUserInt("Messenger", "EnabledServices", int32_t(services));
        Config_SetUserInt("Messenger", "PosFrequency", frequency);
        Config_SetUserInt("Messenger", "SendPosition", sendPosition);
        Config_SetUserInt("Messenger", "SendETA", sendEta);
        m_controller = std::make_unique<LiveMessagingController>(nullptr, &m_services);
        return *m_controller;
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i)
            m_controller->OnSecondTick();
    }
    std::string Long() {
        CWideString t;
        return Narrow(m_controller->GetStatusText(t, false));
    }
    std::string Short() {
        CWideString t;
        return Narrow(m_controller->GetStatusText(t, true));
    }
    int32_t Error(int32_t code, uint32_t length = 24) {
        Bytes m = Message(kErrorResponse, length, kServer);
        // The code occupies bytes 20 to 23, so only a message of at least 24 bytes can hold it.
        // The handler is called directly, without the router's check of the sending connection.
        if (length >= 24) msgwire::PutI32(m.data() + 20, code);
        return m_controller->OnErrorResponse(m.data(), uint32_t(m.size()));
    }
    size_t Count(uint32_t event) {
        return size_t(std::count(m_services.events.begin(), m_services.events.end(), event));
    }
    // A fix at the place (signed degrees) and UTC time.
    void Fix(double lat, double lon, int32_t time = 120000, int32_t date = 301226, int16_t kind = 2) {
        GpsFix& f = m_services.fix;
        // Starts from an empty fix, so that nothing of an earlier one remains. The place is stored
        // without a sign plus a hemisphere letter: -12.5 becomes 12.5 and 'S', while 0 counts as
        // 'N' and 'E'.
        f.Reset();
        f.quality.fixKind = kind;
        f.position.latitude = std::fabs(lat);
        f.position.longitude = std::fabs(lon);
        f.position.latHemisphere = lat < 0 ? 'S' : 'N';
        f.position.lonHemisphere = lon < 0 ? 'W' : 'E';
        f.utcTime = time;
        f.utcDate = date;
    }

    // Declared before the controller, which still uses it while being destroyed.
    RecordingServices m_services;
    std::unique_ptr<LiveMessagingController> m_controller;
};

TEST_F(LiveStateTest, AConnectThatNeverLogsInIsNoConnectionAfterThirtySecondsAndFiveOfGrace) {
    LiveMessagingController& live = Make(1);
    m_services.link.exists = true;
    live.OnConnectionEvent(0);
    // Event 0 starts the countdown. Nothing else happens on the link here, so only the ticks move
    // the state on.
    EXPECT_EQ(live.connectCountdown, 30);
    EXPECT_EQ(Long(), "amicor_connecting");
    EXPECT_EQ(Short(), "amicor_connectingtolive");
    Ticks(30);
    EXPECT_EQ(live.connectCountdown, 0);
    // The lapse already reads "no connection", but the state stays connecting through the grace.
    for (int i = 0; i < 5; ++i) {
        // Checked before each tick: the state holds for the five seconds of grace, and the fifth
        // tick ends it.
        EXPECT_TRUE(live.IsConnecting()) << i;
        live.OnSecondTick();
    }
    EXPECT_FALSE(live.IsConnecting());
    EXPECT_EQ(live.State(), LiveState::kNoConnection);
    EXPECT_EQ(Long(), "amicor_noconnection");
    EXPECT_EQ(Short(), "amicor_noconnshort");
    // A countdown at 0 also takes the server connection away.
    EXPECT_FALSE(live.HasLiveServerConnection());
}

TEST_F(LiveStateTest, ALogInWithoutAnAccountIsNoConnectionAfterSixtySecondsButANamedOneWaitsForNothing) {
    LiveMessagingController& live = Make(1);
    // The fourth value separates the two kinds of log-in, 1 here and 2 for the named one further
    // down; the last is the account id, where 0 means none yet.
    m_services.link = {true, true, 0, 1, 0};
    live.OnConnectionEvent(0);
    live.OnConnectionEvent(1);
    // The log-in replaces one countdown by the other: waiting for the connection ends at -1 and
    // waiting for an account begins at 60.
    EXPECT_EQ(live.connectCountdown, -1);
    EXPECT_EQ(live.loginCountdown, 60);
    EXPECT_EQ(Count(152), 1u);
    Ticks(59);
    EXPECT_EQ(Long(), "amicor_connecting");
    Ticks(1);
    EXPECT_EQ(Long(), "amicor_noconnection");

    // An account on the log-in stops the countdown; a named log-in never starts it.
    LiveMessagingController& again = Make(1);
    m_services.link.accountId = 7;
    again.OnConnectionEvent(1);
    EXPECT_EQ(again.loginCountdown, -1);
    LiveMessagingController& named = Make(1);
    m_services.link = {true, true, 0, 2, 0};
    named.OnConnectionEvent(1);
    EXPECT_EQ(named.loginCountdown, -1);
    // A named log-in starts no countdown, but without an account it is not live either.
    EXPECT_FALSE(named.IsLiveConnected());
}

// A refusal takes effect in two stages. The code and its text are there at once, while the state
// stays connecting for the five seconds of grace and only then becomes refused. The two extreme
// integers check that the longest codes, sign included, fit into the generic text.
TEST_F(LiveStateTest, ServerRefusalsKeepTheirCodeAndTheirTexts) {
    struct Case {
        int32_t code;
        int32_t kept;
        const char* text;
    };
    const Case cases[] = {
        {-9993, -9993, "amicor_err_badpw"},     {-1, -1, "amicor_err_notfound"},
        {-9987, -9987, "amicor_err_anonuser"},  {42, 42, "amicor_err_generic 42"},
        {INT32_MIN, INT32_MIN, "amicor_err_generic -2147483648"},
        {INT32_MAX, INT32_MAX, "amicor_err_generic 2147483647"},
        {0, 0, "amicor_connecting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        LiveMessagingController& live = Make(1);
        m_services.link.exists = true;
        // Drops the notice of the previous row, since the expectation below compares the whole
        // list.
        m_services.notifications.clear();
        live.OnConnectionEvent(0);
        Error(c.code);
        EXPECT_EQ(live.lastServerError, c.kept);
        EXPECT_EQ(live.connectCountdown, -1);
        EXPECT_EQ(live.graceCountdown, 5);
        EXPECT_EQ(Long(), c.text);
        EXPECT_EQ(m_services.notifications, (std::vector<RecordingServices::Notice>{{98, 0}}));
        // Code 0 stops the countdown and is notified like the others, but it is no refusal: the
        // text stays at connecting, so the checks that follow do not apply.
        if (c.code == 0) continue;
        EXPECT_EQ(Short(), "amicor_noconnshort");
        Ticks(4);
        EXPECT_EQ(live.State(), LiveState::kConnecting);
        Ticks(1);
        EXPECT_EQ(live.State(), LiveState::kRefused);
    }
}

TEST_F(LiveStateTest, NoDeviceGoesToTheUserAndChangesNothingAShortOneIsNotRead) {
    LiveMessagingController& live = Make(1);
    Error(-9993);
    m_services.notifications.clear();
    Error(-9988);
    EXPECT_EQ(live.lastServerError, -9993);
    // Code -9988 travels as the parameter of notification 99, whereas the other refusals send 98
    // with 0. The error kept from before is not overwritten.
    EXPECT_EQ(m_services.notifications, (std::vector<RecordingServices::Notice>{{99, -9988}}));
    m_services.notifications.clear();
    // At 23 bytes the last byte of the code is missing, so there is neither a notification nor a
    // change.
    Error(42, 23);
    EXPECT_EQ(live.lastServerError, -9993);
    EXPECT_TRUE(m_services.notifications.empty());
    // The generic text carries the last error, not the code asked.
    CWideString text;
    EXPECT_EQ(Narrow(live.GetErrorText(text, 5)), "amicor_err_generic -9993");
}

TEST_F(LiveStateTest, WithTheServiceOffTheStatusIsDisconnectedWhateverTheCountdownsSay) {
    // Only the traffic bit is set. The connection event, the lapsed countdown and the refusal all
    // happen, yet without bit 1 none of them reaches the status text.
    LiveMessagingController& live = Make(2);
    m_services.link.exists = true;
    live.OnConnectionEvent(0);
    Ticks(30);
    Error(-9993);
    EXPECT_EQ(Long(), "amicor_disconnected");
    EXPECT_EQ(live.State(), LiveState::kOff);
    EXPECT_FALSE(live.IsConnecting());
    // No grace without the live service.
    EXPECT_EQ(live.graceCountdown, -1);
}

TEST_F(LiveStateTest, GoingLiveAsksTheListOnceAndLosingTheLinkResetsTheEngineOnce) {
    LiveMessagingController& live = Make(3);
    m_services.link = {true, true, 0, 1, 4};
    live.OnConnectionEvent(1);
    EXPECT_TRUE(live.IsLiveConnected());
    EXPECT_EQ(live.liveUp, 1);
    // The request belongs to the change from down to up, which liveUp remembers. A second
    // evaluation with the link unchanged therefore asks for nothing.
    EXPECT_EQ(m_services.handled, std::vector<std::string>{"friend list"});
    EXPECT_EQ(m_services.eventValues, std::vector<uint32_t>{0});
    live.UpdateLiveState();
    EXPECT_EQ(m_services.handled.size(), 1u);

    m_services.link = {};
    m_services.eventValues.clear();
    live.OnConnectionEvent(3);
    EXPECT_EQ(live.liveUp, 0);
    // The loss is handled the same way: one reset and two value events when liveUp falls to 0, and
    // silence from the next evaluation.
    EXPECT_EQ(m_services.handled, (std::vector<std::string>{"friend list", "reset"}));
    EXPECT_EQ(m_services.eventValues, (std::vector<uint32_t>{0, 1}));
    m_services.events.clear();
    live.UpdateLiveState();
    EXPECT_TRUE(m_services.events.empty());
    // Events the state does not know only re-evaluate it.
    for (int32_t event : {-1, 2, 9}) {
        live.OnConnectionEvent(event);
        EXPECT_TRUE(m_services.events.empty()) << event;
    }
}

TEST_F(LiveStateTest, TrafficIsConnectedByItsBitTheLinkAndTheLiveState) {
    struct Case {
        uint32_t services;
        int32_t account;
        int32_t error;
        bool traffic;
    };
    // Traffic needs its own bit 2, so services 1 and 0 fail even with an account. With 3 it also
    // waits for the live side to be settled, either by an account (5) or by a refusal (-9993);
    // with 2 alone there is nothing to wait for.
    const Case cases[] = {{2, 0, 0, true},  {3, 0, 0, false}, {3, 5, 0, true},
                          {3, 0, -9993, true}, {1, 5, 0, false}, {0, 5, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.services << " " << c.account << " " << c.error);
        LiveMessagingController& live = Make(c.services);
        m_services.link = {true, true, 0, 1, c.account};
        live.lastServerError = c.error;
        EXPECT_EQ(live.IsTrafficConnected(), c.traffic);
    }
    // A link whose connects keep failing is no link until it logs in.
    LiveMessagingController& live = Make(2);
    m_services.link = {true, false, 3, 1, 0};
    EXPECT_FALSE(live.IsTrafficConnected());
}

TEST_F(LiveStateTest, OnePositionPerIntervalARetryWithinSixtySecondsAndNoneWhenSwitchedOff) {
    LiveMessagingController& live = Make(0, 300);
    Fix(43.7393, 7.4277);
    Ticks(300);
    ASSERT_EQ(m_services.positions.size(), 1u);
    Ticks(299);
    EXPECT_EQ(m_services.positions.size(), 1u);
    m_services.sendResult = 0;
    Ticks(1);
    // The failed attempt is counted as well, since the recorder lists a position before it
    // answers. The wait after it is 60 seconds and not the full 300, and the send that succeeds
    // puts the countdown back to 300.
    EXPECT_EQ(m_services.positions.size(), 2u);
    m_services.sendResult = 1;
    Ticks(59);
    EXPECT_EQ(m_services.positions.size(), 2u);
    Ticks(1);
    EXPECT_EQ(m_services.positions.size(), 3u);
    EXPECT_EQ(live.positionCountdown, 300);
    // 300 + 299 + 1 + 59 + 1 ticks: the fix is logged each second, whether or not a report is due.
    EXPECT_EQ(m_services.logged, 660);

    // Interval 30: a failed send is tried again after 30 seconds.
    m_services.positions.clear();
    Make(0, 30);
    m_services.sendResult = 0;
    // The retry takes the smaller of 60 seconds and the interval, so with an interval of 30 a
    // failure does not make the next attempt later than a success would.
    Ticks(30);
    EXPECT_EQ(m_services.positions.size(), 1u);
    Ticks(29);
    EXPECT_EQ(m_services.positions.size(), 1u);
    Ticks(1);
    EXPECT_EQ(m_services.positions.size(), 2u);

    // Switched off: nothing goes, but the fixes are still logged.
    m_services.positions.clear();
    m_services.logged = 0;
    Make(0, 30, 0);
    Ticks(400);
    EXPECT_TRUE(m_services.positions.empty());
    EXPECT_EQ(m_services.logged, 400);
}

TEST_F(LiveStateTest, WithoutAFixTheLastKnownOneGoesOnceSouthAndWestNegative) {
    Make(0, 300);
    // Kind 0 marks the fix as none, which sends the report to the last known position instead.
    Fix(0, 0, 0, 0, 0);
    m_services.lastFix.latitude = 33.8688;
    m_services.lastFix.latHemisphere = 'S';
    m_services.lastFix.longitude = 70.5;
    m_services.lastFix.lonHemisphere = 'W';
    m_services.lastFixTime = {83000, 140926};
    m_services.lastFixHeld = 1;
    Ticks(300);
    ASSERT_EQ(m_services.positions.size(), 1u);
    EXPECT_DOUBLE_EQ(m_services.positions[0].latitude, -33.8688);
    EXPECT_DOUBLE_EQ(m_services.positions[0].longitude, -70.5);
    EXPECT_EQ(m_services.positions[0].date, 140926);
    EXPECT_EQ(m_services.positions[0].time, 83000);
    // The same fix, and then an older one, never go twice.
    Ticks(600);
    m_services.lastFixTime = {82959, 140926};
    Ticks(600);
    EXPECT_EQ(m_services.positions.size(), 1u);
    m_services.lastFixTime = {83001, 140926};
    // A due report that finds nothing newer comes round again within 60 seconds, so raising the
    // time from 83000 to 83001 is enough to have it sent in this span. The comparison is with the
    // fix last sent.
    Ticks(60);
    EXPECT_EQ(m_services.positions.size(), 2u);
    // A last known position can be sent but is not logged; the log takes current fixes only.
    EXPECT_EQ(m_services.logged, 0);
}

TEST_F(LiveStateTest, AFixThatIsNoPlaceIsNeverSent) {
    struct Case {
        double latitude, longitude;
        char latHemisphere, lonHemisphere;
    };
    // The rows cover an unknown hemisphere letter, a lower-case one, values that are not finite or
    // lie far outside the range of degrees, and 0/0, which counts as no place although both
    // numbers are valid. No last known fix is held, so nothing can go in their place.
    const Case cases[] = {{43.7, 7.4, 'X', 'E'}, {43.7, 7.4, 'N', 'w'}, {NAN, 7.4, 'N', 'E'},
                          {1e300, 7.4, 'N', 'E'}, {43.7, -INFINITY, 'N', 'E'}, {0, 0, 'N', 'E'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.latitude << c.latHemisphere << " " << c.longitude << c.lonHemisphere);
        LiveMessagingController& live = Make(0, 30);
        // Gives a valid fix first and then overwrites its fields one by one, because the helper
        // would remove the sign of -INFINITY and choose the letters itself.
        Fix(1, 1);
        m_services.fix.position.latitude = c.latitude;
        m_services.fix.position.longitude = c.longitude;
        m_services.fix.position.latHemisphere = c.latHemisphere;
        m_services.fix.position.lonHemisphere = c.lonHemisphere;
        Ticks(30);
        EXPECT_TRUE(m_services.positions.empty());
        EXPECT_EQ(live.positionCountdown, 30);
        // Panic applies the same check and reports 0 without calling the send.
        EXPECT_EQ(live.SendPanic(), 0);
        EXPECT_TRUE(m_services.panics.empty());
    }
}

TEST_F(LiveStateTest, AnArrivalIsReportedWhenItMovesThreeMinutesOrToAnotherDate) {
    LiveMessagingController& live = Make(0, 0, 1, 1);
    // A date far from the first step's, so that step is reported for its new date.
    live.lastEta = CalendarTime{2026, 1, 0, 1, 0, 0, 0, 0};
    std::u16string zip = u"98000";
    std::copy(zip.begin(), zip.end(), m_services.destination.Zip);
    m_services.remaining = 0.5;
    struct Step {
        CalendarTime arrival;
        bool sent;
    };
    // Each arrival is compared with the last one sent, not the last one seen. After 10:00 goes
    // out, 10:02 is two minutes away and stays; 10:03 is three and goes; 10:01 is then two minutes
    // earlier and stays. The same 10:03 on another day or month goes again, while year 0 and month
    // 13 are no dates and are refused.
    const Step steps[] = {
        {{2026, 12, 3, 30, 10, 0, 0, 0}, true},  {{2026, 12, 3, 30, 10, 2, 0, 0}, false},
        {{2026, 12, 3, 30, 10, 3, 0, 0}, true},  {{2026, 12, 3, 30, 10, 1, 0, 0}, false},
        {{2026, 12, 4, 31, 10, 3, 0, 0}, true},  {{2027, 1, 0, 31, 10, 3, 0, 0}, true},
        {{0, 1, 0, 31, 10, 3, 0, 0}, false},     {{2027, 13, 0, 31, 10, 3, 0, 0}, false},
    };
    size_t sent = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.arrival.year << "-" << s.arrival.month << "-" << s.arrival.day << " "
                                        << s.arrival.hour << ":" << s.arrival.minute);
        m_services.arrival = s.arrival;
        live.OnSecondTick();
        sent += s.sent ? 1 : 0;
        // Asserted and not merely expected, because back() on an empty list would be undefined.
        ASSERT_EQ(m_services.etas.size(), sent);
        if (!s.sent) continue;
        // The report carries the date as one number and the time as minutes of the day: 30
        // December 2026 at 10:03 is 20261230 and 603.
        const int32_t date = s.arrival.year * 10000 + s.arrival.month * 100 + s.arrival.day;
        EXPECT_EQ(m_services.etas.back().date, date);
        EXPECT_EQ(m_services.etas.back().minute, s.arrival.hour * 60 + s.arrival.minute);
        // The stop has no city: its postcode goes in its place.
        EXPECT_EQ(m_services.etas.back().city, "98000");
    }
    // No route followed: nothing.
    m_services.remaining = -1.0;
    // A date not used before, so that only the negative remaining value can hold this report back.
    m_services.arrival = {2028, 1, 0, 1, 10, 0, 0, 0};
    live.OnSecondTick();
    EXPECT_EQ(m_services.etas.size(), sent);
}

TEST_F(LiveStateTest, PanicSendsTheCurrentFixSigned) {
    LiveMessagingController& live = Make(0);
    Fix(-12.5, -45.25, 101010, 311226);
    // Works with no service enabled and without a tick before it, since the fix is fetched during
    // the call. The hemisphere letters are turned back into signs.
    EXPECT_EQ(live.SendPanic(), 1);
    ASSERT_EQ(m_services.panics.size(), 1u);
    EXPECT_DOUBLE_EQ(m_services.panics[0].latitude, -12.5);
    EXPECT_DOUBLE_EQ(m_services.panics[0].longitude, -45.25);
    EXPECT_EQ(m_services.panics[0].date, 311226);
    EXPECT_EQ(m_services.panics[0].time, 101010);
}

} // namespace
