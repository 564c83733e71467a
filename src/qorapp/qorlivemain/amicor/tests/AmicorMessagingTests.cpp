/*
 * Feeds hand-built server messages to the friends engine and checks what comes out: its friend
 * table, map list, online notices, recipient list and the codes it posts. The fixture owns the
 * engine together with a recording services object, through which the engine reports changes and
 * sends requests. Messages either go straight to Apply on the test thread, where their effect can
 * be checked at once, or, in the tests named Concurrent, through StartProcessing and
 * OnServerMessage to the engine's own thread. Those tests must wait for posted codes before they
 * check anything that thread writes. The delete request tests add a recording messenger, so that
 * the outgoing bytes can be read as well.
 */
#include "qorapp/qorlivemain/amicor/AmicorMessaging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dqorutil/DQorUtil.h"
#include "msg/FriendMessages.h"
#include "msg/SdkCore.h"
#include "msg/tests/FriendWire.h"
#include "msg/tests/OwnNotifierName.h"
#include "msg/tests/RecordingMessenger.h"

namespace {

using friendwire::Row;
// Upper bound for each wait on another thread. A wait that runs out returns normally, so a missing
// code shows up as a failed comparison and not as a hanging run.
constexpr auto kPatience = std::chrono::seconds(30);

// What the engine announces, and the account it is logged in as.
class RecordingServices final : public AmicorServices {
public:
    void FriendDataChanged() override {
        std::lock_guard<std::mutex> hold(m_lock);
        ++dataChanges;
    }
    // Runs on the engine's thread once StartProcessing was called, so the code is stored under the
    // lock that WaitForCodes holds while it checks its count.
    void PostChange(int32_t code) override {
        std::lock_guard<std::mutex> hold(m_lock);
        codes.push_back(code);
        m_changed.notify_all();
    }
    // The engine finds the user's own row in a friend list by this name. The first test sends it
    // as "aLiCe", so the match must not depend on case.
    void OwnAccountName(char* out, uint32_t capacity) override {
        std::snprintf(out, capacity, "%s", "Alice");
    }
    // The comma operator counts the request and then yields 1, the result the engine reads as
    // sent.
    int SendFriendStatesRequest() override { return ++statesRequests, 1; }
    int SendFriendOptionsChangeRequest(int32_t id, int32_t options) override {
        sent.push_back({id, options});
        return 1;
    }
    // Keeps the alias's length in bytes where the options request keeps its option bits, so both
    // kinds of request fit the same pair.
    int SendFriendAliasChangeRequest(int32_t id, const char* alias) override {
        sent.push_back({id, int32_t(std::strlen(alias))});
        return 1;
    }
    // snprintf cuts the name to capacity - 1 characters and terminates it, so the long displayName
    // arrives shortened and not overrun.
    void OwnDisplayName(char* out, uint32_t capacity) override {
        std::snprintf(out, capacity, "%s", displayName.c_str());
    }
    // The canned messages' settings stay out of these tests (AmicorTextTest has them).
    CWideString SavedMessageSetting(const char*) override { return CWideString(); }
    void StoreSavedMessageSetting(const char*, const CWideString&) override {}
    void SavedMessagesLoaded() override {}

    // Waits until n codes have come; the codes so far.
    std::vector<int32_t> WaitForCodes(size_t n) {
        std::unique_lock<std::mutex> hold(m_lock);
        // The predicate is checked before the first sleep, so codes that came before this call
        // count too. On timeout the codes so far are returned, fewer than n.
        m_changed.wait_for(hold, kPatience, [&] { return codes.size() >= n; });
        return codes;
    }
    std::vector<int32_t> Codes() {
        std::lock_guard<std::mutex> hold(m_lock);
        return codes;
    }

    // Must stay longer than kAmicorOwnNameChars: the display name test expects exactly its first
    // kAmicorOwnNameChars characters.
    std::string displayName = "Alice in her car, with a name longer than a link keeps";
    int dataChanges = 0;
    int statesRequests = 0;
    std::vector<std::pair<int32_t, int32_t>> sent;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<int32_t> codes;
};

std::string Narrow(const CWideString& text) {
    // A null result becomes an empty string, because building a std::string from a null pointer is
    // undefined.
    const char* narrow = text.GetNarrowText();
    return narrow ? narrow : "";
}

// Map coverage reduced to one rule: longitude 7420000 is covered, -7420000 is not, and 0 is not
// either. A friend sent with position 0, 0 therefore stays off the map list even when online.
bool EastOfGreenwich(int32_t longitude, int32_t) {
    return longitude > 0;
}

class AmicorMessagingTest : public ::testing::Test {
protected:
    AmicorMessagingTest() {
        DQorUtil::Instance().AddRef();
        // The coverage function is set through a free function and not on the engine, so the
        // destructor sets it back to null to keep it from reaching later tests.
        SetAmicorMapCoverage(&EastOfGreenwich);
    }
    ~AmicorMessagingTest() override {
        SetAmicorMapCoverage(nullptr);
        DQorUtil::Instance().Release();
    }
    // Bypasses the queue and works on the calling thread, so tests may check the table directly
    // after it without waiting.
    void Apply(const std::vector<uint8_t>& message) {
        engine.Apply(message.data(), uint32_t(message.size()));
    }
    // Keeps the order of the engine's list, so comparisons with its result check order as well as
    // membership. The concurrent reader calls it too, so it touches nothing of the fixture but the
    // engine.
    std::vector<int32_t> OnMapIds() {
        AmicorFriendList list;
        engine.FriendsOnMap(list);
        std::vector<int32_t> ids;
        for (uint32_t i = 0; i < list.Count(); ++i)
            ids.push_back(list.GetAt(i)->Id());
        return ids;
    }

    RecordingServices services;
    // Declared after services because it takes their address. Members are destroyed in reverse
    // order, so the engine is gone before the services it reports to.
    AmicorMessaging engine{&services};
};

} // namespace

TEST_F(AmicorMessagingTest, AFriendListMakesFriendsOfEveryoneButTheUserAndTheFirstRowOfAnIdWins) {
    // A row holds id, options, presence, latitude, longitude, two more numbers, name and alias.
    // Latitude comes before longitude here, while position and states records carry longitude
    // first. Swapping the two would put dan on the map, as his 43730000 would then pass the
    // coverage check.
    Apply(friendwire::List({{5, 0, 0, 0, 0, -1, -1, "aLiCe", ""},
                            {6, 0, 1, 43730000, 7420000, -1, -1, "bob", "Bobby"},
                            {6, 0, 0, 0, 0, -1, -1, "impostor", ""},
                            {7, 0, 1, 43730000, -7420000, -1, -1, "dan", ""}}));
    EXPECT_EQ(engine.OwnFriendId(), 5);
    EXPECT_EQ(engine.Table()->Find(5), nullptr);
    ASSERT_NE(engine.Table()->Find(6), nullptr);
    // The second row with id 6 is dropped whole, so its name "impostor" must not replace bob's.
    EXPECT_EQ(Narrow(engine.Table()->Find(6)->GetName()), "bob");
    // Four rows leave two friends: id 5 is the user, and the repeated 6 counts once.
    EXPECT_EQ(engine.Table()->Count(), 2u);
    // bob and dan are both online, but dan's longitude of -7420000 lies outside the coverage.
    EXPECT_EQ(OnMapIds(), std::vector<int32_t>{6});
    EXPECT_TRUE(engine.FriendListReceived());
    EXPECT_EQ(services.Codes(), std::vector<int32_t>{kAmicorFriendListApplied});

    // A header alone leaves no friend.
    Apply(friendwire::List({}));
    // A friend list replaces the table and does not add to it, so a list without rows empties both
    // the table and the map.
    EXPECT_EQ(engine.Table()->Count(), 0u);
    EXPECT_TRUE(OnMapIds().empty());
}

TEST_F(AmicorMessagingTest, PositionsLeaveOnlyTheirFriendsOnTheMap) {
    Apply(friendwire::List({{1, 0, 1, 43730000, 7420000, -1, -1, "bob", ""},
                            {2, 0, 1, 43730000, 7420000, -1, -1, "carol", ""},
                            {3, 0, 0, 0, 0, -1, -1, "dan", ""}}));
    ASSERT_EQ(OnMapIds().size(), 2u);
    // Records {id, longitude, latitude}: carol moves, dan (offline) and an unknown id report too; the
    // trailing 8 bytes are no record.
    std::vector<uint8_t> positions =
        friendwire::Records(0xF1000F08, {{2, 7420000, 43730000}, {3, 7420000, 43730000}, {99, 1, 1}, {1, 7}});
    // Three records of 12 bytes are read. The 8 bytes left over start with id 1, so taking them
    // for a record would name bob, who has to leave the map because no record mentions him.
    Apply(positions);
    EXPECT_EQ(OnMapIds(), std::vector<int32_t>{2});
    EXPECT_EQ(services.Codes().back(), kAmicorStatesApplied);
}

TEST_F(AmicorMessagingTest, AnAlertFriendComingOnlineStartsANoticeAnnouncedBeforeTheStates) {
    // Three ways to come through the same states message: bob is offline and has the alert, carol
    // has the alert but is already online, and dan comes online without the alert. Only bob meets
    // both conditions for a notice.
    Apply(friendwire::List({{1, kFriendAlertOnline, 0, 0, 0, -1, -1, "bob", ""},
                            {2, kFriendAlertOnline, 1, 0, 0, -1, -1, "carol", ""},
                            {3, 0, 0, 0, 0, -1, -1, "dan", ""}}));
    // 16-byte records {id, presence, longitude, latitude}; a 7-byte tail is no record.
    std::vector<uint8_t> states = friendwire::Records(
        0xF1000F06, {{1, 1, 7420000, 43730000}, {2, 1, 0, 0}, {3, 1, -7420000, 43730000}});
    states.insert(states.end(), 7, 0xAB);
    Apply(states);
    EXPECT_EQ(engine.NoticeCount(), 1u);
    EXPECT_EQ(engine.NoticeCountdown(), kAmicorNoticeSeconds);
    // The notice code comes before the code of the states that caused it, so a listener must not
    // expect the states code first.
    EXPECT_EQ(services.Codes(),
              (std::vector<int32_t>{kAmicorFriendListApplied, kAmicorOnlineNotice, kAmicorStatesApplied}));
    // All three are online now, but carol's longitude of 0 and dan's negative one fail the
    // coverage check.
    EXPECT_EQ(OnMapIds(), std::vector<int32_t>{1});
    EXPECT_TRUE(engine.Table()->Find(3)->IsOnline());

    // The notice ends after its five ticks with code 9.
    for (int i = 0; i < kAmicorNoticeSeconds - 1; ++i)
        engine.OnTick();
    // After four of the five ticks the notice must still stand; the fifth one ends it.
    EXPECT_EQ(engine.NoticeCount(), 1u);
    engine.OnTick();
    EXPECT_EQ(engine.NoticeCount(), 0u);
    // The same code is posted when a notice starts and when it ends, so a receiver has to ask
    // NoticeCount to tell which it was.
    EXPECT_EQ(services.Codes().back(), kAmicorOnlineNotice);
    // Already online: no new notice; a friend the states leave out goes offline.
    Apply(friendwire::Records(0xF1000F06, {{1, 1, 0, 0}}));
    EXPECT_EQ(engine.NoticeCount(), 0u);
    EXPECT_FALSE(engine.Table()->Find(2)->IsOnline());
}

TEST_F(AmicorMessagingTest, SingleFriendAnswersChangeOnlyTheirFriend) {
    Apply(friendwire::List({{1, 0, 1, 43730000, 7420000, -1, -1, "bob", "Bob"}}));
    // Add New Friend of a present id: nothing added, code 3 all the same; a new one is added.
    std::vector<uint8_t> again = friendwire::List({{1, 0, 0, 0, 0, -1, -1, "other", ""}}, 0xF1000F0F);
    Apply(again);
    // The row sent for id 1 carried the name "other"; the friend already in the table wins, as
    // with repeated rows in a list.
    EXPECT_EQ(Narrow(engine.Table()->Find(1)->GetName()), "bob");
    EXPECT_EQ(services.Codes().back(), kAmicorFriendAdded);
    Apply(friendwire::List({{4, 0, 1, 1, 1, -1, -1, "erin", ""}}, 0xF1000F0F));
    EXPECT_EQ(engine.Table()->Count(), 2u);
    // erin's longitude is only 1, which is enough for the coverage rule, and she joins behind bob.
    EXPECT_EQ(OnMapIds(), (std::vector<int32_t>{1, 4}));
    // A header without a row adds nobody.
    Apply(friendwire::Header(0xF1000F0F));
    EXPECT_EQ(engine.Table()->Count(), 2u);

    // Options and alias: shown at once while updating, settled by the answers.
    ASSERT_TRUE(engine.RequestOptionsChange(1, true, false));
    EXPECT_TRUE(engine.Table()->Find(1)->IsUpdating());
    EXPECT_TRUE(engine.Table()->Find(1)->IsBlocked());
    EXPECT_FALSE(engine.RequestOptionsChange(77, true, false));
    // The answer deliberately differs from the request: it carries the alert bit where blocking
    // was asked for. The table has to take the server's value, and the updating mark ends with it.
    Apply(friendwire::Records(0xF1000F04, {{1, kFriendAlertOnline}}));
    EXPECT_FALSE(engine.Table()->Find(1)->IsUpdating());
    EXPECT_TRUE(engine.Table()->Find(1)->NotifyWhenOnline());
    CWideString alias;
    alias.Assign(u"Robert");
    ASSERT_TRUE(engine.RequestAliasChange(1, alias));
    // The answer is the friend's id followed by the text. It says "Rob" where "Robert" was
    // requested, so the check below tells the server's alias from the one shown in the meantime.
    std::vector<uint8_t> aliasAnswer = friendwire::Records(0xF1000F0D, {{1}});
    friendwire::PutText(aliasAnswer, "Rob");
    Apply(aliasAnswer);
    EXPECT_EQ(Narrow(engine.Table()->Find(1)->GetAlias()), "Rob");
    EXPECT_FALSE(engine.Table()->Find(1)->IsUpdating());
    // An alias answer of 16 bytes changes nobody but still ends with its code.
    Apply(friendwire::Header(0xF1000F0D));
    EXPECT_EQ(services.Codes().back(), kAmicorAliasApplied);

    // Visibility and deletion; answers without their value are dropped.
    Apply(friendwire::Header(0xF1000F11));
    Apply(friendwire::Records(0xF1000F11, {{0}}));
    EXPECT_FALSE(engine.VisibilityShown());
    Apply(friendwire::Header(0xF1000F13));
    Apply(friendwire::Records(0xF1000F13, {{4}}));
    EXPECT_EQ(engine.Table()->Find(4), nullptr);
    EXPECT_EQ(OnMapIds(), std::vector<int32_t>{1});
    const std::vector<int32_t> codes = services.Codes();
    // A deletion answer without its id must not post: if it did, the last two codes would both be
    // kAmicorFriendDeleted.
    EXPECT_EQ(std::vector<int32_t>(codes.end() - 2, codes.end()),
              (std::vector<int32_t>{kAmicorVisibilityApplied, kAmicorFriendDeleted}));
}

TEST_F(AmicorMessagingTest, FriendStatesAreAskedEverySixtyTicksOnlyOnceTheListCame) {
    for (int i = 0; i < 120; ++i)
        engine.OnTick();
    EXPECT_EQ(services.statesRequests, 0);
    // The counter stood at 121: the requests come at 180 and 240, the first one under 60 ticks on.
    Apply(friendwire::List({}));
    // Ticks are counted from the list's arrival. The counter also ran during the 120 ticks without
    // a list, so tick 59 takes it from 121 to 180 and tick 119 to 240.
    std::vector<int> askedAt;
    for (int i = 1; i <= 120; ++i) {
        const int before = services.statesRequests;
        engine.OnTick();
        if (services.statesRequests != before) askedAt.push_back(i);
    }
    EXPECT_EQ(askedAt, (std::vector<int>{59, 119}));
}

TEST_F(AmicorMessagingTest, DisplayNamesAndFriendNamesAreLookedUpByIdAndByAccount) {
    Apply(friendwire::List({{5, 0, 0, 0, 0, -1, -1, "alice", ""}, {6, 0, 0, 0, 0, -1, -1, "bob", "Bobby"}}));
    // The user has no row in the table, so the own id is answered through OwnDisplayName, cut to
    // the engine's limit.
    EXPECT_EQ(Narrow(engine.GetDisplayName(5)), services.displayName.substr(0, kAmicorOwnNameChars));
    // The alias goes before the account name when a friend has one.
    EXPECT_EQ(Narrow(engine.GetDisplayName(6)), "Bobby");
    EXPECT_EQ(Narrow(engine.GetDisplayName(7)), "");
    EXPECT_EQ(Narrow(engine.GetDisplayName(-1)), "");
    // Names match regardless of case, and "Böb" is expected to count as "bob" too.
    for (const char16_t* name : {u"bob", u"BOB", u"Böb"}) {
        CWideString text;
        text.Assign(name);
        EXPECT_TRUE(engine.IsFriendName(text)) << Narrow(text);
    }
    // The whole account name must match, so "bo" fails as a mere beginning. "bobby" fails because
    // it is an alias, and "alice" because the user is no friend.
    for (const char16_t* name : {u"bo", u"bobby", u"alice", u""}) {
        CWideString text;
        text.Assign(name);
        EXPECT_FALSE(engine.IsFriendName(text)) << Narrow(text);
    }
}

// A message sent once per recipient; each send answers what the table says for its recipient.
class RecordingSender final : public AmicorRecipientSender {
public:
    // Must be called before each Send, which records and judges whichever recipient was set last.
    void SetRecipient(int32_t id) override { recipient = id; }
    int Send() override {
        sentTo.push_back(recipient);
        return recipient == failingId ? 0 : 1;
    }
    int32_t recipient = -1;
    // No test uses INT32_MIN as a recipient, so by default each send succeeds.
    int32_t failingId = INT32_MIN;
    std::vector<int32_t> sentTo;
};

TEST_F(AmicorMessagingTest, RecipientsAreKeptOnceAndEverySendMustSucceed) {
    RecordingSender sender;
    // With no recipients there is nothing that could fail, so the result is true and the sender is
    // never called.
    EXPECT_TRUE(engine.SendToRecipients(&sender));
    EXPECT_TRUE(sender.sentTo.empty());
    engine.AddRecipient(3);
    engine.AddRecipient(1);
    engine.AddRecipient(3);
    EXPECT_EQ(engine.RecipientCount(), 2u);
    // A null sender also counts as success, even with two recipients waiting.
    EXPECT_TRUE(engine.SendToRecipients(nullptr));
    EXPECT_TRUE(engine.SendToRecipients(&sender));
    // Recipients are served in the order they were added; the second 3 neither adds an entry nor
    // moves the first.
    EXPECT_EQ(sender.sentTo, (std::vector<int32_t>{3, 1}));
    // A failing first send stops no other.
    sender.sentTo.clear();
    sender.failingId = 3;
    EXPECT_FALSE(engine.SendToRecipients(&sender));
    EXPECT_EQ(sender.sentTo, (std::vector<int32_t>{3, 1}));

    engine.ClearRecipients();
    constexpr int32_t kMany = 10000;
    // Odd ids stay positive and even ones are negated: 0, 1, -2, 3, -4 and so on. They are all
    // distinct, so none may be dropped as a duplicate, and negative ids must be kept like others.
    for (int32_t id = 0; id < kMany; ++id)
        engine.AddRecipient(id % 2 ? id : -id);
    EXPECT_EQ(engine.RecipientCount(), uint32_t(kMany));
    sender.sentTo.clear();
    // Id 3 is among the many recipients, so the failure set earlier has to be lifted first.
    sender.failingId = INT32_MIN;
    EXPECT_TRUE(engine.SendToRecipients(&sender));
    EXPECT_EQ(sender.sentTo.size(), size_t(kMany));
}

TEST_F(AmicorMessagingTest, TheResetBringsFriendsListsFlagsAndIdsBackToTheirStart) {
    Apply(friendwire::List({{5, 0, 0, 0, 0, -1, -1, "alice", ""},
                            {6, kFriendAlertOnline, 0, 0, 0, -1, -1, "bob", ""}}));
    // Bringing bob online from an alerting, offline row fills the notice and the map list in one
    // step, so the reset has something to clear in both.
    Apply(friendwire::Records(0xF1000F06, {{6, 1, 7420000, 43730000}}));
    ASSERT_EQ(engine.NoticeCount(), 1u);
    ASSERT_EQ(OnMapIds(), std::vector<int32_t>{6});
    engine.SetFriendListRequested(true);
    engine.SetVisibilityRequestPending(true);
    engine.SetSelectedFriendId(6);
    engine.AddRecipient(6);
    const int changesBefore = services.dataChanges;
    engine.Reset();
    EXPECT_EQ(engine.Table()->Count(), 0u);
    EXPECT_TRUE(OnMapIds().empty());
    EXPECT_EQ(engine.NoticeCount(), 0u);
    // -1 means that no notice is counting down.
    EXPECT_EQ(engine.NoticeCountdown(), -1);
    EXPECT_EQ(engine.OwnFriendId(), -1);
    EXPECT_EQ(engine.SelectedFriendId(), -1);
    EXPECT_EQ(engine.RecipientCount(), 0u);
    EXPECT_FALSE(engine.FriendListRequested());
    EXPECT_FALSE(engine.FriendListReceived());
    EXPECT_FALSE(engine.VisibilityShown());
    EXPECT_FALSE(engine.VisibilityRequestPending());
    // The reset reports the change exactly once, however many things it clears.
    EXPECT_EQ(services.dataChanges, changesBefore + 1);
    // No states are asked until a list comes again.
    for (int i = 0; i < 120; ++i)
        engine.OnTick();
    EXPECT_EQ(services.statesRequests, 0);
}

// The delete request goes out through the Live module's server-connection rule over a recording
// messenger: the SDK core outlives the suite's tests.
class AmicorDeleteRequestTest : public AmicorMessagingTest {
protected:
    // Runs once before the suite's first test, so the core is already referenced when a fixture
    // builds its InstalledCore.
    static void SetUpTestSuite() {
        testsupport::UseOwnNotifierName();
        SdkCore::Instance().AddRef();
    }
    // A listening first connection (no peer) and one server link.
    AmicorDeleteRequestTest() { core.messenger.links = {{1, kConnectionServer, true}, {2, kConnectionServer, false}}; }
    // Belongs to the derived fixture, so it is built after the engine and destroyed before it. The
    // constructor body can fill its links because members are ready by then.
    InstalledCore core;
};

TEST_F(AmicorDeleteRequestTest, DeletingAWebUserSendsItsFlagAndTheFriendUpdatesUntilTheAnswerRemovesIt) {
    // carol's presence field holds kFriendWebUser, which is what makes her delete request carry
    // the flag 1 while bob's carries 0.
    Apply(friendwire::List({{6, 0, 1, 43730000, 7420000, -1, -1, "bob", ""},
                            {1000000, 0, kFriendWebUser, 0, 0, 100126, 120000, "carol", ""}}));
    ASSERT_EQ(OnMapIds(), std::vector<int32_t>{6});
    struct Case {
        int32_t id;
        uint8_t webUser;
    } cases[] = {{1000000, 1}, {6, 0}};
    for (const Case& c : cases) {
        // Cleared for each case, so that sent[0] is the message of the friend being tried.
        core.messenger.sent.clear();
        ASSERT_TRUE(engine.RequestDeleteFriend(c.id));
        ASSERT_EQ(core.messenger.sent.size(), 1u);
        const std::vector<uint8_t>& m = core.messenger.sent[0].bytes;
        // The destination is kOnConnection minus the link's number, here 2: the listening link 1
        // is passed over although it is a server connection too.
        EXPECT_EQ(core.messenger.sent[0].destination, RecordingMessenger::kOnConnection - 2);
        ASSERT_EQ(m.size(), kDeleteFriendRequestBytes);
        EXPECT_EQ(msgwire::GetU32(m.data()), MSG_ID_DeleteFriendRequest);
        EXPECT_EQ(msgwire::GetI32(m.data() + 4), -1);
        EXPECT_EQ(msgwire::GetI32(m.data() + 8), -1);
        EXPECT_EQ(msgwire::GetU32(m.data() + 12), 0u);
        EXPECT_EQ(msgwire::GetI32(m.data() + 16), c.id);
        // The flag is a single byte at offset 20, followed by three zero bytes, which makes the
        // request 24 bytes long.
        EXPECT_EQ(std::vector<uint8_t>(m.begin() + 20, m.end()), (std::vector<uint8_t>{c.webUser, 0, 0, 0}));
        // The friend stays in the table until the server answers; sending only marks it.
        EXPECT_TRUE(engine.Table()->Find(c.id)->IsUpdating());
    }
    // An answer about someone else changes nobody; bob's answer takes him off the list and the map.
    Apply(friendwire::Records(0xF1000F13, {{77}}));
    EXPECT_EQ(engine.Table()->Count(), 2u);
    EXPECT_EQ(services.Codes().back(), kAmicorFriendDeleted);
    Apply(friendwire::Records(0xF1000F13, {{6}}));
    EXPECT_EQ(engine.Table()->Find(6), nullptr);
    EXPECT_TRUE(OnMapIds().empty());
    ASSERT_NE(engine.Table()->Find(1000000), nullptr);
    // Her request went out first but has had no answer, so bob's answer must leave her mark alone.
    EXPECT_TRUE(engine.Table()->Find(1000000)->IsUpdating());

    // Unknown ids and refused sends: nothing goes out, nobody is marked.
    core.messenger.sent.clear();
    // bob's id was valid until his deletion was applied; now it is refused like any unknown one.
    EXPECT_FALSE(engine.RequestDeleteFriend(6));
    EXPECT_FALSE(engine.RequestDeleteFriend(-1));
    EXPECT_TRUE(core.messenger.sent.empty());
    Apply(friendwire::List({{8, 0, 0, 0, 0, -1, -1, "dan", ""}}));
    core.messenger.sendResult = 0;
    EXPECT_FALSE(engine.RequestDeleteFriend(8));
    // A refused send must not leave the mark, since no answer would ever come to clear it.
    EXPECT_FALSE(engine.Table()->Find(8)->IsUpdating());
}

TEST_F(AmicorMessagingTest, ConcurrentTheThreadAppliesMessagesInTheirOrder) {
    ASSERT_TRUE(engine.StartProcessing());
    std::vector<uint8_t> list = friendwire::List({{1, kFriendAlertOnline, 0, 0, 0, -1, -1, "bob", ""}});
    std::vector<uint8_t> states = friendwire::Records(0xF1000F06, {{1, 1, 7420000, 43730000}});
    // A null message or a size of 0 is turned down at the door. The exact list of codes below also
    // shows that neither reached the thread.
    EXPECT_EQ(engine.OnServerMessage(nullptr, 10), 0);
    EXPECT_EQ(engine.OnServerMessage(list.data(), 0), 0);
    ASSERT_EQ(engine.OnServerMessage(list.data(), uint32_t(list.size())), 1);
    ASSERT_EQ(engine.OnServerMessage(states.data(), uint32_t(states.size())), 1);
    // Two messages give three codes, because bob's notice posts one of its own. Waiting for the
    // third means the states have been applied before the map is read.
    const std::vector<int32_t> codes = services.WaitForCodes(3);
    EXPECT_EQ(codes,
              (std::vector<int32_t>{kAmicorFriendListApplied, kAmicorOnlineNotice, kAmicorStatesApplied}));
    EXPECT_EQ(OnMapIds(), std::vector<int32_t>{1});
}

// The user-interface thread reads friends, their texts and the map list while the thread rewrites them.
TEST_F(AmicorMessagingTest, ConcurrentReadersWhileTheThreadWrites) {
    ASSERT_TRUE(engine.StartProcessing());
    constexpr int kRounds = 200;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            AmicorFriendList list;
            // The thread may replace the whole table while this list is being walked, so friends
            // taken from it must stay readable after they have left the table.
            engine.Table()->ToList(list);
            for (uint32_t i = 0; i < list.Count(); ++i) {
                // The results are dropped on purpose: the calls are there to overlap with the
                // thread's writes to the same friends.
                list.GetAt(i)->GetStatusText();
                list.GetAt(i)->IsShownOnMap();
                list.GetAt(i)->GetAlias();
            }
            OnMapIds();
            engine.NoticeCount();
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        std::vector<uint8_t> list = friendwire::List(
            {{1, kFriendAlertOnline, 1, 1, 1, -1, -1, "bob", ""}, {2, 0, 0, 0, 0, -1, -1, "carol", "C"}});
        // bob goes offline in even rounds and stays online in odd ones, so the map list keeps
        // changing under the reader.
        std::vector<uint8_t> states =
            friendwire::Records(0xF1000F06, {{1, round % 2, 7420000, 43730000}, {2, 1, 5, 5}});
        engine.OnServerMessage(list.data(), uint32_t(list.size()));
        engine.OnServerMessage(states.data(), uint32_t(states.size()));
        engine.OnTick();
    }
    // Each round queues two messages that post at least one code each, so 200 rounds give no fewer
    // than 400.
    services.WaitForCodes(size_t(kRounds) * 2);
    // The reader loops until this is set, so it has to come before the join.
    done.store(true);
    reader.join();
    EXPECT_EQ(engine.Table()->Count(), 2u);
}

// Stopping with messages queued: the one being applied finishes, the others are deleted unapplied.
TEST(AmicorMessagingStop, ConcurrentStoppingDeletesQueuedMessagesUnapplied) {
    // No fixture here, because this test deletes the engine itself; it takes and releases its own
    // reference instead.
    DQorUtil::Instance().AddRef();
    // Holds the thread inside its first change until the test opens the gate.
    class GatedServices final : public AmicorServices {
    public:
        void PostChange(int32_t code) override {
            std::unique_lock<std::mutex> hold(lock);
            codes.push_back(code);
            changed.notify_all();
            // The wait releases the lock, so the test can see the stored code and open the gate
            // while the engine's thread is held here.
            changed.wait_for(hold, kPatience, [&] { return open; });
        }
        void OwnAccountName(char* out, uint32_t) override { out[0] = 0; }
        std::mutex lock;
        std::condition_variable changed;
        std::vector<int32_t> codes;
        bool open = false;
    } services;
    // Made with new so that the destructor can be run from a second thread while this one goes on.
    AmicorMessaging* engine = new AmicorMessaging(&services);
    ASSERT_TRUE(engine->StartProcessing());
    std::vector<uint8_t> list = friendwire::List({{1, 0, 0, 0, 0, -1, -1, "bob", ""}});
    for (int i = 0; i < 6; ++i)
        engine->OnServerMessage(list.data(), uint32_t(list.size()));
    {
        // Once a code is there, the thread is inside the first message and the other five are
        // still queued.
        std::unique_lock<std::mutex> hold(services.lock);
        ASSERT_TRUE(services.changed.wait_for(hold, kPatience, [&] { return !services.codes.empty(); }));
    }
    // The destructor cannot return while the gate is shut, so deleting on the test's own thread
    // would leave nobody to open it.
    std::thread stopper([&] { delete engine; });
    // The destructor clears the run flag first, then waits for the thread.
    const auto until = std::chrono::steady_clock::now() + kPatience;
    // The gate keeps the destructor waiting, so the engine still exists while it is asked here.
    // Opening the gate before the flag is cleared could let the thread take another queued
    // message.
    while (engine->Running() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    {
        std::lock_guard<std::mutex> hold(services.lock);
        services.open = true;
        services.changed.notify_all();
    }
    stopper.join();
    // One code for six messages: the five behind the first were never applied. The join above
    // makes it possible to read the codes without the lock.
    EXPECT_EQ(services.codes, std::vector<int32_t>{kAmicorFriendListApplied});
    DQorUtil::Instance().Release();
}
