// The controller against recorded services: the restart rule, the batch bit at destruction, the
// filters, the router's table with the kind of connection each id may come from, user messages,
// GUI and window mode, and the two drains with the driver's hold-back.
#include <gtest/gtest.h>

#include <memory>

#include "../../../LiveMsg/Messenger/tests/MessengerTestSupport.h"
#include "LiveRecordingServices.h"
#include "qorapp/qorlivemain/LiveMessagingController.h"

using namespace livetest;

namespace {

constexpr uint32_t kText = 0xF1000502;
constexpr uint32_t kTrip = 0xF1000206;
constexpr uint32_t kTripNew = 0xF1000284;
constexpr uint32_t kErrorResponse = 0xF10001FF;
constexpr uint32_t kExit = 0xF100010A;
constexpr uint32_t kGenericData = 0xF1000115;
constexpr uint32_t kGuiMode = 0xF1000801;
constexpr uint32_t kWindowMode = 0xF1000802;
constexpr uint32_t kTraffic = 0xF1000702;
constexpr uint32_t kFriendList = 0xF1000F02;
constexpr uint32_t kFriendAlias = 0xF1000F0D;
constexpr uint32_t kPoiSearch = 0xF1000A03;
constexpr uint32_t kGenericTextData = 0xF1000122;

// Cases reach the router in two ways. Route hands a message straight to RouteMessage, past the
// queue and the hold-back near a maneuver; Queue puts it in the received queue, where it waits
// until the case calls one of the drains. What came of it is read from m_services afterwards.
class LiveRouterTest : public messengertest::MessengerFixture {
protected:
    void SetUp() override {
        MessengerFixture::SetUp();
        // Gives a zero start to the cases that build their own controller without Make, since the
        // constructor reads this setting.
        Config_SetUserInt("Messenger", "EnabledServices", 0);
    }
    void TearDown() override {
        // The controller goes first because its destructor still stores a setting and stops the
        // messenger, which needs the config store that the base fixture looks after.
        m_controller.reset();
        MessengerFixture::TearDown();
    }
    LiveMessagingController& Make(uint32_t services = 0) {
        // Has to be written before the controller is built, because the services are read in the
        // constructor.
        Config_SetUserInt("Messenger", "EnabledServices", int32_t(services));
        m_controller = std::make_unique<LiveMessagingController>(nullptr, &m_services);
        // The assignment above destroys the previous controller only after the new one is built,
        // so the steps of that construction and that destruction are both in the list by now.
        // Clearing it leaves a case with its own steps. The other records are kept and must be
        // cleared by the case where they matter.
        m_services.steps.clear();
        return *m_controller;
    }
    void Queue(uint32_t id, int32_t connection, uint32_t length = 24) {
        const Bytes m = Message(id, length, connection);
        m_services.received.PushBack(m.data(), uint32_t(m.size()));
    }
    int32_t Route(uint32_t id, int32_t connection, uint32_t length = 24, int32_t mode = 0) {
        const Bytes m = Message(id, length, connection, mode);
        return m_controller->RouteMessage(id, m.data(), uint32_t(m.size()));
    }
    // Reads the ids from front to back without taking anything out, so it can be used between two
    // drains.
    std::vector<uint32_t> QueuedIds() {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < m_services.received.Count(); ++i)
            ids.push_back(m_services.received.IdAt(int32_t(i)));
        return ids;
    }

    // Declared before the controller, so that it is destroyed after it.
    RecordingServices m_services;
    std::unique_ptr<LiveMessagingController> m_controller;
};

// Runs each change on a messenger marked as started and compares the exact steps. The filters are
// fetched in either case; on a restart this happens between the stop and the start, so the
// messenger comes up with the new filters already in place.
TEST_F(LiveRouterTest, TheRestartRuleByOldAndNewServices) {
    struct Case {
        uint32_t from, to;
        bool restart;
    };
    // The rows agree on one rule: a restart comes when bit 1 changes or when the set goes to or
    // from empty, unless the old value holds bit 8. So 2 to 0 restarts because the set becomes
    // empty, 2 to 4 does not because bit 1 stays clear and neither is empty, and 9 to 0 does not
    // in spite of both changes, because 9 contains 8.
    const Case cases[] = {{2, 0, true}, {2, 4, false}, {3, 1, false}, {9, 0, false},
                          {0, 4, true}, {1, 2, true},  {5, 7, false}, {6, 7, true},
                          {7, 6, true}, {8, 1, false}, {4, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        LiveMessagingController& controller = Make(c.from);
        // Set after Make, since destroying the previous controller shuts the messenger down and
        // puts this back to 0.
        m_services.started = 1;
        controller.SetEnabledServices(c.to);
        const std::vector<std::string> restarted = {"shutdown", "filters", "startup"};
        const std::vector<std::string> filtered = {"filters"};
        EXPECT_EQ(m_services.steps, c.restart ? restarted : filtered);
        EXPECT_EQ(GetConfigStore()->GetInt("Messenger", "EnabledServices"), int32_t(c.to));
        // Any service at all turns the server connections on, while the anonymous log-in is on
        // exactly when bit 1 is clear. For 4 both are on; for 0 only the anonymous switch is.
        EXPECT_EQ(m_services.serverConnections, c.to != 0 ? 1 : 0);
        EXPECT_EQ(m_services.anonymousSwitch, (c.to & 1) ? 0 : 1);
    }
    // The same bits again: nothing at all.
    LiveMessagingController& same = Make(3);
    same.SetEnabledServices(3);
    EXPECT_TRUE(m_services.steps.empty());
}

TEST_F(LiveRouterTest, ARestartThatFindsConnectionsStillOpenStartsNothingAndSaysHowMany) {
    LiveMessagingController& controller = Make(0);
    controller.lastServerError = 7;
    controller.connectCountdown = controller.loginCountdown = 3;
    m_services.started = 1;
    m_services.openConnections = 2;
    // The change from 0 to 1 calls for a restart, but two connections outlive the stop. Their
    // number is the return value, so a result above 1 here is a count and not a success.
    EXPECT_EQ(controller.SetEnabledServices(1), 2);
    // Neither the filters nor the start follow, so the messenger stays down. The old error and
    // both countdowns are cleared all the same, with -1 meaning that a countdown is not running.
    EXPECT_EQ(m_services.steps, std::vector<std::string>{"shutdown"});
    EXPECT_EQ(controller.lastServerError, 0);
    EXPECT_EQ(controller.connectCountdown, -1);
    EXPECT_EQ(controller.loginCountdown, -1);
    m_services.openConnections = 0;
    m_services.startUpResult = 1;
    EXPECT_EQ(controller.SetEnabledServices(0), 1);
}

TEST_F(LiveRouterTest, TheDestructorStoresTheBatchBitClearedBeforeTheMessengerStops) {
    Make(5);
    m_controller.reset();
    ASSERT_FALSE(m_services.servicesAtShutDown.empty());
    // 5 is 4 and 1. Clearing the batch bit leaves 1, which is no restart, as bit 1 stays set and
    // the set is not empty. The recorder reads the setting inside the shutdown, so finding 1 there
    // proves that it was stored first.
    EXPECT_EQ(m_services.servicesAtShutDown.front(), 1);
    // 4 -> 0 is a restart: the messenger stops, starts and stops again at the end.
    Make(4);
    m_services.started = 1;
    // Drops the 1 that the first half of the case recorded.
    m_services.servicesAtShutDown.clear();
    m_controller.reset();
    EXPECT_EQ(m_services.steps, (std::vector<std::string>{"shutdown", "filters", "startup", "shutdown"}));
    // Both stops already see 0, so the cleared value is stored before the restart begins and not
    // only at the final stop.
    EXPECT_EQ(m_services.servicesAtShutDown, (std::vector<int32_t>{0, 0}));
}

TEST_F(LiveRouterTest, ConstructionReadsTheSettingsAndTheFiltersFollowTheBits) {
    Config_SetUserInt("Messenger", "PosFrequency", -5);
    Config_SetUserInt("User Settings", "MessagePop", 1);
    LiveMessagingController& controller = Make(1);
    // A negative frequency in the settings falls back to the default, and the countdown starts at
    // the full interval, so the first report is not due at once.
    EXPECT_EQ(controller.positionInterval, LiveMessagingController::kDefaultPosInterval);
    EXPECT_EQ(controller.positionCountdown, controller.positionInterval);
    EXPECT_EQ(controller.messagePop, 1);
    EXPECT_EQ(m_services.serverConnections, 1);
    EXPECT_EQ(m_services.anonymousSwitch, 0);
    Config_SetUserInt("Messenger", "SendPosition", 0);
    // The frequency is still -5 here. SendPosition at 0 takes precedence over the default and
    // gives an interval of 0, which means no reports.
    EXPECT_EQ(Make(0).positionInterval, 0);
    EXPECT_EQ(m_services.serverConnections, 0);

    // Text under the live filter, Traffic under the traffic filter.
    Config_SetUserInt("LiveFilter", "Msg0", int32_t(kText));
    Config_SetUserInt("TrafficFilter", "Msg0", int32_t(kTraffic));
    m_services.filter.ApplySection(false, "LiveFilter");
    m_services.filter.ApplySection(false, "TrafficFilter");
    LiveMessagingController& live = Make(1);
    live.ApplyFilters();
    // Bit 0x04 of an id's word follows the services: with 1 the text has it and traffic does not,
    // with 3 traffic gains it, and with 2 the text loses it again.
    EXPECT_TRUE(m_services.filter.Word(kText) & 0x04);
    EXPECT_FALSE(m_services.filter.Word(kTraffic) & 0x04);
    live.SetEnabledServices(3);
    EXPECT_TRUE(m_services.filter.Word(kTraffic) & 0x04);
    live.SetEnabledServices(2);
    EXPECT_FALSE(m_services.filter.Word(kText) & 0x04);

    live.SetPosFrequency(-1);
    // The setter treats a negative value differently from the constructor: reporting stops with an
    // interval of 0 instead of the default, while the -1 itself is what gets stored.
    EXPECT_EQ(live.positionInterval, 0);
    EXPECT_EQ(GetConfigStore()->GetInt("Messenger", "PosFrequency"), -1);
    live.SetPosFrequency(45);
    EXPECT_EQ(live.positionInterval, 45);
    live.ToggleSdkTripMode();
    EXPECT_TRUE(live.IsSdkTripMode());
}

// Each row sends one message and checks all the places where it could have left a trace, so a
// message that went to two destinations fails as well as one that went to the wrong one. The
// connection -3 has no registered kind and still reaches the dispatcher, whereas kGone, equally
// unregistered, is dropped with a warning.
TEST_F(LiveRouterTest, EachIdIsTakenOnlyFromTheKindOfConnectionThatMaySendIt) {
    struct Case {
        uint32_t id;
        int32_t connection;
        // "sdk", "user", "quit", "state" (the connection state took it), a handler's name, or "dropped"
        const char* outcome;
    };
    const Case cases[] = {
        {kGenericData, kClient, "sdk"},
        {kGenericData, kServer, "dropped"},
        {kGenericData, kGone, "dropped"},
        {kGenericData, -3, "sdk"},
        {kExit, kClient, "quit"},
        {kExit, kServer, "dropped"},
        {kErrorResponse, kServer, "state"},
        {kErrorResponse, kClient, "dropped"},
        {kFriendList, kServer, "amicor"},
        {kFriendList, kClient, "dropped"},
        {kTraffic, kServer, "traffic"},
        {kTraffic, kClient, "dropped"},
        {kGenericTextData, kClient, "ignored"}, // too short to carry a command (LiveTextDataTests)
        {kGenericTextData, kServer, "dropped"},
        {kWindowMode, kServer, "dropped"},
        {kGuiMode, kServer, "dropped"},
        {kText, kServer, "user"},
        {kText, kClient, "user"},
        {kTripNew, kServer, "user"},
        {kTripNew, kGone, "dropped"},
        {0xF1000999, kClient, "ignored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << " from " << c.connection);
        // New services for each row, so that the records hold the effect of a single message. The
        // controller is declared after them and is therefore destroyed before them.
        RecordingServices services;
        LiveMessagingController controller(nullptr, &services);
        const Bytes m = Message(c.id, 24, c.connection);
        controller.RouteMessage(c.id, m.data(), uint32_t(m.size()));
        const std::string outcome = c.outcome;
        EXPECT_EQ(!services.dispatched.empty(), outcome == "sdk");
        EXPECT_EQ(!services.prompts.empty(), outcome == "user");
        // Quitting shows as bus event 0 and nothing else, hence the comparison of the whole list.
        EXPECT_EQ(services.events == std::vector<uint32_t>{0}, outcome == "quit");
        EXPECT_EQ(services.dropped.size(), outcome == "dropped" ? 1u : 0u);
        EXPECT_EQ(std::count(services.events.begin(), services.events.end(), 152u), outcome == "state" ? 1 : 0);
        // Only a handler's name may appear in handled. For the other outcomes the list has to be
        // empty, which also covers "ignored", where no warning is logged either.
        if (outcome != "sdk" && outcome != "user" && outcome != "quit" && outcome != "dropped" &&
            outcome != "ignored" && outcome != "state")
            EXPECT_EQ(services.handled, std::vector<std::string>{outcome});
        else
            EXPECT_TRUE(services.handled.empty());
    }
}

TEST_F(LiveRouterTest, ATripNewTheDispatcherTakesBringsNoChime) {
    Make(0);
    m_services.dispatchResult = 1;
    // The dispatcher is asked first. Its 1 is returned and ends the routing; with 0 the same
    // message falls through to the user, bringing prompt 24 and one entry in the live list.
    EXPECT_EQ(Route(kTripNew, kClient), 1);
    EXPECT_TRUE(m_services.prompts.empty());
    EXPECT_EQ(m_services.live.Count(), 0u);
    m_services.dispatchResult = 0;
    EXPECT_EQ(Route(kTripNew, kClient), 0);
    EXPECT_EQ(m_services.prompts, std::vector<int32_t>{24});
    EXPECT_EQ(m_services.live.Count(), 1u);
    // A server's trip never reaches the dispatcher, whatever it would answer.
    m_services.dispatchResult = 1;
    m_services.dispatched.clear();
    Route(kTripNew, kServer);
    EXPECT_TRUE(m_services.dispatched.empty());
    EXPECT_EQ(m_services.live.Count(), 2u);
}

TEST_F(LiveRouterTest, UserMessagesGoToTheFrontOfAnEmptyListAndBehindTheWaitingOnesWithMessagePop) {
    Config_SetUserInt("User Settings", "MessagePop", 1);
    LiveMessagingController& controller = Make(0);
    Route(kText, kServer, 30);
    // The first message finds the list empty, so it is announced: event 28 follows event 115 and
    // the grace starts at 5 seconds. The second finds one waiting, so it brings only event 115 and
    // goes behind it.
    EXPECT_EQ(m_services.events, (std::vector<uint32_t>{115, 28}));
    EXPECT_EQ(m_services.eventValues, std::vector<uint32_t>{1});
    EXPECT_EQ(controller.graceCountdown, 5);
    // Put back to -1 so that a grace started by the second message would be noticed.
    controller.graceCountdown = -1;
    m_services.events.clear();
    Route(kTrip, kServer, 40);
    EXPECT_EQ(m_services.events, std::vector<uint32_t>{115});
    EXPECT_EQ(controller.graceCountdown, -1);
    ASSERT_EQ(m_services.live.Count(), 2u);
    EXPECT_EQ(m_services.live.IdAt(0), kText);
    EXPECT_EQ(m_services.live.IdAt(1), kTrip);
    EXPECT_EQ(m_services.prompts, (std::vector<int32_t>{24, 24}));
    // Without message pop every new one goes in front and is announced.
    controller.messagePop = 0;
    m_services.events.clear();
    Route(kText, kClient, 20);
    EXPECT_EQ(m_services.live.IdAt(0), kText);
    EXPECT_EQ(m_services.live.Count(), 3u);
    EXPECT_EQ(m_services.events, (std::vector<uint32_t>{115, 28}));
}

TEST_F(LiveRouterTest, GuiAndWindowModesReadTheirFieldAndIgnoreShortMessages) {
    Make(0);
    struct Gui {
        int32_t mode, guidance;
    };
    // Modes 0 and 1 are swapped on their way to guidance, 2 passes as it is, and a value outside
    // these, such as 7 or -1, still makes the call, with -1.
    for (const Gui& g : {Gui{0, 1}, Gui{1, 0}, Gui{2, 2}, Gui{7, -1}, Gui{-1, -1}}) {
        m_services.guidanceModes.clear();
        Route(kGuiMode, kClient, 20, g.mode);
        EXPECT_EQ(m_services.guidanceModes, std::vector<int32_t>{g.guidance}) << g.mode;
    }
    m_services.guidanceModes.clear();
    // One byte short of the whole field: the message is left alone, and the mode is not taken as
    // 0.
    Route(kGuiMode, kClient, 19);
    EXPECT_TRUE(m_services.guidanceModes.empty());

    Route(kWindowMode, kClient, 20, 0x401);
    // The callback gets the mode unchanged, 0x401 included, although the main window is neither
    // hidden nor shown for it. The answer, data id 65 with value 0 to destination -1, goes out in
    // any case.
    EXPECT_EQ(m_services.windowCallbacks, std::vector<int32_t>{0x401});
    EXPECT_TRUE(m_services.windowSteps.empty());
    ASSERT_EQ(m_services.genericData.size(), 1u);
    EXPECT_EQ(m_services.genericData[0].dataId, 65);
    EXPECT_EQ(m_services.genericData[0].value, 0);
    EXPECT_EQ(m_services.genericData[0].destination, -1);
    Route(kWindowMode, kClient, 20, 1);
    Route(kWindowMode, kClient, 20, 2);
    Route(kWindowMode, kClient, 20, 3);
    // Three modes give one hide and then one show, so one of them leaves the window alone, yet the
    // answers grow from 1 to 4.
    EXPECT_EQ(m_services.windowSteps, (std::vector<std::string>{"hide", "show"}));
    EXPECT_EQ(m_services.genericData.size(), 4u);
    Route(kWindowMode, kClient, 19, 1);
    EXPECT_EQ(m_services.genericData.size(), 4u);
    EXPECT_EQ(m_services.windowSteps.size(), 2u);
}

TEST_F(LiveRouterTest, AnErrorResponseIsRoutedByNotification97AndNeverByTheOneSecondDrain) {
    LiveMessagingController& controller = Make(1);
    Queue(kErrorResponse, kServer);
    Queue(kFriendAlias, kServer);
    Queue(kText, kServer);
    Queue(kFriendList, kServer);
    controller.ProcessQueuedMessages();
    // The one-second drain takes the alias reply and the text but passes over the error response
    // and the friend list, keeping their order. Those two wait for ProcessServerReplies, so a
    // change that lets either drain take the other's ids shows up here.
    EXPECT_EQ(QueuedIds(), (std::vector<uint32_t>{kErrorResponse, kFriendList}));
    EXPECT_TRUE(m_services.handled == (std::vector<std::string>{"amicor"}));
    controller.ProcessServerReplies();
    EXPECT_TRUE(QueuedIds().empty());
    EXPECT_EQ(m_services.handled, (std::vector<std::string>{"amicor", "amicor"}));
    EXPECT_EQ(std::count(m_services.events.begin(), m_services.events.end(), 152u), 1);
    // An entry whose bytes were lost is taken out too, so that it does not stay for ever.
    m_services.received.PushBack(nullptr, 0);
    controller.ProcessQueuedMessages();
    EXPECT_TRUE(QueuedIds().empty());
}

TEST_F(LiveRouterTest, NearAManeuverOnlyTrafficAndWindowModeGoAndShowDespiteDistanceReleasesText) {
    LiveMessagingController& controller = Make(2);
    // 0.2 mile to the maneuver, flag clear, two stops, 30 mph, instruction distance 0.1.
    m_services.maneuverMiles = 0.2;
    m_services.instructionFlag = 0;
    m_services.tripStops = 2;
    m_services.speedMph = 30.0;
    m_services.instructionMiles = 0.1;
    Queue(kText, kServer);
    Queue(kTraffic, kServer);
    Queue(kWindowMode, kClient);
    Queue(kPoiSearch, kClient);
    // A paused handler keeps its message in the queue instead of losing it, so the traffic message
    // goes out in the next drain once the pause ends. The window mode message goes at once.
    m_services.trafficPaused = true;
    controller.ProcessQueuedMessages();
    EXPECT_EQ(QueuedIds(), (std::vector<uint32_t>{kText, kTraffic, kPoiSearch}));
    m_services.trafficPaused = false;
    controller.ProcessQueuedMessages();
    EXPECT_EQ(QueuedIds(), (std::vector<uint32_t>{kText, kPoiSearch}));
    // Each relief of the hold-back on its own.
    struct Relief {
        const char* what;
        double maneuver;
        int32_t flag, stops;
        double speed;
    };
    // The rows start from the held state and change what the relief needs: no maneuver, a set flag
    // with 0.4 mile to go, a single stop, or 3 mph against the recorder's slow speed of 5.
    for (const Relief& r : {Relief{"no maneuver", -1.0, 0, 2, 30.0}, Relief{"flag and far", 0.4, 1, 2, 30.0},
                            Relief{"one stop", 0.2, 0, 1, 30.0}, Relief{"standing", 0.2, 0, 2, 3.0}}) {
        m_services.maneuverMiles = r.maneuver;
        m_services.instructionFlag = r.flag;
        m_services.tripStops = r.stops;
        m_services.speedMph = r.speed;
        Queue(kText, kServer);
        // Counted after the new text is queued. In the first row it is 3: the text and the search
        // held above and the new text. A release must make it smaller.
        const uint32_t before = m_services.received.Count();
        controller.ProcessQueuedMessages();
        EXPECT_LT(m_services.received.Count(), before) << r.what;
    }
    // A message on screen holds ordinary ones until ShowDespiteDist and the screen let them go.
    m_services.maneuverMiles = 0.2;
    m_services.instructionFlag = 0;
    m_services.tripStops = 2;
    m_services.speedMph = 30.0;
    Queue(kText, kServer);
    controller.messageShown = 1;
    // Lifts the hold for distance only, so the message on screen still keeps the text back. Once
    // messageShown is 0 the text goes, although the maneuver is as near as before.
    controller.showDespiteDistance = 1;
    controller.ProcessQueuedMessages();
    EXPECT_EQ(m_services.received.Count(), 1u);
    controller.messageShown = 0;
    controller.ProcessQueuedMessages();
    EXPECT_EQ(m_services.received.Count(), 0u);
}

TEST_F(LiveRouterTest, MessagePopMarksTheNoticeAfterADrainRoutedSomething) {
    Config_SetUserInt("User Settings", "MessagePop", 1);
    LiveMessagingController& controller = Make(0);
    controller.ProcessQueuedMessages();
    EXPECT_EQ(controller.messageNotice, 0);
    // The exit message brings neither a text nor a prompt, which shows that the notice depends on
    // something having been routed and not on a user message.
    Queue(kExit, kClient);
    controller.ProcessQueuedMessages();
    EXPECT_EQ(controller.messageNotice, 1);
    EXPECT_EQ(m_services.events, std::vector<uint32_t>{0});
}

TEST_F(LiveRouterTest, AFloodLeavesNothingQueuedAndTheLiveListAtItsFiftyEntries) {
    LiveMessagingController& controller = Make(1);
    const uint32_t mixed[] = {kText, kErrorResponse, kFriendList, kGenericData, kTraffic, 0xF1000999};
    for (int i = 0; i < 300; ++i) {
        // Both 6 and 2 divide the cycle evenly, so each id keeps its side: texts come from the
        // client, error responses from the server, and friend lists from the client, where they
        // are dropped. 300 messages contain 50 texts, which fills the live list to its limit.
        Queue(mixed[i % 6], i % 2 ? kServer : kClient);
        // Drains after 40 messages, at i = 39, 79 and so on up to 279, and leaves the last 20 for
        // the calls after the loop.
        if (i % 40 == 39) {
            controller.ProcessServerReplies();
            controller.ProcessQueuedMessages();
        }
    }
    EXPECT_LE(m_services.received.Count(), kReceiveQueueLimit);
    controller.ProcessServerReplies();
    controller.ProcessQueuedMessages();
    EXPECT_EQ(m_services.received.Count(), 0u);
    EXPECT_EQ(m_services.live.Count(), kReceiveQueueLimit);
}

TEST_F(LiveRouterTest, EveryIdAtEveryShortLengthReadsNothingPastItsBytes) {
    const uint32_t ids[] = {kText,      kTrip,       kTripNew, kErrorResponse, kExit,      kGenericData,
                            kGuiMode,   kWindowMode, kTraffic, kFriendList,    kPoiSearch, kGenericTextData,
                            0xF1000210, 0xF1000999};
    Make(0);
    // With nothing taken by the dispatcher, a Trip New also runs through the user path at each
    // length.
    m_services.dispatchResult = 0;
    for (uint32_t id : ids)
        for (uint32_t length : {0u, 1u, 8u, 11u, 12u, 16u, 19u, 20u}) {
            // On the heap at its exact size, so that a read past it is seen.
            Bytes m = Message(id, length, kClient, 0x401);
            // The builder writes no header into a message that is too short for one, so the id is
            // put in here to make the bytes agree with the id passed alongside.
            if (length >= 4) msgwire::PutU32(m.data(), id);
            // An empty message still gets one allocated byte, while the length handed over stays
            // 0.
            std::unique_ptr<uint8_t[]> exact(new uint8_t[length ? length : 1]);
            std::copy(m.begin(), m.end(), exact.get());
            m_controller->RouteMessage(id, exact.get(), length);
        }
    // Length 0 reaches nothing; below 12 bytes no connection can be read, so only user messages go on.
    EXPECT_EQ(m_services.guidanceModes.size(), 1u); // GUI mode at 20 bytes only
    EXPECT_EQ(m_services.windowCallbacks.size(), 1u);
}

} // namespace

namespace {

TEST_F(LiveRouterTest, TheScreenNameIsCutAt39CharactersAndAutoTuneFollowsItsSetting) {
    CWideString name;
    EXPECT_EQ(GetScreenName(name), 1);
    EXPECT_TRUE(name.EqualsText(u"My Trovela"));
    // The setting has 43 characters, forty digits and "xyz". What comes back are the first 39,
    // ending in 8, so the limit counts characters without a terminator.
    ASSERT_EQ(Config_SetUserString("ClientInfo", "ScreenName", "0123456789012345678901234567890123456789xyz"),
              1);
    GetScreenName(name);
    EXPECT_TRUE(name.EqualsText(u"012345678901234567890123456789012345678"));
    EXPECT_TRUE(IsRdsAutoTune());
    Config_SetUserInt("TMC", "RDSAutoTune", 0);
    EXPECT_FALSE(IsRdsAutoTune());
    // Auto-tune is on when nothing is set, but a stored 2 does not count as on, so the value is
    // not simply tested for being other than 0.
    Config_SetUserInt("TMC", "RDSAutoTune", 2);
    EXPECT_FALSE(IsRdsAutoTune());
}

} // namespace
